#include "sound/SoundFade.h"

#include "core/time/TimeManager.h"
#include "sound/AudioManager.h"

#include <algorithm>

namespace ko
{
namespace sound
{

SoundFade::SoundFade() : start(-1000), end(-1000), last(-1000), delta(0) {}

SoundFade::SoundFade(float delta_, float duration, float delay)
    : timer(core::CTimeManager::Instance().AttachTimer(core::CAudioManager::Instance().GetTimer())),
      start(delay), end(delay + duration), last(delay), delta(delta_)
{
}

float SoundFade::Step()
{
    if (IsIdle()) return 0;
    // A timer removed with the audio manager's group ends the fade at once rather than never.
    const core::CTimer* own = timer.GetIfOwn();
    const float now = own ? float(own->GetTime()) : std::max(end, last);
    if (now < start)
    {
        last = now;
        return 0;
    }
    const float b = now >= end ? end : now;
    float result;
    if (end <= start)
    {
        // No duration: the whole change once the delay has passed (the span would divide by zero).
        result = applied ? 0.0f : delta;
        applied = true;
    }
    else
    {
        result = delta * (last >= start ? b - last : b - start) / (end - start);
    }
    last = now;
    return result;
}

void SoundFade::Pause(bool pause)
{
    if (core::CTimer* own = timer.GetIfOwn()) own->Pause(pause);
}

} // namespace sound
} // namespace ko
