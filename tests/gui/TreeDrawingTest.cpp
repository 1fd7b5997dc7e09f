// The tree's rows on the memory sink, probed pixel by pixel: expander frames, icons, text colours and
// the selection fill, the drop line and the drop target, and the clip inside the insets and the scroll
// bars. Texts are made of '#', the test font's solid cell (8 wide, 10 apart, drawn from a pixel left
// of the pen and 16 high from the row's top).
#include "gui/TreeFixture.h"

namespace ko::test
{
namespace
{

constexpr uint32_t kOwnColour = 0xFF10E010u;

class TreeDrawing : public TreeTest
{
protected:
    // The pixel of a row's text cell i, a little inside it: the glyph of the row at depth d starts a
    // pixel before the pen at level (d + 1) plus the icon.
    uint32_t TextPx(int row, int depth, int cell) const
    {
        const int pen = kTreeX + kInset + (depth + 1) * kLevel + kIconSize;
        return Px(pen - 1 + 10 * cell + 3, kTreeY + kInset + row * kRowH + 3);
    }
};

TEST_F(TreeDrawing, RowsShowExpandersIconsColoursAndSelection)
{
    Build({"###++", ".##", ".#", "####+", ".#####", "######+", "#######"});
    N("##").RaiseFlag(CNode::FlagSelected);
    N("#").SetColor(graphics::Color(0x10, 0xE0, 0x10, 255));
    N("#######").SetColor(graphics::Color(0x10, 0xE0, 0x10, 255));
    N("#######").RaiseFlag(CNode::FlagSelected);
    Frame();

    struct Probe
    {
        const char* what;
        int x, y;
        uint32_t colour;
    } probes[] = {
        // Expanders: frame 0 for an open group and for an empty one, frame 1 for a closed one with
        // children; none for other nodes. The boxes are 8 x 8, centred in the 20-wide level column.
        {"open group", 110, 55, kExpanded},
        {"open group's box end", 117, 62, kExpanded},
        {"beyond the box", 118, 59, kBackground},
        {"closed group", 114, 89, kCollapsed},
        {"empty group", 114, 99, kExpanded},
        {"leaf", 134, 79, kBackground},
        {"icon", 124, 55, kIcon},
        {"icon's end", 130, 62, kIcon},
        // The selection fill lies behind the text, as wide as the text; the selected text colour wins
        // over a node's own.
        {"between selected cells", 159, 67, kSelectionFill},
        {"fill's end", 171, 73, kSelectionFill},
        {"past the fill", 172, 67, kBackground},
        {"a selected node's own colour gives way", 134, 107, kTextSelected},
        {"fill of the top-level row", 139, 107, kSelectionFill},
    };
    for (const Probe& p : probes) EXPECT_EQ(Px(p.x, p.y), p.colour) << p.what;
    EXPECT_EQ(TextPx(0, 0, 0), kTextNormal);
    EXPECT_EQ(TextPx(1, 1, 1), kTextSelected);
    EXPECT_EQ(TextPx(2, 1, 0), kOwnColour);
    // The hidden child draws nothing: the empty group's row follows the closed group's.
    EXPECT_EQ(TextPx(4, 0, 5), kTextNormal);
    // What the cells leave of the two fills: 5 columns of the first, 15 of the second, 10 rows each.
    EXPECT_EQ(CountPx(kSelectionFill, kTreeX, kTreeY, kTreeX + 300, kTreeY + 200), (5 + 15) * 10);
}

// While dragging, the row the drop would go beside gets a line above or below its text; a group it
// would go into is drawn selected in the drag target colour.
TEST_F(TreeDrawing, DragsShowTheDropLineOrTheTarget)
{
    struct Case
    {
        const char* what;
        const char* target;
        int dy;
        std::vector<std::pair<misc::IntVector, uint32_t>> probes;
        int linePixels; // what the cells drawn after it leave of the 40-pixel line
    } cases[] = {
        {"before",
         "###",
         2,
         {{{170, 64}, kDragTarget},
          {{139, 64}, kDragTarget},
          {{131, 64}, kTextNormal},
          {{172, 64}, kBackground},
          {{170, 74}, kBackground}},
         40 - 7 - 8 - 8},
        {"after", "###", 8, {{{170, 74}, kDragTarget}, {{170, 64}, kBackground}}, 40 - 7 - 3 * 8},
        {"into",
         "####",
         5,
         {{{170, 78}, kDragTarget}, {{134, 77}, kTextSelected}, {{170, 84}, kBackground}},
         -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        tree->Clear();
        nodes.clear();
        Build({"##", "###", "####++", ".#"});
        DragOnto(On("#"), On(c.target, Text, c.dy), false);
        ASSERT_EQ(Name(tree->GetDropTarget()), c.target);
        Frame();
        for (const auto& [at, colour] : c.probes) EXPECT_EQ(Px(at.x, at.y), colour) << at.x << "," << at.y;
        // The line is one pixel high and 40 long from the text's start, under the cells drawn after it.
        if (c.linePixels >= 0)
        {
            EXPECT_EQ(CountPx(kDragTarget, kTreeX, kTreeY, kTreeX + 300, kTreeY + 200), c.linePixels);
        }
        const misc::IntVector end = On("#");
        Release(end.x, end.y);
        Frame();
    }
}

// Rows outside the view are passed over, but not those whose pictures reach into it: an icon drawn at a
// texture taller than its rectangle hangs down from a row above the view, a tall one stands up from a
// row below it. The same with the rows' measure out of date and up to date.
TEST_F(TreeDrawing, PicturesReachingIntoTheViewFromRowsOutsideItAreDrawn)
{
    constexpr uint32_t kTall = 0xFFE0A000u;
    Texture("tall", kIconSize, 60, kTall);
    Lines outline{"top++"};
    for (int i = 0; i < 40; ++i)
        outline.push_back("." + std::string(1, char('a' + i % 26)) + std::string(size_t(i / 26), 'z'));
    Build(outline);
    tree->SetScrollValue(true, 100); // the view starts at row 10
    CNode& above = N("e");           // row 5: drawn from its top + 1 down to + 61
    CNode& below = N("dz");          // row 30: drawn from its top - 25
    above.GetIcon() = graphics::CImage(StringA88("tall"));
    above.GetIcon().SetRect(misc::FloatRect(0, 0, kIconSize, kIconSize));
    below.GetIcon() = graphics::CImage(StringA88("tall"));
    for (bool measured : {false, true})
    {
        SCOPED_TRACE(measured ? "measured" : "not measured");
        if (measured) tree->UpdateNodes();
        ASSERT_EQ(tree->GetScrollValue(true), 100.0f);
        Frame();
        // Between the icons of the rows in view, which are drawn after.
        EXPECT_EQ(Px(147, kTreeY + kInset + 9), kTall);
        EXPECT_EQ(Px(147, kTreeY + kInset + kViewH - 4), kTall);
    }
}

// Rows are cut at the insets and beside the scroll bars, wherever the scroll puts them.
TEST_F(TreeDrawing, RowsAreClippedInsideTheInsetsAndTheBars)
{
    const std::string wide(40, '#');
    Lines outline{"#++"};
    for (int i = 0; i < 30; ++i) outline.push_back("." + wide + std::string(size_t(i), '#'));
    Build(outline);
    tree->SetScrollValue(true, 5);
    tree->SetScrollValue(false, 8);
    Frame();
    struct Probe
    {
        const char* what;
        int x, y;
        bool rows; // whether a row's colour shows there
    } probes[] = {
        {"expander below the top inset", 106, 54, true},    {"expander in the top inset", 106, 53, false},
        {"expander in the left inset", 103, 56, false},     {"text at the view's right edge", 385, 100, true},
        {"text under the vertical bar", 386, 100, false},   {"text at the view's bottom", 200, 235, true},
        {"text under the horizontal bar", 200, 236, false}, {"text in the bottom inset", 200, 247, false},
    };
    for (const Probe& p : probes)
    {
        const uint32_t px = Px(p.x, p.y);
        EXPECT_EQ(px == kExpanded || px == kTextNormal, p.rows) << p.what << " " << std::hex << px;
    }
    EXPECT_EQ(Px(106, 56), kExpanded);
    EXPECT_EQ(Px(126, 52), kBackground);  // the first row's cell, above the view
    EXPECT_EQ(Px(397, 100), kBackground); // the right inset beside the bar
}

} // namespace
} // namespace ko::test
