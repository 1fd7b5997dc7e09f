/*
 * Implements the plane helpers: thin float wrappers over <cmath>, clamps that take their bounds in
 * either order, and line, segment, Bezier and angle routines on FloatVector. Near-degenerate input
 * is caught with a 0.001 tolerance: nearly vertical or horizontal lines in GetOrthogonalPos,
 * nearly parallel lines in GetLinesIntersect, and zero-length sides in GetAngle.
 * GetSegmentsIntersect builds on GetLinesIntersect, and GetNearestSegmentPos builds on
 * GetOrthogonalPos.
 */
#include "core/math/Geometry.h"

#include <cmath>

#include "core/math/FloatMatrix.h"

namespace ko
{
namespace misc
{

namespace
{
const float kEpsilon = 0.001f;

float Length(const FloatVector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}
} // namespace

float Cos(float a)
{
    return std::cos(a);
}
float Sin(float a)
{
    return std::sin(a);
}
float Abs(float a)
{
    return std::fabs(a);
}
float Acos(float a)
{
    return std::acos(a);
}
float SqrtF(float a)
{
    return std::sqrt(a);
}

float ClampFloat(float v, float a, float b)
{
    // The bounds may come in either order: ClampFloat(12, 10, 0) gives 10.
    float lo = a < b ? a : b;
    float hi = a < b ? b : a;
    return v < lo ? lo : (v > hi ? hi : v);
}

int ClampInt(int v, int a, int b)
{
    int lo = a < b ? a : b;
    int hi = a < b ? b : a;
    return v < lo ? lo : (v > hi ? hi : v);
}

const float& MinFloatRef(const float& a, const float& b)
{
    return b < a ? b : a;
}

float CalculateFloatVectorModule(const FloatVector& v)
{
    return Length(v);
}

FloatVector GetOrthogonalPos(const FloatVector& a, const FloatVector& b, const FloatVector& p)
{
    // A nearly vertical line is taken as exactly x = a.x, which keeps the slope below from
    // dividing by a tiny dx. The horizontal case next also avoids 1/k with k = 0.
    if (std::fabs(b.x - a.x) < kEpsilon) return FloatVector(a.x, p.y);
    if (std::fabs(b.y - a.y) < kEpsilon) return FloatVector(p.x, a.y);
    float k = (b.y - a.y) / (b.x - a.x);
    float c = a.y - a.x * k;
    // Crossing of y = kx + c with the perpendicular through p. For a = (0, 0), b = (1, 1), p = (2,
    // 0): k = 1, c = 0, x = 2 / 2 = 1, giving (1, 1).
    float x = (p.x / k + p.y - c) / (k + 1.0f / k);
    return FloatVector(x, c + k * x);
}

FloatVector GetNearestSegmentPos(const FloatVector& a, const FloatVector& b, const FloatVector& p)
{
    FloatVector f = GetOrthogonalPos(a, b, p);
    float len = Length(b - a);
    float da = Length(a - f);
    float db = Length(b - f);
    // The foot lies on the segment when it is closer than the segment's length to both ends;
    // otherwise the nearer end is returned.
    if (da < len && db < len) return f;
    return da < db ? a : b;
}

bool GetLinesIntersect(const FloatVector& a1, const FloatVector& a2, const FloatVector& b1,
                       const FloatVector& b2, FloatVector& out)
{
    float d = (b2.y - b1.y) * (a2.x - a1.x) - (b2.x - b1.x) * (a2.y - a1.y);
    if (std::fabs(d) < kEpsilon) return false;
    // u is the crossing's parameter along a1-a2: 0 at a1, 1 at a2.
    float u = ((b2.x - b1.x) * (a1.y - b1.y) - (b2.y - b1.y) * (a1.x - b1.x)) / d;
    out = a1 + (a2 - a1) * u;
    return true;
}

bool IsPointWithinSegment(const FloatVector& p, const FloatVector& a, const FloatVector& b)
{
    float len2 = (b - a).ModSqr();
    // Squared lengths avoid square roots. An endpoint fails, since its distance to the other end
    // equals the length rather than being less.
    return (a - p).ModSqr() < len2 && (b - p).ModSqr() < len2;
}

bool GetSegmentsIntersect(const FloatVector& a1, const FloatVector& a2, const FloatVector& b1,
                          const FloatVector& b2, FloatVector& out)
{
    if (!GetLinesIntersect(a1, a2, b1, b2, out)) return false;
    return IsPointWithinSegment(out, a1, a2) && IsPointWithinSegment(out, b1, b2);
}

FloatVector GetBezierPos(const FloatVector& start, const FloatVector& end, const FloatVector& control1,
                         const FloatVector& control2, float t)
{
    float s = 1.0f - t;
    return start * (s * s * s) + control1 * (3.0f * t * s * s) + control2 * (3.0f * t * t * s) +
           end * (t * t * t);
}

BoolFloatPair GetAngle(const FloatVector& a, const FloatVector& b, const FloatVector& c)
{
    FloatVector u = b - a;
    FloatVector v = c - a;
    FloatVector w = c - b;
    float lu = Length(u), lv = Length(v), lw = Length(w);
    if (lu < kEpsilon || lv < kEpsilon) return BoolFloatPair(false, 0.0f);
    // Law of cosines. The clamp keeps rounding from pushing the cosine past ±1, where acos would
    // give NaN.
    float angle = std::acos(ClampFloat((lu * lu + lv * lv - lw * lw) / (2.0f * lu * lv), -1.0f, 1.0f));
    float d1 = Length(u * MatrixRotation(angle) - v);
    float d2 = Length(u * MatrixRotation(-angle) - v);
    // u is rotated both ways to see which lands nearer v. The result is negative when the positive
    // rotation fits better.
    return BoolFloatPair(true, d2 > d1 ? -angle : angle);
}

} // namespace misc
} // namespace ko
