#include "gui/ColorChangeEffect.h"

#include "gui/BaseWidget.h"

namespace ko::gui
{

using graphics::Color;

CColorChangeEffect::CColorChangeEffect(const Color& target, float duration, float delay,
                                       core::CGroupTimer* group)
    : m_Target(target), m_Start(delay), m_Duration(duration), m_Clock(group)
{
}

CColorChangeEffect::CColorChangeEffect(const Color& target, float duration, float delay,
                                       const char* groupName)
    : m_Target(target), m_Start(delay), m_Duration(duration), m_Clock(groupName)
{
}

void CColorChangeEffect::InitWidget(CBaseWidget& widget)
{
    m_StartColor = widget.GetColor();
    m_Start += m_Clock.Now();
}

void CColorChangeEffect::UpdateWidget(CBaseWidget& widget)
{
    const bool alive = m_Clock.IsAlive();
    const float t = m_Clock.Now();
    if (!alive || t >= m_Start + m_Duration)
    {
        widget.SetColor(m_Target);
        SetDead(true);
    }
    else if (m_Duration != 0 && t >= m_Start)
    {
        const float k = (t - m_Start) / m_Duration;
        auto mix = [k](int from, int to) { return misc::detail::TruncToInt(from + (to - from) * k); };
        Color c(mix(m_StartColor.red, m_Target.red), mix(m_StartColor.green, m_Target.green),
                mix(m_StartColor.blue, m_Target.blue), mix(m_StartColor.alpha, m_Target.alpha));
        c.Clamp();
        widget.SetColor(c);
    }
}

} // namespace ko::gui
