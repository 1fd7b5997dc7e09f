// The tree's nodes without the mouse: adding, moving, removing and clearing with their events and
// refusals, the walks, nodes a script still holds, very long and very deep trees, handlers that change
// the tree under the operation that asked them, and templates that give no font or a bad expander.
#include "gui/TreeFixture.h"

#include "gui/WidgetFactory.h"
#include "lua/binding/GenericDeclarers.h"
#include "lua/LuaTestSupport.h"

#include <utility>

namespace ko::test
{
namespace
{

using graphics::CImage;
using CNodePtr = CTreeWidget::CNodePtr;

TEST_F(TreeTest, FactoryMakesAnEmptyTreeThatHearsReleasesEverywhere)
{
    gui::CWidgetPtr made = gui::WidgetFactory::Instance().Create(StringA88("tree_widget"));
    auto* t = dynamic_cast<CTreeWidget*>(made.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetBroadcastMask(), gui::CWidget::BroadcastOnMouseUp);
    EXPECT_EQ(t->GetFirstNode(), nullptr);
    EXPECT_TRUE(t->GetRoot()->ReadFlag(CNode::FlagGroup));
    EXPECT_EQ(t->GetFont(), nullptr);
}

TEST_F(TreeTest, LoadTakesItsKeysFromTheTemplate)
{
    EXPECT_EQ(tree->GetFont(), core::CFontManager::Instance().GetItem("blocks"));
    EXPECT_NE(tree->GetExpanderTexture(), nullptr);
    EXPECT_EQ(tree->GetLevelOffset(), 20.0f);
    EXPECT_EQ(tree->GetInsets().left, 4.0f);
    EXPECT_EQ(tree->GetId(), StringA88("tree"));
    EXPECT_EQ(tree->GetTreeColor(CTreeWidget::ColorTextNormal).ToARGB(), kTextNormal);
    EXPECT_EQ(tree->GetTreeColor(CTreeWidget::ColorTextSelected).ToARGB(), kTextSelected);
    EXPECT_EQ(tree->GetTreeColor(CTreeWidget::ColorSelection).ToARGB(), kSelectionFill);
    EXPECT_EQ(tree->GetTreeColor(CTreeWidget::ColorDragTarget).ToARGB(), kDragTarget);
}

TEST_F(TreeTest, AddNodeAppendsUnderGroupsOnlyAndReportsEachNode)
{
    Handle();
    Build({"a++", ".b", ".c+", "..d", "e"});
    EXPECT_EQ(Outline(*tree), "a+ .b .c ..d e");
    EXPECT_TRUE(LinksAgree(*tree));
    EXPECT_EQ(events.calls, (Lines{"added a -", "added b -", "added c -", "added d -", "added e -"}));
    EXPECT_EQ(N("d").GetParent(), &N("c"));
    EXPECT_EQ(N("a").GetParent(), tree->GetRoot());

    // A node that is no group takes no children; the short form adds at the top level.
    EXPECT_EQ(tree->AddNode(CImage(), u"x", &N("b"), 0, 0), nullptr);
    CNode* f = tree->AddNode(CImage(), u"f", 3, 9);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetPrevSibling(), &N("e"));
    EXPECT_EQ(f->GetUserType(), 3);
    EXPECT_EQ(f->GetUserData(), 9);
    EXPECT_EQ(f->GetColor().ToARGB(), 0u);
    EXPECT_EQ(f->GetFlags(), 0);
    EXPECT_EQ(events.calls.size(), 6u);
}

TEST_F(TreeTest, FlagsChangeOnlyAsAWhole)
{
    Build({"a"});
    CNode& a = N("a");
    a.RaiseFlag(CNode::FlagSelected);
    a.RaiseFlag(CNode::FlagSelected | CNode::FlagExpanded); // one of them is set: nothing changes
    EXPECT_EQ(a.GetFlags(), CNode::FlagSelected);
    EXPECT_TRUE(a.ReadFlag(CNode::FlagSelected | CNode::FlagGroup));
    a.ClearFlag(CNode::FlagSelected | CNode::FlagExpanded); // any is set: all go
    EXPECT_EQ(a.GetFlags(), 0);
    a.RaiseFlag(CNode::FlagSelected | CNode::FlagExpanded);
    EXPECT_EQ(a.GetFlags(), CNode::FlagSelected | CNode::FlagExpanded);
}

TEST_F(TreeTest, WalksFollowPreOrderThroughCollapsedParts)
{
    Build({"a+", ".b", ".c+", "..d", "e"});
    for (const char* n : {"b", "d", "e"}) N(n).RaiseFlag(CNode::FlagSelected);
    CTreeWidget::SelectedNodesT selected{&N("a")};
    tree->GetSelectedNodes(selected);
    EXPECT_EQ(selected, (CTreeWidget::SelectedNodesT{&N("b"), &N("d"), &N("e")}));
    EXPECT_EQ(tree->FindNodeByUserData(3), &N("d"));
    EXPECT_EQ(tree->FindNodeByUserData(42), nullptr);

    // Every ancestor of a selected node opens, the root included; nothing else does.
    tree->UpdateNodes();
    EXPECT_EQ(Outline(*tree), "a+ .b* .c+ ..d* e*");
    EXPECT_TRUE(tree->GetRoot()->ReadFlag(CNode::FlagExpanded));

    tree->ClearSelection();
    tree->GetSelectedNodes(selected);
    EXPECT_TRUE(selected.empty());
}

// MoveNode as a table: each case starts from the same tree. Refusals the tree mends (cycles, a node
// after itself, nodes of another tree or taken out) say so; the others are plain refusals.
TEST_F(TreeTest, MoveNodeMovesOrRefuses)
{
    boost::intrusive_ptr<CTreeWidget> other = MakeTree();
    struct Case
    {
        const char* what;
        std::function<bool(CTreeWidget&)> move;
        bool moved;
        const char* outline; // after the call
        bool warned;
    } cases[] = {
        {"into a group after a child", [&](CTreeWidget& t) { return t.MoveNode(N("f"), &N("a"), &N("b")); },
         true, "a+ .b .f .c+ ..d e", false},
        {"first at the top", [&](CTreeWidget& t) { return t.MoveNode(N("f"), nullptr, nullptr); }, true,
         "f a+ .b .c+ ..d e", false},
        {"into a collapsed group", [&](CTreeWidget& t) { return t.MoveNode(N("b"), &N("e"), nullptr); }, true,
         "a+ .c+ ..d e .b f", false},
        {"into a leaf", [&](CTreeWidget& t) { return t.MoveNode(N("b"), &N("f"), nullptr); }, false,
         "a+ .b .c+ ..d e f", false},
        {"where it is", [&](CTreeWidget& t) { return t.MoveNode(N("c"), &N("a"), &N("b")); }, false,
         "a+ .b .c+ ..d e f", false},
        {"after a node of another group",
         [&](CTreeWidget& t) { return t.MoveNode(N("b"), &N("a"), &N("d")); }, false, "a+ .b .c+ ..d e f",
         false},
        {"the root",
         [&](CTreeWidget& t) { return t.MoveNode(const_cast<CNode&>(*t.GetRoot()), &N("a"), nullptr); },
         false, "a+ .b .c+ ..d e f", false},
        {"into its own child", [&](CTreeWidget& t) { return t.MoveNode(N("a"), &N("c"), nullptr); }, false,
         "a+ .b .c+ ..d e f", true},
        {"into itself", [&](CTreeWidget& t) { return t.MoveNode(N("c"), &N("c"), nullptr); }, false,
         "a+ .b .c+ ..d e f", true},
        {"after itself", [&](CTreeWidget& t) { return t.MoveNode(N("b"), &N("a"), &N("b")); }, false,
         "a+ .b .c+ ..d e f", true},
        {"under another tree's group", [&](CTreeWidget& t) { return t.MoveNode(N("f"), &N("x"), nullptr); },
         false, "a+ .b .c+ ..d e f", true},
        {"another tree's node", [&](CTreeWidget& t) { return t.MoveNode(N("y"), &N("a"), nullptr); }, false,
         "a+ .b .c+ ..d e f", true},
        {"after another tree's node", [&](CTreeWidget& t) { return t.MoveNode(N("b"), &N("x"), &N("y")); },
         false, "a+ .b .c+ ..d e f", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        tree->Clear();
        other->Clear();
        nodes.clear();
        Build({"a++", ".b", ".c++", "..d", "e+", "f"});
        Build({"x+", ".y"}, other.get());
        Handle();
        events.calls.clear();
        LogCapture logged;
        EXPECT_EQ(c.move(*tree), c.moved);
        EXPECT_EQ(Outline(*tree), c.outline);
        EXPECT_TRUE(LinksAgree(*tree));
        EXPECT_TRUE(LinksAgree(*other));
        EXPECT_EQ(Outline(*other), "x .y");
        EXPECT_EQ(logged.Count("[gui][2]") > 0, c.warned);
        // A move the tree takes is asked about first and reported after.
        if (c.moved)
        {
            EXPECT_EQ(events.calls.size(), 2u);
        }
        if (c.warned)
        {
            EXPECT_TRUE(events.calls.empty());
        }
    }
}

TEST_F(TreeTest, MoveNodeAsksTheHandlerAndReportsTheOldParent)
{
    Build({"a++", ".b", "c+"});
    Handle().answers["check b"] = false;
    EXPECT_FALSE(tree->MoveNode(N("b"), &N("c"), nullptr));
    EXPECT_EQ(events.calls, Lines{"check b c"});
    events.answers.clear();
    events.calls.clear();
    EXPECT_TRUE(tree->MoveNode(N("b"), &N("c"), nullptr));
    EXPECT_TRUE(tree->MoveNode(N("b"), nullptr, &N("c")));
    // The root is asked about as no parent at all.
    EXPECT_EQ(events.calls, (Lines{"check b c", "moved b a", "check b -", "moved b c"}));
    EXPECT_EQ(Outline(*tree), "a+ c b");
}

TEST_F(TreeTest, RemoveNodeDetachesTheSubtreeAndReportsIt)
{
    Build({"a++", ".b", ".c", "d"});
    Handle();
    LogCapture logged;
    tree->RemoveNode(const_cast<CNode&>(*tree->GetRoot())); // the root stays
    EXPECT_EQ(Outline(*tree), "a+ .b .c d");
    tree->RemoveNode(N("b"));
    EXPECT_EQ(Outline(*tree), "a+ .c d");
    EXPECT_EQ(events.calls, Lines{"removed b -"});
    EXPECT_EQ(logged.Count("[gui][2]"), 0u);
    EXPECT_TRUE(LinksAgree(*tree));
}

// Nodes of another tree, or taken out of this one, are refused where they would link two trees or
// unlink a node this tree does not hold: each call says so once and changes neither tree.
TEST_F(TreeTest, NodesFromElsewhereAreRefused)
{
    boost::intrusive_ptr<CTreeWidget> other = MakeTree();
    CNodePtr gone;
    struct Case
    {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"AddNode under another tree's group",
         [&] { EXPECT_EQ(tree->AddNode(CImage(), u"z", &N("x"), 0, 0), nullptr); }},
        {"AddNode under a group taken out",
         [&] { EXPECT_EQ(tree->AddNode(CImage(), u"z", gone.get(), 0, 0), nullptr); }},
        {"RemoveNode of another tree's node", [&] { tree->RemoveNode(N("y")); }},
        {"RemoveNode of a node taken out", [&] { tree->RemoveNode(*gone); }},
        {"MoveNode of a node taken out", [&] { EXPECT_FALSE(tree->MoveNode(*gone, nullptr, nullptr)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        tree->Clear();
        other->Clear();
        nodes.clear();
        Build({"a++", ".b", "g+"});
        Build({"x+", ".y"}, other.get());
        gone = &N("g");
        tree->RemoveNode(*gone);
        Handle();
        events.calls.clear();
        LogCapture logged;
        c.call();
        EXPECT_EQ(logged.Count("[gui][2]"), 1u);
        EXPECT_EQ(Outline(*tree), "a+ .b");
        EXPECT_EQ(Outline(*other), "x .y");
        EXPECT_TRUE(events.calls.empty());
        EXPECT_TRUE(LinksAgree(*tree));
        EXPECT_TRUE(LinksAgree(*other));
    }
}

// A script may hold nodes past their removal: a held node keeps its own subtree, loses the links to
// the nodes that went, and is no node of the tree any more.
TEST_F(TreeTest, HeldNodesOutliveTheirParentWithoutLinksToIt)
{
    Build({"a++", ".b", ".c++", "..d", ".e", "f"});
    const CNodePtr c(&N("c")), e(&N("e"));
    tree->RemoveNode(N("a"));
    EXPECT_EQ(c->GetParent(), nullptr);      // a is gone
    EXPECT_EQ(c->GetPrevSibling(), nullptr); // so is b
    EXPECT_EQ(c->GetNextSibling(), e.get()); // c still owns e
    EXPECT_EQ(e->GetParent(), nullptr);
    ASSERT_NE(c->GetFirstChild(), nullptr);
    EXPECT_EQ(c->GetFirstChild()->GetParent(), c.get());

    LogCapture logged;
    EXPECT_FALSE(tree->MoveNode(*c, nullptr, nullptr));
    tree->RemoveNode(*e);
    EXPECT_EQ(tree->AddNode(CImage(), u"x", c.get(), 0, 0), nullptr);
    EXPECT_EQ(logged.Count("[gui][2]"), 3u);
    EXPECT_EQ(Outline(*tree), "f");

    // The same after Clear, and after the tree itself is gone.
    const CNodePtr f(&N("f"));
    tree->Clear();
    EXPECT_EQ(tree->GetFirstNode(), nullptr);
    EXPECT_FALSE(tree->MoveNode(*f, nullptr, nullptr));
    Build({"g"});
    const CNodePtr g(&N("g"));
    log->RemoveWidget(tree.get());
    Frame();
    tree.reset();
    EXPECT_EQ(g->GetParent(), nullptr);
}

// Ten thousand-fold lists and chains: destruction and every walk go without recursion, so nothing
// overflows the stack (the sanitizers' frames are large).
TEST_F(TreeTest, LongSiblingListsAndDeepChainsNeitherRecurseNorCrawl)
{
    constexpr int kCount = 100000;
    const CImage icon;
    // A chain, each node the only child of the one before.
    CNode* chain = tree->AddNode(icon, u"chain", nullptr, 0, -1);
    for (int i = 0; i < kCount; ++i)
    {
        chain->RaiseFlag(CNode::FlagGroup);
        chain = tree->AddNode(icon, u"c", chain, 0, i);
    }
    chain->RaiseFlag(CNode::FlagSelected);
    // Siblings under a collapsed group, so each addition lays out only a few rows.
    CNode* group = tree->AddNode(icon, u"siblings", nullptr, 0, -1);
    group->RaiseFlag(CNode::FlagGroup);
    for (int i = 0; i < kCount; ++i) ASSERT_NE(tree->AddNode(icon, u"s", group, 0, kCount + i), nullptr);

    EXPECT_EQ(tree->FindNodeByUserData(kCount - 1), chain);
    const CNode* last = tree->FindNodeByUserData(2 * kCount - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetParent(), group);
    EXPECT_EQ(last->GetNextSibling(), nullptr);
    CTreeWidget::SelectedNodesT selected;
    tree->GetSelectedNodes(selected);
    EXPECT_EQ(selected, CTreeWidget::SelectedNodesT{chain});
    group->RaiseFlag(CNode::FlagExpanded);
    tree->UpdateNodes(); // opens the whole chain
    tree->ScrollToNode(*chain);
    Frame();
    // The deepest node stands three rows below the top; scrolled as far right as it goes, the widest row
    // (this one) ends a level before the view's right edge.
    CNode* found = nullptr;
    misc::FloatRect row;
    tree->FindNodeByPos(misc::FloatVector(kInset + kViewW - kLevel - 5, kInset + 3 * kRowH + 5), found, row);
    EXPECT_EQ(found, chain);

    // A held node deep inside keeps the rest of the chain below it.
    CNode* middle = chain;
    for (int i = 0; i < kCount / 2; ++i) middle = middle->GetParent();
    const CNodePtr held(middle);
    tree->Clear();
    EXPECT_EQ(held->GetParent(), nullptr);
    int below = 0;
    for (const CNode* n = held->GetFirstChild(); n; n = n->GetFirstChild()) ++below;
    EXPECT_EQ(below, kCount / 2);
}

// ---- handlers that change the tree -----------------------------------------------------------------

TEST_F(TreeTest, AHandlerMayRemoveTheNodeItIsToldAbout)
{
    Build({"a++"});
    Handle().hook = [this](CTreeWidget& t, CTreeWidget::Events e, CNode& n, CNode*)
    {
        if (e == CTreeWidget::EventNodeAdded && Name(&n) == "b") t.RemoveNode(n);
    };
    EXPECT_EQ(tree->AddNode(CImage(), u"b", &N("a"), 0, 0), nullptr);
    EXPECT_NE(tree->AddNode(CImage(), u"c", &N("a"), 0, 0), nullptr);
    EXPECT_EQ(Outline(*tree), "a+ .c");
    EXPECT_TRUE(LinksAgree(*tree));
}

// While MoveNode asks, the handler takes the node, its new parent or everything away: the move is
// refused with a Warning instead of linking nodes of no tree.
TEST_F(TreeTest, MoveNodeChecksAgainAfterAsking)
{
    struct Case
    {
        const char* what;
        std::function<void(CTreeWidget&)> change;
        const char* outline;
    } cases[] = {
        {"removes the node", [this](CTreeWidget& t) { t.RemoveNode(N("b")); }, "a+ c"},
        {"removes the new parent", [this](CTreeWidget& t) { t.RemoveNode(N("c")); }, "a+ .b"},
        {"clears the tree", [](CTreeWidget& t) { t.Clear(); }, ""},
        {"moves the parent under the node", [this](CTreeWidget& t) { t.MoveNode(N("c"), &N("b"), nullptr); },
         "a+ .b ..c"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        tree->Clear();
        nodes.clear();
        Build({"a++", ".b+", "c+"});
        bool once = true;
        Handle().hook = [&](CTreeWidget& t, CTreeWidget::Events e, CNode&, CNode*)
        {
            if (e == CTreeWidget::EventCheckNodeParent && std::exchange(once, false)) c.change(t);
        };
        LogCapture logged;
        EXPECT_FALSE(tree->MoveNode(N("b"), &N("c"), nullptr));
        EXPECT_EQ(Outline(*tree), c.outline);
        EXPECT_TRUE(LinksAgree(*tree));
        EXPECT_GE(logged.Count("MoveNode"), 1u);
    }
}

// The handler replaces itself while it runs: the running one finishes on its own state.
TEST_F(TreeTest, AHandlerMayReplaceItself)
{
    Build({"a+"});
    Lines second;
    auto words = std::make_shared<Lines>(Lines(50, "first"));
    tree->SetEventHandler(
        [this, words, &second](CTreeWidget& t, CTreeWidget::Events, CNode&, CNode*)
        {
            t.SetEventHandler(
                [&second](CTreeWidget&, CTreeWidget::Events, CNode& n, CNode*)
                {
                    second.push_back(Name(&n));
                    return true;
                });
            // This closure is the last holder of words now; it must still be alive.
            return words->back() == "first";
        });
    words.reset();
    ASSERT_NE(tree->AddNode(CImage(), u"b", &N("a"), 0, 0), nullptr);
    ASSERT_NE(tree->AddNode(CImage(), u"c", &N("a"), 0, 0), nullptr);
    EXPECT_EQ(second, Lines{"c"});
    tree->SetEventHandler(CTreeWidget::EventHandler());
    ASSERT_NE(tree->AddNode(CImage(), u"d", &N("a"), 0, 0), nullptr);
    EXPECT_EQ(second, Lines{"c"});
}

// The Lua form: the named function gets the tree, the event's number and both nodes (nil for none),
// and its answer counts. Once its state is gone it answers nothing and the tree goes on.
TEST_F(TreeTest, ALuaFunctionCanBeTheHandler)
{
    auto lua = std::make_unique<lua::CLua>("tree_handler", false);
    lua->BeginRegistration();
    lua->RegisterNamespace(
        mluabind::DeclareNamespace("fx")
            .AddClass(mluabind::Class<CTreeWidget>("Tree"))
            .AddClass(mluabind::Class<CNode>("Node").Method("GetUserData", &CNode::GetUserData)));
    lua->EndRegistration();
    ASSERT_TRUE(lua->Run(std::string(R"(
        handlers = { seen = "" }
        function handlers.OnTreeEvent(tree, event, node, other)
            handlers.seen = handlers.seen .. event .. ":" .. node.GetUserData() .. ":" .. tostring(other ~= nil) .. " "
            return not (event == 6 and node.GetUserData() == 1)
        end
    )")));
    tree->SetEventHandler(*lua, "handlers.OnTreeEvent");
    Build({"a++", ".b"});
    EXPECT_TRUE(tree->MoveNode(N("b"), nullptr, nullptr));
    PressAt(On("b"));
    PressAt(On("a"));
    EXPECT_EQ(lua::test::Eval(*lua, "handlers.seen"),
              "0:0:false 0:1:false 3:1:false 1:1:true 6:1:false 6:0:false ");
    EXPECT_EQ(Outline(*tree), "b a*+");

    lua.reset();
    EXPECT_NE(tree->AddNode(CImage(), u"c", 0, 2), nullptr);
    PressAt(On("b"));
    EXPECT_EQ(Outline(*tree), "b a+ c");
}

// ---- templates that give no rows -------------------------------------------------------------------

// A tree without a usable font (or without a template at all) still keeps nodes and tells its handler,
// but has no rows: nothing to draw or hit. A two-frame expander is the only kind kept.
TEST_F(TreeTest, BadTemplatesLoadWhatTheyCan)
{
    Texture("single", 10, 10, kExpanded);
    const std::string extra =
        "<tree_template id='nofont' offset='20'/>"
        "<tree_template id='badfont' font='missing'/>"
        "<tree_template id='oneframe' font='blocks' offset='20' check_texture='single'/>"
        "<tree_template id='noexpander' font='blocks' offset='20' check_texture='absent'/>";
    struct Case
    {
        const char* templateId;
        bool font, expander;
        const char* logged;
    } cases[] = {
        {"nofont", false, false, "tree_template \"nofont\" has no usable font"},
        {"badfont", false, false, "tree_template \"badfont\" has no usable font (\"missing\")"},
        {"absent", false, false, "tree_template \"absent\" has no usable font"},
        {"oneframe", true, false, "check_texture \"single\" is not of two frames"},
        {"noexpander", true, false, "check_texture \"absent\" names no texture"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.templateId);
        LogCapture logged;
        gui::ResetGuiWarningsForTests();
        boost::intrusive_ptr<CTreeWidget> t = MakeTree(c.templateId, extra);
        EXPECT_EQ(t->GetFont() != nullptr, c.font);
        EXPECT_EQ(t->GetExpanderTexture() != nullptr, c.expander);
        EXPECT_EQ(logged.Count(c.logged), 1u) << ::testing::PrintToString(logged.Lines());
        EXPECT_EQ(logged.Count("[gui][3]"), c.font ? 0u : 1u);

        // Nodes and events work all the same.
        nodes.clear();
        Handle(t.get());
        Build({"a++", ".b", "c"}, t.get());
        EXPECT_TRUE(t->MoveNode(N("c"), &N("a"), nullptr));
        t->RemoveNode(N("b"));
        EXPECT_EQ(Outline(*t), "a+ .c");
        t->ScrollToNode(N("c"));
        t->SetScrollValue(true, 5);
        EXPECT_EQ(t->GetScrollValue(true), 0.0f);

        // A press on where a row would be: selected only when there are rows.
        N("a").RaiseFlag(CNode::FlagSelected);
        log->selectionChanges = 0;
        PressAt(At(0, 0, Text));
        EXPECT_EQ(N("a").ReadFlag(CNode::FlagSelected), true);
        EXPECT_EQ(log->selectionChanges, c.font ? 1 : 0);
        Frame();
        log->RemoveWidget(t.get());
        Frame();
    }
}

} // namespace
} // namespace ko::test
