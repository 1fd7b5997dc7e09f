// The tile rule of box images, shared by windows and buttons: the middle part of a size grows to a
// whole number of tile steps.
#pragma once

#include "core/math/Vector.h"

#include <optional>

namespace ko::gui
{

// The size whose middle part (the size less two corners of a third of the texture each way) is a
// whole number of steps in each direction whose step is not 0, the next one up; nothing when the size
// stays. Counted in whole numbers: from 2^24 a float cannot hold every size.
std::optional<misc::FloatVector> TileStepSize(const misc::IntVector& texture, const misc::IntVector& step,
                                              float width, float height);

} // namespace ko::gui
