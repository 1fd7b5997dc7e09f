// The tree's scroll bars: where the template puts them, the ranges the visible rows give them, the
// wheel, ScrollToNode, and the edge scrolling of a drag, all through the rows they move.
#include "gui/TreeFixture.h"

#include "gui/widgets/ScrollWidget.h"

namespace ko::test
{
namespace
{

using gui::CScrollWidget;
using misc::FloatVector;
using misc::IntVector;

class TreeScroll : public TreeTest
{
protected:
    // An expanded group "top" of n children named by letters ("a", "b", ... "z", "aa", ...), then the
    // extra lines.
    void BuildRows(int n, const Lines& extra = {})
    {
        Lines outline{"top++"};
        for (int i = 0; i < n; ++i) outline.push_back("." + Letters(i));
        outline.insert(outline.end(), extra.begin(), extra.end());
        Build(outline);
    }
    static std::string Letters(int i)
    {
        std::string s;
        for (++i; i > 0; i = (i - 1) / 26) s.insert(s.begin(), char('a' + (i - 1) % 26));
        return s;
    }
    // The node under a window point, or "-".
    std::string Under(int x, int y) const
    {
        CNode* found = nullptr;
        misc::FloatRect row;
        tree->FindNodeByPos(FloatVector(float(x - kTreeX), float(y - kTreeY)), found, row);
        return Name(found);
    }
    CScrollWidget& Vertical() const { return *tree->GetScroll(true); }
    CScrollWidget& Horizontal() const { return *tree->GetScroll(false); }
};

TEST_F(TreeScroll, BarsSitInsideTheInsetsAndFollowTheTreesSize)
{
    EXPECT_EQ(tree->GetPreferredSize(), FloatVector(2 * kLevel + 40 + kBar, kBar + 40));
    EXPECT_EQ(Vertical().GetOffset(), FloatVector(300 - kInset - kBar, kInset));
    EXPECT_EQ(Vertical().GetSize(), FloatVector(kBar, kViewH));
    EXPECT_EQ(Horizontal().GetOffset(), FloatVector(kInset, 200 - kInset - kBar));
    EXPECT_EQ(Horizontal().GetSize(), FloatVector(kViewW, kBar));
    EXPECT_EQ(Vertical().GetAnchors(), 14);
    EXPECT_EQ(Horizontal().GetAnchors(), 11);
    EXPECT_TRUE(Vertical().IsVertical());
    EXPECT_FALSE(Horizontal().IsVertical());
    // A wheel notch or an arrow moves one row.
    EXPECT_EQ(Vertical().GetWheelStep(), float(kRowH));
    EXPECT_EQ(Vertical().GetButtonValue(), float(kRowH));
    // The background lies under both bars.
    const auto& children = tree->GetWidgets();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0].get(), &Horizontal());
    EXPECT_EQ(children[1].get(), &Vertical());
}

TEST_F(TreeScroll, RangesFollowTheVisibleRows)
{
    BuildRows(30, {".abcdefghijklmnopqrstuvwxyz"});
    // 32 rows; the long one at level 1 is the widest: 20 + 20 + 8 + 260.
    EXPECT_EQ(Vertical().GetMaxValue(), float(32 * kRowH + 1));
    EXPECT_EQ(Vertical().GetPageSize(), float(kViewH));
    EXPECT_EQ(Horizontal().GetMaxValue(), float(2 * kLevel + kIconSize + 260 + kLevel));
    EXPECT_EQ(Horizontal().GetPageSize(), float(kViewW));
    EXPECT_EQ(Horizontal().GetButtonValue(), float(kViewW) / 2);

    // Changing a node alone changes no range; the next operation that lays the rows out does.
    N("top").ClearFlag(CNode::FlagExpanded);
    EXPECT_EQ(Vertical().GetMaxValue(), float(32 * kRowH + 1));
    N("top").RaiseFlag(CNode::FlagExpanded);
    PressAt(On("top", Expander));
    EXPECT_EQ(Vertical().GetMaxValue(), float(kRowH + 1));
    EXPECT_EQ(Horizontal().GetMaxValue(), float(kLevel + kIconSize + 30 + kLevel));
}

// Rows are measured once and then added to one by one; whatever changes them through the nodes (texts,
// icons, expanding) is measured again at the next operation, here an addition to a closed group.
TEST_F(TreeScroll, RangesFollowChangesMadeThroughTheNodes)
{
    BuildRows(3, {"closed+", "shut+"});
    EXPECT_EQ(Vertical().GetMaxValue(), float(6 * kRowH + 1));
    EXPECT_EQ(Horizontal().GetMaxValue(), float(kLevel + kIconSize + 60 + kLevel)); // "closed"
    ASSERT_NE(tree->AddNode(graphics::CImage(), u"abcdefghijklmnopqrstuvwxyz", &N("closed"), 0, 0), nullptr);
    EXPECT_EQ(Vertical().GetMaxValue(), float(6 * kRowH + 1));
    EXPECT_EQ(Horizontal().GetMaxValue(), float(kLevel + kIconSize + 60 + kLevel));
    ASSERT_NE(tree->AddNode(graphics::CImage(), u"abcdefgh", &N("top"), 0, 0), nullptr);
    EXPECT_EQ(Vertical().GetMaxValue(), float(7 * kRowH + 1));
    EXPECT_EQ(Horizontal().GetMaxValue(), float(2 * kLevel + 80 + kLevel));

    struct Case
    {
        const char* what;
        std::function<void()> change;
        int rows;
        int width; // of the widest row
    } cases[] = {
        {"a longer text", [this] { N("a").SetText(u"abcdefghijklmnopqrst"); }, 7,
         2 * kLevel + kIconSize + 200},
        {"a wider icon", [this] { N("b").GetIcon().SetRect(misc::FloatRect(0, 0, 300, 8)); }, 7,
         2 * kLevel + 300 + 10},
        {"a group opened", [this] { N("closed").RaiseFlag(CNode::FlagExpanded); }, 8, 2 * kLevel + 300 + 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.change();
        ASSERT_NE(tree->AddNode(graphics::CImage(), u"x", &N("shut"), 0, 0), nullptr);
        EXPECT_EQ(Vertical().GetMaxValue(), float(c.rows * kRowH + 1));
        EXPECT_EQ(Horizontal().GetMaxValue(), float(c.width + kLevel));
    }
    // The tree's own operations measure again at once.
    EXPECT_TRUE(tree->MoveNode(N("c"), &N("shut"), nullptr));
    EXPECT_EQ(Vertical().GetMaxValue(), float(7 * kRowH + 1));
    tree->RemoveNode(N("b"));
    EXPECT_EQ(Vertical().GetMaxValue(), float(6 * kRowH + 1));
    EXPECT_EQ(Horizontal().GetMaxValue(), float(2 * kLevel + 260 + kLevel));
}

// A wheel notch towards the user moves the rows up by one; the bar tells the tree's parent.
TEST_F(TreeScroll, TheWheelMovesTheRows)
{
    BuildRows(30);
    const IntVector p = On("b");
    EXPECT_EQ(Under(p.x, p.y), "b");
    log->actions.clear();
    Wheel(p.x, p.y, -120);
    Frame();
    EXPECT_EQ(tree->GetScrollValue(true), float(kRowH));
    EXPECT_EQ(Under(p.x, p.y), "c");
    EXPECT_EQ(log->actions, Lines{"value_changed"});
    tree->SetScrollValue(true, 5 * kRowH);
    EXPECT_EQ(Under(p.x, p.y), "g");
    tree->SetScrollValue(false, 7);
    EXPECT_EQ(tree->GetScrollValue(false), 0.0f); // nothing is wider than the view
}

TEST_F(TreeScroll, ScrollToNodePutsItThreeRowsDown)
{
    BuildRows(40, {".abcdefghijklmnopqrstuvwxyz", "hid+", ".hidden"});
    struct Case
    {
        const char* node;
        float vertical, horizontal;
    } cases[] = {
        {"top", 0, 0},
        {"b", 0, kLevel},                       // row 2
        {"x", (24 - 3) * kRowH, kLevel},        // row 24
        {"hidden", 43 * kRowH + 1 - kViewH, 0}, // not shown: the end of the rows, as far as it goes
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.node);
        tree->ScrollToNode(N(c.node));
        EXPECT_EQ(tree->GetScrollValue(true), c.vertical);
        EXPECT_EQ(tree->GetScrollValue(false), c.horizontal);
    }
}

// Moves of a drag within a font's height of the view's edges scroll by one each, and the drop lands
// on the row the pointer is over once scrolled.
TEST_F(TreeScroll, DragsScrollAtTheEdges)
{
    BuildRows(40, {".abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"});
    Handle();
    const IntVector from = On("a");
    Press(from.x, from.y);
    const int bottom = kTreeY + 200 - kBar - kRowH; // the bottom band starts here
    for (int i = 0; i < 5; ++i) Move(from.x, bottom + 2, platform::MK_LBUTTON);
    Move(from.x, bottom - 1, platform::MK_LBUTTON); // just above the band: no scrolling
    Frame();
    EXPECT_EQ(tree->GetScrollValue(true), 5.0f);
    for (int i = 0; i < 3; ++i) Move(kTreeX + 300 - kBar - kRowH, from.y, platform::MK_LBUTTON);
    Move(kTreeX + kRowH, from.y, platform::MK_LBUTTON);
    Move(from.x, kTreeY + kRowH, platform::MK_LBUTTON);
    Frame();
    EXPECT_EQ(tree->GetScrollValue(false), 2.0f);
    EXPECT_EQ(tree->GetScrollValue(true), 4.0f);
    EXPECT_TRUE(tree->IsDragging());

    // Scrolled by hand, the rows under the pointer are others; the drop goes after "h" (row 8), low in
    // whose row the pointer is.
    const int scrolled = 5 * kRowH + 4;
    tree->SetScrollValue(true, float(scrolled));
    tree->SetScrollValue(false, 0);
    const IntVector to(from.x, kTreeY + kInset + 8 * kRowH - scrolled + 9);
    Move(to.x, to.y, platform::MK_LBUTTON);
    Release(to.x, to.y);
    Frame();
    EXPECT_EQ(events.Of("moved"), Lines{"moved a top"});
    EXPECT_EQ(N("a").GetPrevSibling(), &N("h"));
}

// The wheel during a drag moves the target with the rows.
TEST_F(TreeScroll, TheWheelMovesTheDropTarget)
{
    BuildRows(30);
    DragOnto(On("a"), On("c", Text, 2), false);
    EXPECT_EQ(Name(tree->GetDropTarget()), "c");
    const IntVector at = On("c");
    Wheel(at.x, at.y, -120);
    Frame();
    EXPECT_EQ(Name(tree->GetDropTarget()), "d");
    Release(at.x, at.y);
    Frame();
}

} // namespace
} // namespace ko::test
