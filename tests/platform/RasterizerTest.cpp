/*
 * Tests the software Direct3D 9 rasterizer by drawing into the SoftDeviceTest fixture's render
 * target and reading pixels back. Each test sets blend and sampler state, runs its draws inside
 * Frame, whose first argument is the clear colour, and then checks Pixel values. The expected
 * values are exact constants, results of the PixelMath blend helpers, a bilinear reference
 * computed in double, or a checksum of the whole frame. The cases cover clears, the fill rule,
 * shared edges, blend modes, texture modulation, filtering, Gouraud colour, lines, and clipping of
 * huge or NaN geometry.
 */
#include "SoftDeviceFixture.h"

#include "platform/d3d9/PixelMath.h"

#include <cmath>
#include <limits>

using namespace ko::platform;
using namespace ko::platform::testing;

namespace
{

// Gives the largest absolute difference over the three low bytes of two packed colours, so alpha
// in the top byte never counts. For example, 0xFF102030 against 0x00102533 differs by 3, 5 and 0
// in those bytes, so the result is 5.
int ChannelDistance(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

// Adds only a double-precision bilinear sampler to the shared fixture. Filtered draws are compared
// against it within a tolerance.
class RasterizerTest : public SoftDeviceTest
{
protected:
    // Bilinear sample with clamping, in double, as the slow reference of filtered draws.
    static uint32_t ReferenceSample(const std::vector<uint32_t>& tex, int w, int h, double u, double v)
    {
        // Moves normalised coordinates into texel space with texel centres at integers. For
        // example, u = 0.5 on w = 16 gives s = 7.5, so texels 7 and 8 each get weight 0.5.
        double s = u * w - 0.5, t = v * h - 0.5;
        double fs = std::floor(s), ft = std::floor(t);
        double ax = s - fs, ay = t - ft;
        auto at = [&](double x, double y, int shift)
        {
            // Neighbours past any edge clamp to the border texel, so coordinates outside [0, 1]
            // repeat edge texels and never wrap. fs and ft are already floored, so int() only
            // converts and does not round.
            int ix = std::clamp(int(x), 0, w - 1), iy = std::clamp(int(y), 0, h - 1);
            return double((tex[size_t(iy) * w + ix] >> shift) & 0xFF);
        };
        uint32_t out = 0;
        // All four bytes, alpha included, are filtered independently and rounded to the nearest
        // integer before they are packed back.
        for (int shift = 0; shift < 32; shift += 8)
        {
            double c = at(fs, ft, shift) * (1 - ax) * (1 - ay) + at(fs + 1, ft, shift) * ax * (1 - ay) +
                       at(fs, ft + 1, shift) * (1 - ax) * ay + at(fs + 1, ft + 1, shift) * ax * ay;
            out |= uint32_t(std::lround(c)) << shift;
        }
        return out;
    }
};

TEST_F(RasterizerTest, ClearFillsTargetAndRectanglesWithOpaqueBackBufferAlpha)
{
    // The first rectangle covers x 2..4 and y 3..5, which the checks below confirm by leaving x =
    // 5 and y = 6 untouched. The second rectangle runs past the target's right and bottom edges.
    D3DRect rects[2] = {{2, 3, 5, 6}, {60, 40, 100, 100}};
    // The clear colour carries alpha 0x80 and the frame colour alpha 0x00, yet every read below
    // shows 0xFF, so the back buffer's alpha reads back as opaque.
    Frame(0x00102030u, [&] { m_Device->Clear(2, rects, D3DCLEAR_TARGET, 0x80FFFFFFu, 0.0f, 0); });
    EXPECT_EQ(Pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(Pixel(2, 3), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(4, 5), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(5, 5), 0xFF102030u);
    EXPECT_EQ(Pixel(4, 6), 0xFF102030u);
    EXPECT_EQ(Pixel(63, 47), 0xFFFFFFFFu); // the rectangle is cut to the target
    // A non-zero rectangle count with a null rectangle array is rejected rather than treated as a
    // full clear.
    EXPECT_EQ(m_Device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 0.0f, 0), D3DERR_INVALIDCALL);
}

// Rectangles that are empty, inverted or outside the target after clipping clear nothing.
TEST_F(RasterizerTest, EmptyAndInvertedClearRectanglesClearNothing)
{
    const struct
    {
        const char* name;
        D3DRect rect;
    } cases[] = {
        {"x1 after x2", {10, 2, 5, 6}},
        {"x2 left of the target", {2, 3, -5, 6}},
        {"x1 right of the target", {100, 3, 110, 6}},
        {"y1 after y2", {2, 9, 6, 4}},
        {"y2 above the target", {2, 3, 6, -4}},
        {"y1 below the target", {2, 60, 6, 70}},
        {"empty", {7, 7, 7, 7}},
        {"both corners far out, reversed", {1 << 30, 1 << 30, -(1 << 30), -(1 << 30)}},
    };
    // Each case starts from its own freshly cleared frame, so a stray fill from one case cannot be
    // hidden by another.
    for (const auto& c : cases)
    {
        // Clear still reports success when the rectangle clips to nothing; only the pixels show
        // that nothing was written.
        Frame(0xFF102030u,
              [&] { EXPECT_EQ(m_Device->Clear(1, &c.rect, D3DCLEAR_TARGET, 0xFFFFFFFFu, 0.0f, 0), D3D_OK); });
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(Pixel(x, y), 0xFF102030u) << c.name << " at " << x << "," << y;
    }
}

// Point sampling left of and above the texture: the coordinates are negative there and clamp to the
// first texel, through the quad path and through single triangles alike.
TEST_F(RasterizerTest, PointSamplingAtNegativeTexelCoordinatesClampsToTheEdge)
{
    const int tw = 4, th = 4;
    std::vector<uint32_t> pattern = Pattern(tw, th, true);
    CDirect3DTexture9* texture = MakeTexture(tw, th, pattern);
    SetBlend(D3DBLEND_ONE, D3DBLEND_ZERO);
    m_Device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    m_Device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    // One texel a pixel, shifted a quarter texel: pixel x's centre lies at texel x - 12.25, whose
    // nearest texel is x - 12 (bilinear would blend), clamped to the edge left of the texture.
    const int dx = 3, dy = 2, size = 16;
    // to - from is four whole texture widths spread over 16 pixels, which gives exactly one texel
    // per pixel with tw = 4.
    const float from = -3.0625f, to = from + 4;
    std::vector<TLVertex> quad = QuadVertices(dx, dy, size, size, from, from, to, to);
    // false sends all six vertices in one call, which is the quad fast path; true sends each
    // triangle in its own call, so both paths must agree.
    for (bool split : {false, true})
    {
        Frame(0xFF000000u,
              [&]
              {
                  m_Device->SetTexture(0, texture);
                  if (!split)
                      Draw(quad);
                  else
                  {
                      Draw({quad.begin(), quad.begin() + 3});
                      Draw({quad.begin() + 3, quad.end()});
                  }
                  m_Device->SetTexture(0, nullptr);
              });
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                // Pixels 0 through 12 all map at or left of texel 0 and so show the first column;
                // x = 15 shows texel 3.
                const int tx = std::clamp(x - 12, 0, tw - 1), ty = std::clamp(y - 12, 0, th - 1);
                ASSERT_EQ(Pixel(dx + x, dy + y), pattern[size_t(ty) * tw + tx])
                    << (split ? "triangles " : "quad ") << x << "," << y;
            }
    }
    texture->Release();
}

TEST_F(RasterizerTest, OneToOneQuadsAndAtlasRectanglesReproduceTexels)
{
    struct Case
    {
        const char* name;
        int texW, texH, sx, sy, sw, sh;
        bool opaque;
        uint32_t srcBlend, dstBlend;
    } cases[] = {
        {"whole texture, replace", 16, 12, 0, 0, 16, 12, false, D3DBLEND_ONE, D3DBLEND_ZERO},
        {"whole texture, opaque blend", 16, 12, 0, 0, 16, 12, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {"atlas cell of an odd-sized texture", 30, 22, 7, 5, 9, 11, true, D3DBLEND_SRCALPHA,
         D3DBLEND_INVSRCALPHA},
        {"atlas cell at the texture's corner", 30, 22, 21, 11, 9, 11, false, D3DBLEND_ONE, D3DBLEND_ZERO},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> pattern = Pattern(c.texW, c.texH, c.opaque);
        CDirect3DTexture9* texture = MakeTexture(c.texW, c.texH, pattern);
        SetBlend(c.srcBlend, c.dstBlend);
        // The texture coordinates fall on texel edges. For example, sx = 7 with texW = 30 gives u1
        // = 7/30, so each pixel centre lands exactly on one texel centre.
        float u1 = float(c.sx) / c.texW, v1 = float(c.sy) / c.texH;
        float u2 = float(c.sx + c.sw) / c.texW, v2 = float(c.sy + c.sh) / c.texH;
        const int dx = 5, dy = 7;
        // The quad fast path, and the same rectangle as four triangles around its centre.
        std::vector<TLVertex> quad = QuadVertices(dx, dy, float(c.sw), float(c.sh), u1, v1, u2, v2);
        // Shifting the corners by half a pixel lines pixel edges up with texel edges, so pixel
        // (dx, dy) samples texel (sx, sy).
        float l = dx - 0.5f, t = dy - 0.5f, r = l + c.sw, b = t + c.sh;
        // The centre's texture coordinates are the midpoint of the corners' coordinates, which
        // keeps the four-triangle split linear and the same as the quad.
        TLVertex centre = Vtx((l + r) / 2, (t + b) / 2, (u1 + u2) / 2, (v1 + v2) / 2);
        TLVertex p[4] = {Vtx(l, t, u1, v1), Vtx(r, t, u2, v1), Vtx(r, b, u2, v2), Vtx(l, b, u1, v2)};
        std::vector<TLVertex> fan;
        for (int i = 0; i < 4; ++i)
        {
            fan.push_back(centre);
            fan.push_back(p[i]);
            // The index (i + 3) % 4 is the previous corner, so each triangle covers one side of
            // the rectangle; i = 0 gives centre, top-left, bottom-left.
            fan.push_back(p[(i + 3) % 4]);
        }
        for (const auto* vertices : {&quad, &fan})
        {
            Frame(0xFF000000u,
                  [&]
                  {
                      m_Device->SetTexture(0, texture);
                      Draw(*vertices);
                  });
            for (int y = 0; y < c.sh; ++y)
                for (int x = 0; x < c.sw; ++x)
                    ASSERT_EQ(Pixel(dx + x, dy + y),
                              pattern[size_t(c.sy + y) * c.texW + c.sx + x] | 0xFF000000u)
                        << (vertices == &quad ? "quad " : "fan ") << x << "," << y;
            // The pixels just left of, right of and below the rectangle must stay at the clear
            // colour, so the half-pixel offsets must not bleed by one.
            EXPECT_EQ(Pixel(dx - 1, dy), 0xFF000000u);
            EXPECT_EQ(Pixel(dx + c.sw, dy), 0xFF000000u);
            EXPECT_EQ(Pixel(dx, dy + c.sh), 0xFF000000u);
        }
        m_Device->SetTexture(0, nullptr);
        texture->Release();
    }
}

// Coverage follows the top-left rule: left and top edges through pixel centres are in, right and
// bottom ones out, for the quad path and for single triangles alike.
TEST_F(RasterizerTest, FillRuleCoversCentresOnTopAndLeftEdgesOnly)
{
    struct Case
    {
        float l, t, r, b;
        // Pixel centres sit at integer coordinates here. For example, rect 2.2..2.9 contains no
        // integer x, so x0 = x1 = 3 means nothing is covered; rect 3.0..3.9 in y covers row 3
        // because its top edge passes through that centre.
        int x0, x1, y0, y1; // expected covered [x0, x1) x [y0, y1)
    } cases[] = {{2, 3, 5, 6, 2, 5, 3, 6},
                 {2.5f, 3.5f, 5.5f, 6.5f, 3, 6, 4, 7},
                 {2.2f, 3.7f, 2.9f, 4.1f, 3, 3, 4, 5},
                 {2.6f, 3.0f, 3.4f, 3.9f, 3, 4, 3, 4}};
    for (const Case& c : cases)
    {
        // The two triangles share the diagonal from (r, t) to (l, b), so the diagonal tie must
        // also be assigned to exactly one of them.
        std::vector<TLVertex> quad = {Vtx(c.l, c.t, 0, 0), Vtx(c.r, c.t, 0, 0), Vtx(c.l, c.b, 0, 0),
                                      Vtx(c.l, c.b, 0, 0), Vtx(c.r, c.t, 0, 0), Vtx(c.r, c.b, 0, 0)};
        for (int split = 0; split < 2; ++split)
        {
            Frame(0xFF000000u,
                  [&]
                  {
                      if (split == 0)
                          Draw(quad);
                      else
                      {
                          Draw({quad.begin(), quad.begin() + 3});
                          Draw({quad.begin() + 3, quad.end()});
                      }
                  });
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 10; ++x)
                {
                    bool in = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                    ASSERT_EQ(Pixel(x, y), in ? 0xFFFFFFFFu : 0xFF000000u)
                        << "rect " << c.l << "," << c.t << " split " << split << " at " << x << "," << y;
                }
        }
    }
}

// Quads that share an edge or a diagonal, half transparent: every pixel is blended exactly once.
TEST_F(RasterizerTest, SharedEdgesAndDiagonalsLeaveNoSeamAndNoDoubleBlend)
{
    const uint32_t color = 0x80FF0000u, clear = 0xFF0000FFu;
    // This is the single-blend result computed by the same PixelMath helper. A pixel blended twice
    // or not at all would differ from it.
    const uint32_t once =
        raster::BlendPixel(color, clear, raster::Factor::SrcAlpha, raster::Factor::InvSrcAlpha, false);
    auto rect = [&](float l, float t, float r, float b)
    {
        return std::vector<TLVertex>{Vtx(l, t, 0, 0, color), Vtx(r, t, 0, 0, color), Vtx(l, b, 0, 0, color),
                                     Vtx(l, b, 0, 0, color), Vtx(r, t, 0, 0, color), Vtx(r, b, 0, 0, color)};
    };
    struct Case
    {
        const char* name;
        std::vector<std::vector<TLVertex>> draws;
    } cases[] = {
        {"edge at a pixel centre", {rect(1.5f, 1.5f, 10, 20.5f), rect(10, 1.5f, 20.5f, 20.5f)}},
        {"fractional shared edge", {rect(1.5f, 1.5f, 10.3f, 20.5f), rect(10.3f, 1.5f, 20.5f, 20.5f)}},
        {"horizontal edge", {rect(1.5f, 1.5f, 20.5f, 7.75f), rect(1.5f, 7.75f, 20.5f, 20.5f)}},
        {"diagonal, two calls",
         {{Vtx(1.5f, 1.5f, 0, 0, color), Vtx(20.5f, 1.5f, 0, 0, color), Vtx(1.5f, 20.5f, 0, 0, color)},
          {Vtx(1.5f, 20.5f, 0, 0, color), Vtx(20.5f, 1.5f, 0, 0, color), Vtx(20.5f, 20.5f, 0, 0, color)}}},
        {"steep diagonal",
         {{Vtx(1.5f, 1.5f, 0, 0, color), Vtx(20.5f, 1.5f, 0, 0, color), Vtx(1.5f, 20.5f, 0, 0, color),
           Vtx(20.5f, 20.5f, 0, 0, color), Vtx(1.5f, 20.5f, 0, 0, color), Vtx(20.5f, 1.5f, 0, 0, color)}}},
        {"fan around an off-grid centre",
         {{Vtx(9.3f, 11.7f, 0, 0, color), Vtx(1.5f, 1.5f, 0, 0, color), Vtx(1.5f, 20.5f, 0, 0, color),
           Vtx(9.3f, 11.7f, 0, 0, color), Vtx(20.5f, 1.5f, 0, 0, color), Vtx(1.5f, 1.5f, 0, 0, color),
           Vtx(9.3f, 11.7f, 0, 0, color), Vtx(20.5f, 20.5f, 0, 0, color), Vtx(20.5f, 1.5f, 0, 0, color),
           Vtx(9.3f, 11.7f, 0, 0, color), Vtx(1.5f, 20.5f, 0, 0, color), Vtx(20.5f, 20.5f, 0, 0, color)}}},
    };
    for (const Case& c : cases)
    {
        Frame(clear,
              [&]
              {
                  for (const auto& d : c.draws) Draw(d);
              });
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
            {
                // Every case tiles the square from 1.5 to 20.5, whose covered centres are 2..20 on
                // both axes; everything outside must keep the clear colour.
                bool in = x >= 2 && x <= 20 && y >= 2 && y <= 20;
                ASSERT_EQ(Pixel(x, y), in ? once : clear) << c.name << " at " << x << "," << y;
            }
    }
}

TEST_F(RasterizerTest, BlendModesAtAlphaZeroHalfAndFull)
{
    // This is both the clear colour and the destination operand of every blend below.
    const uint32_t dst = 0xFF204060u;
    struct Case
    {
        uint32_t src, dst; // blend factors
        uint32_t alpha;
        uint32_t expected;
    } cases[] = {
        {D3DBLEND_ONE, D3DBLEND_ZERO, 0, 0xFFC08040u},
        {D3DBLEND_ONE, D3DBLEND_ZERO, 128, 0xFFC08040u},
        {D3DBLEND_ONE, D3DBLEND_ZERO, 255, 0xFFC08040u},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, dst},
        // (0xC0 * 128 + 0x20 * 127) / 255 = 112.3; (0x80 * 128 + 0x40 * 127) / 255 = 96.1; 0x40 and 0x60
        // give 79.9
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 128, 0xFF706050u},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 255, 0xFFC08040u},
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0, dst},
        // 0x20 + 96.4, 0x40 + 64.3, 0x60 + 32.1: all reach 0x80
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 128, 0xFF808080u},
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 255, 0xFFE0C0A0u},
    };
    for (const Case& c : cases)
    {
        // No texture is bound, so the vertex colour, with RGB C0, 80, 40 and the case's alpha, is
        // the source.
        uint32_t color = (c.alpha << 24) | 0xC08040u;
        SetBlend(c.src, c.dst);
        // The quad covers pixels 2..5, so (3, 3) is well inside and away from any edge.
        Frame(dst, [&] { Draw(QuadVertices(2, 2, 4, 4, 0, 0, 1, 1, color)); });
        EXPECT_EQ(Pixel(3, 3), c.expected) << c.src << "/" << c.dst << " alpha " << c.alpha;
    }
    // The additive mode saturates.
    SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
    // With source alpha 255 each channel adds 0x80 to 0xF0, and 0x170 clamps to 0xFF.
    Frame(0xFFF0F0F0u, [&] { Draw(QuadVertices(2, 2, 4, 4, 0, 0, 1, 1, 0xFF808080u)); });
    EXPECT_EQ(Pixel(3, 3), 0xFFFFFFFFu);
}

TEST_F(RasterizerTest, TextureModulatedByVertexColour)
{
    std::vector<uint32_t> pattern = Pattern(8, 8, false);
    CDirect3DTexture9* texture = MakeTexture(8, 8, pattern);
    SetBlend(D3DBLEND_ONE, D3DBLEND_ZERO);
    const uint32_t color = 0xFF80C040u;
    Frame(0xFF000000u,
          [&]
          {
              m_Device->SetTexture(0, texture);
              Draw(QuadVertices(0, 0, 8, 8, 0, 0, 1, 1, color));
              m_Device->SetTexture(0, nullptr);
          });
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(Pixel(i % 8, i / 8), raster::Modulate(pattern[i], color) | 0xFF000000u) << i;
    texture->Release();
}

TEST_F(RasterizerTest, ScaledAndRotatedDrawsFollowTheBilinearReference)
{
    const int tw = 16, th = 16;
    std::vector<uint32_t> pattern = Pattern(tw, th, true);
    CDirect3DTexture9* texture = MakeTexture(tw, th, pattern);
    SetBlend(D3DBLEND_ONE, D3DBLEND_ZERO);

    struct Case
    {
        const char* name;
        double scale, angle;
    } cases[] = {{"scaled 1.40625", 1.40625, 0},
                 {"scaled 2.5", 2.5, 0},
                 {"shrunk 0.75", 0.75, 0},
                 {"rotated 30 degrees", 1.0, 0.5235987755982988},
                 {"rotated and scaled", 1.7, -1.1}};
    for (const Case& c : cases)
    {
        // Corners of the texture in destination space: origin (30, 22), axes rotated and scaled.
        double cx = 30, cy = 22, ca = std::cos(c.angle) * c.scale, sa = std::sin(c.angle) * c.scale;
        auto map = [&](double x, double y)
        {
            x -= tw / 2.0;
            y -= th / 2.0;
            // Texel coordinates are centred on the texture, rotated and scaled, moved to (30, 22),
            // and then shifted half a pixel into the vertex convention.
            return std::pair<double, double>(cx + x * ca - y * sa - 0.5, cy + x * sa + y * ca - 0.5);
        };
        auto p0 = map(0, 0), p1 = map(tw, 0), p2 = map(tw, th), p3 = map(0, th);
        std::vector<TLVertex> v = {
            Vtx(float(p0.first), float(p0.second), 0, 0), Vtx(float(p1.first), float(p1.second), 1, 0),
            Vtx(float(p3.first), float(p3.second), 0, 1), Vtx(float(p3.first), float(p3.second), 0, 1),
            Vtx(float(p1.first), float(p1.second), 1, 0), Vtx(float(p2.first), float(p2.second), 1, 1)};
        Frame(0xFF000000u,
              [&]
              {
                  m_Device->SetTexture(0, texture);
                  Draw(v);
                  m_Device->SetTexture(0, nullptr);
              });
        int checked = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                // Inverse map of the pixel centre into the texture, in texels.
                double dx = x - cx + 0.5, dy = y - cy + 0.5;
                double det = ca * ca + sa * sa;
                double tx = (dx * ca + dy * sa) / det + tw / 2.0, ty = (-dx * sa + dy * ca) / det + th / 2.0;
                // Pixels within a small margin of the texture's outline are skipped, because edge
                // coverage there is decided by the fill rule and not by the sampler. The margin
                // widens when the texture is shrunk; for example, scale 0.75 gives 0.0667 texel.
                const double margin = 0.05 * std::max(1.0, 1.0 / c.scale);
                if (tx < margin || ty < margin || tx > tw - margin || ty > th - margin) continue;
                uint32_t expected = ReferenceSample(pattern, tw, th, tx / tw, ty / th);
                // A tolerance of 2 per colour channel absorbs fixed-point rounding against the
                // double reference, and alpha is not compared.
                ASSERT_LE(ChannelDistance(Pixel(x, y), expected), 2) << c.name << " at " << x << "," << y;
                ++checked;
            }
        // This guards against passing vacuously with few or no pixels checked.
        EXPECT_GT(checked, 100) << c.name;
    }
    texture->Release();
}

TEST_F(RasterizerTest, GouraudColoursInterpolateAcrossTheQuad)
{
    SetBlend(D3DBLEND_ONE, D3DBLEND_ZERO);
    // The quad spans -0.5 to 50.5, so it covers the 51 pixel centres 0..50, black on the left edge
    // and white on the right.
    std::vector<TLVertex> v = {Vtx(-0.5f, -0.5f, 0, 0, 0xFF000000u), Vtx(50.5f, -0.5f, 0, 0, 0xFFFFFFFFu),
                               Vtx(-0.5f, 9.5f, 0, 0, 0xFF000000u),  Vtx(-0.5f, 9.5f, 0, 0, 0xFF000000u),
                               Vtx(50.5f, -0.5f, 0, 0, 0xFFFFFFFFu), Vtx(50.5f, 9.5f, 0, 0, 0xFFFFFFFFu)};
    Frame(0xFF000000u, [&] { Draw(v); });
    for (int x = 0; x <= 50; ++x)
    {
        // The centre of pixel x lies (x + 0.5) / 51 of the way across, so x = 0 expects 2.5 and x
        // = 50 expects 252.5, each within one level.
        double expected = (x + 0.5) / 51.0 * 255.0;
        EXPECT_LE(std::fabs(double(Pixel(x, 4) & 0xFF) - expected), 1.0) << x;
    }
}

TEST_F(RasterizerTest, LinesLightOnePixelPerMajorStepWithoutTheLastPoint)
{
    SetBlend(D3DBLEND_ONE, D3DBLEND_ZERO);
    Frame(
        0xFF000000u,
        [&]
        {
            // The end point is excluded, so x 2..7 are lit and x = 8 is not.
            Draw({Vtx(2, 3, 0, 0), Vtx(8, 3, 0, 0)}, D3DPT_LINELIST);
            // Drawn upward, the start at y = 10 is lit and the end at y = 4 is not, so the
            // excluded point follows the draw direction.
            Draw({Vtx(20, 10, 0, 0), Vtx(20, 4, 0, 0)}, D3DPT_LINELIST);
            // The diagonal lights (30,30) through (33,33). The second segment reaches far past
            // both sides of the target yet must fill the whole of row 40.
            Draw({Vtx(30, 30, 0, 0), Vtx(34, 34, 0, 0), Vtx(-10, 40, 0, 0), Vtx(1000, 40, 0, 0)},
                 D3DPT_LINELIST);
            // End points far outside any integer range draw their visible part only.
            Draw({Vtx(-3e38f, 44, 0, 0), Vtx(3e38f, 44, 0, 0), Vtx(0, -3e38f, 0, 0), Vtx(3e38f, 3e38f, 0, 0)},
                 D3DPT_LINELIST);
        });
    for (int x = 0; x < 12; ++x) EXPECT_EQ(Pixel(x, 3), x >= 2 && x < 8 ? 0xFFFFFFFFu : 0xFF000000u) << x;
    for (int y = 0; y < 12; ++y) EXPECT_EQ(Pixel(20, y), y > 4 && y <= 10 ? 0xFFFFFFFFu : 0xFF000000u) << y;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Pixel(30 + i, 30 + i), 0xFFFFFFFFu) << i;
    EXPECT_EQ(Pixel(34, 34), 0xFF000000u);
    for (int x = 0; x < kWidth; ++x) ASSERT_EQ(Pixel(x, 40), 0xFFFFFFFFu) << x;
    for (int x = 0; x < kWidth; ++x) ASSERT_EQ(Pixel(x, 44), 0xFFFFFFFFu) << x;
}

TEST_F(RasterizerTest, HugeAndInvalidGeometryIsCutOrSkipped)
{
    SetBlend(D3DBLEND_ONE, D3DBLEND_ZERO);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Frame(0xFF000000u,
          [&]
          {
              // The corners lie far outside the target on every side, so once the triangle is cut
              // every pixel must be covered.
              Draw({Vtx(-1e9f, -1e9f, 0, 0), Vtx(1e9f, -1e9f, 0, 0), Vtx(-1e9f, 3e9f, 0, 0)});
              // Any pixel drawn by the NaN triangle would already be white, so this call only
              // shows that it does not disturb the frame.
              Draw({Vtx(nan, 0, 0, 0), Vtx(10, 0, 0, 0), Vtx(0, 10, 0, 0)}, D3DPT_TRIANGLELIST);
          });
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) ASSERT_EQ(Pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
    // On a fresh black frame, the same NaN triangle must draw nothing, not even pixels its two
    // finite corners would cover.
    Frame(0xFF000000u, [&] { Draw({Vtx(nan, 0, 0, 0), Vtx(10, 0, 0, 0), Vtx(0, 10, 0, 0)}); });
    EXPECT_EQ(Pixel(1, 1), 0xFF000000u);
}

TEST_F(RasterizerTest, FarOutsideCornersAreCutWithoutLosingTheVisiblePart)
{
    struct Case
    {
        const char* name;
        std::vector<TLVertex> vertices;
        // The visible part is given as a half-open pixel rectangle, the same form the loop below
        // tests.
        int left, top, right, bottom; // the visible part, right and bottom excluded
    };
    // The band's far corners sit at x on rows 10 and 30 and its near edge at x = 40, so the
    // visible part is x 0..39 and y 10..29 whatever x is.
    auto band = [](float x)
    {
        // Far corners on the lines y = 10 and y = 30, the near edge at x = 40.
        return std::vector<TLVertex>{Vtx(x, 10, 0, 0), Vtx(40, 10, 0, 0), Vtx(40, 30, 0, 0),
                                     Vtx(x, 10, 0, 0), Vtx(40, 30, 0, 0), Vtx(x, 30, 0, 0)};
    };
    // The three magnitudes of x check that cutting the far corners keeps the near edge and the
    // rows exact at each scale.
    const Case cases[] = {
        {"band from -1e30", band(-1e30f), 0, 10, 40, 30},
        {"band from -3e20", band(-3e20f), 0, 10, 40, 30},
        {"band from -5e9", band(-5e9f), 0, 10, 40, 30},
        // Corners near 1e29 all round the screen: the cut corners must stay near the guard band.
        {"triangle round the screen",
         {Vtx(0x1.e64dcep+96f, 0x1.3a5128p+93f, 0, 0), Vtx(-0x1.78484ap+96f, 0x1.6fe36cp+99f, 0, 0),
          Vtx(-0x1.2e306ep+99f, -0x1.9ba5fap+97f, 0, 0)},
         0,
         0,
         kWidth,
         kHeight},
    };
    SetBlend(D3DBLEND_ONE, D3DBLEND_ZERO);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Frame(0xFF000000u, [&] { Draw(c.vertices); });
        for (int py = 0; py < kHeight; ++py)
            for (int px = 0; px < kWidth; ++px)
            {
                const bool inside = px >= c.left && px < c.right && py >= c.top && py < c.bottom;
                ASSERT_EQ(Pixel(px, py), inside ? 0xFFFFFFFFu : 0xFF000000u) << px << "," << py;
            }
    }
}

// Frame checksums of random rotated, scaled and sheared triangles with random texture coordinates
// (inside, around and far outside the texture) and colours, over the blend modes, filters and texture
// shapes. The sums were taken from the plain per-pixel shader; faster forms of the triangle path must
// keep every byte, so a change here means pixels changed.
TEST_F(RasterizerTest, RandomRotatedTrianglesKeepEveryPixel)
{
    // The generator state lives outside the case loop, so each case's geometry depends on every
    // case before it. Reordering, adding or removing cases changes all the checksums that follow.
    uint32_t state = 2024;
    auto next = [&]
    {
        // Only bits 8..31 of the state are returned, giving 24-bit values. uniform divides them by
        // 2^24, so its results fall in [lo, hi).
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xFFFFFFu;
    };
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * double(next()) / double(0x1000000); };
    auto hash = [&]
    {
        // Each pixel is folded in, in row-major order, by xor and then multiply, so changing or
        // swapping any pixel changes the sum.
        uint64_t h = 1469598103934665603ull;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                h ^= Pixel(x, y);
                h *= 1099511628211ull;
            }
        return h;
    };

    struct Case
    {
        const char* name;
        int tw, th;
        uint32_t src, dst, filter;
        double uvRange; // texture coordinates spread over [-uvRange, 1 + uvRange]
        int colours;    // 0 white, 1 one colour a triangle, 2 a colour a vertex
        uint64_t expected;
    };
    const Case cases[] = {
        {"normal 32x32 inside", 32, 32, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, 0.0, 1,
         0x1a1697dbd4b315d8ull},
        {"normal 32x32 white", 32, 32, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, 0.0, 0,
         0x6a638c1eafdba4e0ull},
        {"normal 13x7 around", 13, 7, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, 0.5, 1,
         0xff11d14fd99df0fdull},
        {"additive 32x32 around", 32, 32, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DTEXF_LINEAR, 0.3, 1,
         0x9971517a6fb88d57ull},
        {"replace 16x16 around", 16, 16, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTEXF_LINEAR, 0.3, 1,
         0xa78531aa34f73dull},
        {"generic 16x16", 16, 16, D3DBLEND_INVDESTALPHA, D3DBLEND_ONE, D3DTEXF_LINEAR, 0.2, 1,
         0xd1fa1f4f96fd1383ull},
        {"one texel wide", 1, 9, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, 0.5, 1,
         0xd1373c047c2903ull},
        {"one texel high", 6, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, 0.5, 1,
         0x4f50303fc4b1fb25ull},
        {"two by two", 2, 2, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, 1.0, 1,
         0x8ba55d979c932099ull},
        {"point sampled", 16, 16, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_POINT, 0.3, 1,
         0xb727413ca574ba0dull},
        {"far outside", 32, 32, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, 3000.0, 1,
         0x18ba5237a2381caeull},
        {"vertex colours", 32, 32, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR, 0.2, 2,
         0xf02f132a32c5fb76ull},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The pattern is not opaque, so the blend modes see varied source alpha.
        CDirect3DTexture9* texture = MakeTexture(c.tw, c.th, Pattern(c.tw, c.th, false));
        SetBlend(c.src, c.dst);
        m_Device->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter);
        m_Device->SetSamplerState(0, D3DSAMP_MINFILTER, c.filter);
        std::vector<TLVertex> v;
        for (int i = 0; i < 40; ++i)
        {
            // A rotated, scaled, sometimes sheared parallelogram's half, a few pixels to most of the target.
            const double cx = uniform(-8, kWidth + 8), cy = uniform(-8, kHeight + 8);
            const double size = uniform(2, 40), angle = uniform(0, 6.2832), shear = uniform(-0.5, 0.5);
            const double ax = std::cos(angle) * size, ay = std::sin(angle) * size;
            // b is a turned a quarter turn plus shear times a, so the two axes are perpendicular
            // only when shear is 0.
            const double bx = -ay + shear * ax, by = ax + shear * ay;
            // Two 24-bit draws combine into a full 32-bit colour, alpha included. Mode 0 uses
            // opaque white and draws nothing.
            const uint32_t same = c.colours == 0 ? 0xFFFFFFFFu : next() << 8 | next() >> 16;
            auto corner = [&](double kx, double ky)
            {
                // Mode 2 draws a new colour at every corner, so colour interpolation is exercised;
                // otherwise all three corners share one colour.
                uint32_t colour = c.colours == 2 ? (next() << 8 | next() >> 16) : same;
                return Vtx(float(cx + kx * ax + ky * bx), float(cy + kx * ay + ky * by),
                           float(uniform(-c.uvRange, 1 + c.uvRange)),
                           float(uniform(-c.uvRange, 1 + c.uvRange)), colour);
            };
            v.push_back(corner(-0.5, -0.5));
            v.push_back(corner(0.5, -0.5));
            v.push_back(corner(-0.5, 0.5));
        }
        // The clear colour has a non-opaque alpha byte, which matters to the case that blends with
        // the destination's alpha.
        Frame(0x80402010u,
              [&]
              {
                  m_Device->SetTexture(0, texture);
                  Draw(v);
                  m_Device->SetTexture(0, nullptr);
              });
        // On a mismatch, the actual checksum is printed in hex next to the expected one.
        EXPECT_EQ(hash(), c.expected) << std::hex << "0x" << hash();
        texture->Release();
    }
}

} // namespace
