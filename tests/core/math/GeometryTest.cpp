/*
 * Exercises the shared 2D math, mostly through tables of cases. It covers int and float vectors
 * and their mixed forms, rectangles of several coordinate types, and 3x3 matrices applied to row
 * vectors, including singular inverses. It also covers line, segment and Bezier helpers, angles
 * and clamps, and four-corner polygons. Location is tested too: it stores a polygon as a centre, a
 * contour relative to it, and an angle. The ExpectNear helpers compare vectors and matrices
 * element by element within an absolute tolerance, because rotations and inverses are not exact in
 * float.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <cstring>

#include "core/math/FloatMatrix.h"
#include "core/math/Geometry.h"
#include "core/math/Location.h"
#include "core/math/Poly4.h"
#include "core/math/Rect.h"
#include "core/math/Vector.h"

using namespace ko::misc;

namespace
{
const float kPi = 3.14159265f;

void ExpectNear(const FloatVector& a, const FloatVector& b, float tol = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

void ExpectNear(const FloatMatrix& a, const FloatMatrix& b, float tol = 1e-4f)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << "element " << i << "," << j;
}

} // namespace

TEST(VectorTest, MixedIntegerAndFloatFormsTruncateTowardZero)
{
    EXPECT_EQ(IntVector(FloatVector(2.9f, -2.9f)), IntVector(2, -2));
    // The sum is formed in float, then truncated: 5 + 0.6 is 5.6, giving 5, and 5 - 0.6 is 4.4,
    // giving 4.
    EXPECT_EQ(IntVector(5, 5) + FloatVector(0.6f, -0.6f), IntVector(5, 4));
    // The difference truncates the float alone: 5 - 0 and 5 - (-0).
    EXPECT_EQ(IntVector(5, 5) - FloatVector(0.6f, -0.6f), IntVector(5, 5));
    // 1.5 truncates to 1 first, so the results are 5 - 1 and 5 - (-1).
    EXPECT_EQ(IntVector(5, 5) - FloatVector(1.5f, -1.5f), IntVector(4, 6));
    EXPECT_FLOAT_EQ(IntVector(2, 3).Dot(FloatVector(0.5f, 0.25f)), 1.75f);
    EXPECT_EQ(IntVector(2, 3).Dot(IntVector(4, 5)), 23);
    EXPECT_EQ(IntVector(3, 4).ModSqr(), 25);
    EXPECT_FLOAT_EQ(CalculateFloatVectorModule(FloatVector(3, 4)), 5.0f);
    EXPECT_EQ(FloatVector(6, 3) / 2, FloatVector(3, 1.5f));
    // Scaling by 1.5 gives 10.5 and -10.5, which truncate toward zero to 10 and -10.
    EXPECT_EQ(IntVector(7, -7) * FloatMatrix(1.5f, 0, 0, 0, 1.5f, 0, 0, 0, 1), IntVector(10, -10));
    // Numbers an int cannot hold saturate; NaN gives 0.
    EXPECT_EQ(IntVector(FloatVector(1e20f, -1e20f)), IntVector(2147483647, -2147483647 - 1));
    EXPECT_EQ(IntVector(std::nanf(""), 3.5f), IntVector(0, 3));
}

TEST(RectTest, SetOperationsOnTable)
{
    struct Case
    {
        FloatRect a, b;
        bool intersects;
        FloatRect intersection, unite;
    } cases[] = {
        {{0, 0, 10, 10}, {10, 0, 5, 5}, false, {10, 0, 0, 5}, {0, 0, 15, 10}},
        {{0, 0, 10, 10}, {20, 20, 5, 5}, false, {0, 0, 0, 0}, {0, 0, 25, 25}},
        {{0, 0, 0, 0}, {5, 5, 1, 1}, false, {0, 0, 0, 0}, {0, 0, 6, 6}},
        {{0, 0, 10, 10}, {5, 5, 10, 10}, true, {5, 5, 5, 5}, {0, 0, 15, 15}},
        {{2, 2, 4, 4}, {0, 0, 10, 10}, true, {2, 2, 4, 4}, {0, 0, 10, 10}},
    };
    // Each row gives rect a and rect b as x, y, width, height, then the expected results. Rects
    // that only share an edge do not intersect. Their intersection is clipped to a zero-width
    // strip ({10, 0, 0, 5}), and rects that are apart give all zeros. A zero-size rect at the
    // origin still pulls the union out to include the origin.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y);
        EXPECT_EQ(c.a.IsIntersects(c.b), c.intersects);
        EXPECT_EQ(c.b.IsIntersects(c.a), c.intersects);
        EXPECT_EQ(c.a.GetIntersection(c.b), c.intersection);
        EXPECT_EQ(c.a.GetUnion(c.b), c.unite);
    }
    // Containment includes a shared edge: 2 + 8 ends at 10 and fits, while a width of 9 ends at 11
    // and fails.
    EXPECT_TRUE(FloatRect(0, 0, 10, 10).IsContains(FloatRect(2, 2, 8, 8)));
    EXPECT_FALSE(FloatRect(0, 0, 10, 10).IsContains(FloatRect(2, 2, 9, 8)));
}

TEST(RectTest, ConstructionFromCornersAndOtherKinds)
{
    // Two corners may come in any order: x and y are the smaller coordinates, and width and height
    // are the differences, 5 - 1 and 7 - 2.
    EXPECT_EQ(FloatRect(FloatVector(5, 7), FloatVector(1, 2)), FloatRect(1, 2, 4, 5));
    EXPECT_EQ(IntRect(IntVector(1, 9), IntVector(4, 3)), IntRect(1, 3, 3, 6));
    EXPECT_EQ(IntRect(FloatRect(1.9f, -1.9f, 3.5f, 4.5f)), IntRect(1, -1, 3, 4));
    // Narrowing to short wraps rather than saturating, so 70000 becomes 4464.
    EXPECT_EQ(ShortRect(IntRect(70000, 1, 2, 3)).x, static_cast<short>(70000 - 65536));
    EXPECT_EQ(ShortRect(FloatRect(-2.7f, 3.7f, 1, 1)), ShortRect(-2, 3, 1, 1));
    // Float coordinates truncate toward zero, NaN gives 0, and 1e30 saturates to the int maximum.
    EXPECT_EQ(IntRect(FloatRect(std::nanf(""), 1e30f, 0, 0)), IntRect(0, 2147483647, 0, 0));
}

TEST(RectTest, PointContainmentIncludesLeftTopOnly)
{
    ShortRect r(10, 20, 5, 5);
    // The rectangle covers x 10 to 14 and y 20 to 24; the right and bottom edges, 15 and 25, are
    // outside.
    EXPECT_TRUE(r.IsContains(10, 20));
    EXPECT_TRUE(r.IsContains(14, 24));
    EXPECT_FALSE(r.IsContains(15, 20));
    EXPECT_FALSE(r.IsContains(10, 25));
    EXPECT_FALSE(r.IsContains(9, 22));
}

TEST(MatrixTest, TransformsRowVectorsAndComposesLeftToRight)
{
    // Rotation by +pi/2 turns (1, 0) into (0, 1); when a centre is given, that centre stays put.
    ExpectNear(FloatVector(1, 0) * MatrixRotation(kPi / 2), FloatVector(0, 1));
    ExpectNear(FloatVector(3, 4) * MatrixRotation(1.1f, 3, 4), FloatVector(3, 4));
    // Scale first, then translate.
    ExpectNear(FloatVector(1, 1) * (MatrixScale(2, 3) * MatrixTranslation(10, 20)), FloatVector(12, 23));
    ExpectNear(FloatVector(1, 1) * (MatrixTranslation(10, 20) * MatrixScale(2, 3)), FloatVector(22, 63));
    FloatMatrix m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // Elem takes row, then column; an index outside 0 to 2 reads as 0.
    EXPECT_EQ(m.Elem(2, 0), 7);
    EXPECT_EQ(m.Elem(0, 2), 3);
    EXPECT_EQ(m.Elem(3, 0), 0);
    EXPECT_EQ(m.Elem(0, -1), 0);
    ExpectNear(-m + m * 2.0f - m / 1.0f, FloatMatrix(0, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(MatrixTest, InverseOfProductIsReversedProductOfInverses)
{
    ExpectNear(MatrixInvert(MatrixScale(2, 4)), MatrixScale(0.5f, 0.25f));
    FloatMatrix a = MatrixRotation(0.7f) * MatrixTranslation(5, -3);
    FloatMatrix b = MatrixScale(2, 0.5f) * MatrixRotation(-1.2f, 4, 4);
    // With row vectors, a * b applies a first, so undoing it applies the inverse of b first.
    ExpectNear(MatrixInvert(a * b), MatrixInvert(b) * MatrixInvert(a));
    ExpectNear(a * MatrixInvert(a), MatrixIdentity());
}

// A singular matrix gives the adjugate divided by a zero determinant: infinite or NaN elements, reported
// as not invertible by the reporting form. A point taken back through it lies in no shape, so an object
// scaled to nothing is never hit as if it were untransformed.
TEST(MatrixTest, SingularMatrixInverseIsNonFiniteAsWritten)
{
    struct Case
    {
        const char* what;
        FloatMatrix m;
        int nonFinite; // elements of the inverse that are infinite or NaN
    };
    const Case cases[] = {
        {"zero", FloatMatrix(0, 0, 0, 0, 0, 0, 0, 0, 0), 9},
        {"scaled to nothing", MatrixScale(0, 0), 9},
        {"flattened in x", MatrixScale(0, 1), 9},
        {"flattened and moved", MatrixScale(0, 2) * MatrixTranslation(100, 50), 9},
        {"dependent rows", FloatMatrix(1, 2, 0, 2, 4, 0, 5, 6, 1), 9},
        {"determinant underflows to zero", MatrixScale(1e-30f, 1e-30f), 9},
        {"one element overflows", FloatMatrix(1, 0, 0, 0, 1, 0, 0, 0, 1e-39f), 1},
    };
    // The square is far larger than any finite point used here, so only non-finite coordinates can
    // miss it.
    const Poly4 unit = Poly4FromRect(FloatRect(-1000, -1000, 2000, 2000));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Preset to true so the call is seen to clear it.
        bool invertible = true;
        const FloatMatrix r = MatrixInvert(c.m, &invertible);
        EXPECT_FALSE(invertible);
        int nonFinite = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) nonFinite += std::isfinite(r.m[i][j]) ? 0 : 1;
        EXPECT_EQ(nonFinite, c.nonFinite);
        // The plain form gives the same elements.
        const FloatMatrix plain = MatrixInvert(c.m);
        // Compared as bytes because NaN never equals itself under float comparison.
        EXPECT_EQ(std::memcmp(&plain, &r, sizeof r), 0);
        if (c.nonFinite == 9)
        {
            const FloatVector p = FloatVector(3, 4) * plain;
            EXPECT_FALSE(std::isfinite(p.x) && std::isfinite(p.y));
            EXPECT_FALSE(unit.IsContains(p.x, p.y));
            // Transforming the polygon by the inverse carries non-finite values into its corners,
            // so even the origin is outside.
            EXPECT_FALSE((unit * plain).IsContains(0, 0));
        }
    }
    bool invertible = false;
    // The determinant is 1e-6, small but nonzero, so this inverse is reported as invertible. The
    // flag starts false to show that the call sets it.
    MatrixInvert(MatrixScale(1e-3f, 1e-3f), &invertible);
    EXPECT_TRUE(invertible);
}

TEST(GeometryTest, LinesAndSegments)
{
    FloatVector out(42, 42);
    // Both lines have slope 1, so they are parallel: the call returns false and out keeps its 42,
    // 42 sentinel.
    EXPECT_FALSE(
        GetLinesIntersect(FloatVector(0, 0), FloatVector(1, 1), FloatVector(0, 1), FloatVector(1, 2), out));
    EXPECT_EQ(out, FloatVector(42, 42));
    EXPECT_TRUE(
        GetLinesIntersect(FloatVector(0, 0), FloatVector(2, 2), FloatVector(0, 2), FloatVector(2, 0), out));
    ExpectNear(out, FloatVector(1, 1));

    // Lines cross at (3, 3), outside the first segment.
    EXPECT_FALSE(GetSegmentsIntersect(FloatVector(0, 0), FloatVector(2, 2), FloatVector(0, 6),
                                      FloatVector(6, 0), out));
    // The crossing of the lines is written to out even when it lies outside the segments.
    ExpectNear(out, FloatVector(3, 3));
    EXPECT_TRUE(GetSegmentsIntersect(FloatVector(0, 0), FloatVector(4, 4), FloatVector(0, 6),
                                     FloatVector(6, 0), out));

    EXPECT_TRUE(IsPointWithinSegment(FloatVector(1, 0), FloatVector(0, 0), FloatVector(2, 0)));
    // The end point b itself is not counted as within the segment.
    EXPECT_FALSE(IsPointWithinSegment(FloatVector(2, 0), FloatVector(0, 0), FloatVector(2, 0)));

    // Each call gives the foot of the perpendicular from the point onto the infinite line: (0, 4)
    // onto y = x lands at (2, 2).
    ExpectNear(GetOrthogonalPos(FloatVector(3, 0), FloatVector(3, 10), FloatVector(7, 5)), FloatVector(3, 5));
    ExpectNear(GetOrthogonalPos(FloatVector(0, 2), FloatVector(10, 2), FloatVector(7, 5)), FloatVector(7, 2));
    ExpectNear(GetOrthogonalPos(FloatVector(0, 0), FloatVector(4, 4), FloatVector(0, 4)), FloatVector(2, 2));

    ExpectNear(GetNearestSegmentPos(FloatVector(0, 0), FloatVector(4, 4), FloatVector(0, 4)),
               FloatVector(2, 2));
    // Projections past an end clamp to that end. (-3, -1) projects to (-2, -2), before the start,
    // so the result is (0, 0). (9, 8) projects to (8.5, 8.5), so the result is (4, 4).
    ExpectNear(GetNearestSegmentPos(FloatVector(0, 0), FloatVector(4, 4), FloatVector(-3, -1)),
               FloatVector(0, 0));
    ExpectNear(GetNearestSegmentPos(FloatVector(0, 0), FloatVector(4, 4), FloatVector(9, 8)),
               FloatVector(4, 4));
}

TEST(GeometryTest, BezierAngleAndClamps)
{
    FloatVector s(0, 0), e(10, 0), c1(0, 10), c2(10, 10);
    ExpectNear(GetBezierPos(s, e, c1, c2, 0), s);
    ExpectNear(GetBezierPos(s, e, c1, c2, 1), e);
    // The arguments are start, end, then two controls. At t = 0.5 a cubic weighs them 1, 1, 3, 3
    // over 8: x = (0 + 10 + 0 + 30) / 8 = 5 and y = (0 + 0 + 30 + 30) / 8 = 7.5.
    ExpectNear(GetBezierPos(s, e, c1, c2, 0.5f), FloatVector(5, 7.5f));

    // The first side has no length, so there is no angle: the result is flagged false with 0.
    BoolFloatPair degenerate = GetAngle(FloatVector(1, 1), FloatVector(1, 1), FloatVector(2, 2));
    EXPECT_FALSE(degenerate.first);
    EXPECT_EQ(degenerate.second, 0.0f);
    BoolFloatPair right = GetAngle(FloatVector(0, 0), FloatVector(1, 0), FloatVector(0, 1));
    EXPECT_TRUE(right.first);
    // Turning from the first side toward +y counts negative, and toward -y counts positive.
    EXPECT_NEAR(right.second, -kPi / 2, 1e-5f);
    EXPECT_NEAR(GetAngle(FloatVector(0, 0), FloatVector(1, 0), FloatVector(0, -1)).second, kPi / 2, 1e-5f);
    // Collinear sides: the cosine is limited to 1 before acos, never NaN.
    EXPECT_EQ(GetAngle(FloatVector(0, 0), FloatVector(1e3f, 1e-3f), FloatVector(2e3f, 2e-3f)).second, 0.0f);

    // The arguments are value, upper bound, lower bound.
    EXPECT_EQ(ClampInt(5, 10, 0), 5);
    EXPECT_EQ(ClampInt(-3, 10, 0), 0);
    EXPECT_EQ(ClampInt(30, 10, 0), 10);
    // ClampFloat accepts its bounds in either order.
    EXPECT_EQ(ClampFloat(2.5f, 1, 2), ClampFloat(2.5f, 2, 1));
    EXPECT_EQ(ClampFloat(-1, 1, 2), 1);
    float a = 1, b = 1;
    // Returns a reference to the smaller argument, or to the first one on a tie.
    EXPECT_EQ(&MinFloatRef(a, b), &a);
    float c = 0.5f;
    EXPECT_EQ(&MinFloatRef(a, c), &c);
}

TEST(Poly4Test, ContainmentInBothWindingsExcludesEdges)
{
    Poly4 cw = Poly4FromRect(FloatRect(0, 0, 10, 10));
    // The same square with its corners reversed, to check the opposite winding.
    Poly4 ccw = Poly4FromPoints(cw.points[3], cw.points[2], cw.points[1], cw.points[0]);
    for (const Poly4& p : {cw, ccw})
    {
        EXPECT_TRUE(p.IsContains(5, 5));
        EXPECT_TRUE(p.IsContains(0.5f, 9.5f));
        EXPECT_FALSE(p.IsContains(0, 5));   // on an edge
        EXPECT_FALSE(p.IsContains(10, 10)); // a corner
        EXPECT_FALSE(p.IsContains(11, 5));
        EXPECT_FALSE(p.IsContains(5, -1));
    }
    // The reference edge has no length: nothing is inside.
    Poly4 collapsed =
        Poly4FromPoints(FloatVector(0, 0), FloatVector(10, 0), FloatVector(5, 10), FloatVector(5, 10));
    EXPECT_FALSE(collapsed.IsContains(5, 3));
}

TEST(Poly4Test, MovesScalesAndTransformsEveryCorner)
{
    Poly4 p = Poly4FromRect(FloatRect(1, 2, 3, 4));
    // Poly4FromRect orders the corners top-left, top-right, bottom-right, bottom-left: (1, 2), (4,
    // 2), (4, 6), (1, 6).
    EXPECT_EQ((p + FloatVector(1, 1)).points[2], FloatVector(5, 7));
    EXPECT_EQ((p - FloatVector(1, 2)).points[0], FloatVector(0, 0));
    EXPECT_EQ((p * 2.0f).points[3], FloatVector(2, 12));
    EXPECT_EQ((p * MatrixTranslation(10, 0)).points[1], FloatVector(14, 2));
    EXPECT_EQ(p.GetBoundingRect(), FloatRect(1, 2, 3, 4));
    // Point wraps its index by four, so 5 is corner 1.
    EXPECT_EQ(&p.Point(5), &p.points[1]);
}

TEST(LocationTest, BuiltFromPolygonAndRotated)
{
    Location loc(Poly4FromRect(FloatRect(10, 20, 40, 20)));
    // pos is the polygon's centre, where its diagonals cross, and the contour is stored relative
    // to it: (10, 20) - (30, 30) = (-20, -10).
    ExpectNear(loc.pos, FloatVector(30, 30));
    ExpectNear(loc.contour.points[0], FloatVector(-20, -10));
    EXPECT_EQ(loc.angle, 0.0f);
    EXPECT_TRUE(loc.IsContains(FloatVector(45, 35)));
    // Poly positions are fractions of the polygon's sides: (20 - 10) / 40 and (25 - 20) / 20.
    ExpectNear(loc.GetPolyPos(FloatVector(20, 25)), FloatVector(0.25f, 0.25f));
    ExpectNear(loc.GetAbsPos(FloatVector(0.25f, 0.25f)), FloatVector(20, 25));

    loc.angle = kPi / 2;
    Poly4 turned = loc.GetPoly();
    // Turning by pi/2 about the centre maps (-20, -10) to (10, -20), and adding (30, 30) gives
    // (40, 10). The 40 by 20 box becomes 20 by 40, spanning x 20 to 40 and y 10 to 50.
    ExpectNear(turned.points[0], FloatVector(40, 10));
    EXPECT_FALSE(loc.IsContains(FloatVector(45, 35)));
    EXPECT_TRUE(loc.IsContains(FloatVector(35, 45)));
    ExpectNear(loc.GetAbsPos(loc.GetPolyPos(FloatVector(33, 41))), FloatVector(33, 41), 1e-3f);

    // Parallel diagonals leave the position at the origin.
    FloatVector z(0, 0);
    Location flat(Poly4FromPoints(z, FloatVector(1, 0), FloatVector(2, 0), FloatVector(3, 0)));
    EXPECT_EQ(flat.pos, z);
}
