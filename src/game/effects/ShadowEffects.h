// The full-screen shadow a window lays behind itself: kept at one colour, or faded between two.
#pragma once

#include "core/math/Color.h"
#include "gui/Effect.h"

#include <string>

namespace game
{

// Fills the virtual screen with "shadow_color" of the entry "shadow_window_effect" before the widget
// draws, for as long as the effect lives.
class CWindowShadowEffect : public ko::gui::CEffect
{
public:
    explicit CWindowShadowEffect(const std::u16string& unused = std::u16string());
    void PreDraw(ko::gui::CBaseWidget& widget, ko::graphics::CRenderer* renderer) override;

private:
    ko::graphics::Color m_ShadowColor;
};

// Fades the shadow from one colour to another over a duration after a delay; at the end, when asked,
// a kept shadow takes over.
class CWindowChangeShadowEffect : public ko::gui::CEffect
{
public:
    CWindowChangeShadowEffect(const ko::graphics::Color& from, const ko::graphics::Color& to, float duration,
                              float shift, bool leaveShadow);

    void InitWidget(ko::gui::CBaseWidget& widget) override;
    void UpdateWidget(ko::gui::CBaseWidget& widget) override;
    void PreDraw(ko::gui::CBaseWidget& widget, ko::graphics::CRenderer* renderer) override;

private:
    ko::graphics::Color m_From;
    ko::graphics::Color m_To;
    float m_StartTime;
    float m_Duration;
    bool m_LeaveShadow;
};

// The virtual screen filled with colour, in screen space whatever the current matrix (modulated by the
// renderer's colour).
void FillVirtualScreen(ko::graphics::CRenderer& renderer, const ko::graphics::Color& color);

} // namespace game
