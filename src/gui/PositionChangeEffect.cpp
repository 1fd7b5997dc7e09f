#include "gui/PositionChangeEffect.h"

#include "gui/BaseWidget.h"

namespace ko::gui
{

using misc::FloatVector;

CPositionChangeEffect::CPositionChangeEffect(const FloatVector& target, float duration, float delay,
                                             core::CGroupTimer* group)
    : m_Target(target), m_Start(delay), m_Duration(duration), m_Clock(group)
{
}

CPositionChangeEffect::CPositionChangeEffect(const FloatVector& target, float duration, float delay,
                                             const char* groupName)
    : m_Target(target), m_Start(delay), m_Duration(duration), m_Clock(groupName)
{
}

void CPositionChangeEffect::InitWidget(CBaseWidget& widget)
{
    m_StartPos = widget.GetOffset();
    m_Start += m_Clock.Now();
}

void CPositionChangeEffect::UpdateWidget(CBaseWidget& widget)
{
    const bool alive = m_Clock.IsAlive();
    const float t = m_Clock.Now();
    if (!alive || t >= m_Start + m_Duration)
    {
        widget.SetOffset(m_Target.x, m_Target.y);
        OnFinished(widget);
    }
    else if (m_Duration != 0 && t >= m_Start)
    {
        const float k = (t - m_Start) / m_Duration;
        const FloatVector pos = m_StartPos + (m_Target - m_StartPos) * k;
        widget.SetOffset(pos.x, pos.y);
    }
}

void CPositionChangeEffect::OnFinished(CBaseWidget& widget)
{
    SetDead(true);
}

} // namespace ko::gui
