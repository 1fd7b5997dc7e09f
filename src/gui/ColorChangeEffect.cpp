#include "gui/ColorChangeEffect.h"

#include "gui/BaseWidget.h"

namespace ko::gui
{

using graphics::Color;

CColorChangeEffect::CColorChangeEffect(const Color& target, float duration, float delay,
                                       core::CGroupTimer* group)
    : m_Target(target), m_TimeLine(delay, duration, group)
{
}

CColorChangeEffect::CColorChangeEffect(const Color& target, float duration, float delay,
                                       const char* groupName)
    : m_Target(target), m_TimeLine(delay, duration, groupName)
{
}

void CColorChangeEffect::InitWidget(CBaseWidget& widget)
{
    m_StartColor = widget.GetColor();
    m_TimeLine.Begin();
}

void CColorChangeEffect::UpdateWidget(CBaseWidget& widget)
{
    float k = 0;
    const CEffectTimeLine::Phase phase = m_TimeLine.Step(k);
    if (phase == CEffectTimeLine::Done)
    {
        widget.SetColor(m_Target);
        SetDead(true);
    }
    else if (phase == CEffectTimeLine::Running)
    {
        auto mix = [k](int from, int to) { return misc::detail::TruncToInt(from + (to - from) * k); };
        Color c(mix(m_StartColor.red, m_Target.red), mix(m_StartColor.green, m_Target.green),
                mix(m_StartColor.blue, m_Target.blue), mix(m_StartColor.alpha, m_Target.alpha));
        c.Clamp();
        widget.SetColor(c);
    }
}

} // namespace ko::gui
