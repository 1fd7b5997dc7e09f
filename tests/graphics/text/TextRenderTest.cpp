// Text drawn on the memory sink: glyphs as textured quads of their cells, colours, backgrounds under the
// glyphs, decoration lines, overflow, clipping and the anchors of strings; and one golden paragraph in
// the demo's font.
#include "graphics/text/TextFixture.h"

#include "core/math/Poly4.h"
#include "graphics/device/ColorOps.h"
#include "graphics/images/PNGDecoder.h"
#include "platform/d3d9/PixelMath.h"
#include "support/TempFolder.h"
#include "support/GoldenImage.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace ko::graphics::testing
{
namespace
{

using misc::FloatRect;
using misc::IntRect;
using misc::ShortRect;

const Color kNone(0, 0, 0, 0);
const Color kWhite(255, 255, 255, 255);

class TextRenderTest : public TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        Open(1024, 768);
    }

    // One frame's pixels, alpha forced opaque.
    std::vector<uint32_t> Frame(const std::function<void()>& draw)
    {
        EXPECT_TRUE(m_Renderer->BeginScene());
        draw();
        m_Renderer->EndScene();
        std::vector<uint32_t> pixels = m_Sink.GetFrame();
        for (uint32_t& p : pixels) p |= 0xFF000000u;
        return pixels;
    }

    // The cell of a glyph of "blocks" as a source rectangle.
    ShortRect Cell(char16_t code) const
    {
        const std::vector<BlockGlyph>& glyphs = BlockGlyphs();
        for (size_t i = 0; i < glyphs.size(); ++i)
            if (glyphs[i].code == code)
                return ShortRect(BlockCellX(i), BlockCellY(i), glyphs[i].cellWidth, kBlockLineHeight);
        return ShortRect();
    }

    const CTexture* Atlas() { return core::CTextureManager::Instance().GetItem("blocks_tex"); }

    // Draws code's cell where the text render puts a glyph whose pen is at (x, y): one pixel left of
    // the pen (the left padding), a whole line high.
    void Glyph(char16_t code, float x, float y, const Color& color = kWhite)
    {
        m_Renderer->RenderTexture(Atlas(), x - 1.0f, y, Cell(code), color);
    }

    void Text(const CFont* font, const std::u16string& text, const IntRect& rect, uint32_t flags = 0,
              const Color& color = kWhite, const Color& lineBackground = kNone,
              const Color& selectedText = kWhite, const Color& selectionBackground = kNone, int first = -1,
              int last = -1)
    {
        m_Renderer->RenderText(font, text, rect, flags, 0, color, lineBackground, selectedText,
                               selectionBackground, first, last);
    }

    uint32_t At(const std::vector<uint32_t>& frame, int x, int y) const
    {
        return frame[size_t(y) * 1024 + x];
    }
};

// Bytes of the heap in use, as the allocator that serves the process counts them.
int64_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return int64_t(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks + info.hblkhd);
#endif
}

::testing::AssertionResult SameFrames(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
    int wrong = 0;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
        {
            if (wrong == 0) result = ::testing::AssertionFailure();
            if (wrong++ < 5)
                result << "pixel " << i % 1024 << "," << i / 1024 << std::hex << ": " << a[i] << " vs "
                       << b[i] << std::dec << "\n";
        }
    if (wrong) result << wrong << " pixels differ";
    return result;
}

TEST_F(TextRenderTest, GlyphsAreTheirCellsAtThePen)
{
    const CFont* font = Blocks();
    ASSERT_NE(font, nullptr);
    const std::vector<uint32_t> text = Frame([&] { Text(font, u"aVq AV", IntRect(100, 50, 300, 100)); });
    const std::vector<uint32_t> cells = Frame(
        [&]
        {
            Glyph(u'a', 100, 50);
            Glyph(u'V', 110, 50);
            Glyph(u'q', 121, 50);
            Glyph(u'A', 136, 50); // after the space's 5
            Glyph(u'V', 144, 50); // kerned by -2
        });
    EXPECT_TRUE(SameFrames(text, cells));
    EXPECT_NE(At(text, 101, 55), 0xFF000000u);
}

TEST_F(TextRenderTest, ColourIsTextTimesStateTimesFont)
{
    // Font colour 0xC880FF40: alpha 200, red 128, green 255, blue 64.
    WriteData("<font id=\"tinted\" image=\"blocks_tex\" file=\"fonts/blocks.xml\" color=\"-931071168\"/>");
    LoadFonts();
    const CFont* font = core::CFontManager::Instance().GetItem("tinted");
    ASSERT_NE(font, nullptr);
    const Color text(200, 100, 255, 255), state(255, 128, 64, 230);
    const std::vector<uint32_t> drawn = Frame(
        [&]
        {
            m_Renderer->PushColor();
            m_Renderer->SetColor(state);
            Text(font, u"ab#", IntRect(100, 50, 300, 100), 0, text);
            m_Renderer->PopColor();
        });
    const Color expected = text * state * font->GetColor();
    const std::vector<uint32_t> cells = Frame(
        [&]
        {
            Glyph(u'a', 100, 50, expected);
            Glyph(u'b', 110, 50, expected);
            Glyph(u'#', 120, 50, expected);
        });
    EXPECT_TRUE(SameFrames(drawn, cells));
    // The white cell shows the colour itself, blended at its alpha over black.
    const uint32_t c = expected.ToARGB();
    const uint32_t a = c >> 24;
    EXPECT_TRUE(
        NearArgb(At(drawn, 122, 55),
                 Argb(255, ((c >> 16) & 255) * a / 255, ((c >> 8) & 255) * a / 255, (c & 255) * a / 255), 1));
}

TEST_F(TextRenderTest, BackgroundsAndSelectionLieUnderTheGlyphs)
{
    const CFont* font = Blocks();
    ASSERT_NE(font, nullptr);
    const Color blue(0, 0, 255, 255), green(0, 255, 0, 255), yellow(255, 255, 0, 255);
    const std::vector<uint32_t> frame =
        Frame([&] { Text(font, u"abcd", IntRect(100, 50, 300, 100), 0, kWhite, blue, yellow, green, 1, 2); });
    const uint32_t blueArgb = 0xFF0000FFu, greenArgb = 0xFF00FF00u;
    // Glyph cells: a 99-106, b 109-116, c 119-126, d 129-136; the line 100-139, 16 rows from 50.
    EXPECT_EQ(At(frame, 107, 52), blueArgb);
    EXPECT_EQ(At(frame, 117, 52), greenArgb); // selected b and c: 110-129
    EXPECT_EQ(At(frame, 128, 65), greenArgb);
    EXPECT_EQ(At(frame, 138, 52), blueArgb);
    EXPECT_EQ(At(frame, 140, 52), 0xFF000000u);
    EXPECT_EQ(At(frame, 110, 66), 0xFF000000u);
    // Glyphs on top, the selected ones in the selected-text colour.
    EXPECT_EQ(At(frame, 103, 55), BlockAtlasPixel(BlockCellX(0) + 4, 5));
    EXPECT_EQ(At(frame, 113, 55),
              platform::raster::Modulate(BlockAtlasPixel(BlockCellX(1) + 4, 5), 0xFFFFFF00u));
    EXPECT_EQ(At(frame, 133, 55), BlockAtlasPixel(BlockCellX(3) + 4, 5));

    // A selection over a wrapped text: one rectangle per line it covers.
    const std::vector<uint32_t> wrapped = Frame(
        [&] { Text(font, u"ab cd", IntRect(100, 50, 44, 100), 0x8, kWhite, kNone, kWhite, green, 1, 3); });
    EXPECT_EQ(At(wrapped, 117, 52), greenArgb); // b and the space: 110-124
    EXPECT_EQ(At(wrapped, 124, 52), greenArgb);
    EXPECT_EQ(At(wrapped, 125, 52), 0xFF000000u);
    EXPECT_EQ(At(wrapped, 107, 52), 0xFF000000u);
    EXPECT_EQ(At(wrapped, 108, 70), greenArgb); // c on the second line (y 62): 100-109
    EXPECT_EQ(At(wrapped, 118, 70), 0xFF000000u);
}

TEST_F(TextRenderTest, UnderlineAndStrikeThroughRunFromTheLineStart)
{
    const CFont* font = Blocks();
    ASSERT_NE(font, nullptr);
    const Color red(255, 0, 0, 255);
    const std::vector<uint32_t> frame =
        Frame([&] { Text(font, u"ab", IntRect(100, 50, 300, 100), 0x1000 | 0x2000, red); });
    // Stored baseline 4: the underline at 50 + 4 + 8, the strike-through at 50 + 4 + 4 / 3, 30 longer.
    const int underline = 62, strike = 55;
    for (int x : {107, 108, 117, 119}) EXPECT_EQ(At(frame, x, underline), 0xFFFF0000u) << x;
    EXPECT_EQ(At(frame, 121, underline), 0xFF000000u);
    for (int x : {107, 118, 130, 149}) EXPECT_EQ(At(frame, x, strike), 0xFFFF0000u) << x;
    EXPECT_EQ(At(frame, 151, strike), 0xFF000000u);
    EXPECT_EQ(At(frame, 118, strike - 1), 0xFF000000u);
    EXPECT_EQ(At(frame, 118, underline + 1), 0xFF000000u);
}

TEST_F(TextRenderTest, TextOverflowingItsBoxIsDrawnAndTheClipPolygonCutsIt)
{
    const CFont* font = Blocks();
    ASSERT_NE(font, nullptr);
    const IntRect small(100, 50, 25, 5);
    const std::vector<uint32_t> overflow = Frame([&] { Text(font, u"abcdef\ngh", small); });
    EXPECT_NE(At(overflow, 150, 55), 0xFF000000u); // f, far right of the box
    EXPECT_NE(At(overflow, 112, 70), 0xFF000000u); // h, below it

    // A rectangle clip and a turned one: the glyphs are cut exactly as their cells would be.
    const misc::Poly4 rectangle = misc::Poly4FromRect(FloatRect(100, 50, 13, 100));
    misc::Poly4 turned;
    const misc::FloatVector corners[4] = {{110, 40}, {135, 57}, {110, 74}, {85, 57}};
    for (int i = 0; i < 4; ++i) turned.points[i] = corners[i];
    for (const misc::Poly4& clip : {rectangle, turned})
    {
        const std::vector<uint32_t> clipped = Frame(
            [&]
            {
                m_Renderer->PushState();
                m_Renderer->SetClipPoly(clip);
                Text(font, u"abc", IntRect(100, 50, 300, 100));
                m_Renderer->PopState();
            });
        const std::vector<uint32_t> cells = Frame(
            [&]
            {
                m_Renderer->PushState();
                m_Renderer->SetClipPoly(clip);
                Glyph(u'a', 100, 50);
                Glyph(u'b', 110, 50);
                Glyph(u'c', 120, 50);
                m_Renderer->PopState();
            });
        EXPECT_TRUE(SameFrames(clipped, cells));
    }
    const std::vector<uint32_t> cut = Frame(
        [&]
        {
            m_Renderer->PushState();
            m_Renderer->SetClipPoly(rectangle);
            Text(font, u"abc", IntRect(100, 50, 300, 100));
            m_Renderer->PopState();
        });
    EXPECT_EQ(At(cut, 99, 55), 0xFF000000u);
    EXPECT_NE(At(cut, 100, 55), 0xFF000000u);
    EXPECT_NE(At(cut, 112, 55), 0xFF000000u);
    EXPECT_EQ(At(cut, 113, 55), 0xFF000000u);
}

// A huge text costs what can show of it: under a turn, a scale or a clip polygon, a million characters
// on thousands of lines build no more triangles and no more memory than the text's first lines, which
// reach past what shows, and draw the same pixels.
TEST_F(TextRenderTest, AHugeTextBuildsOnlyWhatCanShow)
{
    const CFont* font = Blocks();
    ASSERT_NE(font, nullptr);
    std::u16string huge;
    while (huge.size() < 1000000) huge += u"abcdef AV\n";
    huge.resize(1000000);
    const std::u16string head = huge.substr(0, 5000); // 500 lines, 6,000 units down: past the screen

    const misc::Poly4 clip = misc::Poly4FromRect(FloatRect(150, 80, 200, 300));
    struct Case
    {
        const char* what;
        misc::FloatMatrix matrix;
        const misc::Poly4* clip;
        uint32_t flags;
    } cases[] = {
        {"plain", misc::FloatMatrix(), nullptr, 0},
        {"wrapped, underlined, centred", misc::FloatMatrix(), nullptr, 0x8 | 0x1000 | 0x40 | 0x200},
        {"clipped and turned",
         misc::MatrixTranslation(-200, -100) * misc::MatrixRotation(0.4f) * misc::MatrixTranslation(250, 150),
         &clip, 0x2000},
        {"scaled down", misc::MatrixScale(0.25f, 0.25f), nullptr, 0x8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int64_t grown = 0;
        auto draw = [&](const std::u16string& text, int& primitives)
        {
            Device()->ResetCounters();
            std::vector<uint32_t> frame = Frame(
                [&]
                {
                    m_Renderer->PushState();
                    m_Renderer->ApplyMatrix(c.matrix);
                    if (c.clip) m_Renderer->SetClipPoly(*c.clip);
                    const int64_t before = HeapInUse();
                    Text(font, text, IntRect(100, 50, 95, 100), c.flags, kWhite, Color(0, 0, 255, 255));
                    grown = std::max(grown, HeapInUse() - before);
                    m_Renderer->PopState();
                });
            primitives = Device()->GetCounters().primitives;
            return frame;
        };
        int headPrimitives = 0, hugePrimitives = 0;
        const std::vector<uint32_t> first = draw(head, headPrimitives);
        const std::vector<uint32_t> all = draw(huge, hugePrimitives);
        EXPECT_TRUE(SameFrames(first, all));
        EXPECT_NE(std::count(all.begin(), all.end(), 0xFF000000u), long(all.size()));
        EXPECT_EQ(hugePrimitives, headPrimitives);
        EXPECT_LT(grown, 1 << 20);
    }
}

// A font whose lines do not move down (PixHeight and LineGap 0) lays every line on the first: the walk
// still ends at the visible area's height, so a long text draws what a text of as many lines as the
// screen is high draws.
TEST_F(TextRenderTest, LinesWithoutHeightEndAtTheVisibleArea)
{
    std::string flatXml = BlocksFontXml();
    const std::string metrics = "Padding=\"1 2 3 4\" PixHeight=\"16\"";
    ASSERT_NE(flatXml.find(metrics), std::string::npos);
    flatXml.replace(flatXml.find(metrics), metrics.size(), "Padding=\"0 0 0 0\" PixHeight=\"0\"");
    flatXml.replace(flatXml.find("LineGap=\"2\""), 11, "LineGap=\"0\"");
    WriteData("<font id=\"flat\" image=\"blocks_tex\" file=\"fonts/flat.xml\"/>",
              {{"fonts/flat.xml", flatXml}});
    LoadFonts();
    const CFont* font = core::CFontManager::Instance().GetItem("flat");
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->GetPixHeight() + font->GetLineSpacing(), 0);

    std::u16string text;
    while (text.size() < 63000) text += u"ab\n"; // 21,000 lines
    for (const uint32_t flags : {0u, 0x1000u, 0x200u})
    {
        SCOPED_TRACE(flags);
        auto draw = [&](size_t length, int& primitives)
        {
            Device()->ResetCounters();
            std::vector<uint32_t> frame =
                Frame([&] { Text(font, text.substr(0, length), IntRect(10, 10, 200, 50), flags); });
            primitives = Device()->GetCounters().primitives;
            return frame;
        };
        // 1,500 lines reach past the screen's 768 rows; 21,000 lines draw no more.
        int screenful = 0, all = 0;
        const std::vector<uint32_t> first = draw(4500, screenful);
        const std::vector<uint32_t> whole = draw(text.size(), all);
        EXPECT_TRUE(SameFrames(first, whole));
        EXPECT_EQ(all, screenful);
        EXPECT_GT(screenful, 0);
    }
    misc::IntVector size;
    EXPECT_TRUE(m_Renderer->GetTextRender()->CalcTextSize(font, text.c_str(), IntRect(0, 0, 200, 50), 0,
                                                          int(text.size()), size));
}

TEST_F(TextRenderTest, StringsAreAnchoredAtTheirPoint)
{
    const CFont* font = Blocks();
    ASSERT_NE(font, nullptr);
    struct Case
    {
        int h, v;
        float penX, penY; // where "ab" starts
    } cases[] = {
        {0, 0, 490, 294}, // centred both ways on (500, 300): 20 wide, one 12-unit line
        {1, 1, 480, 288}, // right and bottom
        {5, 2, 500, 300}, // any other value: left, top
        {1, 0, 480, 294},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint32_t> drawn = Frame(
            [&] { m_Renderer->RenderString(font, u"ab", 500.0f, 300.0f, c.h, c.v, 1.0f, kWhite, kNone); });
        const std::vector<uint32_t> cells = Frame(
            [&]
            {
                Glyph(u'a', c.penX, c.penY);
                Glyph(u'b', c.penX + 10, c.penY);
            });
        EXPECT_TRUE(SameFrames(drawn, cells)) << c.h << "," << c.v;
    }
    // A point that is not a number, or beyond the integer range, has no box: nothing is drawn.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<uint32_t> black = Frame([] {});
    for (const auto& [x, y] : {std::pair<float, float>{10.0f, nan},
                               {nan, 10.0f},
                               {inf, 10.0f},
                               {10.0f, -inf},
                               {3e9f, 10.0f},
                               {10.0f, -3e9f}})
    {
        const std::vector<uint32_t> drawn = Frame(
            [&, x = x, y = y]
            { m_Renderer->RenderString(font, u"ab", x, y, 2, 2, 1.0f, kWhite, Color(0, 0, 255, 255)); });
        EXPECT_TRUE(SameFrames(drawn, black)) << x << "," << y;
    }
    // A null font or an empty string draws nothing.
    EXPECT_TRUE(SameFrames(
        Frame([&]
              { m_Renderer->RenderString(nullptr, u"ab", 10, 10, 2, 2, 1, kWhite, Color(0, 0, 255, 255)); }),
        black));
    EXPECT_TRUE(SameFrames(
        Frame([&] { m_Renderer->RenderString(font, u"", 10, 10, 2, 2, 1, kWhite, Color(0, 0, 255, 255)); }),
        black));
}

// ---- The golden paragraph -------------------------------------------------------------------------

TEST_F(TextRenderTest, ParagraphInTheDemoFontMatchesTheGoldenImage)
{
    // The demo's own data, read as the game reads it.
    test::ScopedCurrentDir demo(ko::test::DemoFolder().string());
    core::CGamePack::ResetForTests();
    ASSERT_TRUE(m_Blob.Load());
    core::CTextureManager::Instance().CreateTextureInformation(m_Blob);
    core::CResourceDeclarations declarations;
    declarations.Load("properties/fonts.xml", nullptr);
    core::CFontManager::Instance().Load(declarations.GetRoot(), nullptr);
    const CFont* font = core::CFontManager::Instance().GetItem("default");
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->GetKerning(font->FindGlyph(u'V'), u'A'), 0);

    const std::u16string text = u"“AVATAR” WAVES: Yes, we’re on Tower Way — To the attic, "
                                u"Ty! Everyone LOVES a quiet evening… Kerning: AV To Ty LT Wa Yo.";
    const int kWidth = 400, kHeight = 180;
    const std::vector<uint32_t> frame = Frame(
        [&]
        {
            m_Renderer->RenderText(font, text, IntRect(20, 16, 360, 150), 0x8 | 0x40 | 0x1000, 0,
                                   Color(235, 225, 205, 255), Color(40, 30, 60, 255),
                                   Color(255, 236, 150, 255), Color(70, 90, 200, 255), 32, 58);
        });
    std::vector<uint32_t> crop;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) crop.push_back(frame[size_t(y) * 1024 + x]);

    ko::test::ExpectGoldenCrop("text/paragraph.png", crop, kWidth, kHeight);
}

} // namespace
} // namespace ko::graphics::testing
