// The geometry of areas: the hit test of the outline polygon and the queries an editor uses to edit
// it (corners near a point, the nearest corner or edge, the nearest point on the border, crossings).
#include "quest/QuestFixture.h"

namespace ko::test
{
namespace
{
using misc::FloatVector;

// The outline is built in the given order. Each point is inserted after the previous one, with
// null passed for the first.
qe::CAreaPtrT Polygon(const std::vector<FloatVector>& points)
{
    qe::CAreaPtrT area(new qe::CArea());
    const qe::CAreaPoint* last = nullptr;
    for (const FloatVector& p : points)
    {
        qe::CAreaPointPtrT point(new qe::CAreaPoint(p));
        area->InsertPoint(point, last);
        // Only a raw pointer to the point just inserted is kept, to name the insertion place for
        // the next point.
        last = point.get();
    }
    return area;
}

TEST(AreaGeometry, ContainsByCrossingsOnBothSides)
{
    const std::vector<FloatVector> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // A concave "U": the notch from x 4 to 6 reaches down to y 5.
    const std::vector<FloatVector> u = {{0, 0}, {4, 0}, {4, 5}, {6, 5}, {6, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<FloatVector> diamond = {{5, 0}, {10, 5}, {5, 10}, {0, 5}};
    const struct
    {
        const char* name;
        std::vector<FloatVector> points;
        FloatVector p;
        bool inside;
    } cases[] = {
        {"square middle", square, {5, 5}, true},
        {"square right of it", square, {15, 5}, false},
        {"square on the outline", square, {10, 5}, true},
        {"square left edge", square, {0, 5}, true},
        {"square above", square, {5, -1}, false},
        {"two points", {{0, 0}, {10, 10}}, {5, 5}, false},
        {"no points", {}, {0, 0}, false},
        {"u in the notch", u, {5, 2}, false},
        {"u beside the notch", u, {2, 2}, true},
        {"u above the notch", u, {5, 8}, true},
        {"u at the notch's height", u, {2, 5}, true},
        {"diamond middle (the ray meets two corners)", diamond, {5, 5}, true},
        {"diamond outside at a corner's height", diamond, {12, 5}, false},
        {"diamond near the top corner", diamond, {5, 1}, true},
    };
    // Each case builds a fresh polygon. Points on the outline count as inside, and fewer than
    // three points contain nothing.
    for (const auto& c : cases) EXPECT_EQ(Polygon(c.points)->IsContains(c.p), c.inside) << c.name;
}

TEST(AreaGeometry, NearestPointAndCorners)
{
    const std::vector<FloatVector> square = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
    qe::CAreaPtrT area = Polygon(square);
    const qe::CArea::PointList& pts = area->GetPointList();
    const struct
    {
        const char* name;
        FloatVector p;
        bool onEdge;
        // A value of -1 means the expected point is null.
        int point; // -1: null
    } cases[] = {
        {"2 from a corner", {2, 0}, false, 0},
        {"2 from the third corner", {40, 38}, false, 2},
        {"3 from the middle of the first edge", {20, 3}, true, 0},
        {"3 from the middle of the second edge", {37, 20}, true, 1},
        {"3 from the middle of the closing edge", {3, 20}, true, 3},
        {"far from every edge", {20, 20}, false, -1},
        {"beyond an edge's end", {50, 3}, false, -1},
    };
    for (const auto& c : cases)
    {
        // first tells whether the nearest feature is an edge, second names its point. Edges are
        // reported by the corner they start from: the closing edge (0,40)→(0,0) gives point 3. A
        // point 2 away from a corner counts as that corner, and one 3 away from an edge's middle
        // counts as that edge. Points far from every edge, or beyond an edge's end, give null.
        const qe::BoolAreaPointPair r = area->GetNearestPoint(c.p);
        EXPECT_EQ(r.first, c.onEdge) << c.name;
        EXPECT_EQ(r.second, c.point < 0 ? nullptr : pts[size_t(c.point)].get()) << c.name;
    }
    // (4, 4) is 4 from the two nearest edges and counts as near. (5, 5) is 5 from them and does
    // not.
    EXPECT_TRUE(area->PointIsNearToContour(FloatVector(4, 4)));
    EXPECT_FALSE(area->PointIsNearToContour(FloatVector(5, 5)));
    EXPECT_FALSE(area->PointIsNearToContour(FloatVector(20, 0)));
}

TEST(AreaGeometry, NearestPointOnTheBorderAndCrossings)
{
    qe::CAreaPtrT area = Polygon({{0, 0}, {40, 0}, {40, 40}, {0, 40}});
    const struct
    {
        const char* name;
        FloatVector p;
        FloatVector out;
    } cases[] = {
        // The foot (20, 0) lies on the outline's horizontal edge, which no ray counts: its neighbour
        // three pixels in is taken.
        {"above the top edge", {20, -5}, {17, 3}},
        {"inside near the left edge", {2.5f, 20.7f}, {0, 20}},
        {"beside a corner", {45, 45}, {40, 40}},
        {"inside near the bottom edge", {20.9f, 38}, {17, 37}},
    };
    for (const auto& c : cases)
    {
        // The output is preset to (-1, -1) so each case proves the call wrote it.
        FloatVector out(-1, -1);
        EXPECT_TRUE(area->GetNearestPointOnBorder(c.p, out)) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
    }
    FloatVector untouched(-7, -7);
    // An empty polygon gives false and leaves the output exactly as it was.
    EXPECT_FALSE(Polygon({})->GetNearestPointOnBorder(FloatVector(1, 1), untouched));
    EXPECT_EQ(untouched, FloatVector(-7, -7));

    FloatVector x;
    // The vertical segment from (20,-20) to (20,60) crosses the square at y 0 and y 40. The
    // crossing nearest the third argument is returned: (20,40) for (20,50) and (20,0) for
    // (20,-30).
    EXPECT_TRUE(area->GetNearestIntersect(FloatVector(20, -20), FloatVector(20, 60), FloatVector(20, 50), x));
    EXPECT_EQ(x, FloatVector(20, 40));
    EXPECT_TRUE(
        area->GetNearestIntersect(FloatVector(20, -20), FloatVector(20, 60), FloatVector(20, -30), x));
    EXPECT_EQ(x, FloatVector(20, 0));
    // A segment that lies wholly inside the square crosses no edge.
    EXPECT_FALSE(area->GetNearestIntersect(FloatVector(10, 10), FloatVector(30, 30), FloatVector(0, 0), x));
}

TEST(AreaGeometry, PositionLoadingAndCloning)
{
    qe::CAreaPtrT area = Polygon({{0, 0}, {40, 0}, {40, 20}});
    // The position is the mean of the corners: x = (0 + 40 + 40) / 3 = 80/3 and y = (0 + 0 + 20) /
    // 3 = 20/3. With no corners it is (0, 0).
    EXPECT_EQ(area->GetPos(), FloatVector(80.0f / 3, 20.0f / 3));
    EXPECT_EQ(Polygon({})->GetPos(), FloatVector(0, 0));
    // Neither call changes the corners: the clone's third corner is still (40, 20), and the size
    // still reads (0, 0).
    area->SetPos(FloatVector(5, 5));
    area->SetSize(FloatVector(5, 5));
    EXPECT_EQ(area->GetSize(), FloatVector(0, 0));
    area->SetId(StringA88("z"));
    qe::CBaseSceneObjectPtrT copy(area->Clone());
    auto* clone = dynamic_cast<qe::CArea*>(copy.get());
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->EnumPoints(), 3u);
    // The clone holds point objects of its own, not the original's.
    EXPECT_NE(clone->GetPointList()[0], area->GetPointList()[0]);
    EXPECT_EQ(clone->GetPointList()[2]->GetPos(), FloatVector(40, 20));
    EXPECT_EQ(clone->GetId(), "z");
}

} // namespace
} // namespace ko::test
