/*
 * Scales widgets about their centre. The base effect reads its begin and end scale, time and delay
 * from a "gui_effect" entry, saves the widget's rotation, size and offset in InitWidget, and on
 * each update sets a linearly interpolated scale on the saved rotation while moving the offset so
 * the centre stays put, ending with the end scale. The opening puts its colour and shadow effects
 * on the window itself; the closing puts the scale, colour, shadow and a removal on a draw widget
 * in the parent window. The scripts' scale-in moves the centre from a given point to the widget's
 * own.
 */
#include "game/effects/ScaleEffects.h"

#include "core/settings/SettingsRange.h"
#include "core/text/String.h"
#include "game/effects/DrawWindowWidget.h"
#include "game/effects/EffectSettings.h"
#include "game/effects/MoveEffects.h"
#include "game/effects/ShadowEffects.h"
#include "game/effects/SimpleEffects.h"
#include "gui/BaseWindow.h"

namespace game
{

using ko::gui::CBaseWidget;
using ko::misc::FloatVector;

// ---- the scale about the centre --------------------------------------------------------------------

CWindowShowHideBaseEffect::CWindowShowHideBaseEffect(const std::u16string& entryName)
{
    const ko::core::CSettingsGroup* entry = FindEffectEntry(ko::WideToUtf8(entryName).c_str());
    // Without an entry the effect keeps scale (1, 1) and zero time, so it finishes at its first
    // update.
    if (!entry) return;
    // The begin scale is held to 0..kMaxEffectScale outright; the end scale has its own rules for
    // coordinates below 0.
    ko::core::ReadPointInRange(*entry, ko::StringA88("begin_scale"), m_BeginScale, 0, kMaxEffectScale);
    ReadEffectEndScale(*entry, m_EndScale);
    const EffectTimes t = ReadEffectTimes(*entry);
    m_Duration = t.time;
    // m_StartTime holds only the delay here; InitWidget adds the time at which the effect starts.
    m_StartTime = t.shift;
}

void CWindowShowHideBaseEffect::InitWidget(CBaseWidget& widget)
{
    // Each step composes its scale onto this saved rotation, so scales do not pile up from frame
    // to frame.
    m_SavedMatrix = widget.GetRotation();
    // The delay becomes an absolute time: a shift of 200 at time 5000 gives 5200.
    m_StartTime += EffectNow();
    m_WidgetSize = widget.GetSize();
    m_WidgetOffset = widget.GetOffset();
    widget.AddFlags(CBaseWidget::FlagDisabled);
}

bool CWindowShowHideBaseEffect::IsOver() const
{
    return EffectNow() >= m_StartTime + m_Duration;
}

bool CWindowShowHideBaseEffect::ScaleNow(FloatVector& s) const
{
    const float now = EffectNow();
    // A zero duration would divide by zero, and before the start the widget keeps its current
    // look.
    if (m_Duration == 0 || now < m_StartTime) return false;
    // Linear in time: begin 0.5, end 1, halfway through gives 0.75.
    s = m_BeginScale + (m_EndScale - m_BeginScale) * ((now - m_StartTime) / m_Duration);
    return true;
}

void CWindowShowHideBaseEffect::ApplyScale(CBaseWidget& widget, const FloatVector& s) const
{
    // The shift keeps the centre in place: width 200 at scale 0.5 moves the offset right by 50,
    // centring the 100-wide picture.
    widget.SetOffset((1 - s.x) * m_WidgetSize.x / 2 + m_WidgetOffset.x,
                     (1 - s.y) * m_WidgetSize.y / 2 + m_WidgetOffset.y);
    widget.SetRotation(m_SavedMatrix * ko::misc::MatrixScale(s.x, s.y));
}

void CWindowShowHideBaseEffect::Finish(CBaseWidget& widget)
{
    ApplyScale(widget, m_EndScale);
    widget.RemFlags(CBaseWidget::FlagDisabled);
    SetDead(true);
}

void CWindowShowHideBaseEffect::UpdateWidget(CBaseWidget& widget)
{
    FloatVector s;
    // The end is checked first, so the end scale is set and the effect ends on the first update
    // past the time.
    if (IsOver())
        Finish(widget);
    else if (ScaleNow(s))
        ApplyScale(widget, s);
}

// ---- opening ---------------------------------------------------------------------------------------

CWindowShowEffect::CWindowShowEffect() : CWindowShowHideBaseEffect(u"show_window_effect") {}

void CWindowShowEffect::InitWidget(CBaseWidget& widget)
{
    CWindowShowHideBaseEffect::InitWidget(widget);
    const ko::core::CSettingsGroup* shadow = FindEffectEntry("shadow_window_effect");
    const ko::core::CSettingsGroup* show = FindEffectEntry("show_window_effect");
    // Without both entries only the scale runs, with no shadow or colour change.
    if (!shadow || !show) return;
    const EffectTimes t = ReadEffectTimes(*show);
    // The shadow goes from "no_shadow_color" to "shadow_color" over the same time and delay as the
    // scale.
    widget.AddEffect(new CWindowChangeShadowEffect(ReadEffectColor(*shadow, "no_shadow_color"),
                                                   ReadEffectColor(*shadow, "shadow_color"), t.time, t.shift,
                                                   true));
    // The window's own colour is saved before begin_color replaces it, so the colour effect can
    // bring it back.
    const ko::graphics::Color own = widget.GetColor();
    widget.SetColor(ReadEffectColor(*show, "begin_color"));
    widget.AddEffect(new CColorChangeEffect(own, t.time, t.shift));
}

// ---- closing ---------------------------------------------------------------------------------------

CWindowHideEffect::CWindowHideEffect() : CWindowShowHideBaseEffect(u"hide_window_effect") {}

void CWindowHideEffect::InitWidget(CBaseWidget& widget)
{
    CWindowShowHideBaseEffect::InitWidget(widget);
    DropWindowShadows(widget);
    auto* window = dynamic_cast<ko::gui::CBaseWindow*>(&widget);
    // With no parent window there is no draw widget, and the window gets one scale step from
    // UpdateWidget.
    if (!window || !window->GetParentWindow()) return;
    const boost::intrusive_ptr<CDrawWindowWidget> draw(new CDrawWindowWidget(window));
    const ko::core::CSettingsGroup* shadow = FindEffectEntry("shadow_window_effect");
    const ko::core::CSettingsGroup* hide = FindEffectEntry("hide_window_effect");
    if (!shadow || !hide) return;
    // The draw widget's effects share this time and delay, so the shadow, scale and colour end
    // together.
    const EffectTimes t = ReadEffectTimes(*hide);
    draw->AddEffect(new CWindowChangeShadowEffect(ReadEffectColor(*shadow, "shadow_color"),
                                                  ReadEffectColor(*shadow, "no_shadow_color"), t.time,
                                                  t.shift, false));
    draw->AddEffect(new CWindowShowHideBaseEffect(u"hide_window_effect"));
    // The draw widget is removed when time plus delay have passed, as the animation ends.
    draw->AddEffect(new CRemoveWidgetEffect(t.time + t.shift));
    // The picture fades from the window's colour to "end_color".
    draw->AddEffect(new CColorChangeEffect(ReadEffectColor(*hide, "end_color"), t.time, t.shift));
}

void CWindowHideEffect::UpdateWidget(CBaseWidget& widget)
{
    // On the window itself one step; the draw widget carries the animation.
    CWindowShowHideBaseEffect::UpdateWidget(widget);
    SetDead(true);
}

// ---- the scripts' scale-in -------------------------------------------------------------------------

CSimpleSceneEffect::CSimpleSceneEffect(float duration, const FloatVector& centre,
                                       const FloatVector& beginScale, const FloatVector& endScale)
    : m_Centre(centre)
{
    // Built without a settings entry; the start time stays 0, so InitWidget starts the scale at
    // once.
    m_Duration = duration;
    m_BeginScale = beginScale;
    m_EndScale = endScale;
}

void CSimpleSceneEffect::InitWidget(CBaseWidget& widget)
{
    CWindowShowHideBaseEffect::InitWidget(widget);
    // Both coordinates below -500 mean no point was given; the widget's size is used instead, so a
    // 200 by 100 widget takes the point (200, 100).
    if (m_Centre.x < -500 && m_Centre.y < -500) m_Centre = m_WidgetSize;
    // The point becomes the offset that would put the widget's centre on it.
    m_Centre = m_Centre - m_WidgetSize * 0.5f;
    // One step at once, so the widget shows its begin scale before it is first drawn.
    UpdateWidget(widget);
}

void CSimpleSceneEffect::UpdateWidget(CBaseWidget& widget)
{
    FloatVector s;
    if (IsOver())
        Finish(widget);
    else if (ScaleNow(s))
    {
        const FloatVector& c = m_Centre;
        const FloatVector& o = m_WidgetOffset;
        // At scale 0 the offset is c plus half the size, which is the given point; at scale 1 it
        // is the widget's own offset o.
        widget.SetOffset(c.x + (o.x - c.x) * s.x + (1 - s.x) * m_WidgetSize.x / 2,
                         c.y + (o.y - c.y) * s.y + (1 - s.y) * m_WidgetSize.y / 2);
        widget.SetRotation(m_SavedMatrix * ko::misc::MatrixScale(s.x, s.y));
    }
}

} // namespace game
