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
    // In group (the root when null or no longer alive).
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

} // namespace ko::gui
