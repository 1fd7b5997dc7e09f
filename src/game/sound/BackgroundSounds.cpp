/*
 * Drives ambient sounds held in a fixed array, where the first m_SoundCount slots are live.
 * Scripts call Init, register sounds with InsertSound and AddSceneInfoToSound, pass each scene
 * change to UpdateSoundsVolume and call Update each frame. A sound's volume is its base volume
 * times the factor of the current scene, or 0 where no scene matches, and a zero volume stops and
 * silences it. Update counts down start delays and pauses between plays, then compacts finished
 * sounds out.
 */
#include "game/sound/BackgroundSounds.h"

#include "core/log/Log.h"
#include "core/math/Random.h"
#include "core/time/TimeManager.h"
#include "sound/AudioManager.h"

#include <cmath>

namespace game
{

using ko::core::CAudioManager;

namespace
{
std::unique_ptr<CBackgroundSounds>& Holder()
{
    static std::unique_ptr<CBackgroundSounds> sounds;
    return sounds;
}

// Logs and rejects the first value that is not finite, so NaN or infinite delays and factors never
// reach the countdowns.
bool Finite(std::initializer_list<float> values, const char* member)
{
    for (float v : values)
        if (!std::isfinite(v))
        {
            CLog::Instance().Print("game", LogWarning, "CBackgroundSounds::%s: %g refused", member,
                                   static_cast<double>(v));
            return false;
        }
    return true;
}
} // namespace

CBackgroundSounds& CBackgroundSounds::Instance()
{
    std::unique_ptr<CBackgroundSounds>& sounds = Holder();
    if (!sounds) sounds.reset(new CBackgroundSounds());
    return *sounds;
}

void CBackgroundSounds::ResetForTests()
{
    Holder().reset();
}

CBackgroundSounds::CBackgroundSounds() : m_Sounds(new BackgroundSound[kMaxSounds]) {}

CBackgroundSounds::~CBackgroundSounds() = default;

CAudioManager& CBackgroundSounds::Audio()
{
    // Until Init stores a pointer, the global audio manager is used directly.
    return m_AudioManager ? *m_AudioManager : CAudioManager::Instance();
}

ko::core::CTimer& CBackgroundSounds::Timer()
{
    // A script may have removed the group it was in: a new one then.
    if (!m_Timer) m_Timer.Reset(ko::core::CTimeManager::Instance().AttachTimer());
    return *m_Timer.Get();
}

bool CBackgroundSounds::IsIndex(int index, const char* member) const
{
    if (index >= 0 && index < m_SoundCount) return true;
    CLog::Instance().Print("game", LogWarning, "CBackgroundSounds::%s: no sound %d", member, index);
    return false;
}

void CBackgroundSounds::Init()
{
    m_SoundCount = 0;
    if (!m_AudioManager) m_AudioManager = &CAudioManager::Instance();
    Timer();
}

int CBackgroundSounds::InsertSound(const std::string& name, float startDelay, float minPause, float maxPause,
                                   bool loop)
{
    if (!Finite({startDelay, minPause, maxPause}, "InsertSound")) return -1;
    if (m_SoundCount == kMaxSounds)
    {
        CLog::Instance().Print("game", LogWarning,
                               "CBackgroundSounds::InsertSound: more than %d sounds, %s refused", kMaxSounds,
                               name.c_str());
        return -1;
    }
    BackgroundSound& sound = m_Sounds[m_SoundCount];
    // The slot may still hold a copy left by an earlier compaction, so it is reset before it is
    // filled.
    sound = BackgroundSound();
    sound.m_Name = ko::StringA88(name.c_str());
    sound.m_Countdown = startDelay;
    sound.m_MinPause = minPause;
    sound.m_MaxPause = maxPause;
    sound.m_Loop = loop;
    // The base volume is read once here; scene factors scale it later.
    sound.m_BaseVolume = Audio().GetVolume(sound.m_Name);
    return m_SoundCount++;
}

void CBackgroundSounds::AddSceneInfoToSound(int index, const std::string& scene, float factor)
{
    if (!IsIndex(index, "AddSceneInfoToSound") || !Finite({factor}, "AddSceneInfoToSound")) return;
    BackgroundSound& sound = m_Sounds[index];
    if (sound.m_SceneCount == kMaxScenes)
    {
        CLog::Instance().Print("game", LogWarning, "CBackgroundSounds: sound %s has %d scenes, %s dropped",
                               sound.m_Name.c_str(), kMaxScenes, scene.c_str());
        return;
    }
    sound.m_Scenes[sound.m_SceneCount++] = SceneInfo{ko::StringA88(scene.c_str()), factor};
}

float CBackgroundSounds::SceneVolume(const BackgroundSound& sound) const
{
    // The first matching scene wins, so a scene added twice keeps its first factor. Example: base
    // volume 80 and factor 0.5 give 40.
    for (int i = 0; i < sound.m_SceneCount; ++i)
        if (sound.m_Scenes[i].m_Scene == m_CurrentScene)
            return sound.m_Scenes[i].m_Factor * sound.m_BaseVolume;
    return 0;
}

void CBackgroundSounds::Stop(const std::string& name)
{
    const ko::StringA88 id(name.c_str());
    for (int i = 0; i < m_SoundCount; ++i)
    {
        BackgroundSound& sound = m_Sounds[i];
        if (sound.m_Name != id) continue;
        Audio().Stop(id, 0);
        // Every entry with this name is marked finished and unsilenced, so the next Update removes
        // it.
        sound.m_Finished = true;
        sound.m_Silenced = false;
    }
}

void CBackgroundSounds::UpdateSoundsVolume(const std::string& scene)
{
    m_CurrentScene = ko::StringA88(scene.c_str());
    for (int i = 0; i < m_SoundCount; ++i)
    {
        BackgroundSound& sound = m_Sounds[i];
        const float volume = SceneVolume(sound);
        if (volume > 0)
        {
            // A silenced sound was stopped, so when its volume returns it is restarted rather than
            // adjusted.
            if (sound.m_Silenced)
                ReplaySound(i);
            else
                Audio().SetVolume(sound.m_Instance, volume, 0, 0);
        }
        else if (!sound.m_Silenced)
        {
            Audio().Stop(sound.m_Instance, 0);
            sound.m_Silenced = true;
        }
    }
}

void CBackgroundSounds::ReplaySound(int index)
{
    if (!IsIndex(index, "ReplaySound")) return;
    BackgroundSound& sound = m_Sounds[index];
    const float volume = SceneVolume(sound);
    // Below 0.01 the sound counts as inaudible and is only marked silenced.
    if (volume < 0.01f)
    {
        sound.m_Silenced = true;
        return;
    }
    // While a countdown is still running, the sound is only unsilenced; Update plays it when the
    // countdown ends.
    if (sound.m_Countdown <= -1)
        sound.m_Instance = Audio().Play(sound.m_Name, -2, volume, -2, sound.m_Loop ? -1 : -2, -2);
    sound.m_Silenced = false;
    if (sound.m_Instance == 0)
        CLog::Instance().Print("game", LogWarning, "background sound %s did not start", sound.m_Name.c_str());
}

void CBackgroundSounds::Update()
{
    const float delta = Timer().GetFrameDelta();
    bool finished = false;
    for (int i = 0; i < m_SoundCount; ++i)
    {
        BackgroundSound& sound = m_Sounds[i];
        // Finished, silenced or still playing sounds need no work this frame. Finished ones still
        // trigger the compaction below.
        if (sound.m_Finished || sound.m_Silenced || Audio().IsSound(sound.m_Instance))
        {
            finished = finished || sound.m_Finished;
            continue;
        }
        // A countdown above -1 is running, and -1 means none. Example: a start delay of 2 with
        // frame deltas of 0.5 plays on the fourth Update. After a play ends, a new countdown is
        // drawn between the two pauses.
        if (sound.m_Countdown > -1)
        {
            sound.m_Countdown -= delta;
            if (sound.m_Countdown <= 0)
            {
                sound.m_Countdown = -1;
                ReplaySound(i);
            }
        }
        else if (sound.m_MinPause > -1 && sound.m_MaxPause > 1)
            sound.m_Countdown =
                sound.m_MinPause + ko::misc::RandFloat() * (sound.m_MaxPause - sound.m_MinPause);
        else
        {
            // With neither a countdown nor a pause range left, the sound ends after its play.
            sound.m_Finished = true;
            finished = true;
        }
    }
    if (!finished) return;
    int kept = 0;
    for (int i = 0; i < m_SoundCount; ++i)
        if (!m_Sounds[i].m_Finished)
        {
            // Live sounds move down in order. Example: with sounds 0, 1 and 2 where 1 has
            // finished, sound 2 becomes index 1, so indices that scripts hold shift.
            if (kept != i) m_Sounds[kept] = m_Sounds[i];
            ++kept;
        }
    m_SoundCount = kept;
}

} // namespace game
