// The curve of a path object: cubic Bezier segments through anchor points stored in the (u, v) space
// of a location, with a table of arc lengths per segment so that objects can be placed at a normalized
// distance along the whole path and points projected back onto it.
#pragma once

#include "anim/ClipRecords.h"
#include "core/math/Location.h"
#include "core/math/Rect.h"
#include "core/math/Vector.h"

#include <cstddef>
#include <vector>

namespace ko::graphics
{
class CRenderer;
struct Color;
} // namespace ko::graphics

namespace ko::misc::anim
{

class PathCurve
{
public:
    static constexpr int kSamples = 15; // curve points at t = i / 16 inside a segment
    static constexpr int kPieces = 16;

    // From one point to the next by index into the point list, so editing the list never leaves a
    // segment pointing at a moved point.
    struct Segment
    {
        size_t from = 0;
        size_t to = 0;
        FloatVector samples[kSamples]; // (u, v)
        float lengths[kPieces] = {};   // cumulative, clip space; the last is the segment's length

        float Length() const { return lengths[kPieces - 1]; }
    };

    PathCurve();
    // Flag, length and location copied, then the points added again, which rebuilds the segments.
    PathCurve(const PathCurve& other);
    PathCurve& operator=(const PathCurve& other);

    // Appends a point given in (u, v) space; an anchor outside the unit square is dropped.
    void AddPoint(const PathPoint& point);
    void SetClosed(bool closed);
    bool IsClosed() const { return m_Closed; }
    float GetLength() const { return m_TotalLength; }

    // Clip-space point at a normalized distance (clamped to 0..1); (-1, -1) without segments.
    FloatVector PointAtDistance(float distance) const;
    // Normalized distance of the path's point nearest to p; offset gets that point minus p. 0 without
    // segments (offset untouched) or when the path has no length.
    float ProjectPoint(const FloatVector& p, FloatVector& offset) const;

    const Location& GetLocation() const { return m_Location; }
    // Moves the drawn path; the cached lengths keep the values of their last computation.
    void SetLocation(const Location& location) { m_Location = location; }

    void Draw(graphics::CRenderer& renderer, const graphics::Color& color) const;

    // Editing, for tools; each leaves the path normalized to its bounding rectangle.
    void AddPointAbs(const PathPoint& clipSpacePoint);
    // Splits the segment holding the distance; the new point's index, or -1 without segments.
    int InsertPoint(float distance);
    void RemovePoint(size_t index);
    void RemoveAllPoints();
    // Replaces the three vectors of a point, given in clip space.
    void SetPointAbs(size_t index, const PathPoint& clipSpacePoint);
    // -1 when none.
    int GetSegmentByDistance(float distance) const;
    int GetNearestSegment(const FloatVector& p) const;
    // The nearer end of the nearest segment; offset gets that anchor minus p. -1 without segments.
    int GetNearestAnchor(const FloatVector& p, FloatVector& offset) const;
    // Over the anchors and curve samples in clip space (control points left out).
    FloatRect GetBoundingRect() const;

    size_t GetPointCount() const { return m_Points.size(); }
    const PathPoint& GetPoint(size_t index) const { return m_Points[index]; }
    int GetPointIndex(const PathPoint* point) const;
    size_t GetSegmentCount() const { return m_Segments.size(); }
    const Segment& GetSegment(size_t index) const { return m_Segments[index]; }
    int GetSegmentIndex(const Segment* segment) const;
    std::vector<PathPoint>::const_iterator PointsBegin() const { return m_Points.begin(); }
    std::vector<PathPoint>::const_iterator PointsEnd() const { return m_Points.end(); }
    std::vector<Segment>::const_iterator SegmentsBegin() const { return m_Segments.begin(); }
    std::vector<Segment>::const_iterator SegmentsEnd() const { return m_Segments.end(); }

private:
    FloatVector ToAbs(const Poly4& world, const FloatVector& uv) const;
    void ComputeSegment(Segment& segment) const;
    void ComputeAll();
    void SumLength();
    void Normalize();
    // The segment holding a clip-space distance and the distance into it; false when none does.
    bool FindSegment(float distanceAbs, size_t& index, float& into) const;
    FloatVector BezierAbs(const Poly4& world, const Segment& segment, float t) const;

    std::vector<PathPoint> m_Points;
    std::vector<Segment> m_Segments;
    bool m_Closed = true;
    float m_TotalLength = 0;
    Location m_Location;
};

} // namespace ko::misc::anim
