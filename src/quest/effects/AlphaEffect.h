// A fade of a scene object's transparency over a time span of its timer group: in from 0 to 1, out
// from 1 to 0, or held at 1 (a hidden object stays drawn) until the time is over; then -1.
#pragma once

#include "quest/effects/BaseEffect.h"

#include "gui/EffectClock.h"

namespace ko::core
{
class CGroupTimer;
}

namespace qe
{

class CAlphaEffect : public CBaseEffect
{
public:
    // The timer goes into group (the root group when null).
    CAlphaEffect(const CBaseSceneObjectPtrT& object, bool fadeIn, bool hold, float duration,
                 const ko::core::CGroupTimer* group);

    bool Update() override;
    void Finish() override;

private:
    float m_Duration;
    ko::gui::CEffectClock m_Clock;
    bool m_FadeIn;
    bool m_Hold;
};

using CAlphaEffectPtrT = boost::intrusive_ptr<CAlphaEffect>;

} // namespace qe
