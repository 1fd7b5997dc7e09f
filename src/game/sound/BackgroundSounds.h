// The ambient sounds of the scenes: each registered with a start delay, an optional random pause between
// repeats and a loop flag, audible in the scenes it names at a factor of its declared volume. The scripts
// drive it: they register the sounds, tell the current scene and call Update.
#pragma once

#include "core/text/String.h"
#include "core/time/TimerWrapper.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ko::core
{
class CAudioManager;
class CTimer;
} // namespace ko::core

namespace game
{

class CBackgroundSounds
{
public:
    static constexpr int kMaxSounds = 60;
    static constexpr int kMaxScenes = 45;

    struct SceneInfo
    {
        ko::StringA88 m_Scene;
        float m_Factor = 0;
    };
    struct BackgroundSound
    {
        ko::StringA88 m_Name;
        SceneInfo m_Scenes[kMaxScenes];
        int32_t m_SceneCount = 0;
        float m_BaseVolume = 0;
        float m_Countdown = -1;
        float m_MinPause = -1;
        float m_MaxPause = -1;
        bool m_Loop = false;
        uint32_t m_Instance = 0;
        bool m_Silenced = false;
        bool m_Finished = false;
    };

    static CBackgroundSounds& Instance();
    // Tests only: the next Instance starts afresh.
    static void ResetForTests();

    void Init();
    // The new index; -1 when the list is full or a number is not finite.
    int InsertSound(const std::string& name, float startDelay, float minPause, float maxPause, bool loop);
    void AddSceneInfoToSound(int index, const std::string& scene, float factor);
    void Stop(const std::string& name);
    void UpdateSoundsVolume(const std::string& scene);
    void ReplaySound(int index);
    void Update();

    int GetSoundCount() const { return m_SoundCount; }
    const BackgroundSound& GetSound(int index) const { return m_Sounds[index]; }

private:
    CBackgroundSounds();
    ~CBackgroundSounds();
    CBackgroundSounds(const CBackgroundSounds&) = delete;
    CBackgroundSounds& operator=(const CBackgroundSounds&) = delete;
    friend struct std::default_delete<CBackgroundSounds>;

    ko::core::CAudioManager& Audio();
    ko::core::CTimer& Timer();
    float SceneVolume(const BackgroundSound& sound) const;
    bool IsIndex(int index, const char* member) const;

    ko::core::CAudioManager* m_AudioManager = nullptr;
    std::unique_ptr<BackgroundSound[]> m_Sounds;
    int32_t m_SoundCount = 0;
    ko::core::CTimerWrapper m_Timer;
    ko::StringA88 m_CurrentScene;
};

} // namespace game
