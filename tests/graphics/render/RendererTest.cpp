/*
 * Tests CRenderer on a simulated D3D9 device through the RendererTest fixture. Open sets the
 * window size and MakeTexture uploads pixels, while Device() exposes primitive counters and fault
 * switches. The cases cover how the 1024 x 768 virtual screen maps into the window with scale,
 * offset and black bars, and filled shapes compared with a pixel model. They also cover colour
 * modulation and blend modes, textured quads under matrices, nine-cell boxes, clipping, render
 * targets, device loss and the text layout box. Every frame goes BeginScene, draw calls, EndScene,
 * and pixels are read back only after EndScene.
 */
#include "support/GoldenImage.h"
#include "support/RendererFixture.h"

#include "core/math/FloatMatrix.h"
#include "graphics/device/ColorOps.h"

#include <cmath>

namespace ko::graphics::testing
{
namespace
{

using misc::FloatRect;
using misc::FloatVector;
using misc::Poly4;
using misc::ShortRect;

// ---- Mapping --------------------------------------------------------------------------------------

struct AspectCase
{
    // Virtual source size, window size, whether proportions are kept, and the expected scale and
    // offset.
    int sw, sh, ww, wh;
    bool keep;
    float scaleX, scaleY, offsetX, offsetY;
};

TEST(RendererAspect, MapsTheVirtualScreenIntoTheWindow)
{
    // Worked offsets. At 1280 x 720 the scale is 720 / 768 = 0.9375, the picture is 960 wide and
    // the offset is (1280 - 960) / 2 = 160. At 800 x 800 the height is 599, giving (800 - 599) / 2
    // = 100.5. At 1280 x 1024, (1024 - 959) / 2 = 32.5. At 1920 x 1080, 1024 * 1.40625 = 1440 and
    // (1920 - 1440) / 2 = 240. A zero size on either side gives the identity.
    const AspectCase cases[] = {
        {1024, 768, 1024, 768, true, 1.0f, 1.0f, 0.0f, 0.0f},
        {1024, 768, 1280, 720, true, 0.9375f, 0.9375f, 160.0f, 0.0f}, // bars left and right
        {1024, 768, 800, 800, true, 0.78125f, 599.0f / 768.0f, 0.0f,
         100.5f}, // bars top and bottom; 599 as below
        {1024, 768, 1280, 1024, true, 1.25f, 959.0f / 768.0f, 0.0f, 32.5f}, // trunc(1280 / 1.3333334) = 959
        {1024, 768, 1920, 1080, true, 1.40625f, 1.40625f, 240.0f, 0.0f},
        {1024, 768, 1280, 720, false, 1.25f, 0.9375f, 0.0f, 0.0f},
        {1024, 768, 1025, 769, true, 1025.0f / 1024.0f, 769.0f / 768.0f, 0.0f, 0.0f}, // within 0.001: no bars
        {0, 0, 1280, 720, true, 1.0f, 1.0f, 0.0f, 0.0f},
        {1024, 768, 0, 0, true, 1.0f, 1.0f, 0.0f, 0.0f}, // no window yet: no division by zero
    };
    for (const AspectCase& c : cases)
    {
        FloatVector scale, offset;
        CRenderer::ComputeAspect(c.sw, c.sh, c.ww, c.wh, c.keep, scale, offset);
        SCOPED_TRACE(::testing::Message() << c.ww << "x" << c.wh << " keep " << c.keep);
        EXPECT_FLOAT_EQ(scale.x, c.scaleX);
        EXPECT_FLOAT_EQ(scale.y, c.scaleY);
        EXPECT_FLOAT_EQ(offset.x, c.offsetX);
        EXPECT_FLOAT_EQ(offset.y, c.offsetY);
    }
}

// The listener is called once per change of mapping: on Open, after SetSaveProportions and after
// SetSourceResolution. Each call passes the active rectangle and the scale.
TEST_F(RendererTest, TellsTheViewportAfterEveryChangeOfMapping)
{
    std::vector<std::pair<FloatRect, FloatVector>> calls;
    m_Renderer->SetViewportListener([&](const FloatRect& r, const FloatVector& s)
                                    { calls.push_back(std::make_pair(r, s)); });
    Open(1280, 720);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.back().first, FloatRect(160, 0, 960, 720));
    EXPECT_EQ(calls.back().second, FloatVector(0.9375f, 0.9375f));
    EXPECT_EQ(m_Renderer->GetActiveRect(), FloatRect(160, 0, 960, 720));

    m_Renderer->SetSaveProportions(false);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls.back().first, FloatRect(0, 0, 1280, 720));
    EXPECT_EQ(calls.back().second, FloatVector(1.25f, 0.9375f));

    // 640 x 360 has the window's proportions, so 1280 / 640 and 720 / 360 both give exactly 2.
    m_Renderer->SetSourceResolution(640, 360);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls.back().second, FloatVector(2.0f, 2.0f));
    EXPECT_EQ(m_Renderer->GetSourceResolution(), misc::IntVector(640, 360));
}

TEST_F(RendererTest, InitWindowWithTheSameModeDoesNothing)
{
    Open(800, 600);
    const int before = CountLog("InitGraphics called");
    // The same mode must not start graphics again, so the log count stays as before.
    EXPECT_TRUE(m_Renderer->InitWindow(false, true, 800, 600));
    EXPECT_EQ(CountLog("InitGraphics called"), before);
    m_Sink.SetClientSize(640, 480);
    // A new size reinitialises once, updating width and back buffer and logging the new mode line
    // a single time.
    EXPECT_TRUE(m_Renderer->InitWindow(false, true, 640, 480));
    EXPECT_EQ(CountLog("InitGraphics called"), before + 1);
    EXPECT_EQ(m_Renderer->GetWidth(), 640);
    EXPECT_EQ(Device()->GetBackBufferWidth(), 640u);
    EXPECT_EQ(CountLog("m_SourceWidth=1024 m_SourceHeight=768 m_Width=640 m_Height=480 m_IsFullscreen=0"), 1);
}

TEST_F(RendererTest, ListsTheAdapterModesWiderThanTall)
{
    // The 600 x 800 mode is taller than wide and is left out, so two of the three modes are
    // listed.
    platform::SetAdapterDisplayModes({{640, 480, 60, platform::D3DFMT_X8R8G8B8},
                                      {600, 800, 60, platform::D3DFMT_X8R8G8B8},
                                      {1280, 720, 60, platform::D3DFMT_X8R8G8B8}});
    m_Renderer->EnumerateResolutions();
    std::vector<Resolution> list;
    m_Renderer->GetAvailableResolutions(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].Width, 1280);
    EXPECT_TRUE(list[1].Bpp32);
    // Clears the modes so later tests do not see this list.
    platform::SetAdapterDisplayModes({});
}

// ---- Filled primitives against a model of the frame -----------------------------------------------

struct FillRect
{
    FloatRect rect;
    uint32_t color;
};

// The frame expected from opaque axis-parallel fills in order: pixel centres inside [left, right) x
// [top, bottom) of each mapped rectangle (shifted by half a pixel) take its colour; the rest is black.
std::vector<uint32_t> ModelFrame(int w, int h, FloatVector scale, FloatVector offset,
                                 const std::vector<FillRect>& fills)
{
    // Every pixel starts opaque black, the colour of the bars and of anything not drawn.
    std::vector<uint32_t> frame(size_t(w) * h, 0xFF000000u);
    for (const FillRect& f : fills)
    {
        // Pixel x is lit when x >= l and x < r, that is when its centre x + 0.5 lies in the mapped
        // span. At 1280 x 720, rectangle x 100 maps to 100 * 0.9375 + 160 = 253.75, so l is 253.25
        // and the first lit column is 254. Later fills overwrite earlier ones.
        const float l = f.rect.x * scale.x + offset.x - 0.5f,
                    r = (f.rect.x + f.rect.width) * scale.x + offset.x - 0.5f;
        const float t = f.rect.y * scale.y + offset.y - 0.5f,
                    b = (f.rect.y + f.rect.height) * scale.y + offset.y - 0.5f;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (float(x) >= l && float(x) < r && float(y) >= t && float(y) < b)
                    frame[size_t(y) * w + x] = f.color;
    }
    return frame;
}

class RendererWindowSizes : public RendererTest, public ::testing::WithParamInterface<std::pair<int, int>>
{
};

TEST_P(RendererWindowSizes, FilledQuadsLandOnTheMappedPixelsWithBarsLeftBlack)
{
    const int w = GetParam().first, h = GetParam().second;
    Open(w, h);
    // A fill of the whole virtual screen, then rectangles in the middle, at the bottom-right
    // corner and with fractional edges, so rounding must agree with the model.
    const std::vector<FillRect> fills = {
        {FloatRect(0, 0, 1024, 768), Argb(255, 0, 0, 200)},
        {FloatRect(100, 100, 300, 150), Argb(255, 255, 0, 0)},
        {FloatRect(1000, 700, 24, 68), Argb(255, 0, 255, 0)},
        {FloatRect(513.3f, 17.7f, 40.9f, 3.2f), Argb(255, 255, 255, 0)},
    };
    ASSERT_TRUE(m_Renderer->BeginScene());
    for (const FillRect& f : fills)
    {
        Color c;
        c.InitFromARGB(f.color);
        m_Renderer->RenderFilledPoly4(misc::Poly4FromRect(f.rect), c);
    }
    EXPECT_TRUE(m_Renderer->EndScene());
    ASSERT_EQ(m_Sink.GetFrameWidth(), w);
    ASSERT_EQ(m_Sink.GetFrameHeight(), h);

    const std::vector<uint32_t> model =
        ModelFrame(w, h, m_Renderer->GetScale(), m_Renderer->GetAspectOffset(), fills);
    // Every mismatch is counted, but only the first five are reported.
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (Px(x, y) != model[size_t(y) * w + x] && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " " << Px(x, y) << " expected "
                              << model[size_t(y) * w + x];
    EXPECT_EQ(wrong, 0);

    // The bars are outside the active rectangle.
    const FloatRect active = m_Renderer->GetActiveRect();
    // A positive active x means bars at the sides, and the column just left of the active
    // rectangle must stay black; the same holds for rows above.
    if (active.x > 0)
    {
        EXPECT_EQ(Px(int(active.x) - 1, h / 2), 0xFF000000u);
    }
    if (active.y > 0)
    {
        EXPECT_EQ(Px(w / 2, int(active.y) - 1), 0xFF000000u);
    }
}

// Three windows: exactly the virtual size, bars left and right, and bars top and bottom.
INSTANTIATE_TEST_SUITE_P(Windows, RendererWindowSizes,
                         ::testing::Values(std::make_pair(1024, 768), std::make_pair(1280, 720),
                                           std::make_pair(800, 800)));

TEST_F(RendererTest, LinesAndRectangleOutlinesLightWholePixels)
{
    Open(1024, 768);
    ASSERT_TRUE(m_Renderer->BeginScene());
    m_Renderer->RenderLine(FloatVector(10, 50), FloatVector(50, 50), Color(255, 0, 0, 255));
    m_Renderer->RenderRect(FloatRect(100, 10, 20, 10), Color(0, 255, 0, 255));
    m_Renderer->EndScene();

    const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u;
    // The line from x 10 to x 50 lights x 10 to 49, one row only, with its end pixel left dark.
    for (int x = 0; x < 60; ++x) EXPECT_EQ(Px(x, 50), x >= 10 && x < 50 ? red : 0xFF000000u) << x;
    EXPECT_EQ(Px(30, 49), 0xFF000000u);
    EXPECT_EQ(Px(30, 51), 0xFF000000u);

    // Outline: top and bottom rows x 100..119, left and right columns y 10..19.
    int lit = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 90; x < 130; ++x)
        {
            const bool row = (y == 10 || y == 20) && x >= 100 && x < 120;
            const bool column = (x == 100 || x == 120) && y >= 10 && y < 20;
            EXPECT_EQ(Px(x, y), row || column ? green : 0xFF000000u) << x << "," << y;
            lit += Px(x, y) == green;
        }
    // Top and bottom rows, 20 pixels each, plus left and right columns, 10 each, make 60.
    EXPECT_EQ(lit, 2 * 20 + 2 * 10 - 1); // the top-left corner is shared
}

TEST_F(RendererTest, ColoursAreModulatedByTheTopColour)
{
    Open(1024, 768);
    ASSERT_TRUE(m_Renderer->BeginScene());
    m_Renderer->SetColor(Color(128, 255, 255, 255));
    // The top colour's red of 128 scales this quad's red of 200 down, while the colours at 255
    // leave green and blue as they are.
    m_Renderer->RenderFilledPoly4(misc::Poly4FromRect(FloatRect(0, 0, 10, 10)), Color(200, 100, 50, 255));
    m_Renderer->PushColor();
    m_Renderer->SetColor(Color(255, 255, 255, 0));
    m_Renderer->RenderFilledPoly4(misc::Poly4FromRect(FloatRect(20, 0, 10, 10)), Color(255, 255, 255, 255));
    m_Renderer->PopColor();
    // Alpha 0 draws nothing, even when adding.
    m_Renderer->SetBlendMode(BlendAdditive);
    m_Renderer->RenderFilledPoly4(misc::Poly4FromRect(FloatRect(40, 0, 10, 10)), Color(255, 255, 255, 0));
    m_Renderer->EndScene();

    EXPECT_EQ(Px(5, 5), Argb(255, 100, 100, 50)); // trunc(200 x 128 / 255) = 100
    EXPECT_EQ(Px(25, 5), 0xFF000000u);
    EXPECT_EQ(Px(45, 5), 0xFF000000u);
    // Two primitives are one quad's two triangles, so only the first quad was sent; both alpha-0
    // draws were skipped without a primitive.
    EXPECT_EQ(Device()->GetCounters().primitives, 2);
}

TEST(RendererColor, ModulationTruncatesAndClamps)
{
    // Each channel is a * b / 255 truncated: 200 * 128 / 255 = 100.4 gives 100 and 255 * 128 / 255
    // gives 128. Values above 255 clamp to 255 and negative ones to 0, so 300 behaves as 255 and
    // -10 as 0.
    EXPECT_EQ(Color(200, 100, 50, 255) * Color(128, 255, 0, 128), Color(100, 100, 0, 128));
    EXPECT_EQ(Color(300, 255, 255, 255) * Color(255, 255, 255, 255), Color(255, 255, 255, 255));
    EXPECT_EQ(Color(-10, 255, 255, 255) * Color(255, 255, 255, 255), Color(0, 255, 255, 255));
    EXPECT_TRUE(IsOpaqueWhite(Color(255, 255, 255, 255)));
    // Values above 255 count as 255 for the white test, but an alpha of 254 does not.
    EXPECT_TRUE(IsOpaqueWhite(Color(300, 255, 256, 255)));
    EXPECT_FALSE(IsOpaqueWhite(Color(255, 255, 255, 254)));
}

TEST_F(RendererTest, BlendModesMixWithTheTarget)
{
    Open(1024, 768);
    ASSERT_TRUE(m_Renderer->BeginScene());
    const Poly4 quad = misc::Poly4FromRect(FloatRect(0, 0, 10, 10));
    m_Renderer->RenderFilledPoly4(quad, Color(0, 0, 200, 255));
    m_Renderer->RenderFilledPoly4(quad, Color(255, 0, 0, 51)); // normal: 20% red over blue
    m_Renderer->RenderFilledPoly4(misc::Poly4FromRect(FloatRect(20, 0, 10, 10)), Color(0, 0, 200, 255));
    m_Renderer->SetBlendMode(BlendAdditive);
    m_Renderer->RenderFilledPoly4(misc::Poly4FromRect(FloatRect(20, 0, 10, 10)), Color(255, 100, 100, 128));
    m_Renderer->EndScene();
    // Normal blending with alpha 51, or 20 %: red 255 * 0.2 = 51 over blue 200 * 0.8 = 160.
    EXPECT_TRUE(NearArgb(Px(5, 5), Argb(255, 51, 0, 160), 1));
    // Additive blending scales the source by 128 / 255 and adds it: red 0 + 128, green 0 + 50 and
    // blue 200 + 50 = 250.
    EXPECT_TRUE(NearArgb(Px(25, 5), Argb(255, 128, 50, 250), 1));
}

// ---- Textures -------------------------------------------------------------------------------------

std::vector<uint32_t> Gradient(int w, int h)
{
    // Channels 40x + 10, 60y + 5 and 200 - 20x stay inside 0..255 for the 4 x 3 and 4 x 2 sizes
    // used, so each texel is distinct and none clamps.
    std::vector<uint32_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = Argb(255, 40 * x + 10, 60 * y + 5, 200 - 20 * x);
    return p;
}

TEST_F(RendererTest, TexturedQuadsAreModulatedByTheirColour)
{
    Open(1024, 768);
    const std::vector<uint32_t> pixels = Gradient(4, 3);
    CTexture* texture = MakeTexture(4, 3, pixels);
    ASSERT_TRUE(m_Renderer->BeginScene());
    // The default Color() leaves texels unchanged, as the checks at x 10 and 50 show.
    m_Renderer->RenderTexture(texture, 10.0f, 10.0f, 0, Color());
    // Tint (255, 128, 0): red stays, green is scaled by 128 / 255, and blue becomes 0.
    m_Renderer->RenderTexture(texture, FloatRect(30, 10, 4, 3), 0, Color(255, 128, 0, 255));
    m_Renderer->SetColor(Color(255, 255, 255, 255));
    m_Renderer->RenderTexture(texture, misc::Poly4FromRect(FloatRect(50, 10, 4, 3)), 0, Color());
    // The source rectangle (2, 1, 2, 2) shows texels x 2..3 and y 1..2, so (72, 10) just past its
    // width must be black.
    m_Renderer->RenderTexture(texture, 70.0f, 10.0f, ShortRect(2, 1, 2, 2), Color());
    // A null texture draws nothing at x 90.
    m_Renderer->RenderTexture(static_cast<const CTexture*>(nullptr), 90.0f, 10.0f, 0, Color());
    m_Renderer->SetBlendMode(BlendAdditive);
    m_Renderer->RenderTexture(texture, 110.0f, 10.0f, 0, Color(255, 255, 255, 0)); // alpha 0: nothing
    m_Renderer->EndScene();

    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const uint32_t t = pixels[size_t(y) * 4 + x];
            const int r = (t >> 16) & 0xFF, g = (t >> 8) & 0xFF;
            EXPECT_TRUE(NearArgb(Px(10 + x, 10 + y), t, 1)) << x << "," << y;
            EXPECT_TRUE(NearArgb(Px(30 + x, 10 + y), Argb(255, r, (g * 128 + 127) / 255, 0), 1))
                << x << "," << y;
            EXPECT_TRUE(NearArgb(Px(50 + x, 10 + y), t, 1)) << x << "," << y;
        }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_TRUE(NearArgb(Px(70 + x, 10 + y), pixels[size_t(y + 1) * 4 + x + 2], 1)) << x << "," << y;
    EXPECT_EQ(Px(72, 10), 0xFF000000u);
    EXPECT_EQ(Px(90, 10), 0xFF000000u);
    EXPECT_EQ(Px(111, 11), 0xFF000000u);
}

TEST_F(RendererTest, TexelCoordinatesFarOutsideTheTextureTakeItsEdge)
{
    Open(1024, 768);
    // Left half red, right half blue: far-out coordinates clamp to the nearest edge column.
    std::vector<uint32_t> pixels(16 * 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 16; ++x) pixels[size_t(y) * 16 + x] = x < 8 ? 0xFFFF0000u : 0xFF0000FFu;
    CTexture* texture = MakeTexture(16, 2, pixels);
    // Coordinates of 1e13, 3e9 and 1e30 lie far past any texel. The left end of the quad then
    // takes column 0, red, and the right end column 15, blue; the third set runs from right to
    // left and swaps them.
    const UVRect uvs[] = {
        {-1e13f, 0.0f, 1e13f, 1.0f}, {-3e9f, -3e9f, 3e9f, 3e9f}, {1e30f, 0.0f, -1e30f, 1.0f}};
    for (const UVRect& uv : uvs)
    {
        SCOPED_TRACE(uv.u1);
        ASSERT_TRUE(m_Renderer->BeginScene());
        // Four triangles around the centre: the general triangle path, not the rectangle copy.
        m_Renderer->RenderTexturePolyUV(texture, misc::Poly4FromRect(FloatRect(0, 100, 1000, 20)), uv,
                                        Color());
        m_Renderer->EndScene();
        const uint32_t left = uv.u1 < uv.u2 ? 0xFFFF0000u : 0xFF0000FFu;
        const uint32_t right = uv.u1 < uv.u2 ? 0xFF0000FFu : 0xFFFF0000u;
        EXPECT_EQ(Px(10, 110), left);
        EXPECT_EQ(Px(990, 110), right);
    }
}

TEST_F(RendererTest, ARotationMatrixTurnsTheTexturedQuad)
{
    Open(1024, 768);
    const std::vector<uint32_t> pixels = Gradient(4, 2);
    CTexture* texture = MakeTexture(4, 2, pixels);
    ASSERT_TRUE(m_Renderer->BeginScene());
    m_Renderer->PushState();
    // A quarter turn about (100, 100): local (x, y) goes to (100 - (y - 100), 100 + (x - 100)).
    m_Renderer->ApplyMatrix(misc::MatrixRotation(float(M_PI / 2), 100.0f, 100.0f));
    m_Renderer->RenderTexture(texture, FloatRect(100, 100, 4, 2), 0, Color());
    m_Renderer->PopState();
    m_Renderer->RenderTexture(texture, FloatRect(200, 100, 4, 2), 0, Color()); // the pop undid the turn
    m_Renderer->EndScene();

    // Texel (i, j) sits at local (100 + i, 100 + j) and turns to (100 - j, 100 + i). Its pixel
    // lies just left of that corner, at column 99 - j.
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_TRUE(NearArgb(Px(99 - j, 100 + i), pixels[size_t(j) * 4 + i], 2)) << i << "," << j;
            EXPECT_TRUE(NearArgb(Px(200 + i, 100 + j), pixels[size_t(j) * 4 + i], 2)) << i << "," << j;
        }
    // (100, 100) lies right of the turned quad and (97, 100) left of its two columns 98 and 99, so
    // both stay black.
    EXPECT_EQ(Px(100, 100), 0xFF000000u);
    EXPECT_EQ(Px(97, 100), 0xFF000000u);
}

// ---- Nine-cell boxes ------------------------------------------------------------------------------

// A 30 x 30 texture of nine 10 x 10 cells, each its own colour.
std::vector<uint32_t> NineCells()
{
    std::vector<uint32_t> p(900);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            p[size_t(y) * 30 + x] = Argb(255, 40 + 80 * (x / 10), 40 + 80 * (y / 10), 77);
    return p;
}
uint32_t CellColor(int column, int row)
{
    return Argb(255, 40 + 80 * column, 40 + 80 * row, 77);
}

struct Span
{
    // Width or height in pixels of one drawn cell along an axis.
    int size;
    // -1 marks a box drawn as a single quad.
    int third; // which third of the texture it shows
};

struct BoxCase
{
    float w, h;
    std::vector<Span> columns, rows;
};

TEST_F(RendererTest, NineCellBoxesTileTheMiddleAndKeepTheCorners)
{
    Open(1024, 768);
    CTexture* texture = MakeTexture(30, 30, NineCells());
    // Corners stay 10 and the middle tiles in 10s with a cut rest. At 45 wide, 45 - 20 = 25 gives
    // 10, 10 and 5. At 64 wide, 44 gives four 10s and 4. At 52 tall, 32 gives three 10s and 2. At
    // 31, 11 gives 10 and 1.
    const std::vector<BoxCase> cases = {
        {30, 30, {{30, -1}}, {{30, -1}}}, // exactly the size: one quad
        {31, 31, {{10, 0}, {10, 1}, {1, 1}, {10, 2}}, {{10, 0}, {10, 1}, {1, 1}, {10, 2}}},
        {45, 30, {{10, 0}, {10, 1}, {10, 1}, {5, 1}, {10, 2}}, {{10, 0}, {10, 1}, {10, 2}}},
        {64,
         52,
         {{10, 0}, {10, 1}, {10, 1}, {10, 1}, {10, 1}, {4, 1}, {10, 2}},
         {{10, 0}, {10, 1}, {10, 1}, {10, 1}, {2, 1}, {10, 2}}},
        {20, 50, {{20, -1}}, {{50, -1}}}, // narrower than the texture: stretched once
    };
    for (const BoxCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        Device()->ResetCounters();
        ASSERT_TRUE(m_Renderer->BeginScene());
        m_Renderer->RenderTextureBox(texture, FloatRect(100, 100, c.w, c.h), 0, Color());
        m_Renderer->EndScene();
        // Two triangles per cell, so the count proves the column and row split.
        EXPECT_EQ(Device()->GetCounters().primitives, int(2 * c.columns.size() * c.rows.size()));
        // Single-quad rows check only the count.
        if (c.columns[0].third < 0) continue;
        int y0 = 100;
        for (const Span& row : c.rows)
        {
            int x0 = 100;
            for (const Span& col : c.columns)
            {
                // Every pixel of the cell, and the cell's first texels for a cut rest cell.
                for (int y = y0; y < y0 + row.size; ++y)
                    for (int x = x0; x < x0 + col.size; ++x)
                        ASSERT_TRUE(NearArgb(Px(x, y), CellColor(col.third, row.third), 2)) << x << "," << y;
                x0 += col.size;
            }
            // The pixel right of the last column must be black, so the cells end exactly at the
            // box edge.
            EXPECT_EQ(Px(x0, y0), 0xFF000000u);
            y0 += row.size;
        }
    }
}

TEST_F(RendererTest, NineCellBoxFromASourceRectangleKeepsSourceSizes)
{
    Open(1024, 768);
    // A 31 x 31 source at (0, 0) of a 40 x 40 texture: corners 10, middle 11 (the remainder).
    std::vector<uint32_t> pixels(1600, 0xFFFFFFFFu);
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 31; ++x)
        {
            const int cx = x < 10 ? 0 : x < 21 ? 1 : 2, cy = y < 10 ? 0 : y < 21 ? 1 : 2;
            pixels[size_t(y) * 40 + x] = CellColor(cx, cy);
        }
    CTexture* texture = MakeTexture(40, 40, pixels);
    Device()->ResetCounters();
    ASSERT_TRUE(m_Renderer->BeginScene());
    // The source is 31 square with corners of 31 / 3 = 10 and a middle of 11. Across 50, the 30
    // middle pixels give 11, 11 and 8; across 31 the rows are 10, 11, 10, so 5 * 3 cells make 30
    // primitives.
    m_Renderer->RenderTextureBox(texture, FloatRect(100, 100, 50, 31), ShortRect(0, 0, 31, 31), Color());
    // A zero-wide source adds no primitive to the 30 counted.
    m_Renderer->RenderTextureBox(texture, FloatRect(200, 100, 50, 31), ShortRect(0, 0, 0, 31), Color());
    m_Renderer->EndScene();
    // Columns 10, 11, 11, 8, 10; rows 10, 11, 10.
    EXPECT_EQ(Device()->GetCounters().primitives, 2 * 5 * 3);
    const Span columns[] = {{10, 0}, {11, 1}, {11, 1}, {8, 1}, {10, 2}};
    const Span rows[] = {{10, 0}, {11, 1}, {10, 2}};
    int y0 = 100;
    for (const Span& row : rows)
    {
        int x0 = 100;
        for (const Span& col : columns)
        {
            for (int y = y0; y < y0 + row.size; ++y)
                for (int x = x0; x < x0 + col.size; ++x)
                    ASSERT_TRUE(NearArgb(Px(x, y), CellColor(col.third, row.third), 2)) << x << "," << y;
            x0 += col.size;
        }
        y0 += row.size;
    }
    // x 150 is the first column past 100 + 50.
    EXPECT_EQ(Px(150, 100), 0xFF000000u);
    EXPECT_EQ(Px(210, 110), 0xFF000000u); // a zero-wide source draws nothing
}

TEST_F(RendererTest, NineCellBoxFromASourceRectangleFillsTheWholeWidth)
{
    Open(1024, 768);
    struct Case
    {
        int source; // a square source of this side at (0, 0)
        float width;
        int columns;
    } cases[] = {
        {31, 47, 5},   // 10, 11, 11, 5, 10
        {31, 42, 4},   // 10, 11, 11, 10: no rest
        {5, 27, 11},   // 1, eight of 3, 1, 1
        {5, 30, 12},   // 1, nine of 3, 1, 1
        {31, 50, 5},   // 10, 11, 11, 8, 10
        {64, 300, 14}, // 21, eleven of 22, 16, 21
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.source << " in " << c.width);
        // Corners take a third of the source and the middle the remainder: 64 gives 21 and 22, and
        // 5 gives 1 and 3.
        const int corner = c.source / 3, middle = c.source - 2 * corner;
        std::vector<uint32_t> pixels(size_t(c.source) * c.source);
        for (int y = 0; y < c.source; ++y)
            for (int x = 0; x < c.source; ++x)
                pixels[size_t(y) * c.source + x] = CellColor(x < corner ? 0 : x < corner + middle ? 1 : 2, 0);
        CTexture* texture = MakeTexture(c.source, c.source, pixels);
        Device()->ResetCounters();
        ASSERT_TRUE(m_Renderer->BeginScene());
        m_Renderer->RenderTextureBox(texture, FloatRect(100, 100, c.width, float(c.source)),
                                     ShortRect(0, 0, short(c.source), short(c.source)), Color());
        m_Renderer->EndScene();
        // Every source here is at least 3, so each has corners and three rows; one under 3 would
        // have a corner of 0 and one row.
        const int rows = corner > 0 ? 3 : 1;
        const int right = 100 + int(c.width);
        EXPECT_EQ(Device()->GetCounters().primitives, 2 * c.columns * rows);
        // The right corner cell ends at the destination's right edge.
        EXPECT_TRUE(NearArgb(Px(right - 1, 100 + c.source / 2), CellColor(2, 0), 2));
        // The right corner cell spans right - corner to right - 1, so a cut rest in the middle
        // never pushes it past the destination edge.
        EXPECT_TRUE(NearArgb(Px(right - corner, 100 + c.source / 2), CellColor(2, 0), 2));
        EXPECT_EQ(Px(right, 100 + c.source / 2), 0xFF000000u);
    }
}

TEST_F(RendererTest, NineCellBoxesOfNonFiniteSizeDrawNothing)
{
    Open(1024, 768);
    CTexture* texture = MakeTexture(30, 30, NineCells());
    // NaN and both infinities are each tried as width, as height and as position, through both
    // overloads, and none may send a primitive.
    const float bad[] = {std::nanf(""), INFINITY, -INFINITY};
    Device()->ResetCounters();
    ASSERT_TRUE(m_Renderer->BeginScene());
    for (float v : bad)
    {
        m_Renderer->RenderTextureBox(texture, FloatRect(0, 0, v, 40), 0, Color());
        m_Renderer->RenderTextureBox(texture, FloatRect(0, 0, 40, v), ShortRect(0, 0, 30, 30), Color());
        m_Renderer->RenderTextureBox(texture, FloatRect(v, 0, 40, 40), 0, Color());
    }
    m_Renderer->EndScene();
    EXPECT_EQ(Device()->GetCounters().primitives, 0);
}

TEST_F(RendererTest, HugeNineCellBoxesDrawOnlyTheCellsThatCanShow)
{
    Open(1024, 768);
    CTexture* texture = MakeTexture(30, 30, NineCells());
    std::vector<uint32_t> source(40 * 40, 0xFFFFFFFFu);
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 31; ++x)
            source[size_t(y) * 40 + x] = CellColor(x < 10 ? 0 : x < 21 ? 1 : 2, y < 10 ? 0 : y < 21 ? 1 : 2);
    CTexture* sourceTexture = MakeTexture(40, 40, source);
    // Far larger than any target: millions of cells on each axis, nearly all of them off the target.
    const FloatRect box(-5e7f, -5e7f, 1e8f, 1e8f);
    for (bool turned : {false, true})
        for (bool bySource : {false, true})
        {
            SCOPED_TRACE(::testing::Message()
                         << (turned ? "turned" : "straight") << (bySource ? ", source" : ""));
            Device()->ResetCounters();
            ASSERT_TRUE(m_Renderer->BeginScene());
            // A turn of 0.3 about the window centre makes the box edges slanted, so the off-window
            // cells cannot be dropped by rows and columns alone.
            if (turned) m_Renderer->ApplyMatrix(misc::MatrixRotation(0.3f, 512.0f, 384.0f));
            if (bySource)
                m_Renderer->RenderTextureBox(sourceTexture, box, ShortRect(0, 0, 31, 31), Color());
            else
                m_Renderer->RenderTextureBox(texture, box, 0, Color());
            m_Renderer->EndScene();
            EXPECT_LT(Device()->GetCounters().primitives, 60000);
            // The middle of the box covers the whole window with middle cells, without a gap.
            for (int y = 0; y < 768; y += 7)
                for (int x = 0; x < 1024; x += 5)
                {
                    if (turned)
                    {
                        // Turned, only gaps are checked, since the middle cells still cover the
                        // window but its pixels mix along the slant.
                        ASSERT_NE(Px(x, y), 0xFF000000u) << x << "," << y;
                    }
                    else
                    {
                        ASSERT_EQ(Px(x, y), CellColor(1, 1)) << x << "," << y;
                    }
                }
        }
    // A box reaching just into the window keeps its edge cells in place.
    ASSERT_TRUE(m_Renderer->BeginScene());
    // The right edge is at -134217632 + 134217728 = 96, near 2^27, where float spacing is coarse.
    // Even so, the right corner cell must cover x 86..95 in the top row, y 100..109, the middle
    // must reach x 50, and x 96 must stay black.
    m_Renderer->RenderTextureBox(texture, FloatRect(-134217632.0f, 100.0f, 134217728.0f, 60.0f), 0, Color());
    m_Renderer->EndScene();
    EXPECT_EQ(Px(95, 105), CellColor(2, 0));
    EXPECT_EQ(Px(86, 105), CellColor(2, 0));
    EXPECT_EQ(Px(50, 130), CellColor(1, 1));
    EXPECT_EQ(Px(96, 130), 0xFF000000u);
}

// Ordinary boxes of pictures with a gradient in every cell (a tiled middle and a stretched one differ),
// straight, tinted, scaled and turned, from both overloads: the pixels stay as they are.
TEST_F(RendererTest, OrdinaryNineCellBoxesMatchTheGoldenFrame)
{
    Open(1024, 768);
    auto gradient = [](int side)
    {
        std::vector<uint32_t> p(size_t(side) * side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                p[size_t(y) * side + x] =
                    Argb(255, 20 + x * 230 / side, 20 + y * 230 / side, 60 + (x ^ y) * 4);
        return p;
    };
    CTexture* texture = MakeTexture(30, 30, gradient(30));
    CTexture* sourceTexture = MakeTexture(40, 40, gradient(40));
    ASSERT_TRUE(m_Renderer->BeginScene());
    m_Renderer->RenderTextureBox(texture, FloatRect(10, 10, 31, 31), 0, Color());
    m_Renderer->RenderTextureBox(texture, FloatRect(50, 10, 64, 52), 0, Color());
    m_Renderer->RenderTextureBox(texture, FloatRect(120, 10, 150.5f, 90.25f), 0, Color(200, 255, 255, 180));
    m_Renderer->RenderTextureBox(sourceTexture, FloatRect(10, 110, 50, 31), ShortRect(0, 0, 31, 31), Color());
    m_Renderer->RenderTextureBox(sourceTexture, FloatRect(70, 110, 130, 90), ShortRect(3, 4, 31, 31),
                                 Color());
    m_Renderer->RenderTextureBox(sourceTexture, FloatRect(210, 110, 60, 40), ShortRect(0, 0, 5, 5), Color());
    m_Renderer->PushMatrix();
    m_Renderer->ApplyMatrix(misc::MatrixScale(1.5f, 1.5f) * misc::MatrixTranslation(280, 10));
    m_Renderer->RenderTextureBox(texture, FloatRect(0, 0, 70, 50), 0, Color());
    m_Renderer->PopMatrix();
    m_Renderer->PushMatrix();
    m_Renderer->ApplyMatrix(misc::MatrixRotation(0.3f, 330, 190));
    m_Renderer->RenderTextureBox(texture, FloatRect(280, 150, 100, 70), 0, Color());
    m_Renderer->RenderTextureBox(sourceTexture, FloatRect(290, 230, 80, 40), ShortRect(0, 0, 31, 31),
                                 Color());
    m_Renderer->PopMatrix();
    m_Renderer->EndScene();
    // Only the top-left 400 x 300 pixels, which hold every box drawn, are compared with the golden
    // image.
    const int width = 400, height = 300;
    std::vector<uint32_t> crop;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) crop.push_back(Px(x, y));
    test::ExpectGoldenCrop("graphics/nine_cell_boxes.png", crop, width, height);
}

// A box of a tiny picture over the window: middle cells under a pixel, or more of them than a box may
// have, are stretched, so the frame stays a few thousand quads at most and still covers the box.
TEST_F(RendererTest, NineCellBoxesOfTinyPicturesSendABoundedNumberOfQuads)
{
    Open(1024, 768);
    const uint32_t green = Argb(255, 10, 200, 30);
    CTexture* one = MakeTexture(1, 1, {green});
    CTexture* three = MakeTexture(3, 3, std::vector<uint32_t>(9, green));
    CTexture* thirty = MakeTexture(30, 30, std::vector<uint32_t>(900, green));
    const struct
    {
        const char* name;
        CTexture* texture;
        // A zero width selects the frame overload in the loop below.
        ShortRect source; // empty: the frame overload
        FloatRect box;
        // The 0.02 scale shrinks the 51200 x 38400 box to the 1024 x 768 window, making 10-pixel
        // cells 0.2 pixels wide.
        float scale;
    } cases[] = {
        {"1 x 1 on a small box", one, ShortRect(), FloatRect(100, 100, 120, 90), 1},
        {"1 x 1 on the window", one, ShortRect(), FloatRect(0, 0, 1024, 768), 1},
        {"1 x 1 source on the window", one, ShortRect(0, 0, 1, 1), FloatRect(0, 0, 1024, 768), 1},
        {"cells of a pixel", three, ShortRect(), FloatRect(0, 0, 1024, 768), 1},
        {"source cells of a pixel", three, ShortRect(0, 0, 3, 3), FloatRect(0, 0, 1024, 768), 1},
        {"cells under a pixel by the matrix", thirty, ShortRect(), FloatRect(0, 0, 51200, 38400), 0.02f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Device()->ResetCounters();
        ASSERT_TRUE(m_Renderer->BeginScene());
        m_Renderer->PushMatrix();
        m_Renderer->ApplyMatrix(misc::MatrixScale(c.scale, c.scale));
        if (c.source.width == 0)
            m_Renderer->RenderTextureBox(c.texture, c.box, 0, Color());
        else
            m_Renderer->RenderTextureBox(c.texture, c.box, c.source, Color());
        m_Renderer->PopMatrix();
        m_Renderer->EndScene();
        // At most 4096 quads. A 1 x 1 picture has corners of 0 and a middle of 1 pixel, which
        // would otherwise mean one quad per window pixel.
        ASSERT_LE(Device()->GetCounters().primitives, 2 * 4096);
        // The whole box, without a gap.
        const int x0 = int(c.box.x * c.scale), y0 = int(c.box.y * c.scale);
        const int x1 = int((c.box.x + c.box.width) * c.scale), y1 = int((c.box.y + c.box.height) * c.scale);
        for (int y = y0; y < y1; y += 3)
            for (int x = x0; x < x1; x += 3) ASSERT_EQ(Px(x, y), green) << x << "," << y;
    }
}

TEST_F(RendererTest, NineCellBoxesScaleWithTheWindow)
{
    for (auto size : {std::make_pair(1280, 720), std::make_pair(800, 800)})
    {
        SCOPED_TRACE(size.first);
        Open(size.first, size.second);
        CTexture* texture = MakeTexture(30, 30, NineCells());
        ASSERT_TRUE(m_Renderer->BeginScene());
        m_Renderer->RenderTextureBox(texture, FloatRect(200, 200, 120, 90), 0, Color());
        m_Renderer->EndScene();
        // Virtual coordinates go to window pixels as v * scale + offset, so the checks use cell
        // centres that do not depend on the window.
        const FloatVector s = m_Renderer->GetScale(), o = m_Renderer->GetAspectOffset();
        auto at = [&](float vx, float vy) { return Px(int(vx * s.x + o.x), int(vy * s.y + o.y)); };
        // Cell centres in virtual units: corners, edges and the tiled middle.
        EXPECT_TRUE(NearArgb(at(205, 205), CellColor(0, 0), 2));
        EXPECT_TRUE(NearArgb(at(315, 205), CellColor(2, 0), 2));
        EXPECT_TRUE(NearArgb(at(205, 285), CellColor(0, 2), 2));
        EXPECT_TRUE(NearArgb(at(315, 285), CellColor(2, 2), 2));
        EXPECT_TRUE(NearArgb(at(265, 245), CellColor(1, 1), 2));
        EXPECT_TRUE(NearArgb(at(295, 255), CellColor(1, 1), 2));
        // x 325 is right of the box edge at 320.
        EXPECT_EQ(at(325, 245), 0xFF000000u);
    }
}

// ---- Clipping and render targets ------------------------------------------------------------------

TEST_F(RendererTest, ClipPolygonCutsDrawingUntilThePop)
{
    Open(1280, 720);
    ASSERT_TRUE(m_Renderer->BeginScene());
    m_Renderer->PushState();
    m_Renderer->SetClipPoly(misc::Poly4FromRect(FloatRect(100, 100, 100, 100)));
    // The clip cuts this full-screen fill to the 100 x 100 square.
    m_Renderer->RenderFilledPoly4(misc::Poly4FromRect(FloatRect(0, 0, 1024, 768)), Color(255, 0, 0, 255));
    m_Renderer->PopState();
    // After PopState the clip is gone, so this fill lands whole.
    m_Renderer->RenderFilledPoly4(misc::Poly4FromRect(FloatRect(500, 500, 10, 10)), Color(0, 255, 0, 255));
    m_Renderer->EndScene();
    const std::vector<uint32_t> model = ModelFrame(
        1280, 720, m_Renderer->GetScale(), m_Renderer->GetAspectOffset(),
        {{FloatRect(100, 100, 100, 100), 0xFFFF0000u}, {FloatRect(500, 500, 10, 10), 0xFF00FF00u}});
    int wrong = 0;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x) wrong += Px(x, y) != model[size_t(y) * 1280 + x];
    EXPECT_EQ(wrong, 0);
}

TEST_F(RendererTest, ClippedLinesDrawTheirVisiblePartOnceAndLeaveTheNextLineAlone)
{
    Open(1024, 768);
    struct Case
    {
        const char* name;
        FloatVector from, to;
        int row, first, last; // the lit pixels of the clipped line: row, columns first..last
    } cases[] = {
        {"into the clip from the left", FloatVector(50, 150), FloatVector(150, 150), 150, 100, 149},
        {"out of the clip to the left", FloatVector(150, 150), FloatVector(50, 150), 150, 100, 149},
        {"through both sides", FloatVector(50, 150), FloatVector(250, 150), 150, 100, 199},
        {"through both sides, backwards", FloatVector(250, 150), FloatVector(50, 150), 150, 100, 199},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_Renderer->BeginScene());
        m_Renderer->SetClipPoly(misc::Poly4FromRect(FloatRect(100, 100, 100, 100)));
        // Half-transparent: a part drawn twice would show brighter.
        m_Renderer->RenderLine(c.from, c.to, Color(255, 0, 0, 128));
        // The green line lies fully inside the clip and must be drawn whole, x 120..179, after the
        // clipped red one.
        m_Renderer->RenderLine(FloatVector(120, 180), FloatVector(180, 180), Color(0, 255, 0, 255));
        m_Renderer->EndScene();
        // The actual half tone is read from the first lit pixel, and every lit pixel must equal it
        // exactly.
        const uint32_t half = Px(c.first, c.row);
        EXPECT_TRUE(NearArgb(half, Argb(255, 128, 0, 0), 1));
        for (int y = 90; y < 210; ++y)
            for (int x = 90; x < 210; ++x)
            {
                uint32_t expected = 0xFF000000u;
                if (y == c.row && x >= c.first && x <= c.last) expected = half;
                if (y == 180 && x >= 120 && x < 180) expected = 0xFF00FF00u;
                ASSERT_EQ(Px(x, y), expected) << x << "," << y;
            }
    }
}

TEST_F(RendererTest, RenderTargetsTakeDrawingOnlyWithTheirFlag)
{
    Open(1024, 768);
    CSurface target(16, 16, CSurface::FlagRenderTarget);
    ASSERT_TRUE(target.CreateD3DTexture());
    CSurface plain(16, 16, 0);
    ASSERT_TRUE(plain.CreateD3DTexture());
    ASSERT_TRUE(m_Renderer->BeginScene());
    // A surface without FlagRenderTarget is ignored as a target, so the red quad reaches the back
    // buffer.
    m_Renderer->SetRenderTarget(&plain); // no flag: still the back buffer
    m_Renderer->RenderFilledPoly4(misc::Poly4FromRect(FloatRect(0, 0, 4, 4)), Color(255, 0, 0, 255));
    m_Renderer->SetRenderTarget(&target);
    m_Renderer->RenderFilledPoly4(misc::Poly4FromRect(FloatRect(0, 0, 8, 8)), Color(0, 255, 0, 255));
    // nullptr returns drawing to the back buffer, so the blue quad lands at x 10..13.
    m_Renderer->SetRenderTarget(nullptr);
    m_Renderer->RenderFilledPoly4(misc::Poly4FromRect(FloatRect(10, 0, 4, 4)), Color(0, 0, 255, 255));
    m_Renderer->EndScene();
    EXPECT_EQ(Px(2, 2), 0xFFFF0000u);
    EXPECT_EQ(Px(6, 6), 0xFF000000u); // went to the target
    EXPECT_EQ(Px(12, 2), 0xFF0000FFu);
    CTexture view(&target);
    view.CreateBuffer();
    view.LoadBuffer();
    // The target's pixels are read through a texture's buffer. Alpha is masked off, and the 8 x 8
    // green fill covers (3, 3) but not (12, 12).
    EXPECT_EQ(view.Pixel(3, 3, -1) & 0x00FFFFFFu, 0x0000FF00u);
    EXPECT_EQ(view.Pixel(12, 12, -1) & 0x00FFFFFFu, 0u);
    // Releases the device texture before the surface goes out of scope.
    target.ReleaseTexture();
}

// ---- Device loss ----------------------------------------------------------------------------------

// Tracks the surfaces so render targets can be released before a reset and reloaded after it.
class TrackingOwner : public ISurfaceOwner
{
public:
    // Creates the device texture when missing, then fills the surface with fillColor; loads counts
    // the calls, so the test sees when a target is loaded.
    void LoadSurface(CSurface& surface) override
    {
        ++loads;
        if (!surface.GetTexture() && !surface.CreateD3DTexture()) return;
        std::vector<uint32_t> fill(size_t(surface.GetWidth()) * surface.GetHeight(), fillColor);
        surface.UploadPixels(fill.data());
    }
    void AddUsedMemory(uint32_t bytes) override { used += bytes; }
    void SubUsedMemory(uint32_t bytes) override { used -= bytes; }
    // Only surfaces flagged as render targets are released; ReleaseAllTextures releases every
    // tracked one.
    void ReleaseRenderTargets() override
    {
        for (CSurface* s : surfaces)
            if (s->GetFlags() & CSurface::FlagRenderTarget) s->ReleaseTexture();
    }
    void ReleaseAllTextures() override
    {
        for (CSurface* s : surfaces) s->ReleaseTexture();
    }
    std::vector<CSurface*> surfaces;
    uint32_t fillColor = 0xFF00FF00u;
    uint32_t used = 0;
    int loads = 0;
};

TEST_F(RendererTest, DeviceLossSkipsFramesThenResetsAndDrawsOn)
{
    TrackingOwner owner;
    SetSurfaceOwner(&owner);
    Open(1280, 720);
    CTexture* managed = MakeTexture(4, 4, std::vector<uint32_t>(16, 0xFFFF0000u));
    CSurface target(8, 8, CSurface::FlagRenderTarget | CSurface::FlagOnDemand);
    // The owner's release calls must reach both the most recently made fixture surface and the
    // on-demand target.
    owner.surfaces = {m_Surfaces.back().get(), &target};
    CTexture targetTexture(&target);

    auto frame = [&](float x)
    {
        if (!m_Renderer->BeginScene()) return false;
        m_Renderer->RenderTexture(managed, FloatRect(x, 0, 4, 4), 0, Color());
        m_Renderer->RenderTexture(&targetTexture, FloatRect(x, 10, 8, 8), 0, Color());
        return m_Renderer->EndScene();
    };
    ASSERT_TRUE(frame(0));
    EXPECT_EQ(m_Sink.GetFrameCount(), 1);
    // The on-demand target is loaded by its first draw, so one load and one presented frame.
    EXPECT_EQ(owner.loads, 1); // the render target loaded on first use

    // The device stays lost for the next two checks: both frames fail, each logs a
    // cooperative-level failure and no frame reaches the sink.
    Device()->SimulateDeviceLoss(2);
    EXPECT_FALSE(frame(100));
    EXPECT_TRUE(m_Renderer->IsDeviceLost());
    EXPECT_FALSE(frame(100));
    EXPECT_EQ(m_Sink.GetFrameCount(), 1);
    EXPECT_EQ(CountLog("Test cooperative level failed"), 2);

    // Ready for a reset: this frame resets, restores and draws.
    ASSERT_TRUE(frame(100));
    // The third check still logs the same text, yet this frame resets the device and draws.
    EXPECT_EQ(CountLog("Test cooperative level failed"), 3);
    EXPECT_FALSE(m_Renderer->IsDeviceLost());
    EXPECT_FALSE(Device()->IsLost());
    EXPECT_EQ(m_Sink.GetFrameCount(), 2);
    // The reset reloads the target, giving a second load, and it shows fillColor green at its new
    // place.
    EXPECT_EQ(owner.loads, 2);
    const FloatVector s = m_Renderer->GetScale(), o = m_Renderer->GetAspectOffset();
    auto at = [&](float vx, float vy) { return Px(int(vx * s.x + o.x), int(vy * s.y + o.y)); };
    EXPECT_EQ(at(102, 2), 0xFFFF0000u);
    EXPECT_EQ(at(104, 14), 0xFF00FF00u);
    // Virtual x 2 is where the first frame drew; the new frame drew at 100, so that spot is black.
    EXPECT_EQ(at(2, 2), 0xFF000000u);

    ASSERT_TRUE(frame(200));
    EXPECT_EQ(m_Sink.GetFrameCount(), 3);
    EXPECT_EQ(at(202, 2), 0xFFFF0000u);
    target.ReleaseTexture();
    SetSurfaceOwner(nullptr);
}

TEST_F(RendererTest, AFailedResetIsTriedAgainOnTheNextFrame)
{
    Open(1024, 768);
    // Loss with no failing checks, together with a single failing reset.
    Device()->SimulateDeviceLoss(0);
    platform::GetD3D9Faults().failReset = 1;
    // The reset fails: the frame draws nothing useful but the next one resets again.
    m_Renderer->BeginScene() && m_Renderer->EndScene();
    EXPECT_EQ(CountLog("Reset D3D device failed"), 1);
    ASSERT_TRUE(m_Renderer->BeginScene());
    m_Renderer->RenderFilledPoly4(misc::Poly4FromRect(FloatRect(0, 0, 4, 4)), Color(255, 0, 0, 255));
    m_Renderer->EndScene();
    EXPECT_FALSE(Device()->IsLost());
    // The next frame tries the reset again, draws and presents the red quad.
    EXPECT_EQ(Px(1, 1), 0xFFFF0000u);
}

// ---- Text layout box ------------------------------------------------------------------------------

TEST(RendererString, AnchorsPlaceTheLayoutBox)
{
    struct Case
    {
        int h, v;
        int x, y;
        uint32_t flags;
    } cases[] = {
        {0, 0, -399, -289, 0x40 | 0x200},
        {1, 1, -899, -789, 0x80 | 0x400},
        {5, 2, 100, 210, 0},
        {2, 0, 100, -289, 0x200},
    };
    for (const Case& c : cases)
    {
        uint32_t flags = 1234;
        // Truncated toward zero: -399.3 becomes -399.
        const misc::IntRect box = CRenderer::StringBox(100.7f, 210.2f, c.h, c.v, &flags);
        // The box is always 1000 x 1000. Anchor 0 centres on the point: 100.7 - 500 gives -399 and
        // 210.2 - 500 gives -289. Anchor 1 puts the far edge on the point: 100.7 - 1000 gives
        // -899. Other values start at the point, so 100.7 gives 100.
        EXPECT_EQ(box, misc::IntRect(c.x, c.y, 1000, 1000)) << c.h << "," << c.v;
        // Flags are overwritten, not added to the 1234 passed in. Horizontal anchors 0 and 1 give
        // 0x40 and 0x80 and vertical ones 0x200 and 0x400, while other anchors add nothing.
        EXPECT_EQ(flags, c.flags);
    }
}

} // namespace
} // namespace ko::graphics::testing
