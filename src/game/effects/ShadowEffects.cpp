/*
 * Draws a window's full-screen shadow before the widget itself draws. CWindowShadowEffect fills
 * with one colour read from the effect settings, and CWindowChangeShadowEffect blends two colours
 * over time. Both fill through FillVirtualScreen. The fading effect turns its delay into a clock
 * time in InitWidget, so InitWidget must run before UpdateWidget and PreDraw. When the fade ends,
 * the effect marks itself dead and, if m_LeaveShadow is set, adds a kept shadow in its place.
 */
#include "game/effects/ShadowEffects.h"

#include "core/math/Poly4.h"
#include "core/math/Rect.h"
#include "core/math/Vector.h"
#include "core/settings/SettingsGroup.h"
#include "game/effects/EffectSettings.h"
#include "graphics/render/Renderer.h"
#include "gui/BaseWidget.h"

#include <algorithm>

namespace game
{

using ko::graphics::Color;

void FillVirtualScreen(ko::graphics::CRenderer& renderer, const Color& color)
{
    // Straight in screen space: undoing the current matrix fails where it does not invert (a window
    // scaled to 0 at the start of its opening).
    ko::graphics::CRenderStateGuard state(renderer);
    // The identity matrix puts the fill in screen space, and the guard restores the earlier render
    // state when the function returns.
    renderer.SetMatrix(ko::misc::FloatMatrix());
    const ko::misc::IntVector size = renderer.GetSourceResolution();
    renderer.RenderFilledPoly4(
        ko::misc::Poly4FromRect(ko::misc::FloatRect(0, 0, float(size.x), float(size.y))), color);
}

CWindowShadowEffect::CWindowShadowEffect(const std::u16string&) : m_ShadowColor(0, 0, 0, 0)
{
    // When the entry is absent, the colour stays (0, 0, 0, 0).
    if (const ko::core::CSettingsGroup* entry = FindEffectEntry("shadow_window_effect"))
        m_ShadowColor = ReadEffectColor(*entry, "shadow_color");
}

void CWindowShadowEffect::PreDraw(ko::gui::CBaseWidget& widget, ko::graphics::CRenderer* renderer)
{
    if (IsDead() || !renderer) return;
    FillVirtualScreen(*renderer, m_ShadowColor);
}

CWindowChangeShadowEffect::CWindowChangeShadowEffect(const Color& from, const Color& to, float duration,
                                                     float shift, bool leaveShadow)
    : m_From(from), m_To(to), m_StartTime(shift), m_Duration(duration), m_LeaveShadow(leaveShadow)
{
}

void CWindowChangeShadowEffect::InitWidget(ko::gui::CBaseWidget& widget)
{
    // Turns the delay into a clock time: a shift of 0.5 at time 10 starts the fade at 10.5.
    m_StartTime += EffectNow();
}

void CWindowChangeShadowEffect::UpdateWidget(ko::gui::CBaseWidget& widget)
{
    // With a start of 10.5 and a duration of 2, the effect ends on the first update at or after
    // 12.5.
    if (EffectNow() < m_StartTime + m_Duration) return;
    SetDead(true);
    // The kept shadow reads its own colour from the settings, not m_To.
    if (m_LeaveShadow) widget.AddEffect(new CWindowShadowEffect());
}

void CWindowChangeShadowEffect::PreDraw(ko::gui::CBaseWidget& widget, ko::graphics::CRenderer* renderer)
{
    const float now = EffectNow();
    // A zero duration draws nothing, which avoids a division by zero, and nothing is drawn before
    // the start either.
    if (IsDead() || !renderer || m_Duration == 0 || now < m_StartTime) return;
    // k runs from 0 to 1 and holds at 1 after the end: at 11.5, with a start of 10.5 and a
    // duration of 2, k is 0.5.
    const float k = (std::min(now, m_StartTime + m_Duration) - m_StartTime) / m_Duration;
    // Each channel is truncated: going from 0 to 255 at k 0.5 gives 127.
    auto mix = [k](int from, int to) { return ko::misc::detail::TruncToInt(from + (to - from) * k); };
    Color c(mix(m_From.red, m_To.red), mix(m_From.green, m_To.green), mix(m_From.blue, m_To.blue),
            mix(m_From.alpha, m_To.alpha));
    c.Clamp();
    FillVirtualScreen(*renderer, c);
}

} // namespace game
