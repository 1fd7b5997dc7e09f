#include "game/effects/SimpleEffects.h"

#include "game/effects/EffectSettings.h"
#include "gui/BaseWidget.h"

namespace game
{

void CColorChangeEffect::InitWidget(ko::gui::CBaseWidget& widget)
{
    m_StartColor = widget.GetColor();
    m_StartTime += EffectNow();
}

void CColorChangeEffect::UpdateWidget(ko::gui::CBaseWidget& widget)
{
    const float now = EffectNow();
    if (now >= m_StartTime + m_Duration)
    {
        widget.SetColor(m_Target);
        SetDead(true);
        return;
    }
    if (m_Duration == 0 || now < m_StartTime) return;
    const float k = (now - m_StartTime) / m_Duration;
    auto mix = [k](int from, int to)
    { return ko::misc::detail::TruncToInt(float(from) + float(to - from) * k); };
    ko::graphics::Color c(mix(m_StartColor.red, m_Target.red), mix(m_StartColor.green, m_Target.green),
                          mix(m_StartColor.blue, m_Target.blue), mix(m_StartColor.alpha, m_Target.alpha));
    c.Clamp();
    widget.SetColor(c);
}

void CRemoveWidgetEffect::InitWidget(ko::gui::CBaseWidget& widget)
{
    m_StartTime = EffectNow();
}

void CRemoveWidgetEffect::UpdateWidget(ko::gui::CBaseWidget& widget)
{
    if (EffectNow() < m_StartTime + m_Delay) return;
    widget.AddFlags(ko::gui::CBaseWidget::FlagDead);
    SetDead(true);
}

} // namespace game
