// A positioned, rotated four-corner shape: the contour's corners are relative to the position and turn
// about it by the angle (radians).
#pragma once

#include "core/math/Poly4.h"
#include "core/math/Vector.h"

namespace ko
{
namespace misc
{

struct Location
{
    FloatVector pos;
    Poly4 contour;
    float angle;

    Location() : angle(0.0f) {}
    // Position at the crossing of the diagonals (the origin when they are parallel), angle 0.
    explicit Location(const Poly4& poly);

    Poly4 GetPoly() const;
    bool IsContains(const FloatVector& point) const;
    FloatVector GetPolyPos(const FloatVector& point) const;
    FloatVector GetAbsPos(const FloatVector& uv) const;
};

} // namespace misc
} // namespace ko
