/*
 * Moves windows in and out over the top of the screen. The drop starts the widget 250 pixels above
 * the top, eases it down over the drop time while adding a sine bounce whose height shrinks to
 * nothing, and lets it take input again once the drop time has passed. The go-up leaves the
 * closing window itself and hands a draw widget in the parent window two effects of the same
 * length: the rise and the removal. Both read their constants from UpDownConstants in their
 * constructors, so the values are set before any InitWidget.
 */
#include "game/effects/MoveEffects.h"

#include "game/effects/DrawWindowWidget.h"
#include "game/effects/EffectSettings.h"
#include "game/effects/ShadowEffects.h"
#include "game/effects/SimpleEffects.h"
#include "gui/BaseWindow.h"

#include <algorithm>
#include <cmath>

namespace game
{

using ko::gui::CBaseWidget;

namespace
{
const float kPi = 3.1415f;

// The ease in and out from 0 to 1 over p in 0..1.
float Ease(float p)
{
    // Half a cosine: p 0 gives 0, p 0.5 gives 0.5, p 1 gives about 1.
    return (1 - std::cos(p * kPi)) * 0.5f;
}
} // namespace

void DropWindowShadows(CBaseWidget& widget)
{
    // Every shadow effect on the widget is marked dead; effects of other types are left running.
    for (const ko::gui::CEffectPtr& effect : widget.GetEffects())
        if (dynamic_cast<CWindowShadowEffect*>(effect.get())) effect->SetDead(true);
    widget.RemFlags(CBaseWidget::FlagDead);
}

// ---- drop ------------------------------------------------------------------------------------------

CDropEffect::CDropEffect()
{
    UpDownConstants::Get().LoadDropConstants();
}

void CDropEffect::InitWidget(CBaseWidget& widget)
{
    const UpDownConstants& k = UpDownConstants::Get();
    m_StartTime = EffectNow();
    const ko::misc::FloatVector at = widget.GetOffset();
    // The start sits fully above the top: a height of 300 gives y -550.
    m_From = ko::misc::FloatVector(at.x, -widget.GetSize().y - 250);
    m_To = at;
    widget.AddFlags(CBaseWidget::FlagDisabled);
    // The longer of the drop and the bounce: D 900, S 2070 give 2070.
    m_TotalTime = k.dropTime < k.sinTime ? k.sinTime : k.dropTime;
}

void CDropEffect::UpdateWidget(CBaseWidget& widget)
{
    const UpDownConstants& k = UpDownConstants::Get();
    const float D = k.dropTime, S = k.sinTime;
    const float now = EffectNow();
    const float t = now - m_StartTime;
    // D / 2 + S is 0 for D = S = 0, or with the unread D = -900 and S = 450: no bounce phase then.
    float u = (t - D / 2) / (D / 2 + S);
    if (!std::isfinite(u)) u = 0;
    const float f = k.sinKoef * kPi;
    // Past the total time the drop ends only when the sine is near zero, so the snap to the rest
    // place causes no visible jump; f is sinKoef times pi, 5 pi with the start values.
    if (now >= m_StartTime + m_TotalTime && std::fabs(std::sin(u * f)) < 0.1f)
    {
        widget.SetOffset(m_To.x, m_To.y);
        SetDead(true);
        return;
    }
    // Input returns once the fall is over, even while the bounce still runs.
    if (now >= m_StartTime + D) widget.RemFlags(CBaseWidget::FlagDisabled);
    // With no drop time, or a clock before the start, the widget is not moved until the end check
    // above.
    if (D == 0 || t < 0) return;
    const float e = Ease(std::min(t / D, 1.0f));
    // Before t = D/2 u is negative; the floor of -1 keeps the damping (1 - u) squared at most 4.
    u = std::max(u, -1.0f);
    const float y =
        m_From.y - (m_From.y - m_To.y) * e + std::sin(u * f) * k.sinHeight * e * (1 - u) * (1 - u);
    // A step that is no number (a bounce gone past what a float carries) would hold the window there for
    // good: the drop ends where it was going.
    if (!std::isfinite(y))
    {
        widget.RemFlags(CBaseWidget::FlagDisabled);
        widget.SetOffset(m_To.x, m_To.y);
        SetDead(true);
        return;
    }
    widget.SetOffset(m_To.x, y);
}

// ---- go up -----------------------------------------------------------------------------------------

CGoUpEffect::CGoUpEffect()
{
    UpDownConstants::Get().LoadGoUpTime();
}

CGoUpEffect::~CGoUpEffect() = default;

void CGoUpEffect::InitWidget(CBaseWidget& widget)
{
    const float goUp = UpDownConstants::Get().goUpTime;
    DropWindowShadows(widget);
    auto* window = dynamic_cast<ko::gui::CBaseWindow*>(&widget);
    // Without a parent window there is nowhere to draw the picture: the effect then only ends the
    // shadows.
    if (!window || !window->GetParentWindow()) return;
    m_DrawWidget = new CDrawWindowWidget(window);
    // The removal and the rise share goUpTime, so the draw widget goes away as the rise reaches
    // its end.
    m_DrawWidget->AddEffect(new CRemoveWidgetEffect(goUp));
    m_DrawWidget->AddEffect(new CGoUpEffectImpl(goUp));
}

void CGoUpEffectImpl::InitWidget(CBaseWidget& widget)
{
    // m_StartTime starts at 0, so this sets the rise to start now.
    m_StartTime += EffectNow();
    m_From = widget.GetOffset();
    m_To = ko::misc::FloatVector(m_From.x, -widget.GetSize().y - 250);
    widget.AddFlags(CBaseWidget::FlagDisabled);
}

void CGoUpEffectImpl::UpdateWidget(CBaseWidget& widget)
{
    const float now = EffectNow();
    // At or past the end the widget snaps to the top place and the effect ends; a zero duration
    // ends at the first update.
    if (now >= m_StartTime + m_Duration)
    {
        widget.SetOffset(m_To.x, m_To.y);
        SetDead(true);
    }
    else if (m_Duration != 0 && now >= m_StartTime)
    {
        const float e = Ease(std::min((now - m_StartTime) / m_Duration, 1.0f));
        widget.SetOffset(m_From.x, m_From.y - (m_From.y - m_To.y) * e);
    }
}

} // namespace game
