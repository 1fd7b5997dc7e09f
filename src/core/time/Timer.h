// One timer of the timer tree: the clock of one animation, effect, particle system, fade or script,
// advanced by its group once per frame.
#pragma once

#include "core/memory/LifeLink.h"

#include <cstdint>

namespace ko::core
{

class CGroupTimer;
class CTimeManager;

// Engine-owned: the time manager removes a timer when its owner says so, and every handle of it
// (misc::CLifeHandle, a script's holder) reads as empty from then on.
class CTimer : public misc::CLifeTracked
{
public:
    int32_t GetTime() const { return m_Time; }
    void SetTime(int32_t time) { m_Time = time; }
    int16_t GetFrameDelta() const { return m_Delta; }
    void Pause(bool pause);
    bool IsPaused() const { return m_PauseCounter != 0; }
    float GetK() const { return static_cast<float>(m_K); }
    void SetK(float k);

    void Destroy();
    // A new timer in group (its own group when null) with the same time, delta, pauses and factor.
    CTimer* Clone(CGroupTimer* group = nullptr) const;
    // Moves the timer to another group (the root when null).
    void SetGroup(CGroupTimer* group);
    CGroupTimer* GetGroup() const { return m_Group; }

private:
    friend class CTimeManager;
    friend class CGroupTimer;

    explicit CTimer(CGroupTimer* group) : m_Group(group) {}
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    void Update(int32_t input);

    int32_t m_Time = 0;
    int16_t m_Delta = 0;
    uint8_t m_PauseCounter = 0;
    int8_t m_K = 1;
    CGroupTimer* m_Group;
};

namespace detail
{
// Saturating stores: a pause count, factor, delta or time that does not fit its field stops at the
// field's limit instead of wrapping into nonsense (a wrapped pause count would resume a timer).
uint8_t AddPause(uint8_t counter, bool pause);
int8_t SpeedFactorFromFloat(float k);
int16_t ScaledDelta(int64_t input, int8_t k);
int32_t AddTime(int32_t time, int64_t delta);
} // namespace detail

} // namespace ko::core
