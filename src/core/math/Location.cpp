/*
 * Implements Location. The constructor centres the contour on the crossing of the diagonals, and
 * each query rebuilds the screen polygon by rotating the contour about that point and adding pos,
 * then hands the work to Poly4 or the Poly4 mapping.
 */
#include "core/math/Location.h"

#include "core/math/FloatMatrix.h"
#include "core/math/Geometry.h"
#include "core/math/Poly4Mapping.h"

namespace ko
{
namespace misc
{

Location::Location(const Poly4& poly) : angle(0.0f)
{
    const FloatVector* c = poly.points;
    GetLinesIntersect(c[0], c[2], c[1], c[3], pos);
    contour = poly - pos;
}

Poly4 Location::GetPoly() const
{
    return contour * MatrixRotation(angle) + pos;
}

bool Location::IsContains(const FloatVector& point) const
{
    return GetPoly().IsContains(point.x, point.y);
}

FloatVector Location::GetPolyPos(const FloatVector& point) const
{
    return Poly4ConvertToLocalPos(GetPoly(), point);
}

FloatVector Location::GetAbsPos(const FloatVector& uv) const
{
    return Poly4ConvertToAbsPos(GetPoly(), uv);
}

} // namespace misc
} // namespace ko
