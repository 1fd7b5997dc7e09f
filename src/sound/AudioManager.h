// The one sound manager of the program: the declared sounds by sound id, the playing instances by sound
// instance id, the global and group volumes and the priority table; once per frame it drops finished
// instances, restarts repeating ones and advances fades. Main thread only.
#pragma once

#include "core/app/AppServices.h"
#include "core/text/String.h"
#include "core/time/GroupTimerWrapper.h"
#include "sound/Sound.h"
#include "sound/SoundType.h"

#include <cstdint>
#include <map>
#include <string>

namespace ko
{
namespace core
{

class CGroupTimer;
class CSoundsLoader;

class CAudioManager : public IAudioManager
{
public:
    // Created on first use (which starts the audio library) and kept for the whole run.
    static CAudioManager& Instance();
    // Tests only: stops everything, frees the sounds, ends the audio library and drops the manager, so
    // that the next Instance starts afresh. Call before resetting the time manager or the game pack.
    static void ResetForTests();

    void SetAllOnDemand(bool onDemand) override { m_AllOnDemand = onDemand; }
    bool GetAllOnDemand() const { return m_AllOnDemand; }
    void LoadSounds(const CSoundsLoader& loader);
    void Update() override;
    void PauseAll(bool pause) override;

    // -2 in any place means the declared value. The new instance id, or 0 when nothing was started.
    uint32_t Play(const StringA88& id, float balance = -2, float volume = -2, int32_t priority = -2,
                  int32_t repeatCount = -2, float speed = -2);
    // The same in another group.
    uint32_t Play(const StringA88& id, const StringA88& group, float balance = -2, float volume = -2,
                  int32_t priority = -2, int32_t repeatCount = -2, float speed = -2);
    bool Pause(uint32_t instance, bool pause);
    void PauseGroup(const StringA88& group, bool pause);
    bool Stop(uint32_t instance, float fade);
    bool Stop(const StringA88& id, float fade);
    void StopAll(float fade);
    void StopGroup(const StringA88& group, float fade);

    void SetGlobalVolume(float volume);
    float GetGlobalVolume() const { return m_GlobalVolume; }
    void SetGroupVolume(const StringA88& group, float volume);
    float GetGroupVolume(const StringA88& group) const;
    void EnsureGroup(const StringA88& group);

    bool IsSound(const StringA88& id) const;
    bool IsSound(uint32_t instance) const;
    void UnloadAllOnDemandSounds();

    // Parameters by sound id (the declared sound, for later starts) and by instance id (at once).
    bool AdjustVolume(const StringA88& id, float delta, float duration = 0, float delay = 0);
    bool AdjustVolume(uint32_t instance, float delta, float duration = 0, float delay = 0);
    bool SetVolume(const StringA88& id, float volume, float duration = 0, float delay = 0);
    bool SetVolume(uint32_t instance, float volume, float duration = 0, float delay = 0);
    float GetVolume(const StringA88& id) const;
    float GetVolume(uint32_t instance) const;
    float GetMaxVolume(uint32_t instance) const;
    bool SetPriority(const StringA88& id, int32_t priority);
    bool SetPriority(uint32_t instance, int32_t priority);
    int32_t GetPriority(const StringA88& id) const;
    int32_t GetPriority(uint32_t instance) const;
    bool SetRepeatCount(const StringA88& id, int32_t count);
    bool SetRepeatCount(uint32_t instance, int32_t count);
    int32_t GetRepeatCount(const StringA88& id) const;
    int32_t GetRepeatCount(uint32_t instance) const;
    bool SetBalance(const StringA88& id, float balance, float duration = 0, float delay = 0);
    bool SetBalance(uint32_t instance, float balance, float duration = 0, float delay = 0);
    float GetBalance(const StringA88& id) const;
    float GetBalance(uint32_t instance) const;
    bool SetSpeed(const StringA88& id, float speed);
    bool SetSpeed(uint32_t instance, float speed);
    float GetSpeed(const StringA88& id) const;
    float GetSpeed(uint32_t instance) const;
    bool SetConcurrentDelay(const StringA88& id, float ms);
    double GetLength(const StringA88& id) const;
    double GetLength(uint32_t instance) const;
    // Seconds in, milliseconds out.
    bool SetPosition(uint32_t instance, float seconds);
    double GetPosition(uint32_t instance) const;

    void SetPriorityAttenuation(int32_t priority, float percent);
    float GetPriorityAttenuation(int32_t priority) const;

    // The manager's own group "AudioManager"; when a script removed it, a new one (sounds go on).
    CGroupTimer* GetTimer();
    sound::CSoundType* FindSoundType(const char* id);
    const sound::CSoundType* FindSoundType(const char* id) const;
    size_t GetInstanceCount() const { return m_Instances.size(); }
    const sound::CSound* FindInstance(uint32_t instance) const;

    // Tests only: the next instance id handed out follows this one.
    void SetLastInstanceIdForTests(uint32_t id) { m_LastInstanceId = id; }

private:
    CAudioManager();
    ~CAudioManager();
    CAudioManager(const CAudioManager&) = delete;
    CAudioManager& operator=(const CAudioManager&) = delete;

    struct PriorityEntry
    {
        int32_t count = 0;
        float attenuation = 0;
    };

    uint32_t Start(sound::CSoundType* type, const StringA88* group, float balance, float volume,
                   int32_t priority, int32_t repeatCount, float speed);
    uint32_t NextInstanceId();
    sound::CSound* Instance(uint32_t instance);
    const sound::CSound* Instance(uint32_t instance) const;
    void OnPriorityStart(int32_t priority);
    void OnPriorityEnd(int32_t priority);
    void ApplyBelow(int32_t priority);
    void ApplyAll();
    void RemoveInstance(std::map<uint32_t, sound::CSound>::iterator it);
    // Stops, at once, every instance of a type.
    void StopInstancesOf(const sound::CSoundType* type);
    void AdvanceOutput();
    void WriteStatistics();
    // The timer group's own pauses and those of its parents.
    int PauseDepth() const;

    float m_GlobalVolume = 100;
    CGroupTimerWrapper m_Timer;
    std::map<uint32_t, sound::CSound> m_Instances;
    std::map<int32_t, PriorityEntry> m_Priorities;
    std::map<StringA88, float> m_Groups;
    uint32_t m_LastInstanceId = 0;
    std::map<StringA88, sound::CSoundType> m_Types;
    bool m_AllOnDemand = true;
    int32_t m_LastAppTime = 0;
    bool m_StatStarted = false;
    uint32_t m_StatStamp = 0;
    uint32_t m_StatCounter = 0;
};

} // namespace core
} // namespace ko
