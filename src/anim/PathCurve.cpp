/*
 * Holds a path as cubic Bezier segments between anchor points. Anchors and handles are stored as
 * (u, v) of a location and mapped to clip space through its polygon. ComputeSegment gives each
 * segment 15 curve samples in (u, v) and 16 cumulative chord lengths in clip space. SumLength adds
 * these into the total that every normalized-distance query scales by. Segments refer to points by
 * index, so inserting or removing a point shifts those indices before the affected segments are
 * recomputed. The editing methods end in Normalize, which refits the location to the path's
 * bounding rectangle and rewrites every stored (u, v).
 */
#include "anim/PathCurve.h"

#include "core/math/Geometry.h"
#include "core/math/Poly4Mapping.h"
#include "graphics/render/Renderer.h"

#include <cmath>

namespace ko::misc::anim
{

namespace
{

float Distance(const FloatVector& a, const FloatVector& b)
{
    return CalculateFloatVectorModule(b - a);
}

Location UnitSquare()
{
    Location l;
    l.contour = Poly4FromRect(FloatRect(0.0f, 0.0f, 1.0f, 1.0f));
    return l;
}

} // namespace

PathCurve::PathCurve() : m_Location(UnitSquare()) {}

PathCurve::PathCurve(const PathCurve& other)
    : m_Closed(other.m_Closed), m_TotalLength(other.m_TotalLength), m_Location(other.m_Location)
{
    // AddPoint rebuilds each segment, including the closing one when the copied flag is set. It
    // skips any anchor outside the unit square here too.
    for (const PathPoint& point : other.m_Points) AddPoint(point);
}

PathCurve& PathCurve::operator=(const PathCurve& other)
{
    if (this != &other)
    {
        PathCurve copy(other);
        m_Points.swap(copy.m_Points);
        m_Segments.swap(copy.m_Segments);
        m_Closed = copy.m_Closed;
        m_TotalLength = copy.m_TotalLength;
        m_Location = copy.m_Location;
    }
    return *this;
}

FloatVector PathCurve::ToAbs(const Poly4& world, const FloatVector& uv) const
{
    return Poly4ConvertToAbsPos(world, uv);
}

FloatVector PathCurve::BezierAbs(const Poly4& world, const Segment& segment, float t) const
{
    const PathPoint& a = m_Points[segment.from];
    const PathPoint& b = m_Points[segment.to];
    // The endpoints are the two anchors, and the from point's p1 and the to point's p2 are the
    // inner control points. All four are mapped to clip space before evaluating at t.
    return GetBezierPos(ToAbs(world, a.a), ToAbs(world, b.a), ToAbs(world, a.p1), ToAbs(world, b.p2), t);
}

void PathCurve::ComputeSegment(Segment& segment) const
{
    // Lengths are measured in clip space, while samples are stored back in (u, v) so they follow
    // the location.
    const Poly4 world = m_Location.GetPoly();
    FloatVector previous = ToAbs(world, m_Points[segment.from].a);
    float length = 0;
    // Sample i lies at t = i / 16, so i = 1..15 covers the inside. lengths[i - 1] is the chord sum
    // from the start anchor to sample i.
    for (int i = 1; i <= kSamples; ++i)
    {
        const FloatVector s = BezierAbs(world, segment, float(i) / kPieces);
        length += Distance(previous, s);
        segment.lengths[i - 1] = length;
        segment.samples[i - 1] = Poly4ConvertToLocalPos(world, s);
        previous = s;
    }
    // The last piece runs from sample 15 to the end anchor, making lengths[15] the whole segment's
    // length.
    segment.lengths[kPieces - 1] = length + Distance(previous, ToAbs(world, m_Points[segment.to].a));
}

void PathCurve::ComputeAll()
{
    for (Segment& segment : m_Segments) ComputeSegment(segment);
    SumLength();
}

void PathCurve::SumLength()
{
    m_TotalLength = 0;
    for (const Segment& segment : m_Segments) m_TotalLength += segment.Length();
}

void PathCurve::AddPoint(const PathPoint& point)
{
    // Only anchors are checked against the unit square, not handles, and NaN fails the test.
    if (!(point.a.x >= 0 && point.a.x <= 1 && point.a.y >= 0 && point.a.y <= 1)) return;
    m_Points.push_back(point);
    const size_t n = m_Points.size();
    if (n < 2) return;
    // On a closed path the last segment is the closing one. It is removed and rebuilt to end at
    // the new point, e.g. 0→1, 1→0 plus point 2 gives 0→1, 1→2, 2→0.
    if (m_Closed && !m_Segments.empty()) m_Segments.pop_back();
    Segment segment;
    segment.from = n - 2;
    segment.to = n - 1;
    ComputeSegment(segment);
    m_Segments.push_back(segment);
    if (m_Closed)
    {
        Segment closing;
        closing.from = n - 1;
        closing.to = 0;
        ComputeSegment(closing);
        m_Segments.push_back(closing);
    }
    SumLength();
}

void PathCurve::SetClosed(bool closed)
{
    // Opening drops the last segment, which on a closed path is the closing one.
    if (m_Closed && !closed && !m_Segments.empty())
    {
        m_Segments.pop_back();
        m_Closed = closed;
        Normalize();
    }
    else if (!m_Closed && closed && m_Points.size() > 1)
    {
        Segment closing;
        closing.from = m_Points.size() - 1;
        closing.to = 0;
        ComputeSegment(closing);
        m_Segments.push_back(closing);
        m_Closed = closed;
        Normalize();
    }
    m_Closed = closed;
}

bool PathCurve::FindSegment(float distanceAbs, size_t& index, float& into) const
{
    float acc = 0;
    for (size_t i = 0; i < m_Segments.size(); ++i)
    {
        const float length = m_Segments[i].Length();
        // A distance on a boundary goes to the earlier segment. A distance beyond the total, or
        // any distance without segments, finds none.
        if (distanceAbs <= acc + length)
        {
            index = i;
            into = distanceAbs - acc;
            return true;
        }
        acc += length;
    }
    return false;
}

FloatVector PathCurve::PointAtDistance(float distance) const
{
    // NaN reads as the start, like any other value below the range.
    const float x = distance > 0 ? (distance < 1 ? distance : 1.0f) : 0.0f;
    size_t index;
    float d;
    if (!FindSegment(x * m_TotalLength, index, d)) return FloatVector(-1.0f, -1.0f);
    const Segment& segment = m_Segments[index];
    int r = 0;
    while (r < kPieces - 1 && !(d <= segment.lengths[r] + 0.001f)) ++r;
    const float c0 = r == 0 ? 0.0f : segment.lengths[r - 1];
    const float c1 = segment.lengths[r];
    // A piece without length gives its start instead of a division by zero.
    const float within = c1 != c0 ? (d - c0) / (c1 - c0) : 0.0f;
    // Turns the length position into a curve parameter by interpolating linearly inside the piece.
    // Example: lengths 1, 2, 3… and d = 2.5 give r = 2, c0 = 2, c1 = 3, within 0.5, so t = 2.5 /
    // 16.
    float t = (within + float(r)) / kPieces;
    t = t > 0 ? (t < 1 ? t : 1.0f) : 0.0f;
    return BezierAbs(m_Location.GetPoly(), segment, t);
}

float PathCurve::ProjectPoint(const FloatVector& p, FloatVector& offset) const
{
    if (m_Segments.empty()) return 0;
    const Poly4 world = m_Location.GetPoly();
    // The start anchor is the first candidate, so the result stays 0 unless some piece point is
    // strictly nearer.
    offset = ToAbs(world, m_Points[m_Segments[0].from].a) - p;
    float best = CalculateFloatVectorModule(offset);
    float result = 0;
    float acc = 0;
    for (const Segment& segment : m_Segments)
    {
        const FloatVector fromAnchor = ToAbs(world, m_Points[segment.from].a);
        const FloatVector toAnchor = ToAbs(world, m_Points[segment.to].a);
        for (int k = 0; k < kPieces; ++k)
        {
            // Each segment is walked as 16 straight pieces: start anchor, 15 samples, end anchor.
            const FloatVector a = k == 0 ? fromAnchor : ToAbs(world, segment.samples[k - 1]);
            const FloatVector b = k == kPieces - 1 ? toAnchor : ToAbs(world, segment.samples[k]);
            const FloatVector c = GetNearestSegmentPos(a, b, p);
            const float distance = Distance(c, p);
            if (distance < best)
            {
                best = distance;
                offset = c - p;
                // Chord length to the piece start plus the straight distance into it. This matches
                // the lengths PointAtDistance reads.
                const float before = k == 0 ? 0.0f : segment.lengths[k - 1];
                // A path without length has every point at its start.
                result = m_TotalLength > 0 ? (acc + before + Distance(a, c)) / m_TotalLength : 0.0f;
            }
        }
        acc += segment.Length();
    }
    return result;
}

void PathCurve::Draw(graphics::CRenderer& renderer, const graphics::Color& color) const
{
    const Poly4 world = m_Location.GetPoly();
    for (const Segment& segment : m_Segments)
    {
        FloatVector previous = ToAbs(world, m_Points[segment.from].a);
        // The same 16-piece polyline the lengths are measured on.
        for (int i = 0; i < kSamples; ++i)
        {
            const FloatVector next = ToAbs(world, segment.samples[i]);
            renderer.RenderLine(previous, next, color);
            previous = next;
        }
        renderer.RenderLine(previous, ToAbs(world, m_Points[segment.to].a), color);
    }
    for (const PathPoint& point : m_Points)
    {
        const FloatVector a = ToAbs(world, point.a);
        // A 4x4 square centred on each anchor.
        renderer.RenderRect(FloatRect(a.x - 2.0f, a.y - 2.0f, 4.0f, 4.0f), color);
    }
}

FloatRect PathCurve::GetBoundingRect() const
{
    // No points gives an empty rectangle. Points but no segments give just the first anchor.
    if (m_Points.empty()) return FloatRect();
    const Poly4 world = m_Location.GetPoly();
    FloatVector lo = ToAbs(world, m_Points[0].a), hi = lo;
    auto take = [&](const FloatVector& v)
    {
        lo.x = v.x < lo.x ? v.x : lo.x;
        lo.y = v.y < lo.y ? v.y : lo.y;
        hi.x = v.x > hi.x ? v.x : hi.x;
        hi.y = v.y > hi.y ? v.y : hi.y;
    };
    for (const Segment& segment : m_Segments)
    {
        take(ToAbs(world, m_Points[segment.from].a));
        take(ToAbs(world, m_Points[segment.to].a));
        for (const FloatVector& s : segment.samples) take(ToAbs(world, s));
    }
    return FloatRect(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y);
}

void PathCurve::Normalize()
{
    const FloatRect r = GetBoundingRect();
    // A path flat in either direction, or a single point, is left as it is rather than divided by
    // a near-zero size.
    if (r.width < 0.001f || r.height < 0.001f) return;
    const Poly4 world = m_Location.GetPoly();
    // Each (u, v) goes to clip space through the old location, then into (u, v) of the bounding
    // rectangle, so the drawn path stays put. Handles can land outside 0..1.
    auto rescale = [&](FloatVector& uv)
    {
        const FloatVector abs = ToAbs(world, uv);
        uv = FloatVector((abs.x - r.x) / r.width, (abs.y - r.y) / r.height);
    };
    for (PathPoint& point : m_Points)
    {
        rescale(point.a);
        rescale(point.p1);
        rescale(point.p2);
    }
    // The new location is the rectangle relative to its centre, with no rotation. Samples were
    // stored in the old (u, v), so ComputeAll rebuilds them.
    const FloatVector centre(r.x + r.width / 2, r.y + r.height / 2);
    m_Location.pos = centre;
    m_Location.contour = Poly4FromRect(r) - centre;
    m_Location.angle = 0;
    ComputeAll();
}

void PathCurve::AddPointAbs(const PathPoint& clipSpacePoint)
{
    const Poly4 world = m_Location.GetPoly();
    PathPoint uv;
    // Converted through the current location, after which AddPoint applies its unit-square check
    // to the converted anchor.
    uv.a = Poly4ConvertToLocalPos(world, clipSpacePoint.a);
    uv.p1 = Poly4ConvertToLocalPos(world, clipSpacePoint.p1);
    uv.p2 = Poly4ConvertToLocalPos(world, clipSpacePoint.p2);
    AddPoint(uv);
    Normalize();
}

int PathCurve::InsertPoint(float distance)
{
    const float x = distance > 0 ? (distance < 1 ? distance : 1.0f) : 0.0f;
    size_t index;
    float into;
    if (!FindSegment(x * m_TotalLength, index, into)) return -1;
    const Segment& split = m_Segments[index];
    const float length = split.Length();
    // Fraction of the segment's length at the split; 0 for a segment without length.
    const float f = length > 0 ? into / length : 0.0f;
    const FloatVector at = Poly4ConvertToLocalPos(m_Location.GetPoly(), PointAtDistance(x));

    const size_t from = split.from, to = split.to;
    PathPoint& a = m_Points[from];
    // Shortens the handles beside the split: the start's outgoing handle by f, the end's incoming
    // one by 1 - f. For example, f = 0.25 keeps a quarter and three quarters.
    a.p1 = a.a + (a.p1 - a.a) * f;
    PathPoint& b = m_Points[to];
    b.p2 = b.a + (b.p2 - b.a) * (1.0f - f);

    // The new point goes right after the segment's start: at the end for the closing segment.
    const size_t inserted = from + 1;
    PathPoint point;
    // The new point's handles sit on its anchor.
    point.a = point.p1 = point.p2 = at;
    m_Points.insert(m_Points.begin() + long(inserted), point);
    // Indices at or after the insertion move up by one. Example: open 0→1, 1→2 split in 1→2
    // inserts at 2, the old point 2 becomes 3, and the halves are 1→2 and 2→3.
    for (Segment& segment : m_Segments)
    {
        if (segment.from >= inserted) ++segment.from;
        if (segment.to >= inserted) ++segment.to;
    }
    Segment& first = m_Segments[index];
    Segment second;
    second.from = inserted;
    second.to = first.to;
    // Set before the insert below, which may move the vector's elements.
    first.to = inserted;
    m_Segments.insert(m_Segments.begin() + long(index) + 1, second);
    // Only the two halves use the changed handles, so only they are recomputed.
    ComputeSegment(m_Segments[index]);
    ComputeSegment(m_Segments[index + 1]);
    SumLength();
    Normalize();
    return int(inserted);
}

void PathCurve::RemovePoint(size_t index)
{
    if (index >= m_Points.size()) return;
    m_Points.erase(m_Points.begin() + long(index));
    if (m_Points.size() < 2)
    {
        m_Segments.clear();
    }
    else
    {
        // The segments into and out of the point become one; for the first point of a closed path that
        // is the closing segment, which then runs to the new first point.
        int in = -1, out = -1;
        // in and out are matched against the removed index before the remaining indices shift.
        for (size_t i = 0; i < m_Segments.size(); ++i)
        {
            if (m_Segments[i].to == index) in = int(i);
            if (m_Segments[i].from == index) out = int(i);
        }
        if (in >= 0 && out >= 0)
        {
            // The incoming segment takes the outgoing one's end, and erasing an earlier out moves
            // in down. Example: closed 0..3 removing 0 makes 3→0 into 3→1, which moves to slot 2
            // and then shifts to 2→0.
            m_Segments[size_t(in)].to = m_Segments[size_t(out)].to;
            m_Segments.erase(m_Segments.begin() + out);
            if (out < in) --in;
        }
        else if (in >= 0 || out >= 0)
        {
            // An end of an open path has a single segment, which is dropped with no replacement.
            m_Segments.erase(m_Segments.begin() + (in >= 0 ? in : out));
            in = -1;
        }
        for (Segment& segment : m_Segments)
        {
            if (segment.from > index) --segment.from;
            if (segment.to > index) --segment.to;
        }
        // Only the merged segment changed its ends; the others keep their cached values.
        if (in >= 0) ComputeSegment(m_Segments[size_t(in)]);
    }
    SumLength();
    Normalize();
}

void PathCurve::RemoveAllPoints()
{
    m_Points.clear();
    m_Segments.clear();
    // The location and the closed flag are kept.
    m_TotalLength = 0;
}

void PathCurve::SetPointAbs(size_t index, const PathPoint& clipSpacePoint)
{
    if (index >= m_Points.size()) return;
    const Poly4 world = m_Location.GetPoly();
    PathPoint& point = m_Points[index];
    point.a = Poly4ConvertToLocalPos(world, clipSpacePoint.a);
    point.p1 = Poly4ConvertToLocalPos(world, clipSpacePoint.p1);
    point.p2 = Poly4ConvertToLocalPos(world, clipSpacePoint.p2);
    for (Segment& segment : m_Segments)
        if (segment.from == index || segment.to == index) ComputeSegment(segment);
    SumLength();
    Normalize();
}

int PathCurve::GetSegmentByDistance(float distance) const
{
    const float x = distance > 0 ? (distance < 1 ? distance : 1.0f) : 0.0f;
    size_t index;
    float into;
    return FindSegment(x * m_TotalLength, index, into) ? int(index) : -1;
}

int PathCurve::GetNearestSegment(const FloatVector& p) const
{
    if (m_Segments.empty()) return -1;
    FloatVector offset;
    // The projected normalized distance is mapped back to the segment holding it.
    return GetSegmentByDistance(ProjectPoint(p, offset));
}

int PathCurve::GetNearestAnchor(const FloatVector& p, FloatVector& offset) const
{
    const int index = GetNearestSegment(p);
    if (index < 0) return -1;
    const Segment& segment = m_Segments[size_t(index)];
    const Poly4 world = m_Location.GetPoly();
    const FloatVector a = ToAbs(world, m_Points[segment.from].a);
    const FloatVector b = ToAbs(world, m_Points[segment.to].a);
    // Ties go to the segment's start.
    const bool nearerFrom = Distance(a, p) <= Distance(b, p);
    offset = (nearerFrom ? a : b) - p;
    return int(nearerFrom ? segment.from : segment.to);
}

int PathCurve::GetPointIndex(const PathPoint* point) const
{
    // Matches by address, so only a pointer into this curve's own list is found.
    for (size_t i = 0; i < m_Points.size(); ++i)
        if (&m_Points[i] == point) return int(i);
    return -1;
}

int PathCurve::GetSegmentIndex(const Segment* segment) const
{
    for (size_t i = 0; i < m_Segments.size(); ++i)
        if (&m_Segments[i] == segment) return int(i);
    return -1;
}

} // namespace ko::misc::anim
