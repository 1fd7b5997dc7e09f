// The tree through real mouse messages: expander presses, plain, Control and Shift selection with the
// handler's refusals, double clicks on each part of a row, drags and their drop positions and
// refusals, and handlers or scripts that change the tree while the mouse is at work.
#include "gui/TreeFixture.h"

namespace ko::test
{
namespace
{

using misc::IntVector;
constexpr int kShift = gui::CBaseWidget::ShiftPressed, kControl = gui::CBaseWidget::ControlPressed;

class TreeInput : public TreeTest
{
protected:
    std::string Selected() const
    {
        CTreeWidget::SelectedNodesT selected;
        tree->GetSelectedNodes(selected);
        std::string out;
        for (const CNode* n : selected) out += (out.empty() ? "" : " ") + Name(n);
        return out;
    }
};

// The expander box of any row toggles it, group or not; collapsing deselects what it hides and says so.
TEST_F(TreeInput, ExpanderPressesToggleRows)
{
    Build({"a++", ".b", ".c", "d+", "e"});
    N("b").RaiseFlag(CNode::FlagSelected);
    Handle();
    PressAt(On("a", Expander));
    EXPECT_EQ(Outline(*tree), "a .b .c d e");
    EXPECT_EQ(log->selectionChanges, 1);
    PressAt(On("a", Expander));
    EXPECT_EQ(Outline(*tree), "a+ .b .c d e");
    EXPECT_EQ(log->selectionChanges, 1);
    PressAt(On("d", Expander)); // a group without children opens all the same
    PressAt(On("e", Expander)); // so does a plain node
    EXPECT_EQ(Outline(*tree), "a+ .b .c d+ e+");
    // The box is half open: its right edge is the icon column's business, not the expander's.
    PressAt(On("b", Expander) + IntVector(4, 0));
    EXPECT_EQ(Outline(*tree), "a+ .b* .c d+ e+");
    EXPECT_EQ(events.Of("select"), Lines{"select b -"});
    EXPECT_EQ(log->selectionChanges, 2);
}

// Each case presses in turn (a node, a part of its row, the modifiers held) with the handler refusing
// some nodes, then reads the selection, the anchor and how often "selection_changed" was sent.
TEST_F(TreeInput, PressesSelectByTheirModifiers)
{
    struct Press
    {
        const char* node;
        int modifiers;
        Part part;
    };
    struct Case
    {
        const char* what;
        std::vector<Press> presses;
        std::vector<std::pair<std::string, bool>> answers; // "select b" false, "icon a" true...
        const char* selected;
        const char* anchor;
        int reports;
    } cases[] = {
        {"plain", {{"a", 0, Text}}, {}, "a", "a", 1},
        {"plain again elsewhere", {{"a", 0, Text}, {"c", 0, Text}}, {}, "c", "c", 2},
        {"on the icon", {{"a", 0, Icon}}, {}, "a", "a", 1},
        {"on an icon the handler takes", {{"a", 0, Icon}}, {{"icon a", true}}, "", "-", 0},
        {"control adds and removes",
         {{"a", 0, Text}, {"c", kControl, Text}, {"a", kControl, Text}},
         {},
         "c",
         "a",
         3},
        {"shift down a range", {{"b", 0, Text}, {"d", kShift, Text}}, {}, "b c d", "b", 2},
        {"shift up a range", {{"d", 0, Text}, {"b", kShift, Text}}, {}, "b c d", "d", 2},
        {"shift with a refusal inside",
         {{"b", 0, Text}, {"d", kShift, Text}},
         {{"select c", false}},
         "b d",
         "b",
         2},
        {"shift keeps other groups",
         {{"x", 0, Text}, {"a", kControl, Text}, {"c", kShift, Text}},
         {},
         "a b c x",
         "a",
         3},
        {"shift into another group is plain", {{"a", 0, Text}, {"x", kShift, Text}}, {}, "x", "x", 2},
        {"control shift into another group",
         {{"a", 0, Text}, {"x", kShift | kControl, Text}},
         {},
         "a x",
         "x",
         2},
        {"shift without anchor is plain", {{"c", kShift, Text}}, {}, "c", "c", 1},
        {"shift on the anchor itself", {{"c", 0, Text}, {"c", kShift, Text}}, {}, "c", "c", 2},
        {"refused plain press still reports", {{"a", 0, Text}}, {{"select a", false}}, "", "a", 1},
        {"refused control press",
         {{"a", 0, Text}, {"c", kControl, Text}},
         {{"select c", false}},
         "a",
         "c",
         2},
        {"beside the text is no row", {{"a", 0, Text}, {"a", 0, Right}}, {}, "", "a", 2},
        {"nothing to deselect sends nothing", {{"a", 0, Right}}, {}, "", "-", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        tree->Clear();
        nodes.clear();
        Build({"g++", ".a", ".b", ".c", ".d", "h++", ".x"});
        Handle();
        events.answers.clear();
        for (const auto& [event, answer] : c.answers) events.answers[event] = answer;
        log->selectionChanges = 0;
        for (const Press& p : c.presses) PressAt(On(p.node, p.part), p.modifiers);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(Name(tree->GetAnchor()), c.anchor);
        EXPECT_EQ(log->selectionChanges, c.reports);
    }
}

// Below the last row a press deselects everything, and reports only when there was something.
TEST_F(TreeInput, PressBelowTheRowsDeselects)
{
    Build({"a", "b"});
    N("b").RaiseFlag(CNode::FlagSelected);
    PressAt(At(5, 0, Text));
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(log->selectionChanges, 1);
    PressAt(At(5, 0, Text));
    EXPECT_EQ(log->selectionChanges, 1);
}

// Rows are a pixel taller than the font for hit tests, and each point belongs to one row: a point on
// a row's top edge is the row above's.
TEST_F(TreeInput, RowsAreHalfOpenAndOnePixelTaller)
{
    Build({"a", "b"});
    struct Case
    {
        int row, dy;
        const char* hit;
    } cases[] = {{0, 0, "-"}, {0, 1, "a"}, {0, 9, "a"}, {1, 0, "a"}, {1, 1, "b"}, {1, 10, "b"}, {1, 11, "-"}};
    for (const Case& c : cases)
    {
        CNode* found = nullptr;
        misc::FloatRect row;
        const IntVector p = At(c.row, 0, Text, c.dy) - IntVector(kTreeX, kTreeY);
        tree->FindNodeByPos(misc::FloatVector(p), found, row);
        EXPECT_EQ(Name(found), c.hit) << c.row << "+" << c.dy;
        if (found)
        {
            EXPECT_EQ(row.height, 11.0f);
        }
    }
}

// A double click asks about the icon, then the text; unanswered, it toggles the row.
TEST_F(TreeInput, DoubleClicksAskThenToggle)
{
    struct Case
    {
        const char* what;
        Part part;
        std::vector<std::string> handled;
        bool handler;
        Lines asked;
        bool toggled;
    } cases[] = {
        {"icon handled", Icon, {"icon"}, true, {"icon a -"}, false},
        {"icon not handled", Icon, {}, true, {"icon a -"}, true},
        {"text handled", Text, {"text"}, true, {"text a -"}, false},
        {"text not handled", Text, {}, true, {"text a -"}, true},
        {"expander column", Expander, {"icon", "text"}, true, {}, true},
        {"without a handler", Icon, {}, false, {}, true},
        {"beside the text", Right, {}, true, {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        tree->Clear();
        nodes.clear();
        Build({"a++", ".b"});
        N("b").RaiseFlag(CNode::FlagSelected);
        tree->SetEventHandler(CTreeWidget::EventHandler());
        events.calls.clear();
        events.answers.clear();
        if (c.handler) Handle();
        for (const std::string& h : c.handled) events.answers[h] = true;
        log->selectionChanges = 0;
        const IntVector p = On("a", c.part);
        DoubleClick(p.x, p.y);
        Frame();
        EXPECT_EQ(events.calls, c.asked);
        EXPECT_EQ(Outline(*tree), c.toggled ? "a .b" : "a+ .b*");
        // Collapsing took b's selection with it.
        EXPECT_EQ(log->selectionChanges, c.toggled ? 1 : 0);
    }
}

// Drags by messages, each from a fresh tree: where the pointer is in the target's row decides before,
// into or after (thirds for groups, halves for other nodes); some places show no target at all.
TEST_F(TreeInput, DragsDropByThePointersPlaceInTheRow)
{
    struct Case
    {
        const char* what;
        const char* dragged;
        const char* target;
        int dy;
        const char* outline; // after the drop
        Lines events;
    } cases[] = {
        {"top third of a group", "f", "d", 1, "a+ .b .c f d+ .e g", {"check f -", "moved f root"}},
        {"middle third of a group", "f", "d", 5, "a+ .b .c d+ .e .f g", {"check f d", "moved f root"}},
        {"bottom third of an open group", "b", "d", 9, "a+ .c d+ .e .b f g", {"check b d", "moved b a"}},
        {"into an empty collapsed group", "f", "g", 5, "a+ .b .c d+ .e g+ .f", {"check f g", "moved f root"}},
        {"after an empty group", "f", "g", 9, "a+ .b .c d+ .e g f", {"check f -", "moved f root"}},
        {"top half of a node", "b", "e", 4, "a+ .c d+ .b .e f g", {"check b d", "moved b a"}},
        {"bottom half of a node", "b", "e", 6, "a+ .c d+ .e .b f g", {"check b d", "moved b a"}},
        {"out of its group to the top", "e", "a", 1, "e a+ .b .c d+ f g", {"check e -", "moved e d"}},
        {"just before its next sibling", "b", "c", 2, "a+ .b* .c d+ .e f g", {}},
        {"just after its previous sibling", "c", "b", 8, "a+ .b .c* d+ .e f g", {}},
        {"onto itself", "d", "d", 5, "a+ .b .c d*+ .e f g", {}},
        {"into its own child", "a", "b", 8, "a*+ .b .c d+ .e f g", {}},
        // Dropped after its previous sibling, even an open group it would go into.
        {"after the open group before it", "f", "d", 9, "a+ .b .c d+ .e f* g", {}},
        {"into a group it is last in", "e", "d", 5, "a+ .b .c d+ .e* f g", {"check e d"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        tree->Clear();
        nodes.clear();
        Build({"a++", ".b", ".c", "d++", ".e", "f", "g+"});
        Handle();
        events.calls.clear();
        log->selectionChanges = 0;
        DragOnto(On(c.dragged), On(c.target, Text, c.dy));
        EXPECT_EQ(Outline(*tree), c.outline);
        EXPECT_TRUE(LinksAgree(*tree));
        Lines seen;
        for (const std::string& e : events.calls)
            if (e.compare(0, 7, "select ") != 0) seen.push_back(e);
        EXPECT_EQ(seen, c.events);
        EXPECT_FALSE(tree->IsDragging());
        EXPECT_EQ(tree->GetDropTarget(), nullptr);
        // The press reports its selection, a drop that moves reports again and leaves nothing selected.
        const bool moved = !events.Of("moved").empty();
        EXPECT_EQ(log->selectionChanges, moved ? 2 : 1);
        EXPECT_EQ(Selected(), moved ? "" : c.dragged);
    }
}

TEST_F(TreeInput, DragsTheHandlerOrTheReleaseRefuse)
{
    Build({"a++", ".b", "c++", ".d"});
    Handle().answers["check b"] = false;
    // The handler refuses c as b's new parent: no target on c's children or in c.
    DragOnto(On("b"), On("d"), false);
    EXPECT_EQ(tree->GetDropTarget(), nullptr);
    EXPECT_TRUE(tree->IsDragging());
    const IntVector at = On("d");
    Release(at.x, at.y);
    Frame();
    EXPECT_EQ(Outline(*tree), "a+ .b* c+ .d");

    // Released outside the tree: the target stays where the last move inside left it, and nothing moves.
    events.answers.clear();
    DragOnto(On("b"), On("d"), false);
    EXPECT_EQ(Name(tree->GetDropTarget()), "d");
    Move(700, 500, platform::MK_LBUTTON);
    Release(700, 500);
    Frame();
    EXPECT_FALSE(tree->IsDragging());
    EXPECT_EQ(Outline(*tree), "a+ .b* c+ .d");
    EXPECT_TRUE(events.Of("moved").empty());
}

// Removing or clearing nodes while a drag is on ends it where the dragged node or the target goes,
// and forgets the anchor with them: nothing points into nodes that are gone.
TEST_F(TreeInput, RemovingNodesEndsTheDragsAndAnchorsInThem)
{
    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool dragging;
        const char* anchor;
    } cases[] = {
        {"the dragged node's group", [this] { tree->RemoveNode(N("a")); }, false, "-"},
        {"the target's group", [this] { tree->RemoveNode(N("c")); }, false, "b"},
        {"another group", [this] { tree->RemoveNode(N("e")); }, true, "b"},
        {"everything", [this] { tree->Clear(); }, false, "-"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        tree->Clear();
        nodes.clear();
        Build({"a++", ".b", "c++", ".d", "e"});
        DragOnto(On("b"), On("d", Text, 2), false);
        ASSERT_EQ(Name(tree->GetDropTarget()), "d");
        c.change();
        EXPECT_EQ(tree->IsDragging(), c.dragging);
        EXPECT_EQ(tree->GetDropTarget() != nullptr, c.dragging);
        EXPECT_EQ(Name(tree->GetAnchor()), c.anchor);
        // The rest of the drag and a Shift press find nothing stale.
        Move(kTreeX + 50, kTreeY + 8, platform::MK_LBUTTON);
        Release(kTreeX + 50, kTreeY + 8);
        Frame();
        Build({"z"});
        PressAt(On("z"), kShift);
        EXPECT_TRUE(LinksAgree(*tree));
    }
}

// Native handlers that change the tree in the middle of a Shift range, a drag or a drop.
TEST_F(TreeInput, HandlersMayChangeTheTreeWhileTheMouseWorks)
{
    Build({"g++", ".a", ".b", ".c", ".d", ".e"});
    // The handler removes the node it is asked about: the range goes on past it.
    Handle().hook = [this](CTreeWidget& t, CTreeWidget::Events e, CNode& n, CNode*)
    {
        if (e == CTreeWidget::EventOnNodeSelection && Name(&n) == "c") t.RemoveNode(n);
    };
    PressAt(On("a"));
    PressAt(On("e"), kShift);
    EXPECT_EQ(Outline(*tree), "g+ .a* .b* .d* .e*");
    EXPECT_TRUE(LinksAgree(*tree));

    // It removes the range's far end: the range stops there.
    events.hook = [this](CTreeWidget& t, CTreeWidget::Events e, CNode& n, CNode*)
    {
        if (e == CTreeWidget::EventOnNodeSelection && Name(&n) == "b") t.RemoveNode(N("d"));
    };
    PressAt(On("a"));
    PressAt(On("d"), kShift);
    EXPECT_EQ(Outline(*tree), "g+ .a* .b* .e");

    // It clears the whole tree when a drag finds its first target.
    events.hook = [](CTreeWidget& t, CTreeWidget::Events e, CNode&, CNode*)
    {
        if (e == CTreeWidget::EventCheckNodeParent) t.Clear();
    };
    nodes.clear();
    Build({"g++", ".a", "h++", ".x"});
    DragOnto(On("a"), On("x", Text, 2), false);
    EXPECT_FALSE(tree->IsDragging());
    EXPECT_EQ(tree->GetFirstNode(), nullptr);
    Release(kTreeX + 50, kTreeY + 20);
    Frame();

    // It removes the node being pressed before saying yes: no selection, no drag.
    events.hook = [](CTreeWidget& t, CTreeWidget::Events e, CNode& n, CNode*)
    {
        if (e == CTreeWidget::EventOnNodeSelection) t.RemoveNode(n);
    };
    nodes.clear();
    Build({"p", "q"});
    Press(On("p").x, On("p").y);
    Frame();
    EXPECT_FALSE(tree->IsDragging());
    EXPECT_EQ(Outline(*tree), "q");
    Release(kTreeX + 50, kTreeY + 8);
    Frame();

    // The window clears the tree when it hears of the drop's new selection.
    events.hook = nullptr;
    tree->Clear();
    nodes.clear();
    Build({"g++", ".a", "h++", ".x"});
    log->onAction = [this](const std::string&)
    {
        if (tree->IsDragging()) return;
        tree->Clear();
    };
    DragOnto(On("a"), On("x", Text, 8));
    log->onAction = nullptr;
    EXPECT_EQ(tree->GetFirstNode(), nullptr);
    EXPECT_TRUE(LinksAgree(*tree));
}

} // namespace
} // namespace ko::test
