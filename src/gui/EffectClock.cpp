/*
 * Gives timed effects a clock of their own in a time-manager group, and turns that clock's time
 * into a phase and progress fraction for the effect.
 */
#include "gui/EffectClock.h"

#include "core/log/Log.h"
#include "core/time/TimeManager.h"
#include "gui/WidgetLoading.h"

namespace ko::gui
{

using core::CGroupTimer;
using core::CTimeManager;

namespace
{
CGroupTimer* GroupByName(const char* name)
{
    // An empty or missing name selects the root group, and in that case nothing is logged.
    if (!name || !*name) return nullptr;
    CGroupTimer* group = CTimeManager::Instance().GetTimer(StringA24(name));
    // An unknown name is warned about and then also falls back to the root group.
    if (!group) WarnOnce(std::string(), "timer group", name, "does not exist; effects use the root group");
    return group;
}
} // namespace

CEffectClock::CEffectClock(CGroupTimer* group) : m_Timer(CTimeManager::Instance().AttachTimer(group)) {}

CEffectClock::CEffectClock(const char* groupName) : CEffectClock(GroupByName(groupName)) {}

bool CEffectClock::IsAlive() const
{
    return m_Timer.Get() != nullptr;
}

float CEffectClock::Now() const
{
    return IsAlive() ? static_cast<float>(m_Timer->GetTime()) : 0.0f;
}

CEffectTimeLine::Phase CEffectTimeLine::Step(float& k) const
{
    const bool alive = m_Clock.IsAlive();
    const float t = m_Clock.Now();
    if (!alive || t >= m_Start + m_Duration) return Done;
    // A zero duration never reaches the division below: it waits until the start time, and the
    // first check then reports Done. For example, with start 1500 and duration 200, t 1600 gives k
    // 0.5 and t 1700 gives Done.
    if (m_Duration == 0 || t < m_Start) return Waiting;
    k = (t - m_Start) / m_Duration;
    return Running;
}

} // namespace ko::gui
