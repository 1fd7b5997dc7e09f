/*
 * Advances one timer per call from its group's step: a pause counter freezes it, an int8 factor
 * scales the step, and the results are stored with saturation into their narrow fields. Timers are
 * created and destroyed through the time manager's registry and listed in their group's timer set.
 */
#include "core/time/Timer.h"

#include "core/time/GroupTimer.h"
#include "core/time/TimeManager.h"

#include <cmath>
#include <limits>

namespace ko::core
{
namespace detail
{

uint8_t AddPause(uint8_t counter, bool pause)
{
    if (pause)
        return counter == std::numeric_limits<uint8_t>::max() ? counter : static_cast<uint8_t>(counter + 1);
    // An extra resume at 0 stays 0, so it cannot cancel a later pause.
    return counter == 0 ? 0 : static_cast<uint8_t>(counter - 1);
}

int8_t SpeedFactorFromFloat(float k)
{
    if (std::isnan(k)) return 0;
    // Truncation is toward zero: 2.9 gives 2, and -0.5 gives 0, which stops the timer.
    const float t = std::trunc(k);
    if (t <= -128.0f) return -128;
    if (t >= 127.0f) return 127;
    return static_cast<int8_t>(t);
}

int16_t ScaledDelta(int64_t input, int8_t k)
{
    // Example: step 500 at factor 127 is 63500, stored as 32767.
    const int64_t v = input * k;
    if (v < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
    if (v > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(v);
}

int32_t AddTime(int32_t time, int64_t delta)
{
    const int64_t v = static_cast<int64_t>(time) + delta;
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

} // namespace detail

void CTimer::Pause(bool pause)
{
    m_PauseCounter = detail::AddPause(m_PauseCounter, pause);
}

void CTimer::SetK(float k)
{
    m_K = detail::SpeedFactorFromFloat(k);
}

void CTimer::Destroy()
{
    CTimeManager::Instance().RemoveTimer(this);
}

CTimer* CTimer::Clone(CGroupTimer* group) const
{
    // The copy is registered with the manager like any attached timer.
    CTimer* copy = CTimeManager::Instance().AttachTimer(group ? group : m_Group);
    copy->m_Time = m_Time;
    copy->m_Delta = m_Delta;
    copy->m_PauseCounter = m_PauseCounter;
    copy->m_K = m_K;
    return copy;
}

void CTimer::SetGroup(CGroupTimer* group)
{
    group = CTimeManager::Instance().GroupOrRoot(group);
    if (group == m_Group) return;
    // A live timer's group lives: a group takes its timers with it when it goes.
    if (m_Group) m_Group->m_Timers.erase(this);
    group->m_Timers.insert(this);
    m_Group = group;
}

void CTimer::Update(int32_t input)
{
    // A paused timer reports a zero delta and keeps its time.
    if (m_PauseCounter)
    {
        m_Delta = 0;
        return;
    }
    m_Delta = detail::ScaledDelta(input, m_K);
    m_Time = detail::AddTime(m_Time, m_Delta);
}

} // namespace ko::core
