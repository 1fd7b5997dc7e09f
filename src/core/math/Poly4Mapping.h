// Carries points between a four-corner polygon and its unit square: c0 is (0, 0), c1 (1, 0), c2 (1, 1)
// and c3 (0, 1).
#pragma once

#include "core/math/Poly4.h"
#include "core/math/Vector.h"

namespace ko
{
namespace misc
{

// t such that the segment from A + t (B - A) to C + t (D - C) passes through P.
float EdgeParameter(FloatVector a, FloatVector b, FloatVector c, FloatVector d, FloatVector p);

// Screen point to (u, v) inside the polygon; points outside give values outside [0, 1].
FloatVector Poly4ConvertToLocalPos(const Poly4& poly, const FloatVector& point);
// (u, v) back to the screen point.
FloatVector Poly4ConvertToAbsPos(const Poly4& poly, const FloatVector& uv);

} // namespace misc
} // namespace ko
