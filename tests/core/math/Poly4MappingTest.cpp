#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "core/math/Geometry.h"
#include "core/math/Poly4.h"
#include "core/math/Poly4Mapping.h"

using namespace ko::misc;

namespace
{
bool Finite(const FloatVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

float Cross(const FloatVector& a, const FloatVector& b)
{
    return a.x * b.y - a.y * b.x;
}

// Strictly convex with every corner turning the same way.
bool IsConvex(const Poly4& p)
{
    float s = 0;
    for (int i = 0; i < 4; ++i)
    {
        float c = Cross(p.points[(i + 1) % 4] - p.points[i], p.points[(i + 2) % 4] - p.points[(i + 1) % 4]);
        if (std::fabs(c) < 200.0f) return false;
        if (s != 0 && (c > 0) != (s > 0)) return false;
        s = c;
    }
    return true;
}
} // namespace

TEST(Poly4MappingTest, RectangleUsesParallelEdges)
{
    Poly4 r = Poly4FromRect(FloatRect(0, 0, 100, 50));
    FloatVector uv = Poly4ConvertToLocalPos(r, FloatVector(25, 10));
    EXPECT_NEAR(uv.x, 0.25f, 1e-5f);
    EXPECT_NEAR(uv.y, 0.2f, 1e-5f);
    FloatVector back = Poly4ConvertToAbsPos(r, FloatVector(0.25f, 0.2f));
    EXPECT_NEAR(back.x, 25, 1e-4f);
    EXPECT_NEAR(back.y, 10, 1e-4f);

    // Outside on the far side of c0 the parameters turn negative; beyond c2 they pass 1.
    FloatVector before = Poly4ConvertToLocalPos(r, FloatVector(-50, -10));
    EXPECT_NEAR(before.x, -0.5f, 1e-5f);
    EXPECT_NEAR(before.y, -0.2f, 1e-5f);
    FloatVector after = Poly4ConvertToLocalPos(r, FloatVector(150, 75));
    EXPECT_NEAR(after.x, 1.5f, 1e-5f);
    EXPECT_NEAR(after.y, 1.5f, 1e-5f);
}

TEST(Poly4MappingTest, CornersSnap)
{
    // A skewed quadrilateral so the quadratic path would otherwise run.
    Poly4 q =
        Poly4FromPoints(FloatVector(0, 0), FloatVector(100, 10), FloatVector(90, 80), FloatVector(-10, 60));
    EXPECT_EQ(Poly4ConvertToLocalPos(q, FloatVector(0.05f, 0.05f)), FloatVector(0, 0));
    EXPECT_EQ(Poly4ConvertToLocalPos(q, FloatVector(90.05f, 79.95f)), FloatVector(1, 1));
    EXPECT_EQ(Poly4ConvertToLocalPos(q, FloatVector(100, 10)), FloatVector(1, 0));
    EXPECT_EQ(Poly4ConvertToLocalPos(q, FloatVector(-10, 60)), FloatVector(0, 1));
}

TEST(Poly4MappingTest, AbsToLocalToAbsOverManyConvexQuadrilaterals)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> jitter(-60.0f, 60.0f);
    std::uniform_real_distribution<float> unit(0.05f, 0.95f);
    std::uniform_real_distribution<float> turn(0.0f, 6.28f);
    int polygons = 0;
    while (polygons < 300)
    {
        const FloatVector base[4] = {{100, 100}, {400, 100}, {400, 300}, {100, 300}};
        Poly4 p;
        for (int i = 0; i < 4; ++i) p.points[i] = base[i] + FloatVector(jitter(rng), jitter(rng));
        p *= MatrixRotation(turn(rng), 250, 200);
        if (!IsConvex(p)) continue;
        ++polygons;
        for (int k = 0; k < 10; ++k)
        {
            FloatVector abs = Poly4ConvertToAbsPos(p, FloatVector(unit(rng), unit(rng)));
            FloatVector local = Poly4ConvertToLocalPos(p, abs);
            FloatVector again = Poly4ConvertToAbsPos(p, local);
            ASSERT_TRUE(Finite(local));
            ASSERT_NEAR(again.x, abs.x, 0.05f) << "polygon " << polygons << " point " << k;
            ASSERT_NEAR(again.y, abs.y, 0.05f) << "polygon " << polygons << " point " << k;
        }
    }
}

TEST(Poly4MappingTest, TrapezoidsAndParallelogramsMapBothWays)
{
    // Top and bottom parallel (the u equation loses its quadratic term in every orientation), left and
    // right parallel, and both.
    const Poly4 shapes[] = {
        Poly4FromPoints(FloatVector(0, 0), FloatVector(100, 0), FloatVector(80, 50), FloatVector(20, 50)),
        Poly4FromPoints(FloatVector(0, 0), FloatVector(100, 20), FloatVector(100, 60), FloatVector(0, 100)),
        Poly4FromPoints(FloatVector(0, 0), FloatVector(100, 0), FloatVector(130, 50), FloatVector(30, 50)),
        Poly4FromPoints(FloatVector(0, 0), FloatVector(100, 0), FloatVector(80, 50), FloatVector(20, 50)) *
            MatrixRotation(0.6f),
    };
    const FloatVector uvs[] = {{0.5f, 0.5f}, {0.2f, 0.7f}, {0.9f, 0.1f}, {0.3f, 0.95f}};
    for (const Poly4& p : shapes)
        for (const FloatVector& uv : uvs)
        {
            FloatVector local = Poly4ConvertToLocalPos(p, Poly4ConvertToAbsPos(p, uv));
            EXPECT_NEAR(local.x, uv.x, 1e-3f);
            EXPECT_NEAR(local.y, uv.y, 1e-3f);
        }
}

TEST(Poly4MappingTest, DegenerateInputStaysFinite)
{
    const Poly4 shapes[] = {
        // All corners on one line.
        Poly4FromPoints(FloatVector(0, 0), FloatVector(10, 0), FloatVector(20, 0), FloatVector(30, 0)),
        // Two corners on top of each other (a triangle).
        Poly4FromPoints(FloatVector(0, 0), FloatVector(100, 0), FloatVector(50, 80), FloatVector(50, 80)),
        // Strongly skewed, for points far outside with no real solution.
        Poly4FromPoints(FloatVector(0, 0), FloatVector(100, 0), FloatVector(-300, 10), FloatVector(400, 12)),
        // Everything in one point.
        Poly4FromPoints(FloatVector(5, 5), FloatVector(5, 5), FloatVector(5, 5), FloatVector(5, 5)),
    };
    const FloatVector points[] = {{50, 5}, {-1000, 700}, {3000, -4000}, {5, 40}, {0.5f, 0.5f}};
    for (const Poly4& p : shapes)
        for (const FloatVector& pt : points)
        {
            EXPECT_TRUE(Finite(Poly4ConvertToLocalPos(p, pt)));
            EXPECT_TRUE(Finite(Poly4ConvertToAbsPos(p, FloatVector(pt.x / 100, pt.y / 100))));
        }
}

TEST(Poly4MappingTest, MeetingPointOfTheOtherEdgesFallsBackToTheMiddle)
{
    // Every segment of the trapezoid's family points at (50, 125), so every t fits equally badly.
    FloatVector a(0, 0), b(100, 0), c(20, 50), d(80, 50);
    EXPECT_EQ(EdgeParameter(a, b, c, d, FloatVector(50, 125)), 0.5f);
    // Just off that point the linear solution is back.
    EXPECT_NEAR(EdgeParameter(a, b, c, d, FloatVector(50, 25)), 0.5f, 1e-5f);
    EXPECT_NEAR(EdgeParameter(a, b, c, d, FloatVector(30, 25)), 0.25f, 1e-5f);
}

TEST(Poly4MappingTest, NegativeDiscriminantGivesNearestParameter)
{
    // No segment between the two edges passes through the point; the answer is still a number.
    FloatVector a(0, 0), b(100, 0), c(-300, 10), d(400, 12);
    float t = EdgeParameter(a, b, c, d, FloatVector(-273, -4));
    EXPECT_TRUE(std::isfinite(t));
    // The vertex of the quadratic: -b / 2a with a = -200 and b = 854.
    EXPECT_NEAR(t, 2.135f, 1e-3f);
}
