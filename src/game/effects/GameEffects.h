// The game's effect types in the effect factory, and the two effects the scripts add to widgets.
#pragma once

#include "core/math/Vector.h"

namespace ko::gui
{
class CBaseWidget;
}

namespace game
{

// "show_window_effect", "hide_window_effect", "drop_window_effect", "go_up_window_effect". Called by
// the application (a static registrar here would be dropped by the linker).
void RegisterGameEffects();

// A scale-in from a point; nothing for a null widget or a number that is not finite (reported).
void AddEffectToWidget(ko::gui::CBaseWidget* widget, float time, const ko::misc::FloatVector& centre,
                       const ko::misc::FloatVector& beginScale, const ko::misc::FloatVector& endScale);
// The widget removed after delay ms; nothing for a null widget or a delay that is not finite (reported).
void AddRemoveEffectToWidget(ko::gui::CBaseWidget* widget, float delay);

} // namespace game
