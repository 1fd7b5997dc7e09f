// Path geometry: segments through anchor points in the (u, v) space of a location, placing points at
// normalized distances, projecting points back, and the editing operations for tools.
#include "anim/PathCurve.h"
#include "anim/PathObject.h"

#include "core/math/Geometry.h"
#include "core/time/TimeManager.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ko::anim_test
{
namespace
{

using misc::FloatRect;
using misc::FloatVector;
using misc::Location;
using misc::Poly4FromRect;
using misc::anim::CPathObject;
using misc::anim::PathCurve;
using misc::anim::PathPoint;

// Builds a point whose anchor and both control points coincide. The tests measure segments through
// such points as straight lines: three anchors on v = 0 give a length of exactly 200.
PathPoint Anchor(float u, float v)
{
    PathPoint p;
    p.a = p.p1 = p.p2 = FloatVector(u, v);
    return p;
}

// Builds a point whose control points differ from its anchor, so the segments through it bend.
// Only the projection test uses it, to check curved pieces as well as straight ones.
PathPoint Smooth(FloatVector a, FloatVector p1, FloatVector p2)
{
    PathPoint p;
    p.a = a;
    p.p1 = p1;
    p.p2 = p2;
    return p;
}

// A curve whose (u, v) square is the clip-space square (x, y) .. (x + size, y + size).
PathCurve Curve(bool closed, const std::vector<PathPoint>& points, float size = 200, FloatVector at = {0, 0})
{
    PathCurve curve;
    Location location;
    location.pos = at;
    // The contour spans (0, 0) to (size, size) around pos, so (u, v) scales by size. With the
    // default 200 and pos at the origin, Anchor(1, 0) lands at (200, 0).
    location.contour = Poly4FromRect(FloatRect(0, 0, size, size));
    curve.SetLocation(location);
    curve.SetClosed(closed);
    // AddPoint takes points in (u, v); the first test shows that anchors outside the unit square
    // are not kept.
    for (const PathPoint& p : points) curve.AddPoint(p);
    return curve;
}

// Clip-space length of b - a, so positions can be compared within a tolerance instead of exactly.
float Distance(FloatVector a, FloatVector b)
{
    return misc::CalculateFloatVectorModule(b - a);
}

// False when either coordinate is NaN or infinite, which is what a division of zero by zero along
// a piece of no length would give.
bool Finite(FloatVector v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

TEST(PathCurveTest, SegmentsFollowTheClosedFlag)
{
    PathCurve curve = Curve(true, {Anchor(0, 0), Anchor(1, 0), Anchor(1, 1)});
    // A closed path of three points has three segments; the last one runs from index 2 back to
    // index 0.
    ASSERT_EQ(curve.GetSegmentCount(), 3u);
    EXPECT_EQ(curve.GetSegment(2).from, 2u);
    EXPECT_EQ(curve.GetSegment(2).to, 0u);
    // Opening the path drops the closing segment, and closing it again brings it back, so the
    // segment count follows the flag both ways.
    curve.SetClosed(false);
    EXPECT_EQ(curve.GetSegmentCount(), 2u);
    EXPECT_FALSE(curve.IsClosed());
    curve.SetClosed(true);
    EXPECT_EQ(curve.GetSegmentCount(), 3u);
    // One point makes no segment; anchors outside the unit square are dropped.
    PathCurve single = Curve(true, {Anchor(0.5f, 0.5f), Anchor(1.2f, 0.5f), Anchor(0.5f, -0.1f)});
    EXPECT_EQ(single.GetPointCount(), 1u);
    EXPECT_EQ(single.GetSegmentCount(), 0u);
    // With no segment there is nowhere to place a distance, and the curve answers (-1, -1).
    EXPECT_EQ(single.PointAtDistance(0.5f), FloatVector(-1, -1));
    FloatVector offset(7, 7);
    // Projecting onto a curve without segments returns distance 0 and leaves the caller's offset
    // as it was, (7, 7).
    EXPECT_EQ(single.ProjectPoint(FloatVector(3, 3), offset), 0.0f);
    EXPECT_EQ(offset, FloatVector(7, 7));
}

TEST(PathCurveTest, DistancesAlongThePath)
{
    const PathCurve open = Curve(false, {Anchor(0, 0), Anchor(0.5f, 0), Anchor(1, 0)});
    EXPECT_NEAR(open.GetLength(), 200, 1e-3);
    // Distances are fractions of the whole length: 0.5 of 200 is x = 100. The values -3 and 7 lie
    // outside 0..1 and come back as the start and the end.
    const struct
    {
        float distance;
        FloatVector point;
    } cases[] = {{0, {0, 0}}, {0.5f, {100, 0}}, {1, {200, 0}}, {-3, {0, 0}}, {7, {200, 0}}};
    for (const auto& c : cases)
    {
        EXPECT_NEAR(open.PointAtDistance(c.distance).x, c.point.x, 1e-3) << c.distance;
        EXPECT_NEAR(open.PointAtDistance(c.distance).y, c.point.y, 1e-3) << c.distance;
    }
    const PathCurve closed = Curve(true, {Anchor(0, 0), Anchor(1, 0), Anchor(1, 1)});
    // On a closed path, distance 1 goes around the closing segment and ends where distance 0
    // starts.
    EXPECT_NEAR(Distance(closed.PointAtDistance(1), FloatVector(0, 0)), 0, 1e-3);
    EXPECT_NEAR(Distance(closed.PointAtDistance(0), FloatVector(0, 0)), 0, 1e-3);
}

TEST(PathCurveTest, ProjectedPointsComeBackWithinHalfAUnit)
{
    const std::vector<PathPoint> points = {
        Smooth({0.05f, 0.5f}, {0.2f, 0.1f}, {0.0f, 0.8f}),
        Smooth({0.5f, 0.2f}, {0.8f, 0.3f}, {0.3f, 0.1f}),
        Smooth({0.9f, 0.7f}, {0.7f, 1.0f}, {1.0f, 0.4f}),
        Smooth({0.4f, 0.9f}, {0.1f, 0.8f}, {0.6f, 1.0f}),
    };
    for (bool closed : {false, true})
    {
        const PathCurve curve = Curve(closed, points);
        ASSERT_GT(curve.GetLength(), 200.0f);
        // Samples 101 distances, 0, 0.01 … 1, on both the open and the closed form of the same
        // points.
        for (int i = 0; i <= 100; ++i)
        {
            const FloatVector p = curve.PointAtDistance(i / 100.0f);
            FloatVector offset;
            // ProjectPoint returns the normalized distance of the nearest place on the path and
            // writes into offset the vector from the given point to that place.
            const float d = curve.ProjectPoint(p, offset);
            EXPECT_LT(Distance(curve.PointAtDistance(d), p), 0.5f) << (closed ? "closed " : "open ") << i;
            // The sample already lies on the path, so the offset to the path is near zero.
            EXPECT_LT(misc::CalculateFloatVectorModule(offset), 0.5f);
        }
        // A point beside the path: the offset leads to the path.
        const FloatVector beside = curve.PointAtDistance(0.3f) + FloatVector(0, 40);
        FloatVector offset;
        const float d = curve.ProjectPoint(beside, offset);
        // The point plus its offset lands on the path at the returned distance, which shows the
        // offset points from the given point toward the path.
        EXPECT_LT(Distance(curve.PointAtDistance(d), beside + offset), 0.5f);
    }
}

TEST(PathCurveTest, PathsWithoutLengthGiveTheirStart)
{
    // All anchors in one place: a length of 0, and pieces of no length.
    const PathCurve still = Curve(false, {Anchor(0.5f, 0.5f), Anchor(0.5f, 0.5f), Anchor(0.5f, 0.5f)});
    EXPECT_EQ(still.GetLength(), 0.0f);
    // Every anchor sits at (0.5, 0.5), which in a 200 square is (100, 100), and every distance
    // gives that point.
    for (float d : {0.0f, 0.3f, 1.0f}) EXPECT_EQ(still.PointAtDistance(d), FloatVector(100, 100)) << d;
    FloatVector offset;
    EXPECT_EQ(still.ProjectPoint(FloatVector(10, 20), offset), 0.0f);
    // The offset is path minus point: (100, 100) - (10, 20) = (90, 80).
    EXPECT_EQ(offset, FloatVector(90, 80));

    // A segment of no length before a real one: its pieces give t = r / 16 instead of 0 / 0.
    const PathCurve stall = Curve(false, {Anchor(0, 0), Anchor(0, 0), Anchor(1, 0)});
    EXPECT_EQ(stall.PointAtDistance(0), FloatVector(0, 0));
    EXPECT_TRUE(Finite(stall.PointAtDistance(0.0001f)));
    // The segment of no length adds nothing to the length, so half of 200 still lands at x = 100
    // on the real segment.
    EXPECT_NEAR(stall.PointAtDistance(0.5f).x, 100, 1e-3);
}

TEST(PathCurveTest, TheLocationCarriesThePathButNotItsLengths)
{
    PathCurve curve = Curve(false, {Anchor(0, 0), Anchor(1, 0)}, 100, FloatVector(0, 0));
    Location location = curve.GetLocation();
    location.pos = FloatVector(50, 50);
    // A contour of -50 .. 50 is centred on pos (50, 50), so points are read relative to pos below.
    location.contour = Poly4FromRect(FloatRect(-50, -50, 100, 100));
    curve.SetLocation(location);
    const float length = curve.GetLength();
    const FloatVector before = curve.PointAtDistance(0.5f) - location.pos;
    // Doubling the contour to -100 .. 100 doubles every point's distance from pos.
    location.contour = Poly4FromRect(FloatRect(-100, -100, 200, 200));
    curve.SetLocation(location);
    const FloatVector after = curve.PointAtDistance(0.5f) - location.pos;
    EXPECT_NEAR(after.x, 2 * before.x, 1e-3);
    EXPECT_NEAR(after.y, 2 * before.y, 1e-3);
    // GetLength gives the same value after the second SetLocation, although the points it places
    // are now twice as far apart.
    EXPECT_EQ(curve.GetLength(), length);
}

TEST(PathCurveTest, PathObjectsContainPointsNearTheirPath)
{
    ko::test::ManualClock clock;
    // CPathObject runs under a manual clock with a fresh time manager, and the manager is reset
    // again afterwards so its state does not reach other tests.
    core::CTimeManager::ResetForTests();
    {
        CPathObject path;
        path.SetPoly(Poly4FromRect(FloatRect(0, 0, 100, 100)));
        path.GetCurve().SetClosed(false);
        path.GetCurve().AddPoint(Anchor(0, 0.5f));
        path.GetCurve().AddPoint(Anchor(1, 0.5f));
        // The line runs at v = 0.5, which is y = 50. Points 2.9 off it on either side are
        // contained and a point 3.1 off is not, so the reach lies between the two.
        EXPECT_TRUE(path.IsContains(FloatVector(40, 52.9f)));
        EXPECT_FALSE(path.IsContains(FloatVector(40, 53.1f)));
        EXPECT_TRUE(path.IsContains(FloatVector(40, 47.1f)));
        EXPECT_EQ(path.GetType(), std::string("path"));
        EXPECT_EQ(path.GetColor(), graphics::Color());
        EXPECT_EQ(path.GetFlipFlags(), 0);
        // Without segments nothing is near.
        CPathObject empty;
        EXPECT_FALSE(empty.IsContains(FloatVector(0, 0)));
    }
    core::CTimeManager::ResetForTests();
}

TEST(PathCurveTest, RemovingPointsRejoinsTheirSegments)
{
    // The closed square's first point: the closing segment now runs to the new first point.
    PathCurve square = Curve(true, {Anchor(0, 0), Anchor(1, 0), Anchor(1, 1), Anchor(0, 1)});
    // The remaining points are (200, 0), (200, 200) and (0, 200), renumbered 0..2, and the closed
    // path still wraps from 2 to 0.
    square.RemovePoint(0);
    ASSERT_EQ(square.GetPointCount(), 3u);
    ASSERT_EQ(square.GetSegmentCount(), 3u);
    const size_t ends[][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(square.GetSegment(i).from, ends[i][0]) << i;
        EXPECT_EQ(square.GetSegment(i).to, ends[i][1]) << i;
    }
    // Two sides of 200 plus the closing diagonal of 200√2.
    EXPECT_NEAR(square.GetLength(), 400 + 200 * std::sqrt(2.0f), 1e-2);
    EXPECT_NEAR(Distance(square.PointAtDistance(0), FloatVector(200, 0)), 0, 1e-2);
    EXPECT_NEAR(Distance(square.PointAtDistance(1), FloatVector(200, 0)), 0, 1e-2);

    // A middle point of an open path, then its last point.
    PathCurve open = Curve(false, {Anchor(0, 0), Anchor(0.5f, 0.5f), Anchor(1, 0)});
    open.RemovePoint(1);
    ASSERT_EQ(open.GetSegmentCount(), 1u);
    // After the middle point goes, the old index 2 becomes 1, and the single straight segment from
    // (0, 0) to (200, 0) is 200 long.
    EXPECT_EQ(open.GetSegment(0).to, 1u);
    EXPECT_NEAR(open.GetLength(), 200, 1e-2);
    open.RemovePoint(1);
    EXPECT_EQ(open.GetSegmentCount(), 0u);
    EXPECT_EQ(open.GetLength(), 0.0f);
    // Index 5 is past the one remaining point, so nothing is removed.
    open.RemovePoint(5);
    EXPECT_EQ(open.GetPointCount(), 1u);

    // The last point of a closed path.
    PathCurve triangle = Curve(true, {Anchor(0, 0), Anchor(1, 0), Anchor(1, 1)});
    triangle.RemovePoint(2);
    ASSERT_EQ(triangle.GetSegmentCount(), 2u);
    EXPECT_EQ(triangle.GetSegment(1).from, 1u);
    // Removing the last point of a closed triangle leaves the closing segment running from 1 back
    // to 0.
    EXPECT_EQ(triangle.GetSegment(1).to, 0u);
    triangle.RemoveAllPoints();
    EXPECT_EQ(triangle.GetPointCount(), 0u);
    EXPECT_EQ(triangle.GetBoundingRect(), FloatRect());
}

TEST(PathCurveTest, EditingKeepsThePathInClipSpace)
{
    // With pos (10, 20) and size 200, the two anchors sit at (10, 20) and (210, 20) in clip space.
    PathCurve curve = Curve(false, {Anchor(0, 0), Anchor(1, 0)}, 200, FloatVector(10, 20));
    // Added in clip space; afterwards the location is the bounding rectangle and the anchors stay put.
    curve.AddPointAbs(Anchor(210, 220));
    ASSERT_EQ(curve.GetPointCount(), 3u);
    // The three anchors span (10, 20)..(210, 220); the location becomes that rectangle with its
    // centre (110, 120) as pos. The new anchor reads (1, 1) in the new square.
    EXPECT_EQ(curve.GetBoundingRect(), FloatRect(10, 20, 200, 200));
    EXPECT_EQ(curve.GetLocation().pos, FloatVector(110, 120));
    EXPECT_EQ(curve.GetLocation().angle, 0.0f);
    EXPECT_EQ(curve.GetPoint(2).a, FloatVector(1, 1));
    // Two straight segments of 200 each.
    EXPECT_NEAR(curve.GetLength(), 400, 1e-2);

    // Splitting the first segment at its middle adds an anchor there; the path keeps its shape.
    const FloatVector middle = curve.PointAtDistance(0.25f);
    EXPECT_NEAR(Distance(middle, FloatVector(110, 20)), 0, 1e-2);
    // Returns the index the new anchor takes, 1, which sits between the two ends of the split
    // segment.
    EXPECT_EQ(curve.InsertPoint(0.25f), 1);
    ASSERT_EQ(curve.GetPointCount(), 4u);
    EXPECT_EQ(curve.GetSegmentCount(), 3u);
    EXPECT_NEAR(Distance(curve.PointAtDistance(0.25f), middle), 0, 0.5f);
    EXPECT_NEAR(Distance(curve.GetLocation().GetAbsPos(curve.GetPoint(1).a), middle), 0, 1e-2);
    EXPECT_NEAR(curve.GetLength(), 400, 0.5f);

    FloatVector offset;
    // After the insert the anchors are (10, 20), (110, 20), (210, 20) and (210, 220). The nearest
    // to (205, 30) is index 2, and the offset is anchor minus query: (5, -10).
    EXPECT_EQ(curve.GetNearestAnchor(FloatVector(205, 30), offset), 2);
    EXPECT_NEAR(offset.x, 5, 1e-3);
    EXPECT_NEAR(offset.y, -10, 1e-3);
    EXPECT_EQ(curve.GetNearestSegment(FloatVector(100, 0)), 0);
    // 0.99 of 400 falls on the last segment, (210, 20) to (210, 220), which is index 2.
    EXPECT_EQ(curve.GetSegmentByDistance(0.99f), 2);
    EXPECT_EQ(curve.GetPointIndex(&curve.GetPoint(3)), 3);
    EXPECT_EQ(curve.GetSegmentIndex(&curve.GetSegment(1)), 1);
    EXPECT_EQ(std::distance(curve.PointsBegin(), curve.PointsEnd()), 4);

    // Sets point 3 from clip-space coordinates, so the end of the path moves to (10, 220).
    curve.SetPointAbs(3, Anchor(10, 220));
    EXPECT_NEAR(Distance(curve.PointAtDistance(1), FloatVector(10, 220)), 0, 1e-2);
    // Without segments there is nothing to split or find.
    PathCurve empty;
    // An empty curve answers -1 for both splitting and finding an anchor.
    EXPECT_EQ(empty.InsertPoint(0.5f), -1);
    EXPECT_EQ(empty.GetNearestAnchor(FloatVector(), offset), -1);
}

TEST(PathCurveTest, CopiesRebuildTheirSegments)
{
    const PathCurve curve = Curve(true, {Anchor(0, 0), Anchor(1, 0), Anchor(1, 1)});
    PathCurve copy(curve);
    EXPECT_EQ(copy.GetPointCount(), 3u);
    EXPECT_EQ(copy.GetSegmentCount(), 3u);
    EXPECT_TRUE(copy.IsClosed());
    EXPECT_EQ(copy.GetLength(), curve.GetLength());
    EXPECT_EQ(copy.PointAtDistance(0.4f), curve.PointAtDistance(0.4f));
    PathCurve assigned;
    assigned = curve;
    EXPECT_EQ(assigned.GetSegmentCount(), 3u);
    // Assigning a curve to itself keeps its three segments.
    assigned = assigned;
    EXPECT_EQ(assigned.GetSegmentCount(), 3u);
}

} // namespace
} // namespace ko::anim_test
