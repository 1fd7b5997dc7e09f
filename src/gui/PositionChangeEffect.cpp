/*
 * Moves a widget's offset from where it was at InitWidget to the target, following the timeline's
 * progress k: start (0, 0), target (100, 40) and k 0.25 put it at (25, 10).
 */
#include "gui/PositionChangeEffect.h"

#include "gui/BaseWidget.h"

namespace ko::gui
{

using misc::FloatVector;

CPositionChangeEffect::CPositionChangeEffect(const FloatVector& target, float duration, float delay,
                                             core::CGroupTimer* group)
    : m_Target(target), m_TimeLine(delay, duration, group)
{
}

CPositionChangeEffect::CPositionChangeEffect(const FloatVector& target, float duration, float delay,
                                             const char* groupName)
    : m_Target(target), m_TimeLine(delay, duration, groupName)
{
}

void CPositionChangeEffect::InitWidget(CBaseWidget& widget)
{
    m_StartPos = widget.GetOffset();
    m_TimeLine.Begin();
}

void CPositionChangeEffect::UpdateWidget(CBaseWidget& widget)
{
    float k = 0;
    const CEffectTimeLine::Phase phase = m_TimeLine.Step(k);
    // At the end the target is set exactly, then OnFinished marks the effect dead; any other phase
    // than Done or Running leaves the offset alone.
    if (phase == CEffectTimeLine::Done)
    {
        widget.SetOffset(m_Target.x, m_Target.y);
        OnFinished(widget);
    }
    else if (phase == CEffectTimeLine::Running)
    {
        const FloatVector pos = m_StartPos + (m_Target - m_StartPos) * k;
        widget.SetOffset(pos.x, pos.y);
    }
}

void CPositionChangeEffect::OnFinished(CBaseWidget& widget)
{
    SetDead(true);
}

} // namespace ko::gui
