// Text layout through the text render's queries (character positions, text size, hit test) on the
// font "blocks": letters advance 10 (V 11), the space 5, lines step 12 and are 16 high; "AV" kerns -2.
#include "graphics/text/TextFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace ko::graphics::testing
{
namespace
{

using misc::IntRect;
using misc::IntVector;

// The text in a heap block of exactly its units and one zero, so a read past it is caught.
std::unique_ptr<char16_t[]> Exact(const std::u16string& text)
{
    // The text is copied by count, not up to a zero, so embedded zeros (as in LengthStopsAtAZero)
    // come across as they are; the zero written after the last unit is what lets CalcCharPos read
    // the block as a terminated string.
    std::unique_ptr<char16_t[]> block(new char16_t[text.size() + 1]);
    std::copy(text.begin(), text.end(), block.get());
    block[text.size()] = 0;
    return block;
}

// The expected top-left corner CalcCharPos reports for one character. It is in the same
// coordinates as the box, so a box moved to (7, -3) moves it too: BoxOffset expects 7 + 40 = 47
// and -3 + 38 = 35.
struct At
{
    int index;
    int x, y;
};

// One parameter row. Each check runs only when its field is set: positions may be empty, size may
// be unset, failure may be null and pastIndex may be -1.
struct LayoutCase
{
    // Only name, text, flags, rect and positions are required. In the table, a length of 0 behaves
    // like the whole text, and a negative one does too (NegativeLengthIsTheWholeText gives 30 by
    // 16 for "abc").
    LayoutCase(const char* name, std::u16string text, uint32_t flags, IntRect rect, std::vector<At> positions,
               std::optional<IntVector> size = {}, int length = 0, const char* failure = nullptr,
               int pastIndex = -1)
        : name(name), text(std::move(text)), flags(flags), rect(rect), positions(std::move(positions)),
          size(size), length(length), failure(failure), pastIndex(pastIndex)
    {
    }

    const char* name;
    std::u16string text;
    uint32_t flags;
    IntRect rect;
    std::vector<At> positions;     // CalcCharPos (x, y) of these characters
    std::optional<IntVector> size; // CalcTextSize
    int length;                    // passed as is
    const char* failure;           // the log line of a refused request
    int pastIndex;                 // an index CalcCharPos refuses
};

// Alignment offsets in the table follow from this 100 by 50 box. For centred "ab" (20 wide), x is
// (100 - 20) / 2 = 40. Vertical centring uses the 12-pixel line step, not the 16-pixel height: (50
// - 12) / 2 = 19, and bottom is 50 - 12 = 38.
const IntRect kBox(0, 0, 100, 50);

const std::vector<LayoutCase>& LayoutCases()
{
    // Justify spreads the spare width over the gaps between words. "ab cd ef" is 70 wide, so the
    // 30 spare in a 100-wide box gives 15 to each of the two gaps: 'c' lands at 20 + 5 + 15 = 40
    // and 'e' at 80. With a wrap box 44 wide, "ab cd" (45 wide) breaks after the space, yet
    // CalcTextSize still expects 45 by 16. "AV" puts V at 10 - 2 = 8, giving a width of 8 + 11 =
    // 19.
    static const std::vector<LayoutCase> cases = {
        {"LeftTopByDefault", u"ab", 0, kBox, {{0, 0, 0}, {1, 10, 0}}, IntVector(20, 16)},
        {"LeftTopFlags", u"ab", 0x20 | 0x100, kBox, {{0, 0, 0}, {1, 10, 0}}},
        {"Centre", u"ab", 0x40, kBox, {{0, 40, 0}, {1, 50, 0}}},
        {"Right", u"ab", 0x80, kBox, {{0, 80, 0}}},
        {"VerticalCentre", u"ab", 0x200, kBox, {{0, 0, 19}}},
        {"Bottom", u"ab", 0x400, kBox, {{1, 10, 38}}},
        {"BoxOffset", u"ab", 0x40 | 0x400, IntRect(7, -3, 100, 50), {{0, 47, 35}}},
        {"WiderThanTheBoxStartsAtItsLeft", u"abcdefghijkl", 0x80, kBox, {{0, 0, 0}, {11, 110, 0}}},
        {"JustifyWithTwoWordsAddsNothing", u"ab cd", 0x800, kBox, {{3, 25, 0}}},
        {"JustifyWithThreeWords", u"ab cd ef", 0x800, kBox, {{3, 40, 0}, {6, 80, 0}, {7, 90, 0}}},
        {"JustifyWiderThanTheBoxAddsNothing", u"ab cd ef", 0x800, IntRect(0, 0, 60, 50), {{6, 50, 0}}},
        {"TwoHorizontalAlignments", u"ab", 0x40 | 0x80, kBox, {}, {}, 0, "Invalid horizontal text alignment"},
        {"LeftAndJustify", u"ab", 0x20 | 0x800, kBox, {}, {}, 0, "Invalid horizontal text alignment"},
        {"TwoVerticalAlignments", u"ab", 0x200 | 0x400, kBox, {}, {}, 0, "Invalid vertical text alignment"},
        {"WrapWithMode2", u"ab", 0x8 | 0x2, kBox, {}, {}, 0, "Invalid text wrapping flags"},
        {"WrapWithMode4", u"ab", 0x8 | 0x4, kBox, {}, {}, 0, "Invalid text wrapping flags"},
        {"MeasureClearsAlignmentAndWrap",
         u"ab cd",
         0x1 | 0x40 | 0x80 | 0x200 | 0x400 | 0x8,
         IntRect(0, 0, 30, 50),
         {{0, 0, 0}, {4, 35, 0}}},
        {"WrapBreaksAtTheSpace",
         u"ab cd",
         0x8,
         IntRect(0, 0, 44, 50),
         {{1, 10, 0}, {2, 20, 0}, {3, 0, 12}, {4, 10, 12}},
         IntVector(45, 16)},
        {"WrapNotNeeded", u"ab cd", 0x8, IntRect(0, 0, 46, 50), {{4, 35, 0}}},
        {"WrapCentresEachLine", u"ab cd", 0x8 | 0x40, IntRect(0, 0, 44, 50), {{0, 12, 0}, {3, 12, 12}}},
        {"OverLongWordBreaksAfterTheOverflow",
         u"abcdef",
         0x8,
         IntRect(0, 0, 25, 50),
         {{2, 20, 0}, {3, 0, 12}, {5, 20, 12}}},
        {"BoxNarrowerThanAGlyph", u"ab", 0x8, IntRect(0, 0, 0, 50), {{0, 0, 0}, {1, 0, 12}}},
        {"TrailingLineFeedAddsNoLine", u"ab\n", 0, kBox, {{2, 20, 0}}, IntVector(20, 16)},
        {"LineFeedStartsALine", u"ab\ncd", 0, kBox, {{3, 0, 12}, {4, 10, 12}}, IntVector(20, 28)},
        {"OnlyALineFeed", u"\n", 0, kBox, {{0, 0, 0}}, IntVector(0, 16)},
        {"CentredTallerThanTheBoxStartsAtTheTop",
         u"a\nb\nc\nd\ne",
         0x200,
         IntRect(0, 0, 100, 20),
         {{0, 0, 0}, {8, 0, 48}}},
        {"BottomTallerThanTheBoxStartsAtTheTop", u"a\nb\nc", 0x400, IntRect(0, 0, 100, 20), {{0, 0, 0}}},
        {"Kerning", u"AV", 0, kBox, {{1, 8, 0}}, IntVector(19, 16)},
        {"KerningResetsAfterALineFeed", u"A\nV", 0, kBox, {{2, 0, 12}}},
        {"KerningResetsAfterAWrap", u"AV", 0x8, IntRect(0, 0, 10, 50), {{1, 0, 12}}},
        {"MissingCharacterBreaksThePair", u"A\u4E00V", 0, kBox, {{2, 10, 0}}},
        {"MissingCharactersAddNothing", u"a\u4E00\u4E01b", 0, kBox, {{3, 10, 0}}, IntVector(20, 16)},
        {"MissingCharactersStillEndTheWalk", u"\u4E00\u4E01x", 0x8, IntRect(0, 0, 0, 50), {{2, 0, 24}}},
        {"OnlyMissingCharacters", u"\u4E00\u4E01", 0x8, IntRect(0, 0, 5, 50), {}, IntVector(0, 16)},
        {"LengthPastTheText", u"ab", 0, kBox, {{1, 10, 0}}, IntVector(20, 16), 50, nullptr, 2},
        {"NegativeLengthIsTheWholeText", u"abc", 0, kBox, {{2, 20, 0}}, IntVector(30, 16), -5},
        {"ShorterLength", u"abc", 0, kBox, {{1, 10, 0}}, IntVector(20, 16), 2, nullptr, 2},
        {"LengthStopsAtAZero", std::u16string(u"ab\0cd", 5), 0, kBox, {}, IntVector(20, 16), 5, nullptr, 2},
        {"NoBreakSpaceDoesNotBreak", u"ab\u00A0cd", 0x8, IntRect(0, 0, 44, 50), {{4, 35, 0}}},
        {"IdeographicSpaceBreaks", u"ab\u3000cd", 0x8, IntRect(0, 0, 47, 50), {{3, 0, 12}}},
        {"EmptyTextIsTheBoxCorner", u"", 0x8, IntRect(5, 6, 100, 50), {{9, 5, 6}}, IntVector(0, 0)},
    };
    return cases;
}

class TextLayoutTest : public TextTest, public ::testing::WithParamInterface<LayoutCase>
{
};

// Each case loads a fresh "blocks" font and runs its position, refusal, size and failure checks in
// turn, all on the same heap copy of the text.
TEST_P(TextLayoutTest, QueriesSeeTheLayout)
{
    const LayoutCase& c = GetParam();
    const CFont* font = Blocks();
    ASSERT_NE(font, nullptr);
    const std::unique_ptr<char16_t[]> text = Exact(c.text);
    for (const At& at : c.positions)
    {
        // Presetting -1 keeps a call that leaves out untouched from passing for a character placed
        // at 0.
        IntRect out(-1, -1, -1, -1);
        ASSERT_TRUE(Text().CalcCharPos(font, text.get(), c.rect, c.flags, c.length, at.index, out))
            << at.index;
        EXPECT_EQ(out.x, at.x) << "character " << at.index;
        EXPECT_EQ(out.y, at.y) << "character " << at.index;
    }
    // An index at or past the effective length must be refused. In LengthPastTheText, index 2 is
    // refused even though 50 was passed as the length.
    if (c.pastIndex >= 0)
    {
        IntRect out;
        EXPECT_FALSE(Text().CalcCharPos(font, text.get(), c.rect, c.flags, c.length, c.pastIndex, out));
    }
    if (c.size)
    {
        // Presetting -1 keeps an untouched size from passing as the expected (0, 0) of
        // EmptyTextIsTheBoxCorner.
        IntVector size(-1, -1);
        ASSERT_TRUE(Text().CalcTextSize(font, text.get(), c.rect, c.flags, c.length, size));
        EXPECT_EQ(size, *c.size);
    }
    // Bad flags make both CalcCharPos and HitTest refuse. Each logs the line once, hence the count
    // of 2, and HitTest still sets the index to -1.
    if (c.failure)
    {
        IntRect out;
        int index = 0;
        bool left = false, upper = false;
        EXPECT_FALSE(Text().CalcCharPos(font, text.get(), c.rect, c.flags, c.length, 0, out));
        EXPECT_FALSE(Text().HitTest(font, text.get(), c.rect, c.flags, c.length, IntVector(1, 1), false,
                                    index, left, upper));
        EXPECT_EQ(index, -1);
        EXPECT_EQ(CountLog(std::string("[graphics][2]: ") + c.failure), 2);
        // Nothing is drawn either.
        Open(1024, 768);
        ASSERT_TRUE(m_Renderer->BeginScene());
        m_Renderer->RenderText(font, text.get(), IntRect(10, 10, 100, 50), c.flags, c.length, Color(),
                               Color(255, 255, 0, 255), Color(), Color(0, 0, 0, 0), -1, -1);
        m_Renderer->EndScene();
        EXPECT_EQ(Px(11, 11), 0xFF000000u);
    }
    else
    {
        // A valid case must reach its results without any graphics log line at all.
        EXPECT_EQ(CountLog("[graphics]"), 0);
    }
}

// Each case's name becomes its test name, so the names in the table must be unique and usable as
// identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, TextLayoutTest, ::testing::ValuesIn(LayoutCases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& info)
                         { return std::string(info.param.name); });

// The box is placed at (300, 200), but the expected results read these points from near the
// origin. "left" and "upper" tell which half of the hit character the point falls in; with exact
// set, a point off every character gives -1.
struct HitCase
{
    const char* name;
    std::u16string text;
    IntVector point;
    bool exact;
    int index;
    bool left, upper;
};

class TextHitTest : public TextTest, public ::testing::WithParamInterface<HitCase>
{
};

TEST_P(TextHitTest, FindsTheCharacterUnderThePoint)
{
    const HitCase& c = GetParam();
    const CFont* font = Blocks();
    ASSERT_NE(font, nullptr);
    // All three outputs start at values the call must overwrite, so a HitTest that writes nothing
    // fails.
    int index = 99;
    bool left = !c.left, upper = !c.upper;
    ASSERT_TRUE(Text().HitTest(font, c.text.c_str(), IntRect(300, 200, 100, 50), 0, 0, c.point, c.exact,
                               index, left, upper));
    EXPECT_EQ(index, c.index);
    // When nothing is hit, only the -1 index is specified; the halves are not checked.
    if (c.index >= 0)
    {
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(upper, c.upper);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextHitTest,
    ::testing::Values(HitCase{"NearestLeftOfTheFirst", u"abc", IntVector(-5, 5), false, 0, true, true},
                      HitCase{"ExactRightHalfOfTheSecond", u"abc", IntVector(16, 9), true, 1, false, false},
                      HitCase{"ExactBesideTheText", u"abc", IntVector(200, 3), true, -1, false, false},
                      HitCase{"NearestBesideTheText", u"abc", IntVector(200, 3), false, 2, false, true},
                      HitCase{"NearestOnTheSecondLine", u"ab\ncd", IntVector(14, 20), false, 4, true, false},
                      HitCase{"NearestPastTheLineEndIsTheLineFeed", u"ab\ncd", IntVector(100, 5), false, 2,
                              false, true},
                      HitCase{"NearestBelowEveryLine", u"ab\ncd", IntVector(5, 90), false, -1, false, false},
                      HitCase{"EmptyText", u"", IntVector(0, 0), false, -1, false, false}),
    [](const ::testing::TestParamInfo<HitCase>& info) { return std::string(info.param.name); });

// Both refusals log at level 3 under RenderText's name, once each. RenderText with a null font
// then leaves the frame black.
TEST_F(TextTest, NullFontOrTextIsRefused)
{
    const CFont* font = Blocks();
    IntRect out;
    IntVector size;
    EXPECT_FALSE(Text().CalcCharPos(font, nullptr, kBox, 0, 0, 0, out));
    EXPECT_FALSE(Text().CalcTextSize(nullptr, u"ab", kBox, 0, 0, size));
    EXPECT_EQ(CountLog("[graphics][3]: CTextRender::RenderText - invalid string pointer"), 1);
    EXPECT_EQ(CountLog("[graphics][3]: CTextRender::RenderText - invalid font pointer"), 1);
    Open(1024, 768);
    ASSERT_TRUE(m_Renderer->BeginScene());
    m_Renderer->RenderText(nullptr, u"ab", IntRect(0, 0, 100, 50), 0, 0, Color(), Color(255, 255, 0, 255),
                           Color(), Color(0, 0, 0, 0), -1, -1);
    m_Renderer->EndScene();
    EXPECT_EQ(Px(1, 1), 0xFF000000u);
}

TEST(TextWhitespace, FixedSetWhateverTheLocale)
{
    // A range-for over a string literal also visits its closing zero; the if skips it.
    for (const char16_t c : u"\t\n\v\f\r \u1680\u2000\u2006\u2008\u200A\u2028\u2029\u205F\u3000")
        if (c)
        {
            EXPECT_TRUE(CTextRender::IsWhitespace(c)) << int(c);
        }
    // These are the near misses: no-break and figure spaces, the next line code, zero width space
    // and the byte order mark, none of which count as whitespace.
    for (const char16_t c : u"a_\u00A0\u2007\u202F\u0085\u200B\uFEFF")
        if (c)
        {
            EXPECT_FALSE(CTextRender::IsWhitespace(c)) << int(c);
        }
    // Nothing else in the whole range: 21 units in all.
    int count = 0;
    // The loop walks every one of the 65536 UTF-16 code units. The expected 21 is 0x09–0x0D and
    // the space (6), U+1680, U+2000–U+200A without U+2007 (10), U+2028, U+2029, U+205F and U+3000.
    for (uint32_t c = 0; c <= 0xFFFF; ++c) count += CTextRender::IsWhitespace(uint16_t(c));
    EXPECT_EQ(count, 21);
}

} // namespace
} // namespace ko::graphics::testing
