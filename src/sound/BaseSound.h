// The playback parameters a declared sound and a playing instance share: volume, balance, priority,
// repeat count, speed, group and the fades pending on them. In the setters -2 keeps the current value
// where said; values that are not finite numbers change nothing.
#pragma once

#include "core/text/String.h"
#include "sound/SoundFade.h"

#include <cstdint>
#include <list>

namespace ko
{
namespace sound
{

class CBaseSound
{
public:
    CBaseSound() = default;
    CBaseSound(const CBaseSound&) = default; // the fades' timers are cloned
    CBaseSound& operator=(const CBaseSound&) = default;
    virtual ~CBaseSound() {}

    // A fade when duration or delay is not 0, else at once (clamped to 0..100).
    virtual void AdjustVolume(float delta, float duration, float delay);
    // Drops the volume fades, then moves to the clamped volume (no -2 rule: -2 becomes 0).
    virtual void SetVolume(float volume, float duration, float delay);
    virtual void SetPriority(int32_t priority); // -2 keeps; negative becomes 0
    virtual void SetRepeatCount(int32_t count); // -2 keeps; negative becomes -1 (forever)
    // -2 keeps; a fade (replacing a running one) when duration or delay is not 0.
    virtual void SetBalance(float balance, float duration, float delay);
    virtual void SetSpeed(float speed); // -2 keeps; clamped to 0..10

    // -2 keeps; no fade.
    void SetVolumeValue(float volume);

    float GetVolume() const { return m_Volume; }
    float GetBalance() const { return m_Balance; }
    int32_t GetPriority() const { return m_Priority; }
    int32_t GetRepeatCount() const { return m_RepeatCount; }
    float GetSpeed() const { return m_Speed; }
    const StringA88& GetGroup() const { return m_Group; }
    void SetGroup(const StringA88& group) { m_Group = group; }
    bool IsFinished() const { return m_Finished; }
    // Integer percent: own volume with its priority attenuation, scaled by its group's and the global
    // volume, clamped to 0..100.
    int GetEffectiveVolume() const;

protected:
    bool m_Finished = false;
    int32_t m_Priority = 0;
    int32_t m_RepeatCount = 1;
    float m_Volume = 100;
    float m_Balance = 0;
    float m_Speed = 1;
    float m_BaseFrequency = 44100;
    std::list<SoundFade> m_VolumeFades;
    SoundFade m_BalanceFade;
    SoundFade m_StopFade;
    StringA88 m_Group;
};

} // namespace sound
} // namespace ko
