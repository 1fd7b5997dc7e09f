// Fonts through the real texture and font managers: the properties file's rules, the ".bindump" copy
// (written, read in place, from a pack at an odd offset, ignored when localized), damaged caches and
// properties files, and the writing of the caches.
#include "graphics/text/TextFixture.h"

#include "core/files/GamePackWriter.h"
#include "graphics/text/FontBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace ko::graphics::testing
{
namespace
{

using core::CFontManager;
using misc::IntVector;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, which the
// comparisons below then fail on.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies a block byte for byte and takes the length from the block's own size field. A null block
// gives an empty string, so a missing block never equals a written cache.
std::string Block(const FontProperties* p)
{
    return p ? std::string(reinterpret_cast<const char*>(p), p->size) : std::string();
}

// A font over its own copy of a block, which outlives the manager that built the original.
struct FontCopy
{
    // Copies the font first, then points the copy at a private copy of the block, so lookups still
    // work after Reload releases the manager's block. The original must have a block, because its
    // size field is read unconditionally.
    explicit FontCopy(const CFont& original) : font(original)
    {
        const FontProperties* p = original.GetProperties();
        block.size = p->size;
        // Rounds up to whole 32-bit words and zero-fills them. A size of 45 takes 12 words, or 48
        // bytes, and the three bytes past the block stay zero. Using words also keeps the copy
        // 4-byte aligned.
        block.storage.reset(new uint32_t[(p->size + 3) / 4]());
        std::memcpy(block.storage.get(), p, p->size);
        // Without this the copied font would still point into the manager's block.
        font.SetProperties(block.Get());
    }
    // Declared before font, so the block is built first and is destroyed after the font that
    // points into it.
    FontBlock block;
    CFont font;
};

// ---- The properties file --------------------------------------------------------------------------

struct PropertiesCase
{
    const char* name;
    std::string xml;
    // Runs against the loaded font, after the block has passed the reader's validation.
    std::function<void(const CFont&)> check;
    // The number of "were clamped" log lines the case must produce. One line covers a whole file
    // however many of its values were clamped, as the advance case shows with several clamped
    // values.
    int clampWarnings = 0;
};

// Prepends the XML declaration that every properties file here starts with.
std::string Doc(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + body;
}

// Built once on the first call and kept for the process, so the parameterized suite can hold
// references to its cases.
const std::vector<PropertiesCase>& PropertiesCases()
{
    static const std::vector<PropertiesCase> cases = {
        {"PaddingBeforePixHeight", Doc("<Font Padding=\"1 2 3 4\" PixHeight=\"30\"/>"),
         [](const CFont& f)
         {
             // Padding "1 2 3 4" is read as left, top, right and bottom. PixHeight, read
             // afterwards, loses top and bottom: 30 - 2 - 4 = 24.
             EXPECT_EQ(f.GetPixHeight(), 24);
             // Stored left, right, top, bottom.
             const int32_t* header = reinterpret_cast<const int32_t*>(f.GetProperties());
             // Header words 6 to 9 hold the four paddings in stored order, so top 2 and right 3
             // trade places compared with the attribute.
             EXPECT_EQ(header[6], 1);
             EXPECT_EQ(header[7], 3);
             EXPECT_EQ(header[8], 2);
             EXPECT_EQ(header[9], 4);
             EXPECT_EQ(f.GetTopPadding(), 2);
             EXPECT_EQ(f.GetBottomPadding(), 4);
         }},
        {"BaselineAfterPixHeight", Doc("<Font PixHeight=\"24\" Baseline=\"20\"/>"),
         [](const CFont& f) { EXPECT_EQ(f.GetBaseline(), 4); }},
        {"AttributesActInDocumentOrder", Doc("<Font Baseline=\"20\" PixHeight=\"30\" Padding=\"1 2 3 4\"/>"),
         [](const CFont& f)
         {
             // Baseline is taken from the height read so far. Here no height has been read yet, so
             // 0 - 20 = -20, while with PixHeight 24 read first it is 24 - 20 = 4. The later
             // Padding leaves the height at 30.
             EXPECT_EQ(f.GetBaseline(), -20);
             EXPECT_EQ(f.GetPixHeight(), 30);
         }},
        {"NamesWrittenShorterMatchTheFirstKeyword",
         Doc("<f Pad=\"1 2 3 4\" Pix=\"30\" B=\"20\" S=\"7\" Sy=\"1\" L=\"3\"><c R=\"0 0 10 15\" W=\"9\" "
             "C=\"x\"/><Cha Wid=\"8.9\" Cod=\"y\"/><Chars Width=\"5\" Code=\"z\"/></f>"),
         [](const CFont& f)
         {
             // "Pad", "Pix", "B", "S", "Sy" and "L" each match the first keyword they begin. The
             // padding arithmetic therefore repeats: 30 - 2 - 4 = 24, and the baseline is 24 - 20
             // = 4.
             EXPECT_EQ(f.GetPixHeight(), 24);
             EXPECT_EQ(f.GetBaseline(), 4);
             EXPECT_EQ(f.GetSpaceWidth(), 7);
             EXPECT_EQ(f.GetSymbolGap(), 1);
             EXPECT_EQ(f.GetLineSpacing(), 3);
             ASSERT_NE(f.FindGlyph('x'), nullptr);
             EXPECT_EQ(f.FindGlyph('x')->advance, 9);
             // A "Char" lacking an attribute keeps the previous one's; a number is truncated.
             ASSERT_NE(f.FindGlyph('y'), nullptr);
             // "Wid" 8.9 becomes 8, and the Rect of 'x', 0 to 10, gives 'y' its width of 10.
             EXPECT_EQ(f.FindGlyph('y')->advance, 8);
             EXPECT_EQ(f.FindGlyph('y')->width, 10);
             // A name longer than every keyword is no keyword.
             EXPECT_EQ(f.FindGlyph('z'), nullptr);
         }},
        {"KernDataShorterThanKernPairs",
         Doc("<Font KernPairs=\"AV To\" KernData=\"-2\"><Char Rect=\"0 0 8 15\" Width=\"10\" Code=\"A\"/>"
             "<Char Code=\"V\"/><Char Code=\"T\"/><Char Code=\"o\"/></Font>"),
         [](const CFont& f)
         {
             // There is one number for two pairs. 'V' after 'A' takes -2, and 'o' after 'T' still
             // gets a pair, counted below, whose offset reads 0.
             EXPECT_EQ(f.GetKerning(f.FindGlyph('V'), 'A'), -2);
             ASSERT_NE(f.FindGlyph('o'), nullptr);
             EXPECT_EQ(f.FindGlyph('o')->kerningCount, 1u);
             EXPECT_EQ(f.GetKerning(f.FindGlyph('o'), 'T'), 0);
             // Pairs have a direction, and 'A' after 'V' was never declared.
             EXPECT_EQ(f.GetKerning(f.FindGlyph('A'), 'V'), 0);
         }},
        {"DeclaredSpaceIsReplaced",
         Doc("<Font Space=\"6\"><Char Rect=\"0 0 8 15\" Width=\"99\" Code=\" \"/><Char Code=\"A\"/>"
             "<Char Code=\"&#xA;\"/></Font>"),
         [](const CFont& f)
         {
             // The declared space keeps none of its Rect, Width or pairs: its advance comes from
             // Space and its width is 0. 'A' and the line feed inherit the space's Rect and Width
             // 99, yet the line feed still advances 0.
             const FontGlyph* space = f.FindGlyph(' ');
             ASSERT_NE(space, nullptr);
             EXPECT_EQ(space->advance, 6);
             EXPECT_EQ(space->width, 0);
             EXPECT_EQ(space->kerningCount, 0u);
             const FontGlyph* lineFeed = f.FindGlyph('\n');
             ASSERT_NE(lineFeed, nullptr);
             EXPECT_EQ(lineFeed->advance, 0);
         }},
        {"StringWidthSumsAdvancesGapsAndPairs",
         Doc("<Font SymbolGap=\"1\" KernPairs=\"AV\" KernData=\"-2\"><Char Rect=\"0 0 8 15\" Width=\"10\" "
             "Code=\"A\"/><Char Width=\"11\" Code=\"V\"/></Font>"),
         [](const CFont& f)
         {
             // The gap follows each glyph: 10 + 1 + 11 + 1 - 2 = 21.
             EXPECT_EQ(f.GetStringWidth(u"AV"), 21u);
             // Here the sum is 10 + 1 + 11 + 1 = 23, and the '?' adds nothing.
             EXPECT_EQ(f.GetStringWidth(u"A?V"), 23u); // a unit without a glyph breaks the pair
             // Empty text gives 0.
             EXPECT_EQ(f.GetStringWidth(u""), 0u);
         }},
        {"NegativeWidthIsZero",
         Doc("<Font KernPairs=\"AV\" KernData=\"-10\"><Char Rect=\"0 0 8 15\" Width=\"1\" Code=\"A\"/>"
             "<Char Code=\"V\"/></Font>"),
         [](const CFont& f) { EXPECT_EQ(f.GetStringWidth(u"AV"), 0u); }},
        {"RectIsInclusiveVertically",
         Doc("<Font><Char Rect=\"12 20 22 35\" Width=\"10\" Code=\"x\"/></Font>"),
         [](const CFont& f)
         {
             // Rect is left, top, right, bottom. The width, 22 - 12 = 10, excludes the right edge.
             // The height, 35 - 20 + 1 = 16, includes the bottom row.
             const FontGlyph* g = f.FindGlyph('x');
             ASSERT_NE(g, nullptr);
             EXPECT_EQ(g->width, 10);
             EXPECT_EQ(g->height, 16);
             // Texture coordinates are the rectangle's edges divided by the atlas size, with the
             // bottom edge taken one past the last row, at 36.
             EXPECT_FLOAT_EQ(g->uv.u1, 12.0f / kBlockAtlasWidth);
             EXPECT_FLOAT_EQ(g->uv.v1, 20.0f / kBlockAtlasHeight);
             EXPECT_FLOAT_EQ(g->uv.u2, 22.0f / kBlockAtlasWidth);
             EXPECT_FLOAT_EQ(g->uv.v2, 36.0f / kBlockAtlasHeight);
         }},
        {"LookupsOutsideTheTable", Doc("<Font><Char Rect=\"0 0 8 15\" Width=\"10\" Code=\"b\"/></Font>"),
         [](const CFont& f)
         {
             // Only 'b' and the added space and line feed exist, so zero, the neighbours of 'b'
             // and the highest code find nothing.
             EXPECT_EQ(f.FindGlyph(0), nullptr);
             EXPECT_EQ(f.FindGlyph('a'), nullptr);
             EXPECT_EQ(f.FindGlyph('c'), nullptr);
             EXPECT_EQ(f.FindGlyph(0xFFFF), nullptr);
             // Kerning with an unknown previous code or with a null glyph gives 0 rather than
             // failing.
             EXPECT_EQ(f.GetKerning(f.FindGlyph('b'), 0xFFFF), 0);
             EXPECT_EQ(f.GetKerning(nullptr, 'b'), 0);
         }},
        // Awkward values still build a block its reader takes (checked for every case below): zero bytes,
        // empty values, a code that is only a zero byte.
        {"ZeroBytesAndEmptyValues",
         Doc(std::string("<Font Space=\"4\0\" Padding=\"\" KernPairs=\"A\0 AV\" KernData=\"\0 -1\">"
                         "<Char Rect=\"0 0 8 15\" Width=\"9\" Code=\"A\"/><Char Width=\"\" Code=\"\0\"/>"
                         "<Char Code=\"V\"/></Font>",
                         152)),
         [](const CFont& f)
         {
             // "4\0" is read up to its zero byte. The explicit length given to the document string
             // keeps its zero bytes, instead of ending the text at the first one.
             EXPECT_EQ(f.GetSpaceWidth(), 4);
             ASSERT_NE(f.FindGlyph('A'), nullptr);
             // The pairs' text ends at its zero byte, as a wide string takes it.
             EXPECT_EQ(f.GetKerning(f.FindGlyph('V'), 'A'), 0);
         },
         1},
        // Numbers are read as every loader reads them: the leading number, without a warning.
        {"LeadingNumbersOfDecimalTexts",
         Doc("<Font Space=\"5.0\" LineGap=\" 3px\" KernPairs=\"AV\" KernData=\"-2.5\"><Char Rect=\"0 0 8 "
             "15\" "
             "Width=\"10.5\" Code=\"A\"/><Char Width=\"+7.9e0\" Code=\"V\"/></Font>"),
         [](const CFont& f)
         {
             // " 3px" skips its leading space and stops at "px". "-2.5" gives -2 and "10.5" gives
             // 10, so fractions are truncated toward zero, and "+7.9e0" gives 7.
             EXPECT_EQ(f.GetSpaceWidth(), 5);
             EXPECT_EQ(f.GetLineSpacing(), 3);
             EXPECT_EQ(f.GetKerning(f.FindGlyph('V'), 'A'), -2);
             EXPECT_EQ(f.FindGlyph('A')->advance, 10);
             EXPECT_EQ(f.FindGlyph('V')->advance, 7);
         }},
        // A finite float far past every integer type is clamped before it becomes an integer.
        {"AdvancesPastEveryIntegerAreClampedWithAWarning",
         Doc("<Font><Char Rect=\"0 0 7 9\" Width=\"1e20\" Code=\"A\"/><Char Width=\"-1e20\" Code=\"B\"/>"
             "<Char Width=\"3e38\" Code=\"C\"/><Char Width=\"65535.9\" Code=\"D\"/></Font>"),
         [](const CFont& f)
         {
             // Advances span 0 to 65535. 1e20 and 3e38 stop at the top, -1e20 stops at 0, and
             // 65535.9 truncates to 65535. Together they log a single warning.
             EXPECT_EQ(f.FindGlyph('A')->advance, 65535);
             EXPECT_EQ(f.FindGlyph('B')->advance, 0);
             EXPECT_EQ(f.FindGlyph('C')->advance, 65535);
             EXPECT_EQ(f.FindGlyph('D')->advance, 65535);
         },
         1},
        {"ValuesBeyondTheirFieldsAreClamped",
         Doc("<Font Padding=\"1 x 99999999999 4\" Space=\"70000\" PixHeight=\"2147483647\" "
             "Baseline=\"-2147483648\" "
             "KernPairs=\"ab ba\" KernData=\"99999 -1e3\"><Char Rect=\"-40000 0 40000 15\" Width=\"70000\" "
             "Code=\"a\"/><Char Rect=\"0 0 8 15\" Width=\"-3\" Code=\"b\"/><Char Width=\"nan\" Code=\"c\"/>"
             "<Char Width=\"1e400\" Code=\"d\"/></Font>"),
         [](const CFont& f)
         {
             // Metrics stay within what a glyph can be, 32767 either way.
             EXPECT_EQ(f.GetTopPadding(), 0);
             // In Padding "1 x 99999999999 4", the unreadable "x" makes top 0, right stops at
             // 32767, and bottom is 4.
             EXPECT_EQ(f.GetRightPadding(), 32767);
             // PixHeight stops at 32767 before losing the top padding of 0 and the bottom padding
             // of 4.
             EXPECT_EQ(f.GetPixHeight(), 32767 - 4);
             // The baseline is the height minus -2147483648, which exceeds the range and stops at
             // 32767.
             EXPECT_EQ(f.GetBaseline(), 32767);
             // Space 70000 stops at the advance's limit of 65535.
             EXPECT_EQ(f.FindGlyph(' ')->advance, 65535);
             EXPECT_EQ(f.FindGlyph('a')->advance, 65535);
             // With Rect -40000 to 40000, x stops at -32768 and the width stops at 32767.
             EXPECT_EQ(f.FindGlyph('a')->x, -32768);
             EXPECT_EQ(f.FindGlyph('a')->width, 32767);
             // Width -3 gives 0. 'c', with "nan" and the Rect of 'b', also gives 0, and 'd', with
             // "1e400" beyond any float, gets 65535.
             EXPECT_EQ(f.FindGlyph('b')->advance, 0);
             EXPECT_EQ(f.FindGlyph('c')->advance, 0);
             EXPECT_EQ(f.FindGlyph('d')->advance, 65535);
             // KernData 99999 stops at 32767 for 'b' after 'a'.
             EXPECT_EQ(f.GetKerning(f.FindGlyph('b'), 'a'), 32767);
             EXPECT_EQ(f.GetKerning(f.FindGlyph('a'), 'b'), -1); // the leading number of "-1e3"
             // Huge metrics still lay text out and measure it without overflowing.
             EXPECT_EQ(f.GetStringWidth(u"ab"), 65535u + 32767u);
         },
         1},
    };
    return cases;
}

// Gives each properties case the text fixture's data folder, log and managers.
class FontPropertiesTest : public TextTest, public ::testing::WithParamInterface<PropertiesCase>
{
};

// Writes one declaration and its properties file and loads the fonts. It then validates the block
// against its own size, runs the case's check and counts the clamp warnings.
TEST_P(FontPropertiesTest, PropertiesFileBuildsTheBlock)
{
    const PropertiesCase& c = GetParam();
    WriteData("<font id=\"f\" image=\"blocks_tex\" file=\"fonts/f.xml\"/>", {{"fonts/f.xml", c.xml}});
    LoadFonts();
    const CFont* font = CFontManager::Instance().GetItem("f");
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->GetProperties(), nullptr);
    // The reader's own check must pass on every case, however odd the input, with the size taken
    // from the block's header.
    EXPECT_TRUE(FontProperties::Validate(font->GetProperties(), font->GetProperties()->size));
    c.check(*font);
    EXPECT_EQ(CountLog("were clamped"), c.clampWarnings);
    // Lookups and layout of any text stay inside the block.
    IntVector size;
    // Laying out text that mixes a line feed, kerned pairs and codes without glyphs must still
    // succeed on each case's block.
    EXPECT_TRUE(Text().CalcTextSize(font, u"abcd AV\nTo xyz", misc::IntRect(0, 0, 100, 100), 0x8, 0, size));
}

// Cases are named by their name field, so each name must be unique and usable as a test name.
INSTANTIATE_TEST_SUITE_P(Cases, FontPropertiesTest, ::testing::ValuesIn(PropertiesCases()),
                         [](const ::testing::TestParamInfo<PropertiesCase>& info)
                         { return std::string(info.param.name); });

// Glyphs and pairs on both sides of the codes answered by index (ASCII pairs, Latin-1 glyphs) give what
// a plain scan of the block gives.
TEST_F(TextTest, LookupsAgreeWithTheBlockAroundTheIndexedRanges)
{
    // Codes 'A', 0x7F, 0x80, 0xFF, 0x100 and 0x3A9; pairs across every boundary.
    std::string glyphs;
    // These are the UTF-8 spellings of 'A', 0x7F, 0x80, 0xFF, 0x100 and 0x3A9, and all the glyphs
    // share one Rect and Width.
    for (const char* code : {"A", "\x7f", "\xc2\x80", "\xc3\xbf", "\xc4\x80", "\xce\xa9"})
        glyphs += std::string("<Char Rect=\"0 0 8 15\" Width=\"10\" Code=\"") + code + "\"/>";
    std::string pairs;
    // Octal escapes: each ends after three digits, so a letter may follow.
    for (const char* pair : {"A\177", "\177A", "\302\200A", "A\302\200", "\303\277A", "A\303\277",
                             "\304\200A", "A\304\200", "\316\251A", "\177\316\251", "AA"})
        pairs += std::string(pairs.empty() ? "" : " ") + pair;
    // KernData -1 to -11 follow the pairs in order, so each offset identifies its pair. The first
    // pair, 0x7F after 'A', gets -1.
    WriteData("<font id=\"f\" image=\"blocks_tex\" file=\"fonts/f.xml\"/>",
              {{"fonts/f.xml", Doc("<Font KernPairs=\"" + pairs +
                                   "\" KernData=\"-1 -2 -3 -4 -5 -6 -7 -8 -9 "
                                   "-10 -11\">" +
                                   glyphs + "</Font>")}});
    LoadFonts();
    const CFont* font = CFontManager::Instance().GetItem("f");
    ASSERT_NE(font, nullptr);
    const FontProperties* block = font->GetProperties();
    ASSERT_NE(block, nullptr);
    const std::vector<uint16_t> codes = {'A', 0x7F, 0x80, 0xFF, 0x100, 0x3A9};
    // Every code below 0x400 is compared with a linear scan of the glyph records. This covers the
    // codes on each side of the indexed ranges and codes with no glyph.
    for (uint32_t code = 0; code < 0x400; ++code)
    {
        const FontGlyph* expected = nullptr;
        for (uint32_t g = 0; g < block->glyphCount; ++g)
            if (block->Glyphs()[g].code == code) expected = &block->Glyphs()[g];
        EXPECT_EQ(font->FindGlyph(uint16_t(code)), expected) << code;
    }
    // All six declared codes must be present, because the kerning loop below dereferences each
    // glyph.
    for (const uint16_t code : codes) ASSERT_NE(font->FindGlyph(code), nullptr) << code;
    // Counts the nonzero offsets. Every KernData value is nonzero, so each of the 11 pairs must be
    // seen exactly once.
    int found = 0;
    for (const uint16_t code : codes)
    {
        const FontGlyph* glyph = font->FindGlyph(code);
        for (uint32_t previous = 0; previous < 0x400; ++previous)
        {
            int expected = 0;
            for (uint32_t k = 0; k < glyph->kerningCount; ++k)
                if (block->Kerning(*glyph)[k].previous == previous)
                    expected = block->Kerning(*glyph)[k].offset;
            // The expected offset comes straight from the glyph's kerning entries, and is 0 where
            // no entry names that previous code.
            EXPECT_EQ(font->GetKerning(glyph, uint16_t(previous)), expected) << code << " after " << previous;
            found += expected != 0;
        }
    }
    EXPECT_EQ(found, 11);
    EXPECT_EQ(font->GetKerning(font->FindGlyph(0x7F), 'A'), -1);
    // "\316\251A" is the ninth pair, so 'A' after 0x3A9 gets -9.
    EXPECT_EQ(font->GetKerning(font->FindGlyph('A'), 0x3A9), -9);
}

TEST_F(TextTest, FontWithoutPropertiesHasNoGlyphs)
{
    // A default-constructed font holds no block.
    const CFont font;
    EXPECT_EQ(font.GetProperties(), nullptr);
    EXPECT_EQ(font.FindGlyph('a'), nullptr);
    EXPECT_EQ(font.GetKerning(nullptr, 'a'), 0);
    EXPECT_EQ(font.GetStringWidth(u"abc"), 0u);
    // It lays out nothing but still answers.
    IntVector size(7, 7);
    EXPECT_TRUE(Text().CalcTextSize(&font, u"abc", misc::IntRect(0, 0, 10, 10), 0x8, 0, size));
    EXPECT_EQ(size, IntVector(0, 0));
}

TEST_F(TextTest, FontsOfOneFileShareOneBlockAndReloadsKeepTheirAddress)
{
    // Both fonts name the same properties file. The second sits inside a group and declares no
    // color.
    WriteData("<font id=\"one\" image=\"blocks_tex\" file=\"fonts/blocks.xml\" color=\"-16711936\"/>"
              "<group id=\"more\"><font id=\"two\" image=\"blocks_tex\" file=\"fonts/blocks.xml\"/></group>");
    LoadFonts();
    CFontManager& fonts = CFontManager::Instance();
    const CFont* one = fonts.GetItem("one");
    const CFont* two = fonts.GetItem("two");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // There is one block per properties file, shared by pointer.
    EXPECT_EQ(one->GetProperties(), two->GetProperties());
    // The declared color is expected as opaque green, and the font without one gets opaque white.
    EXPECT_EQ(one->GetColor(), Color(0, 255, 0, 255));
    EXPECT_EQ(two->GetColor(), Color(255, 255, 255, 255));
    EXPECT_STREQ(fonts.GetItemId(two), "two");
    // A null font or an unknown id answers null instead of failing.
    EXPECT_EQ(fonts.GetItemId(nullptr), nullptr);
    EXPECT_EQ(fonts.GetItem("three"), nullptr);
    EXPECT_EQ(fonts.GetItems().size(), 2u);

    // Loading and reloading the declarations again assigns into the same fonts.
    core::CResourceDeclarations declarations;
    declarations.Load("properties/fonts.xml", nullptr);
    int count = 0;
    fonts.Load(declarations.GetRoot(), &count);
    fonts.Reload(declarations.GetRoot(), true, &count);
    // Both calls add to the same counter, which ends at 4.
    EXPECT_EQ(count, 4);
    // Registered fonts are assigned into, not replaced, so pointers held elsewhere stay valid
    // across Load and Reload.
    EXPECT_EQ(fonts.GetItem("one"), one);
    EXPECT_EQ(fonts.GetItem("two"), two);
    EXPECT_EQ(one->GetPixHeight(), 10);
}

// ---- The ".bindump" copy --------------------------------------------------------------------------

class FontBindumpTest : public TextTest
{
protected:
    // The pixels of one line of text in font "blocks".
    std::vector<uint32_t> Draw(const CFont* font)
    {
        // Draws text with kerned pairs, a space, a line feed and further codes into one frame,
        // which the sink captures. The scene must begin successfully before anything is rendered.
        EXPECT_TRUE(m_Renderer->BeginScene());
        m_Renderer->RenderText(font, u"AVTo abz\n#qy", misc::IntRect(20, 30, 300, 100), 0x1000, 0, Color(),
                               Color(0, 0, 0, 0), Color(), Color(0, 0, 0, 0), -1, -1);
        m_Renderer->EndScene();
        return m_Sink.GetFrame();
    }

    // The loaded block of "fonts/blocks.xml" and whether it came from the XML.
    std::string Loaded(bool& fromXml)
    {
        // Cleared before the manager answers, so the flag reflects only this lookup.
        fromXml = false;
        const FontProperties* p = CFontManager::Instance().GetCachedProperties("fonts/blocks.xml", &fromXml);
        return Block(p);
    }

    void Reload()
    {
        // Drops every loaded font and block, so the next load decides afresh between cache and
        // XML. Pointers to the old fonts and blocks must not be used afterwards, which is why
        // FontCopy exists.
        CFontManager::ResetForTests();
        LoadFonts();
    }

    void ExpectSameLookups(const CFont& a, const CFont& b)
    {
        // The counter is uint32_t because a uint16_t one could never pass 0xFFFF, and the loop
        // would not end.
        for (uint32_t code = 0; code < 0x10000; ++code)
        {
            const FontGlyph* ga = a.FindGlyph(uint16_t(code));
            const FontGlyph* gb = b.FindGlyph(uint16_t(code));
            ASSERT_EQ(ga == nullptr, gb == nullptr) << code;
            if (!ga) continue;
            // Compares the first 28 bytes of each glyph, the part before the kerning count at byte
            // 28 that KernedGlyph reads. Kerning is compared through GetKerning instead.
            EXPECT_EQ(std::memcmp(ga, gb, 28), 0) << code;
            // The literal's terminating zero is iterated too, so kerning after code 0 is compared
            // as well.
            for (const char16_t previous : u"ATVo ")
                EXPECT_EQ(a.GetKerning(ga, previous), b.GetKerning(gb, previous));
        }
        EXPECT_EQ(a.GetStringWidth(u"AVTo ab"), b.GetStringWidth(u"AVTo ab"));
    }

    // The cache sits beside its properties file, with ".bindump" appended to the name.
    const std::string kBindump = "fonts/blocks.xml.bindump";
};

TEST_F(FontBindumpTest, WrittenCacheIsReadBackWithTheSameLookupsAndPixels)
{
    Open(1024, 768);
    const CFont* font = Blocks();
    ASSERT_NE(font, nullptr);
    bool fromXml = false;
    const std::string built = Loaded(fromXml);
    EXPECT_TRUE(fromXml);
    // Copied before Reload frees the manager's block.
    const FontCopy fromXmlFont(*font);
    const std::vector<uint32_t> pixels = Draw(font);

    ASSERT_TRUE(CFontManager::Instance().WriteBindumps());
    // The cache is the in-memory block, byte for byte.
    EXPECT_EQ(ReadFile(m_Folder.Path() / kBindump), built);

    // In place from the loose file: the XML is no longer needed.
    std::filesystem::remove(m_Folder.Path() / "fonts/blocks.xml");
    Reload();
    const std::string read = Loaded(fromXml);
    // A false flag means the block came from the cache, read in place.
    EXPECT_FALSE(fromXml);
    EXPECT_EQ(read, built);
    font = CFontManager::Instance().GetItem("blocks");
    ASSERT_NE(font, nullptr);
    ExpectSameLookups(fromXmlFont.font, *font);
    EXPECT_EQ(Draw(font), pixels);
    // No "[font]" warning means the cache was accepted.
    EXPECT_EQ(CountLog("[font]"), 0);
    // Nothing built from XML: nothing to write.
    EXPECT_TRUE(CFontManager::Instance().WriteBindumps());
}

TEST_F(FontBindumpTest, CacheInsideAPackAtAnOddOffsetIsUsedFromACopy)
{
    Open(1024, 768);
    const CFont* font = Blocks();
    ASSERT_NE(font, nullptr);
    const FontCopy fromXmlFont(*font);
    const std::vector<uint32_t> pixels = Draw(font);
    ASSERT_TRUE(CFontManager::Instance().WriteBindumps());
    const std::string bindump = ReadFile(m_Folder.Path() / kBindump);

    // The pack holds the cache one byte past an aligned place; neither loose file is left.
    std::vector<uint8_t> pack;
    // Packs the cache under the same relative path that the loose file had.
    ASSERT_TRUE(core::BuildGamePack({{kBindump, test::Bytes(bindump.begin(), bindump.end())}}, pack));
    uint32_t offset = 0;
    // Reads the 32-bit word that the test treats as the cache's place in the pack. It must be
    // 4-aligned before the shift.
    std::memcpy(&offset, &pack[12 + 124], 4);
    ASSERT_EQ(offset % 4, 0u);
    // One zero byte inserted four bytes before the data moves the cache to an odd offset. That
    // word therefore gains 1, and the total size word at byte 8 is rewritten to match.
    pack.insert(pack.begin() + offset - 4, uint8_t(0));
    ++offset;
    std::memcpy(&pack[12 + 124], &offset, 4);
    const uint32_t total = uint32_t(pack.size());
    std::memcpy(&pack[8], &total, 4);
    m_Folder.Write("game.pack", pack);
    // With both loose files gone, the block can only come from the pack.
    std::filesystem::remove(m_Folder.Path() / kBindump);
    std::filesystem::remove(m_Folder.Path() / "fonts/blocks.xml");

    Reload();
    ASSERT_TRUE(core::CGamePack::Instance().HasPack());
    bool fromXml = true;
    EXPECT_EQ(Loaded(fromXml), bindump);
    EXPECT_FALSE(fromXml);
    font = CFontManager::Instance().GetItem("blocks");
    ASSERT_NE(font, nullptr);
    // The block in use is 4-byte aligned although the cache sits at an odd offset, so the manager
    // works from an aligned copy.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(font->GetProperties()) % 4, 0u);
    ExpectSameLookups(fromXmlFont.font, *font);
    EXPECT_EQ(Draw(font), pixels);
}

TEST_F(FontBindumpTest, LocalizedCacheIsIgnored)
{
    const CFont* font = Blocks();
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(CFontManager::Instance().WriteBindumps());
    // A four-byte localized cache, far shorter than the header that the damage cases show is
    // required.
    m_Folder.Write("!langs/de/" + kBindump, test::Bytes(4, 0));
    // Selects the "de" language for the reload.
    test::ScopedEnv language("LANGUAGE", "de");
    Reload();
    bool fromXml = false;
    EXPECT_FALSE(Loaded(fromXml).empty());
    EXPECT_TRUE(fromXml);
    // No "[font]" warning means the localized cache is passed over without being read, and the XML
    // is used instead.
    EXPECT_EQ(CountLog("[font]"), 0);
}

// Each damage to a good cache: the font is read from its XML instead, with a warning.
struct DamageCase
{
    const char* name;
    // Edits the cache's bytes in place before they are written back.
    std::function<void(std::string&)> damage;
};

// memcpy works at any alignment. The caller must keep at + 4 within the string.
void Put32(std::string& b, size_t at, uint32_t v)
{
    std::memcpy(&b[at], &v, 4);
}
uint32_t Get32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, &b[at], 4);
    return v;
}
// The first glyph with kerning pairs ('V', after 'A').
size_t KernedGlyph(const std::string& b)
{
    // The glyph count is at byte 40 and the glyph records start at byte 44, 36 bytes each, with
    // the kerning count at +28 of a record. A result of 0 means none was found, since 0 is never a
    // record start.
    const uint32_t count = Get32(b, 40);
    for (size_t i = 0; i < count; ++i)
        if (Get32(b, 44 + 36 * i + 28) != 0) return 44 + 36 * i;
    return 0;
}

class FontDamagedBindumpTest : public FontBindumpTest, public ::testing::WithParamInterface<DamageCase>
{
};

TEST_P(FontDamagedBindumpTest, DamagedCacheFallsBackToTheXml)
{
    // Two fonts are declared, so the damaged cache of one must not stop the other from loading.
    WriteData("<font id=\"blocks\" image=\"blocks_tex\" file=\"fonts/blocks.xml\"/>"
              "<font id=\"other\" image=\"blocks_tex\" file=\"fonts/other.xml\"/>",
              {{"fonts/blocks.xml", BlocksFontXml()},
               {"fonts/other.xml", Doc("<Font><Char Rect=\"0 0 8 15\" Width=\"7\" Code=\"q\"/></Font>")}});
    LoadFonts();
    // Writes both caches, and only the blocks cache is damaged below.
    ASSERT_TRUE(CFontManager::Instance().WriteBindumps());
    std::string bytes = ReadFile(m_Folder.Path() / kBindump);
    // Every kerning case needs a glyph with pairs.
    ASSERT_NE(KernedGlyph(bytes), 0u);
    GetParam().damage(bytes);
    m_Folder.Write(kBindump, test::Bytes(bytes.begin(), bytes.end()));
    // Cleared so that only the reload's warnings are counted.
    m_Log.clear();

    Reload();
    bool fromXml = false;
    EXPECT_FALSE(Loaded(fromXml).empty());
    EXPECT_TRUE(fromXml);
    // Exactly one warning is expected, for the blocks cache; the other font's intact cache raises
    // none.
    EXPECT_EQ(CountLog("[font][2]"), 1);
    EXPECT_EQ(CountLog("is damaged"), 1);
    ASSERT_NE(CFontManager::Instance().GetItem("blocks"), nullptr);
    // 'V' comes from the XML with its advance of 11.
    EXPECT_EQ(CFontManager::Instance().GetItem("blocks")->FindGlyph('V')->advance, 11);
    ASSERT_NE(CFontManager::Instance().GetItem("other"), nullptr);
    EXPECT_EQ(CFontManager::Instance().GetItem("other")->FindGlyph('q')->advance, 7);
}

// Each case damages one part of a good cache. As an example of a wrapping count, 0x71C71C72
// records of 36 bytes make 2^36 + 8 bytes, which is 8 in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Damage, FontDamagedBindumpTest,
    ::testing::Values(
        DamageCase{"Truncated", [](std::string& b) { b.resize(b.size() - 4); }},
        DamageCase{"SizeWordTooLarge", [](std::string& b) { Put32(b, 0, uint32_t(b.size()) + 4); }},
        DamageCase{"ShorterThanAHeader",
                   [](std::string& b)
                   {
                       // The cache is cut to 40 bytes with a size word that agrees, so only the
                       // header length can reveal the damage. The glyph count at byte 40 is gone.
                       b.resize(40);
                       Put32(b, 0, 40);
                   }},
        DamageCase{"EmptyFile", [](std::string& b) { b.clear(); }},
        DamageCase{"GlyphCountPastTheEnd", [](std::string& b) { Put32(b, 40, Get32(b, 40) + 1); }},
        DamageCase{"GlyphCountWrapsIn32Bits", [](std::string& b) { Put32(b, 40, 0x71C71C72u); }},
        DamageCase{"CodesOutOfOrder",
                   [](std::string& b)
                   {
                       // Raises the first record's code above the second's, breaking the ascending
                       // order.
                       const uint16_t high = 0xFFFE;
                       std::memcpy(&b[44], &high, 2);
                   }},
        DamageCase{"RepeatedCode", [](std::string& b) { std::memcpy(&b[44 + 36], &b[44], 2); }},
        DamageCase{"KerningMisaligned",
                   [](std::string& b)
                   {
                       // Moves the first kerned glyph's kerning offset, stored at +32, by two
                       // bytes.
                       const size_t g = KernedGlyph(b);
                       Put32(b, g + 32, Get32(b, g + 32) + 2);
                   }},
        DamageCase{"KerningInTheGlyphRecords", [](std::string& b) { Put32(b, KernedGlyph(b) + 32, 44); }},
        DamageCase{"KerningPastTheEnd", [](std::string& b) { Put32(b, KernedGlyph(b) + 28, 0x40000000u); }},
        DamageCase{"KerningOffsetWraps",
                   [](std::string& b)
                   {
                       // An offset this close to 2^32 wraps when anything is added to it.
                       const size_t g = KernedGlyph(b);
                       Put32(b, g + 32, 0xFFFFFFFCu);
                   }},
        DamageCase{"UVNotANumber",
                   [](std::string& b)
                   {
                       // Sets a float in the fourth glyph record, at byte 16, to NaN.
                       const float nan = std::numeric_limits<float>::quiet_NaN();
                       std::memcpy(&b[44 + 36 * 3 + 16], &nan, 4);
                   }},
        DamageCase{"UVInfinite",
                   [](std::string& b)
                   {
                       // Sets a float at byte 12 of the first glyph record to infinity.
                       const float inf = std::numeric_limits<float>::infinity();
                       std::memcpy(&b[44 + 12], &inf, 4);
                   }}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// ---- Fonts that cannot be built -------------------------------------------------------------------

struct BrokenFontCase
{
    const char* name;
    std::string declaration;
    std::string properties;
    // The log line that must appear exactly once for the refused font.
    const char* message;
};

class FontBrokenTest : public TextTest, public ::testing::WithParamInterface<BrokenFontCase>
{
};

TEST_P(FontBrokenTest, FontIsNotRegisteredAndTheOthersStillLoad)
{
    const BrokenFontCase& c = GetParam();
    // The bad declaration comes before a good one. The images "frames", with two columns, and
    // "nosurface", whose png is missing, back the texture cases.
    WriteData(c.declaration + "<font id=\"good\" image=\"blocks_tex\" file=\"fonts/blocks.xml\"/>",
              {{"fonts/blocks.xml", BlocksFontXml()}, {"fonts/bad.xml", c.properties}},
              "<image id=\"frames\" path=\"fonts/blocks.png\" cols=\"2\" rows=\"1\" anim_type=\"loop\"/>"
              "<image id=\"nosurface\" path=\"fonts/missing.png\"/>");
    LoadFonts();
    EXPECT_EQ(CFontManager::Instance().GetItem("bad"), nullptr);
    EXPECT_NE(CFontManager::Instance().GetItem("good"), nullptr);
    EXPECT_EQ(CountLog(c.message), 1) << c.message;
    // Each refused font gives one "[font][3]" warning.
    EXPECT_EQ(CountLog("[font][3]"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontBrokenTest,
    ::testing::Values(
        BrokenFontCase{"TextureOfSeveralFrames", "<font id=\"bad\" image=\"frames\" file=\"fonts/bad.xml\"/>",
                       BlocksFontXml(), "Font 'bad' needs a texture of one frame"},
        BrokenFontCase{"TextureWithoutSurface",
                       "<font id=\"bad\" image=\"nosurface\" file=\"fonts/bad.xml\"/>", BlocksFontXml(),
                       "Font 'bad' has no texture"},
        BrokenFontCase{"UndeclaredTexture", "<font id=\"bad\" image=\"nothing\" file=\"fonts/bad.xml\"/>",
                       BlocksFontXml(), "Cannot find 'bad' font's texture 'nothing'"},
        BrokenFontCase{"MissingPropertiesFile",
                       "<font id=\"bad\" image=\"blocks_tex\" file=\"fonts/none.xml\"/>", BlocksFontXml(),
                       "Cannot find 'bad' font's properties file 'fonts/none.xml'"},
        BrokenFontCase{"UnsafePropertiesPath", "<font id=\"bad\" image=\"blocks_tex\" file=\"../bad.xml\"/>",
                       BlocksFontXml(), "Cannot find 'bad' font's properties file '../bad.xml'"},
        // A properties file that cannot be read as XML gives no font, rather than one without a glyph.
        BrokenFontCase{"PropertiesNotXml", "<font id=\"bad\" image=\"blocks_tex\" file=\"fonts/bad.xml\"/>",
                       "root:x:0:0:root:/root:/bin/bash\n",
                       "Font 'bad' properties 'fonts/bad.xml' are not XML or are damaged"},
        BrokenFontCase{"PropertiesNestedPastTheReader",
                       "<font id=\"bad\" image=\"blocks_tex\" file=\"fonts/bad.xml\"/>",
                       Doc("<Font>" +
                           []
                           {
                               // Builds 100 nested elements inside the root, past the depth the
                               // reader takes.
                               std::string deep;
                               for (int i = 0; i < 100; ++i) deep = "<a>" + deep + "</a>";
                               return deep;
                           }() +
                           "<Char Rect=\"0 0 8 15\" Width=\"10\" Code=\"A\"/></Font>"),
                       "Font 'bad' properties 'fonts/bad.xml' are not XML or are damaged"},
        // One byte of a character's "/>" changed: the walk stops there, every later character lost.
        BrokenFontCase{"PropertiesWithACharacterCut",
                       "<font id=\"bad\" image=\"blocks_tex\" file=\"fonts/bad.xml\"/>",
                       []
                       {
                           std::string xml = BlocksFontXml();
                           // Replaces the '>' of the first Char's "/>" with '6', so the walk stops
                           // at that character.
                           xml[xml.find("/>", xml.find("<Char")) + 1] = '6';
                           return xml;
                       }(),
                       "Font 'bad' properties 'fonts/bad.xml' cannot be read to their end"}),
    [](const ::testing::TestParamInfo<BrokenFontCase>& info) { return std::string(info.param.name); });

// A properties file cut short is named and gives no font, rather than one with whichever glyphs came
// first: cut inside its markup, between two of its characters, or after its last one, its root never closed.
TEST_F(TextTest, TruncatedPropertiesFileIsRefused)
{
    const std::string xml = BlocksFontXml();
    // Cuts within the early text break the markup itself. A cut at a later "<Char", or just before
    // the closing root, leaves whole characters but an unclosed root. The full length must load
    // with no warning.
    const std::pair<size_t, const char*> cuts[] = {
        {10, "are not XML or are damaged"},
        {60, "are not XML or are damaged"},
        {xml.size() / 2, "are not XML or are damaged"},
        {xml.find("<Char", xml.size() / 2), "cannot be read to their end"},
        {xml.size() - std::strlen("\n</Font>\n"), "cannot be read to their end"},
        {xml.size(), nullptr}};
    for (const auto& [cut, said] : cuts)
    {
        SCOPED_TRACE(cut);
        // Each cut starts from an empty manager and an empty log, so no earlier font or warning
        // counts.
        CFontManager::ResetForTests();
        m_Log.clear();
        WriteData("<font id=\"cut\" image=\"blocks_tex\" file=\"fonts/cut.xml\"/>",
                  {{"fonts/cut.xml", xml.substr(0, cut)}});
        LoadFonts();
        const CFont* font = CFontManager::Instance().GetItem("cut");
        // A font exists exactly when no refusal is expected.
        EXPECT_EQ(font != nullptr, said == nullptr);
        // Each refusal names the file once.
        EXPECT_EQ(CountLog("Font 'cut' properties 'fonts/cut.xml' "), said ? 1 : 0);
        if (said)
        {
            EXPECT_EQ(CountLog(said), 1);
        }
        if (font)
        {
            EXPECT_EQ(font->GetProperties()->glyphCount, BlockGlyphs().size() + 2); // and space, line feed
        }
    }
}

// A description an XML editor saved with a document type declaration (and a stylesheet note) before its
// root reads whole: every character is there.
TEST_F(TextTest, PropertiesWithADocumentTypeLoad)
{
    std::string xml = BlocksFontXml();
    const size_t root = xml.find("<Font");
    ASSERT_NE(root, std::string::npos);
    // Inserts a document type declaration and a processing instruction just before the root
    // element.
    xml.insert(root, "<!DOCTYPE Font SYSTEM \"font.dtd\">\n<?editor saved?>\n");
    WriteData("<font id=\"typed\" image=\"blocks_tex\" file=\"fonts/typed.xml\"/>",
              {{"fonts/typed.xml", xml}});
    LoadFonts();
    const CFont* font = CFontManager::Instance().GetItem("typed");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetProperties()->glyphCount, BlockGlyphs().size() + 2); // and space, line feed
    // No warning of any kind may name the font.
    EXPECT_EQ(CountLog("Font 'typed'"), 0);
}

// ---- Writing the caches ---------------------------------------------------------------------------

TEST_F(TextTest, WriteBindumpsRefusesUnsafePathsAndKeepsOldFilesWhole)
{
    // Loads "blocks", so one cache path is an ordinary one inside the folder.
    ASSERT_NE(Blocks(), nullptr);
    CFontManager& fonts = CFontManager::Instance();
    // The would-be cache outside the temporary folder. It is removed first, so a leftover file
    // cannot fail the check.
    const std::filesystem::path outside = m_Folder.Path().parent_path() / "x.bindump";
    std::filesystem::remove(outside);
    // Registers a block whose cache path climbs out of the folder.
    fonts.AddBuiltPropertiesForTests(
        "../x", BuildFontProperties(BlocksFontXml().c_str(), BlocksFontXml().size(),
                                    core::CTextureManager::Instance().GetItem("blocks_tex"), "x", "../x"));
    // A single refused path makes the whole call return false.
    EXPECT_FALSE(fonts.WriteBindumps());
    EXPECT_EQ(CountLog("Font cache path '../x.bindump' is not a safe relative path"), 1);
    EXPECT_FALSE(std::filesystem::exists(outside));
    // The safe one is written all the same.
    const std::filesystem::path cache = m_Folder.Path() / "fonts/blocks.xml.bindump";
    EXPECT_TRUE(std::filesystem::exists(cache));
}

TEST_F(TextTest, WriteBindumpsFailsInAReadOnlyFolder)
{
    ASSERT_NE(Blocks(), nullptr);
    const std::filesystem::path folder = m_Folder.Path() / "fonts";
    // An existing cache that the failed write must leave untouched.
    m_Folder.Write("fonts/blocks.xml.bindump", TextBytes("old cache"));
    // The folder is made read-only, so no file can be created in it or replaced.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    // The superuser writes anywhere: the check runs as an ordinary user for its duration.
    const bool dropped = geteuid() == 0 && seteuid(65534) == 0;
    // Still being root means the switch failed. The folder's mode is restored before skipping.
    if (geteuid() == 0)
    {
        chmod(folder.c_str(), 0755);
        GTEST_SKIP() << "cannot leave the superuser";
    }
    const bool written = CFontManager::Instance().WriteBindumps();
    // Returns to root before restoring the mode, since the ordinary user cannot change the mode of
    // a folder it does not own.
    if (dropped)
    {
        EXPECT_EQ(seteuid(0), 0);
    }
    // Restored on every path that reaches here, so the temporary folder can be written again.
    chmod(folder.c_str(), 0755);
    EXPECT_FALSE(written);
    EXPECT_EQ(CountLog("Cannot write font cache 'fonts/blocks.xml.bindump'"), 1);
    EXPECT_EQ(ReadFile(folder / "blocks.xml.bindump"), "old cache");
    // Counts only regular files in the folder.
    size_t files = 0;
    for (const auto& item : std::filesystem::directory_iterator(folder)) files += item.is_regular_file();
    EXPECT_EQ(files, 3u) << "no temporary file may stay behind"; // png, xml, old cache
}

} // namespace
} // namespace ko::graphics::testing
