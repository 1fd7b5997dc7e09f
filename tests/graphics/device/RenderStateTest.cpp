/*
 * Exercises the render state's stacks, its transform order and its polygon clipper, first on raw
 * vertex arrays and then through the batcher and the sink's pixels. Clip polygons are built from
 * rectangles and turned squares. Each SetClipPoly intersects the new polygon with the current one,
 * or replaces it when they match within half a pixel. PushState and PopState save and restore the
 * clip together with blend mode and colour. ClipVertices rewrites the array in place, reports the
 * surviving count through its count argument and must not write past the capacity it is given.
 */
#include "graphics/GraphicsDeviceFixture.h"

#include "graphics/device/RenderState.h"

#include <cmath>
#include <cstring>

using namespace ko::graphics;
using namespace ko::graphics::testing;
using namespace ko::platform;
using ko::misc::FloatVector;
using ko::misc::MatrixScale;
using ko::misc::MatrixTranslation;

namespace
{

Poly4 RectPoly(float x, float y, float w, float h)
{
    // Corners go top-left, top-right, bottom-right, bottom-left, so RectPoly(0, 0, 10, 10) has
    // points[2] at (10, 10).
    Poly4 p;
    p.points[0] = FloatVector(x, y);
    p.points[1] = FloatVector(x + w, y);
    p.points[2] = FloatVector(x + w, y + h);
    p.points[3] = FloatVector(x, y + h);
    return p;
}

// A square of half-diagonal r about (cx, cy), turned by angle.
Poly4 RotatedSquare(float cx, float cy, float r, float angle)
{
    Poly4 p;
    for (int i = 0; i < 4; ++i)
    {
        // With angle 0 the first corner is at (cx + r, cy), so RotatedSquare(200, 200, 130, 0) is
        // the diamond |x-200| + |y-200| <= 130 used below.
        float a = angle + float(i) * 1.5707964f;
        p.points[i] = FloatVector(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return p;
}

// The renderer's rectangle: two triangles, corners (L,T) (R,T) (L,B) / (L,B) (R,T) (R,B).
std::vector<Vertex> RectVertices(float x, float y, float w, float h, uint32_t color = 0xFFFFFFFFu)
{
    float l = x, t = y, r = x + w, b = y + h;
    return {MakeVertex(l, t, 0, 0, color), MakeVertex(r, t, 1, 0, color), MakeVertex(l, b, 0, 1, color),
            MakeVertex(l, b, 0, 1, color), MakeVertex(r, t, 1, 0, color), MakeVertex(r, b, 1, 1, color)};
}

// The renderer's textured four-corner polygon: four triangles around the centre, twelve vertices.
std::vector<Vertex> FanVertices(float x, float y, float w, float h)
{
    // The centre takes texture coordinate 0.5, so each of the four triangles samples its own share
    // of the texture.
    Vertex c = MakeVertex(x + w / 2, y + h / 2, 0.5f, 0.5f);
    Vertex p[4] = {MakeVertex(x, y, 0, 0), MakeVertex(x + w, y, 1, 0), MakeVertex(x + w, y + h, 1, 1),
                   MakeVertex(x, y + h, 0, 1)};
    std::vector<Vertex> v;
    for (int i = 0; i < 4; ++i)
    {
        v.push_back(c);
        v.push_back(p[i]);
        // Each triangle joins the centre, corner i and the corner before it, (i + 3) % 4, so
        // corner 0 pairs with corner 3.
        v.push_back(p[(i + 3) % 4]);
    }
    return v;
}

int Clip(CRenderState& state, std::vector<Vertex>& v, int capacity = CRenderState::kMaxClippedVertices)
{
    // The count is read before the vector grows; the clipper may write up to capacity vertices and
    // reports how many are valid, and the vector is then cut to that count.
    int count = int(v.size());
    v.resize(std::max<size_t>(v.size(), size_t(capacity)));
    state.ClipVertices(v.data(), count, capacity);
    v.resize(size_t(count));
    return count;
}

TEST(RenderState, ResetAndTheStacksTogether)
{
    CRenderState state;
    // A fresh state has white colour, normal blending, no pixel shader and no clip polygon; the
    // tests below start from these defaults.
    EXPECT_EQ(state.GetColor().ToARGB(), 0xFFFFFFFFu);
    EXPECT_EQ(state.GetBlendMode(), BlendNormal);
    EXPECT_EQ(state.GetPixelShader(), nullptr);
    EXPECT_EQ(state.GetClipPolygon(), nullptr);

    // Push, clip, pop with no clip before: no clip remains.
    state.PushState();
    state.SetClipPoly(RectPoly(0, 0, 10, 10));
    ASSERT_NE(state.GetClipPolygon(), nullptr);
    state.SetBlendMode(BlendAdditive);
    // PopState undoes both the clip and the blend change made since the push.
    state.PopState();
    EXPECT_EQ(state.GetClipPolygon(), nullptr);
    EXPECT_EQ(state.GetBlendMode(), BlendNormal);

    // With a clip before the push, the pop brings it back.
    state.SetClipPoly(RectPoly(0, 0, 100, 100));
    state.PushState();
    state.SetClipPoly(RectPoly(10, 10, 20, 20));
    // Nested inside the first, the new rectangle keeps its corners in order.
    ASSERT_EQ(state.GetClipPolygon()->Count(), 4);
    EXPECT_FLOAT_EQ(state.GetClipPolygon()->points[0].x, 10.0f);
    EXPECT_FLOAT_EQ(state.GetClipPolygon()->points[2].y, 30.0f);
    state.PopState();
    // The pop restores the outer 100 by 100 rectangle, whose top-right corner sits at x = 100.
    EXPECT_FLOAT_EQ(state.GetClipPolygon()->points[1].x, 100.0f);

    // Reset drops the clip even though it was set outside any push.
    state.Reset();
    EXPECT_EQ(state.GetClipPolygon(), nullptr);
}

TEST(RenderState, StacksBeyondTheirDepthStayBalancedAndInBounds)
{
    CRenderState state;
    Color c;
    // Forty pushes, each followed by a new colour, then forty pops must bring back the default
    // white, so pushes past the stack depth still balance their pops.
    for (int i = 0; i < 40; ++i)
    {
        c.InitFromARGB(0xFF000000u | uint32_t(i));
        state.PushState();
        state.SetColor(c);
    }
    for (int i = 0; i < 40; ++i) state.PopState();
    EXPECT_EQ(state.GetColor().ToARGB(), 0xFFFFFFFFu);
}

TEST(RenderState, MatrixActsFirstThenTheAspectThenTheHalfPixel)
{
    CRenderState state;
    // Traced for the vertex (1, 1): the later scale gives (2, 2), the translation (7, 2), the
    // aspect scale (14, 6), its offset (24, 26) and the half-pixel shift (23.5, 25.5).
    state.SetAspect(FloatVector(2, 3), FloatVector(10, 20));
    state.ApplyMatrix(MatrixTranslation(5, 0));
    state.ApplyMatrix(MatrixScale(2, 2)); // acts before the translation
    std::vector<Vertex> v = {MakeVertex(1, 1)};
    int count = 1;
    state.TransformAndClip(v.data(), count, 1);
    ASSERT_EQ(count, 1);
    EXPECT_FLOAT_EQ(v[0].x, (1 * 2 + 5) * 2 + 10 - 0.5f);
    EXPECT_FLOAT_EQ(v[0].y, (1 * 2) * 3 + 20 - 0.5f);
}

TEST(RenderState, RectangleClipFastPathAndGeneralPath)
{
    CRenderState state;
    std::vector<Vertex> huge = RectVertices(-1e6f, -1e6f, 2e6f, 2e6f);
    // With no clip polygon set, even a quad two million units wide keeps all six vertices.
    EXPECT_EQ(Clip(state, huge), 6); // no clip since the reset

    state.SetClipPoly(RectPoly(100, 100, 200, 200));
    std::vector<Vertex> inside = RectVertices(150, 150, 20, 20);
    std::vector<Vertex> before = inside;
    // A quad fully inside a rectangle clip comes back byte for byte unchanged.
    ASSERT_EQ(Clip(state, inside), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(std::memcmp(&inside[i], &before[i], sizeof(Vertex)), 0);

    std::vector<Vertex> outside = RectVertices(300, 50, 20, 20);
    // The quad spans x 300 to 320 and y 50 to 70, wholly outside the clip's 100 to 300, so every
    // vertex is dropped.
    EXPECT_EQ(Clip(state, outside), 0);

    // The quad spans x 290 to 310 and is cut at the clip's right edge x = 300, halfway across, so
    // vertices there take u = 0.5 while those at x = 290 keep u = 0.
    std::vector<Vertex> across = RectVertices(290, 150, 20, 20);
    int count = Clip(state, across);
    ASSERT_GE(count, 6);
    EXPECT_EQ(count % 3, 0);
    for (const Vertex& v : across)
    {
        EXPECT_LE(v.x, 300.0f + 1e-3f);
        EXPECT_GE(v.u, 0.0f);
        EXPECT_LE(v.u, 1.0f);
        if (std::fabs(v.x - 300.0f) < 1e-3f)
        {
            EXPECT_NEAR(v.u, 0.5f, 1e-5f);
        }
        if (std::fabs(v.x - 290.0f) < 1e-3f)
        {
            EXPECT_NEAR(v.u, 0.0f, 1e-5f);
        }
    }

    // A line crossing the clip comes back as triangle vertices on its visible part.
    std::vector<Vertex> line = {MakeVertex(50, 150), MakeVertex(200, 150)};
    // The line from x 50 to 200 is cut where it enters the clip at x = 100 and comes back as whole
    // triangles along y = 150.
    count = Clip(state, line);
    ASSERT_GE(count, 3);
    EXPECT_EQ(count % 3, 0);
    for (const Vertex& v : line)
    {
        EXPECT_GE(v.x, 100.0f - 1e-3f);
        EXPECT_FLOAT_EQ(v.y, 150.0f);
    }
}

TEST(RenderState, SecondClipsReplaceIntersectOrEmpty)
{
    CRenderState state;
    state.SetClipPoly(RectPoly(100, 100, 200, 200));
    // Each corner differs from the current clip by less than half a pixel (0.4 in x, 0.3 in y), so
    // the new rectangle replaces the old one.
    state.SetClipPoly(RectPoly(100.4f, 99.7f, 200, 200)); // same within half a pixel: replaced
    EXPECT_EQ(state.GetClipPolygon()->Count(), 4);
    EXPECT_FLOAT_EQ(state.GetClipPolygon()->points[0].x, 100.4f);

    // A rectangle nested in the first stays a rectangle in order: inside quads pass untouched.
    state.PushState();
    state.SetClipPoly(RectPoly(120, 130, 50, 40));
    std::vector<Vertex> nested = RectVertices(125, 135, 10, 10), original = nested;
    ASSERT_EQ(Clip(state, nested), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(std::memcmp(&nested[i], &original[i], sizeof(Vertex)), 0);
    state.PopState();

    state.PushState();
    // This rectangle does not overlap 100 to 300, so the intersection has no points, and a later
    // larger rectangle cannot bring any back until the pop.
    state.SetClipPoly(RectPoly(500, 500, 10, 10)); // disjoint: nothing shows
    EXPECT_EQ(state.GetClipPolygon()->Count(), 0);
    state.SetClipPoly(RectPoly(0, 0, 1000, 1000));
    EXPECT_EQ(state.GetClipPolygon()->Count(), 0);
    std::vector<Vertex> v = RectVertices(150, 150, 10, 10);
    EXPECT_EQ(Clip(state, v), 0);
    state.PopState();
    EXPECT_EQ(state.GetClipPolygon()->Count(), 4);

    // A square turned by 45 degrees over an axis-parallel one gives an octagon; the general path
    // then clips even a quad fully inside the bounding box of both.
    state.SetClipPoly(RotatedSquare(200, 200, 130, 0.0f));
    const ClipPolygon* octagon = state.GetClipPolygon();
    ASSERT_EQ(octagon->Count(), 8);
    // The quad spans 135 to 155 on both axes: inside the bounding box but partly beyond the
    // diagonal edge x + y = 270, so it must be cut and not passed whole.
    std::vector<Vertex> corner = RectVertices(135, 135, 20, 20);
    int count = Clip(state, corner);
    ASSERT_GT(count, 0);
    for (const Vertex& p : corner) EXPECT_GE(p.x + p.y, 400 - 130 - 0.01f); // inside |x-200| + |y-200| <= 130
}

TEST(RenderState, ClipsWhoseFirstCornersBarelyTurnKeepTheirInside)
{
    auto poly = [](FloatVector a, FloatVector b, FloatVector c, FloatVector d)
    {
        Poly4 p;
        p.points[0] = a;
        p.points[1] = b;
        p.points[2] = c;
        p.points[3] = d;
        return p;
    };
    struct Case
    {
        const char* name;
        Poly4 clip;
    } cases[] = {
        {"a triangle with its first corner twice",
         poly(FloatVector(100, 100), FloatVector(100, 100), FloatVector(300, 300), FloatVector(100, 300))},
        {"the same turning the other way",
         poly(FloatVector(100, 100), FloatVector(100, 100), FloatVector(100, 300), FloatVector(300, 300))},
        {"first three corners almost on one line", poly(FloatVector(100, 100), FloatVector(101, 100),
                                                        FloatVector(300, 100.04f), FloatVector(100, 300))},
    };
    // Each case starts from a fresh state, so the clip is only the given polygon, whose first
    // three corners give no turn or almost none.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRenderState state;
        state.SetClipPoly(c.clip);
        std::vector<Vertex> inside = {MakeVertex(140, 220, 0, 0), MakeVertex(150, 220, 0, 0),
                                      MakeVertex(140, 230, 0, 0)};
        ASSERT_EQ(Clip(state, inside), 3);
        // The inside triangle must come back untouched: its x values 140, 150, 140 sum to 430 and
        // its y values 220, 220, 230 sum to 670.
        EXPECT_FLOAT_EQ(inside[0].x + inside[1].x + inside[2].x, 430.0f);
        EXPECT_FLOAT_EQ(inside[0].y + inside[1].y + inside[2].y, 670.0f);
        std::vector<Vertex> outside = {MakeVertex(320, 250, 0, 0), MakeVertex(330, 250, 0, 0),
                                       MakeVertex(320, 260, 0, 0)};
        // This triangle lies right of the clip's x = 300 edge, so none of it remains.
        EXPECT_EQ(Clip(state, outside), 0);
    }
}

TEST_F(GraphicsDeviceTest, TwelvePointClipsAndLargeResultsNeverOverflow)
{
    CRenderState state;
    // Squares of one size turned by 0, 30 and 60 degrees make a regular twelve-sided polygon.
    const float r = 212.13203f; // half-diagonal of a square 300 wide
    state.SetClipPoly(RectPoly(50, 50, 300, 300));
    state.SetClipPoly(RotatedSquare(200, 200, r, 1.3089969f));
    state.SetClipPoly(RotatedSquare(200, 200, r, 1.8325957f));
    ASSERT_NE(state.GetClipPolygon(), nullptr);
    EXPECT_EQ(state.GetClipPolygon()->Count(), 12);
    // Twelve points fit exactly, so no overflow warning is logged yet.
    EXPECT_EQ(CountLog("more than 12 points"), 0);
    // A cut at 15 degrees needs 16 points: the smallest corners go, and that is logged once.
    state.SetClipPoly(RotatedSquare(200, 200, r, 1.0471976f));
    EXPECT_EQ(state.GetClipPolygon()->Count(), ClipPolygon::kMaxPoints);
    // A second cut that also overflows is not logged again; the check below finds one line.
    state.SetClipPoly(RotatedSquare(200, 200, r, 1.5707963f));
    EXPECT_EQ(CountLog("[renderer][2]: clip polygon has more than 12 points"), 1);
    // The reduced polygon lies inside every square set so far.
    for (int i = 0; i < state.GetClipPolygon()->Count(); ++i)
    {
        const FloatVector& p = state.GetClipPolygon()->points[i];
        EXPECT_LE(std::fabs(p.x - 200), 150.01f);
        EXPECT_LE(std::fabs(p.y - 200), 150.01f);
    }

    // The textured polygon of the renderer, covering the whole clip: fits the documented buffer.
    std::vector<Vertex> fan = FanVertices(-10, -10, 420, 420);
    int count = Clip(state, fan);
    EXPECT_GT(count, 0);
    EXPECT_LE(count, CRenderState::kMaxClippedVertices);
    EXPECT_EQ(CountLog("does not fit"), 0);

    // A small buffer cannot take it: whole triangles are dropped, nothing is written beyond.
    const int capacity = 24;
    // Eight sentinel vertices at x = -7 sit past the 24-vertex capacity; the clipper may keep only
    // whole triangles within capacity, and the sentinels must stay unchanged.
    std::vector<Vertex> small = FanVertices(-10, -10, 420, 420);
    small.resize(capacity + 8, MakeVertex(-7, -7));
    int n = 12;
    state.ClipVertices(small.data(), n, capacity);
    EXPECT_GT(n, 0);
    EXPECT_LE(n, capacity);
    EXPECT_EQ(n % 3, 0);
    for (int i = capacity; i < capacity + 8; ++i) EXPECT_EQ(small[size_t(i)].x, -7.0f);
    // The warning appears once over both overflowing calls.
    n = 12;
    small = FanVertices(-10, -10, 420, 420);
    small.resize(capacity);
    state.ClipVertices(small.data(), n, capacity);
    EXPECT_EQ(CountLog("[renderer][2]: clipped primitive does not fit the vertex buffer"), 1);
}

class ClipPixelsTest : public GraphicsDeviceTest
{
protected:
    // Takes the vertices by value so the copy can grow to kMaxClippedVertices; TransformAndClip
    // also applies the half-pixel shift, and a draw is queued only when at least one triangle is
    // left.
    void DrawClipped(CRenderState& state, std::vector<Vertex> v, CDirect3DTexture9* texture = nullptr)
    {
        int count = int(v.size());
        v.resize(CRenderState::kMaxClippedVertices);
        state.TransformAndClip(v.data(), count, CRenderState::kMaxClippedVertices);
        m_Batcher->SetTexture(0, texture);
        if (count >= 3) m_Batcher->AddPrimitives(D3DPT_TRIANGLELIST, v.data(), uint32_t(count));
    }
};

TEST_F(ClipPixelsTest, WholePixelRectangleClipIsExactForFillsAndTextures)
{
    std::vector<uint32_t> texels(64 * 48);
    // Every texel is opaque with a varied colour, so a texel sampled from the wrong place would
    // not match.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    CDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(Device()->CreateTexture(64, 48, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    LockedRect locked;
    texture->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 48; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[size_t(y) * 64], 256);
    texture->UnlockRect(0);

    CRenderState state;
    for (bool textured : {false, true})
    {
        ASSERT_TRUE(m_Batcher->BeginScene());
        state.Reset();
        // The clip runs from (10, 12) to (30, 21) on whole pixels, so exactly columns 10 to 29 and
        // rows 12 to 20 should show.
        state.SetClipPoly(RectPoly(10, 12, 20, 9));
        DrawClipped(state, textured ? FanVertices(0, 0, 64, 48) : RectVertices(0, 0, 64, 48),
                    textured ? texture : nullptr);
        ASSERT_TRUE(m_Batcher->EndScene());
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                bool in = x >= 10 && x < 30 && y >= 12 && y < 21;
                // The 64 by 48 texture drawn at (0, 0) at its own size maps one texel to each
                // pixel, so an inside pixel must equal the texel at the same position.
                uint32_t expected = !in ? 0xFF000000u : textured ? texels[size_t(y) * 64 + x] : 0xFFFFFFFFu;
                ASSERT_EQ(m_Sink.GetPixel(x, y), expected)
                    << (textured ? "textured " : "fill ") << x << "," << y;
            }
    }
    texture->Release();
}

TEST_F(ClipPixelsTest, RotatedConvexClipKeepsInsideAndRemovesOutside)
{
    CRenderState state;
    ASSERT_TRUE(m_Batcher->BeginScene());
    const float cx = 32, cy = 24, r = 18, angle = 0.4f;
    state.SetClipPoly(RotatedSquare(cx, cy, r, angle));
    DrawClipped(state, RectVertices(0, 0, 64, 48));
    ASSERT_TRUE(m_Batcher->EndScene());
    int inside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            // Distance of the pixel centre (x + 0.5, y + 0.5 in clip space) from the square's sides.
            float px = x + 0.5f - cx, py = y + 0.5f - cy;
            // Rotates the pixel into the square's own frame, so a and b measure the distance
            // across its two pairs of sides.
            float a = px * std::cos(-angle - 0.7853982f) - py * std::sin(-angle - 0.7853982f);
            float b = px * std::sin(-angle - 0.7853982f) + py * std::cos(-angle - 0.7853982f);
            // Half the side length, from the half-diagonal r.
            float half = r * 0.70710678f;
            float margin = half - std::max(std::fabs(a), std::fabs(b));
            // Pixels whose centre lies within 0.01 of a side are skipped because rounding could
            // put them either way.
            if (std::fabs(margin) < 0.01f) continue;
            EXPECT_EQ(m_Sink.GetPixel(x, y), margin > 0 ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
            inside += margin > 0;
        }
    // The count guards against a clip that drops everything, which would pass the outside checks
    // alone.
    EXPECT_GT(inside, 500);
}

} // namespace
