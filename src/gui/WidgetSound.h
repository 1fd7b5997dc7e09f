// The one way widgets and windows play their sounds: a declared sound by name, every optional value as
// declared (-2). An empty name plays nothing.
#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace ko::gui
{

// The new sound instance id, 0 when nothing plays.
uint32_t PlayWidgetSound(const StringA88& name);

} // namespace ko::gui
