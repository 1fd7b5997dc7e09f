// Plane-geometry helpers on float points, plus the small single-precision numeric helpers that go with
// them. Degenerate input is reported through results, never as an error.
#pragma once

#include <utility>

#include "core/math/Vector.h"

namespace ko
{
namespace misc
{

typedef std::pair<bool, float> BoolFloatPair;

float Cos(float a);
float Sin(float a);
float Abs(float a);
float Acos(float a);
float SqrtF(float a);

// Limits v to the range between a and b, whichever bound is larger.
float ClampFloat(float v, float a, float b);
int ClampInt(int v, int a, int b);
// The smaller of the two; the first when equal.
const float& MinFloatRef(const float& a, const float& b);

float CalculateFloatVectorModule(const FloatVector& v);

// Foot of the perpendicular from p onto the line through a and b.
FloatVector GetOrthogonalPos(const FloatVector& a, const FloatVector& b, const FloatVector& p);
// Point of the segment a-b nearest to p.
FloatVector GetNearestSegmentPos(const FloatVector& a, const FloatVector& b, const FloatVector& p);
// Crossing point of the lines a1-a2 and b1-b2; false, out untouched, when they are parallel.
bool GetLinesIntersect(const FloatVector& a1, const FloatVector& a2, const FloatVector& b1,
                       const FloatVector& b2, FloatVector& out);
// Like GetLinesIntersect (out is written when the lines cross), true only when the point lies strictly
// within both segments.
bool GetSegmentsIntersect(const FloatVector& a1, const FloatVector& a2, const FloatVector& b1,
                          const FloatVector& b2, FloatVector& out);
// Strictly between a and b: the ends themselves are not within.
bool IsPointWithinSegment(const FloatVector& p, const FloatVector& a, const FloatVector& b);
// Cubic Bezier point; control1 belongs to the start, control2 to the end; t is not limited.
FloatVector GetBezierPos(const FloatVector& start, const FloatVector& end, const FloatVector& control1,
                         const FloatVector& control2, float t);
// Signed angle at a between a-b and a-c; (false, 0) when either side has no length. Negative when c
// lies where a positive MatrixRotation turns b.
BoolFloatPair GetAngle(const FloatVector& a, const FloatVector& b, const FloatVector& c);

} // namespace misc
} // namespace ko
