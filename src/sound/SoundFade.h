// A timed linear change of a volume or a balance, or a timed stop, measured on a timer of its own in the
// audio manager's timer group, so pausing that group freezes it.
#pragma once

#include "core/time/TimerWrapper.h"

namespace ko
{
namespace sound
{

struct SoundFade
{
    // The idle fade: nothing to do, and no timer.
    SoundFade();
    // delta over duration ms, after delay ms; the timer starts at 0 now.
    SoundFade(float delta, float duration, float delay);

    // The part of delta due since the last step.
    float Step();
    bool IsDone() const { return end <= last; }
    bool IsIdle() const { return !timer && !timer.Expired(); }
    void Pause(bool pause);

    core::CTimerWrapper timer;
    float start;
    float end;
    float last;
    float delta;
    bool applied = false; // a fade without duration has given its whole change
};

} // namespace sound
} // namespace ko
