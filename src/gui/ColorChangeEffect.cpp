/*
 * Fades a widget's colour towards a target. InitWidget records the colour the widget has when the
 * effect is attached and starts the time line. Each UpdateWidget then asks the time line for its
 * phase and writes the blended colour, or the exact target once the time line is done.
 */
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

Color ColorBetween(const Color& from, const Color& to, float k)
{
    // Each channel moves by the fraction k of its distance. For example, red going from 100 to 200
    // at k = 0.25 gives 100 + 100 * 0.25 = 125.
    auto mix = [k](int a, int b) { return misc::detail::TruncToInt(a + (b - a) * k); };
    Color c(mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue),
            mix(from.alpha, to.alpha));
    c.Clamp();
    return c;
}

void CColorChangeEffect::InitWidget(CBaseWidget& widget)
{
    // The fade starts from whatever colour the widget shows at attach time, not from a colour
    // given to the constructor.
    m_StartColor = widget.GetColor();
    m_TimeLine.Begin();
}

void CColorChangeEffect::UpdateWidget(CBaseWidget& widget)
{
    float k = 0;
    const CEffectTimeLine::Phase phase = m_TimeLine.Step(k);
    // Done also comes when the clock's timer is gone, so the widget jumps straight to the target
    // instead of stopping halfway.
    if (phase == CEffectTimeLine::Done)
    {
        widget.SetColor(m_Target);
        SetDead(true);
    }
    else if (phase == CEffectTimeLine::Running)
        widget.SetColor(ColorBetween(m_StartColor, m_Target, k));
}

} // namespace ko::gui
