#include "core/math/Poly4Mapping.h"

#include <cmath>

#include "core/math/FloatMatrix.h"
#include "core/math/Geometry.h"

namespace ko
{
namespace misc
{

namespace
{
const float kCornerDistSqr = 0.010000001f;
const float kEpsilon = 0.001f;
const float kRetryAngle = 0.17452778f;
const int kAttempts = 10;

float DistSqr(const FloatVector& a, const FloatVector& b)
{
    return (a - b).ModSqr();
}

// Distance from p to the segment of parameter t between the two edges.
float SegmentDistance(const FloatVector& a, const FloatVector& b, const FloatVector& c, const FloatVector& d,
                      const FloatVector& p, float t)
{
    FloatVector s0 = a + (b - a) * t;
    FloatVector s1 = c + (d - c) * t;
    return CalculateFloatVectorModule(p - GetNearestSegmentPos(s0, s1, p));
}
} // namespace

float EdgeParameter(FloatVector a, FloatVector b, FloatVector c, FloatVector d, FloatVector p)
{
    if (DistSqr(p, a) < kCornerDistSqr) return 0.0f;
    if (DistSqr(p, c) < kCornerDistSqr) return 0.0f;
    if (DistSqr(p, b) < kCornerDistSqr) return 1.0f;
    if (DistSqr(p, d) < kCornerDistSqr) return 1.0f;

    FloatVector crossing;
    if (!GetLinesIntersect(a, c, b, d, crossing))
    {
        // The two other edges are parallel: t is the share of the distance between them.
        FloatVector foot = GetOrthogonalPos(b, d, a);
        FloatVector q = GetOrthogonalPos(a, foot, p);
        float span = CalculateFloatVectorModule(a - foot);
        // All four corners on one line: there is no width to measure against.
        if (!(span > 0.0f)) return 0.0f;
        float t = CalculateFloatVectorModule(a - q) / span;
        float pq = DistSqr(foot, q);
        if (pq > DistSqr(a, foot) && pq > DistSqr(a, q)) t = -t;
        return t;
    }

    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        float ay = a.y, ax = a.x;
        float e1 = c.y - ay, e2 = ay + d.y - c.y - b.y, e3 = c.x - ax, e4 = ax + d.x - c.x - b.x;
        float e5 = p.y - ay, e6 = b.y - ay, e7 = p.x - ax, e8 = b.x - ax;
        float qa = e6 * e4 - e2 * e8;
        float qb = e6 * e3 + e2 * e7 - e1 * e8 - e5 * e4;
        float qc = e1 * e7 - e5 * e3;
        if (std::fabs(qa) < kEpsilon)
        {
            // The quadratic term is the cross product of the two edges: they are parallel, and as
            // turning the points cannot change a cross product, the equation is solved as the linear
            // one it is. Only when the linear term vanishes too (the point where the other two edges
            // meet) is turning tried, ending in the middle.
            if (std::fabs(qb) >= kEpsilon) return -qc / qb;
            FloatMatrix turn = MatrixRotation(kRetryAngle);
            a *= turn;
            b *= turn;
            c *= turn;
            d *= turn;
            p *= turn;
            continue;
        }
        // A point far outside a skewed polygon has no exact solution; the nearest one is the vertex.
        float disc = qb * qb - 4.0f * qa * qc;
        float root = disc > 0.0f ? std::sqrt(disc) : 0.0f;
        // The product form keeps the small root exact when the large one dominates.
        float half = -0.5f * (qb + (qb < 0.0f ? -root : root));
        float t0, t1;
        if (half != 0.0f)
        {
            float r0 = half / qa;
            float r1 = qc / half;
            // Keep the order of the textbook formula: t0 takes +sqrt, t1 takes -sqrt.
            bool plusIsFirst = qb < 0.0f;
            t0 = plusIsFirst ? r0 : r1;
            t1 = plusIsFirst ? r1 : r0;
        }
        else
            t0 = t1 = -qb / (2.0f * qa);
        float dist0 = SegmentDistance(a, b, c, d, p, t0);
        float dist1 = SegmentDistance(a, b, c, d, p, t1);
        return dist1 > dist0 ? t0 : t1;
    }
    return 0.5f;
}

FloatVector Poly4ConvertToLocalPos(const Poly4& poly, const FloatVector& point)
{
    const FloatVector* c = poly.points;
    return FloatVector(EdgeParameter(c[0], c[1], c[3], c[2], point),
                       EdgeParameter(c[0], c[3], c[1], c[2], point));
}

FloatVector Poly4ConvertToAbsPos(const Poly4& poly, const FloatVector& uv)
{
    const FloatVector* c = poly.points;
    FloatVector top = c[0] + (c[1] - c[0]) * uv.x;
    FloatVector bottom = c[3] + (c[2] - c[3]) * uv.x;
    FloatVector left = c[0] + (c[3] - c[0]) * uv.y;
    FloatVector right = c[1] + (c[2] - c[1]) * uv.y;
    FloatVector result = top;
    GetLinesIntersect(top, bottom, left, right, result);
    return result;
}

} // namespace misc
} // namespace ko
