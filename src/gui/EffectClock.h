// The clock of a timed effect: a timer of its own in a group of the time manager. A script may remove
// the group, and the timer with it, while the effect lives; the clock then reports itself stopped and
// the effect ends at its target.
#pragma once

#include "core/text/String.h"
#include "core/time/TimerWrapper.h"

namespace ko::core
{
class CGroupTimer;
}

namespace ko::gui
{

class CEffectClock
{
public:
    // In group (a live one; the root when null).
    explicit CEffectClock(core::CGroupTimer* group);
    // In the group of that name (the root for an empty name, or one no group has, which is logged once).
    explicit CEffectClock(const char* groupName);

    // False once the timer went with its group.
    bool IsAlive() const;
    // The timer's time in ms; only meaningful while alive.
    float Now() const;

private:
    core::CTimerWrapper m_Timer;
};

// The time line of a timed effect: it starts delay ms after the effect is attached to its widget and
// runs for duration ms on its own clock; once the clock's timer is gone the time line has run out.
class CEffectTimeLine
{
public:
    enum Phase
    {
        Waiting,
        Running,
        Done
    };

    // group: a CGroupTimer* (null: the root group) or a group name, as CEffectClock takes it.
    template <class Group>
    CEffectTimeLine(float delay, float duration, Group group)
        : m_Start(delay), m_Duration(duration), m_Clock(group)
    {
    }

    // The effect was attached: the delay counts from now.
    void Begin() { m_Start += m_Clock.Now(); }
    // Where the time line stands; while Running, k is the part of the duration that has passed.
    Phase Step(float& k) const;

private:
    float m_Start;
    float m_Duration;
    CEffectClock m_Clock;
};

} // namespace ko::gui
