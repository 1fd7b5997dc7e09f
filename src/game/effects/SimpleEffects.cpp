#include "game/effects/SimpleEffects.h"

#include "game/effects/EffectSettings.h"
#include "gui/BaseWidget.h"

namespace game
{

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
