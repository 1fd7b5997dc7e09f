// Moves a widget in a straight line to a target offset over a duration, after a delay.
#pragma once

#include "core/math/Vector.h"
#include "gui/Effect.h"
#include "gui/EffectClock.h"

namespace ko::gui
{

class CPositionChangeEffect : public CEffect
{
public:
    // The timer runs in group (null: the root group) or in the group of that name.
    CPositionChangeEffect(const misc::FloatVector& target, float duration, float delay,
                          core::CGroupTimer* group = nullptr);
    CPositionChangeEffect(const misc::FloatVector& target, float duration, float delay,
                          const char* groupName);

    void InitWidget(CBaseWidget& widget) override;
    void UpdateWidget(CBaseWidget& widget) override;
    // Reached the target: marks the effect dead.
    virtual void OnFinished(CBaseWidget& widget);

private:
    misc::FloatVector m_Target;
    misc::FloatVector m_StartPos;
    CEffectTimeLine m_TimeLine;
};

} // namespace ko::gui
