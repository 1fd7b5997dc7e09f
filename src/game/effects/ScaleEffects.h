// The effects that scale a widget about its centre: the opening and closing of windows (with their
// colour and shadow) and the scripts' scale-in from a point.
#pragma once

#include "core/math/FloatMatrix.h"
#include "core/math/Vector.h"
#include "gui/Effect.h"

#include <string>

namespace game
{

// Scales the widget from a begin scale to an end scale over a duration after a delay, keeping its
// centre in place; the widget takes no input meanwhile. The values come from a "gui_effect" entry.
class CWindowShowHideBaseEffect : public ko::gui::CEffect
{
public:
    explicit CWindowShowHideBaseEffect(const std::u16string& entryName);

    void InitWidget(ko::gui::CBaseWidget& widget) override;
    void UpdateWidget(ko::gui::CBaseWidget& widget) override;

protected:
    CWindowShowHideBaseEffect() = default;
    // The scale s applied about the saved centre.
    void ApplyScale(ko::gui::CBaseWidget& widget, const ko::misc::FloatVector& s) const;
    // The end scale applied, the widget enabled, the effect done.
    void Finish(ko::gui::CBaseWidget& widget);
    // The scale reached now; false while the delay runs (or for no duration), and s untouched.
    bool ScaleNow(ko::misc::FloatVector& s) const;
    bool IsOver() const;

    ko::misc::FloatVector m_BeginScale{1, 1};
    ko::misc::FloatVector m_EndScale{1, 1};
    ko::misc::FloatMatrix m_SavedMatrix;
    float m_StartTime = 0;
    float m_Duration = 0;
    ko::misc::FloatVector m_WidgetSize{0, 0};
    ko::misc::FloatVector m_WidgetOffset{0, 0};
};

// "show_window_effect": the scale, the window's colour from "begin_color" to its own, and the shadow
// behind it faded in and kept.
class CWindowShowEffect : public CWindowShowHideBaseEffect
{
public:
    CWindowShowEffect();
    void InitWidget(ko::gui::CBaseWidget& widget) override;
};

// "hide_window_effect": the closed window goes on being drawn by a draw widget in its parent window,
// which carries the scale, the fade to "end_color" and the fading shadow, and is removed at the end.
class CWindowHideEffect : public CWindowShowHideBaseEffect
{
public:
    CWindowHideEffect();
    void InitWidget(ko::gui::CBaseWidget& widget) override;
    void UpdateWidget(ko::gui::CBaseWidget& widget) override;
};

// The scripts' scale-in: the widget grows from the begin to the end scale while its centre moves from
// a point to its own centre.
class CSimpleSceneEffect : public CWindowShowHideBaseEffect
{
public:
    CSimpleSceneEffect(float duration, const ko::misc::FloatVector& centre,
                       const ko::misc::FloatVector& beginScale, const ko::misc::FloatVector& endScale);

    void InitWidget(ko::gui::CBaseWidget& widget) override;
    void UpdateWidget(ko::gui::CBaseWidget& widget) override;

private:
    ko::misc::FloatVector m_Centre;
};

} // namespace game
