// The game's two small effects: a colour fade and a removal of the widget after a delay.
#pragma once

#include "core/math/Color.h"
#include "gui/Effect.h"

namespace game
{

// Fades the widget's colour to a target over a duration, after a delay, on the time manager's clock
// like the scale and shadow it runs with (not on a timer of the root group, which clamps long frames
// and follows the group's speed and pauses).
class CColorChangeEffect : public ko::gui::CEffect
{
public:
    CColorChangeEffect(const ko::graphics::Color& target, float duration, float shift)
        : m_Target(target), m_StartTime(shift), m_Duration(duration)
    {
    }

    void InitWidget(ko::gui::CBaseWidget& widget) override;
    void UpdateWidget(ko::gui::CBaseWidget& widget) override;

private:
    ko::graphics::Color m_Target;
    ko::graphics::Color m_StartColor = ko::graphics::Color(0, 0, 0, 0);
    float m_StartTime;
    float m_Duration;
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
