// The value types (vector, matrix, four-corner polygon, colour) the render state and the batcher use,
// under the short names the graphics code reads with.
#pragma once

#include "core/Color.h"
#include "core/FloatMatrix.h"
#include "core/Poly4.h"
#include "core/Vector.h"

namespace ko::graphics
{

using Vector = misc::FloatVector;
using FloatMatrix = misc::FloatMatrix;
using Poly4 = misc::Poly4;
using misc::MatrixIdentity;
using misc::MatrixScale;
using misc::MatrixTranslation;

} // namespace ko::graphics
