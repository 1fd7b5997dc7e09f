// The game's music: up to five track groups declared in "tracks_options" of "Constants", all playing at
// once. A group plays one looping sound, or a sequence of tracks picked at random with a transition
// track where the kind of music changes. One group is heard at full volume; switching cross-fades the
// old one out and the new one in. The group's id is also the audio group of its sounds.
#pragma once

#include "core/text/String.h"
#include "core/time/TimerWrapper.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace ko::core
{
class CTimer;
}

namespace game
{

class CTrackManager
{
public:
    static constexpr int kMaxGroups = 5;
    static constexpr int kMaxTracks = 10;

    struct TrackInfo
    {
        ko::StringA88 m_PreTrack;
        ko::StringA88 m_Track;
        ko::StringA88 m_Type;
    };
    struct QueuedTrack
    {
        bool m_Started = false;
        uint32_t m_SoundId = 0;
        int32_t m_TrackIndex = -1;
        double m_EndTime = -1;
        ko::StringA88 m_Sound;
    };
    struct TrackGroup
    {
        std::list<QueuedTrack> m_Queue;
        ko::StringA88 m_Id;
        ko::StringA88 m_LoopTrack;
        TrackInfo m_Tracks[kMaxTracks];
        int32_t m_TrackCount = 0;
        bool m_Started = false;
    };
    struct TrackFade
    {
        int32_t m_Group;
        double m_FadeTime;
        double m_EndTime;
        int32_t m_Direction; // 1 in, 0 out
    };

    static CTrackManager& Instance();
    // Tests only: the next Instance starts afresh.
    static void ResetForTests();

    void Load();
    void InitTracks();
    void SetActiveGroup(const ko::StringA88& id);
    void ReplayGroup(const ko::StringA88& id);
    void SetVolume(float volume);
    float GetVolume() const { return m_MusicVolume; }
    void Update();

    int GetGroupCount() const { return m_GroupCount; }
    const TrackGroup& GetGroup(int index) const { return m_Groups[index]; }
    float GetGroupFactor(int index) const { return m_Factors[index]; }
    int GetActiveGroup() const { return m_ActiveGroup; }
    float GetFadeTime() const { return m_FadeTime; }
    bool HasFade(int group) const { return m_Fades.count(group) != 0; }

private:
    CTrackManager() = default;
    ~CTrackManager();
    CTrackManager(const CTrackManager&) = delete;
    CTrackManager& operator=(const CTrackManager&) = delete;
    friend struct std::default_delete<CTrackManager>;

    double Now();
    // Whether the sound is declared; one that is not is said, naming the group, its key and the file.
    bool Declared(const TrackGroup& group, const char* key, const ko::StringA88& sound) const;
    int FindGroup(const ko::StringA88& id) const;
    void QueueTrack(TrackGroup& group, int previous, int next);
    void RestartGroup(TrackGroup& group);
    void ApplyFactor(int group, float factor);
    void AddFade(int group, int direction, double now);
    // A running fade turned the other way, starting from the level it reached.
    void ReverseFade(TrackFade& fade, double now);

    ko::core::CTimerWrapper m_Timer;
    int32_t m_GroupCount = 0;
    float m_FadeTime = 1000;
    float m_MusicVolume = 100;
    float m_Factors[kMaxGroups] = {};
    TrackGroup m_Groups[kMaxGroups];
    std::map<ko::StringA88, int> m_GroupIndex;
    int32_t m_ActiveGroup = -1;
    std::string m_File; // the groups' file, for what is said of them
    std::map<int, std::unique_ptr<TrackFade>> m_Fades;
};

} // namespace game
