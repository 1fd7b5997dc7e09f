/*
 * Two timed effects on the EffectNow clock. The colour fade records the widget's colour and its
 * absolute start time in InitWidget, and it sets the exact target once the time is up. The removal
 * flags the widget dead once its delay has passed.
 */
#include "game/effects/SimpleEffects.h"

#include "game/effects/EffectSettings.h"
#include "gui/BaseWidget.h"
#include "gui/ColorChangeEffect.h"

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
    // The end is tested before the zero-duration guard, so a zero duration still sets the target
    // and ends the effect.
    if (now >= m_StartTime + m_Duration)
    {
        widget.SetColor(m_Target);
        SetDead(true);
        return;
    }
    if (m_Duration == 0 || now < m_StartTime) return;
    // The fraction is below 1 here, since the branch above took every later time.
    widget.SetColor(ko::gui::ColorBetween(m_StartColor, m_Target, (now - m_StartTime) / m_Duration));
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
