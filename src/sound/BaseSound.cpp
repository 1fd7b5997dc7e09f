/*
 * Each setter clamps its value to a range, and -2 keeps the current value where the setter allows
 * it. A non-zero duration or delay queues a SoundFade instead of changing the value at once.
 * Volume fades stack in a list, while the balance holds a single fade. The effective volume reads
 * the audio manager's attenuation, group and global volumes.
 */
#include "sound/BaseSound.h"

#include "core/time/TimeManager.h"
#include "sound/AudioManager.h"

#include <cmath>

namespace ko
{
namespace sound
{

using core::Clamp;

void CBaseSound::AdjustVolume(float delta, float duration, float delay)
{
    if (!std::isfinite(delta) || !std::isfinite(duration) || !std::isfinite(delay)) return;
    if (duration != 0 || delay != 0)
        m_VolumeFades.emplace_back(delta, duration, delay);
    else
        m_Volume = Clamp(m_Volume + delta, 0, 100);
}

void CBaseSound::SetVolume(float volume, float duration, float delay)
{
    if (!std::isfinite(volume) || !std::isfinite(duration) || !std::isfinite(delay)) return;
    m_VolumeFades.clear();
    // The target becomes a delta from the current volume: at 30, SetVolume(80, 1000, 0) queues +50
    // over 1000 ms. The call is virtual, so an instance's override also writes the new value to
    // its channel.
    AdjustVolume(Clamp(volume, 0, 100) - m_Volume, duration, delay);
}

void CBaseSound::SetVolumeValue(float volume)
{
    if (volume != -2 && std::isfinite(volume)) m_Volume = Clamp(volume, 0, 100);
}

void CBaseSound::SetPriority(int32_t priority)
{
    if (priority != -2) m_Priority = priority < 0 ? 0 : priority;
}

void CBaseSound::SetRepeatCount(int32_t count)
{
    // Any negative other than -2 means forever: -5 is stored as -1.
    if (count != -2) m_RepeatCount = count < 0 ? -1 : count;
}

void CBaseSound::SetBalance(float balance, float duration, float delay)
{
    if (balance == -2 || !std::isfinite(balance) || !std::isfinite(duration) || !std::isfinite(delay)) return;
    if (duration != 0 || delay != 0)
        m_BalanceFade = SoundFade(Clamp(balance, -1, 1) - m_Balance, duration, delay);
    else
        m_Balance = Clamp(balance, -1, 1);
}

void CBaseSound::SetSpeed(float speed)
{
    if (speed != -2 && std::isfinite(speed)) m_Speed = Clamp(speed, 0, 10);
}

int CBaseSound::GetEffectiveVolume() const
{
    const core::CAudioManager& manager = core::CAudioManager::Instance();
    const float a = manager.GetPriorityAttenuation(m_Priority);
    // The attenuation is a percent of the sound's own volume: at volume 80 with -25, t = 80 - 20 =
    // 60, and a group volume of 50 then gives 30.
    float t = m_Volume + a * m_Volume / 100;
    t = manager.GetGroupVolume(m_Group) / 100 * t;
    t = manager.GetGlobalVolume() / 100 * t;
    return int(Clamp(t, 0, 100));
}

} // namespace sound
} // namespace ko
