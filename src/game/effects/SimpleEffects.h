// The game's two small effects: a colour fade (the framework's, on the game's own class name) and a
// removal of the widget after a delay.
#pragma once

#include "gui/ColorChangeEffect.h"
#include "gui/Effect.h"

namespace game
{

// Fades the widget's colour to a target over a duration, after a delay.
class CColorChangeEffect : public ko::gui::CColorChangeEffect
{
public:
    CColorChangeEffect(const ko::graphics::Color& target, float duration, float shift)
        : ko::gui::CColorChangeEffect(target, duration, shift)
    {
    }
};

// Marks the widget dead once the delay has passed; its parent drops it at its next update.
class CRemoveWidgetEffect : public ko::gui::CEffect
{
public:
    explicit CRemoveWidgetEffect(float delay) : m_Delay(delay) {}

    void InitWidget(ko::gui::CBaseWidget& widget) override;
    void UpdateWidget(ko::gui::CBaseWidget& widget) override;

private:
    float m_StartTime = 0;
    float m_Delay;
};

} // namespace game
