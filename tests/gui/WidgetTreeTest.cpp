// The widget tree: layers and order of children, deferred removal, re-sorting, anchors, point
// conversion, flag hooks, look-ups and the links that must not outlive a widget.
#include "gui/LayoutBox.h"
#include "support/GuiHarness.h"

#include <cmath>

namespace ko::test
{
namespace
{

using gui::CBaseWidget;
using gui::CWidget;
using gui::CWidgetPtr;
using misc::FloatVector;
using misc::IntVector;
typedef boost::intrusive_ptr<ProbeWidget> ProbePtr;

class WidgetTree : public GuiTest
{
protected:
    ProbePtr Child(const char* id, uint32_t layer = CWidget::LayerTop, CBaseWidget* parent = nullptr)
    {
        ProbePtr w(new ProbeWidget(id, layer));
        (parent ? parent : m_Root.get())->AddWidget(w);
        return w;
    }
    static std::string Order(const CBaseWidget& w)
    {
        std::string s;
        for (const CWidgetPtr& c : w.GetWidgets())
            s += (s.empty() ? "" : " ") + std::string(c->GetId().c_str());
        return s;
    }
};

TEST_F(WidgetTree, AddWidgetGivesTopLayerChildrenALayerAndSortsThemIn)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> existing; // added in this order, ids "c0", "c1", ...
        uint32_t layer;
        uint32_t expectLayer;
        const char* expectOrder;
    };
    const uint32_t top = CWidget::LayerAlwaysOnTop;
    const Case cases[] = {
        {"empty parent", {}, CWidget::LayerTop, 1, "new"},
        {"only always-on-top children", {top, top}, CWidget::LayerTop, 1, "c1 c0 new"},
        {"first ordinary child has layer 7", {top, 7, 3}, CWidget::LayerTop, 7, "c0 new c1 c2"},
        {"explicit layer between others", {5, 2}, 3, 3, "c0 new c1"},
        {"equal layer goes in front", {4, 4}, 4, 4, "new c1 c0"},
        {"always on top sorts before the largest signed layer", {2147483647u}, top, top, "new c0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProbePtr parent(new ProbeWidget("parent"));
        for (size_t i = 0; i < c.existing.size(); ++i)
            Child(("c" + std::to_string(i)).c_str(), c.existing[i], parent.get());
        ProbePtr added = Child("new", c.layer, parent.get());
        EXPECT_EQ(added->GetLayer(), c.expectLayer);
        EXPECT_EQ(Order(*parent), c.expectOrder);
        EXPECT_EQ(added->GetParentWidget(), parent.get());
    }
}

TEST_F(WidgetTree, AddWidgetIgnoresNullAndDuplicatesAndRefusesCycles)
{
    ProbePtr a = Child("a");
    ProbePtr b = Child("b", CWidget::LayerTop, a.get());
    m_Root->AddWidget(CWidgetPtr());
    m_Root->AddWidget(a);
    EXPECT_EQ(Order(*m_Root), "a");

    // The widget itself, its parent and its grandparent would each make the tree a cycle.
    b->AddWidget(b);
    b->AddWidget(a);
    b->AddWidget(m_Root);
    EXPECT_TRUE(b->GetWidgets().empty());
    EXPECT_EQ(CountLog("would contain itself"), 3);
    EXPECT_EQ(b->GetParentWidget(), a.get());

    // A child added to a second parent stays in the first list, and its link names the second. Adding
    // the first parent under it would still be a cycle, though its links no longer say so.
    ProbePtr other(new ProbeWidget("other"));
    other->AddWidget(b);
    EXPECT_EQ(Order(*a), "b");
    EXPECT_EQ(b->GetParentWidget(), other.get());
    b->AddWidget(a);
    EXPECT_TRUE(b->GetWidgets().empty());
    Frame(); // the tree still updates and draws

    // Emptying the first parent leaves the link to the second alone.
    a->RemoveAllWidgets();
    EXPECT_EQ(b->GetParentWidget(), other.get());
}

TEST_F(WidgetTree, RemoveWidgetTakesEffectAtTheNextUpdate)
{
    ProbePtr a = Child("a");
    ProbePtr b = Child("b");
    ProbePtr stranger(new ProbeWidget("stranger"));
    EXPECT_FALSE(m_Root->RemoveWidget(stranger.get()));
    EXPECT_FALSE(m_Root->RemoveWidget(static_cast<CWidget*>(nullptr)));
    EXPECT_FALSE(stranger->GetFlags() & CBaseWidget::FlagDead);

    EXPECT_TRUE(m_Root->RemoveWidget(a.get()));
    EXPECT_TRUE(a->GetFlags() & CBaseWidget::FlagDead);
    EXPECT_EQ(m_Root->GetWidget(StringA88("a")), a);
    Draw();
    EXPECT_EQ(a->draws, 1); // still drawn until the update

    Tick();
    EXPECT_EQ(m_Root->GetWidget(StringA88("a")), CWidgetPtr());
    EXPECT_EQ(a->GetParentWidget(), nullptr);
    EXPECT_EQ(a->updates, 0); // dropped before the children update
    EXPECT_EQ(Order(*m_Root), "b");
    EXPECT_EQ(a->GetRefCount(), 1u);
}

TEST_F(WidgetTree, RemovingADeadChildTakesItsBoxOutOfTheLayoutTree)
{
    CWidgetPtr panel = Load("<image_widget id='panel'><hbox><image_widget id='a' width='10'/></hbox>"
                            "<image_widget id='b' width='20'/></image_widget>");
    const auto& boxes = panel->GetLayoutBox()->GetChildren();
    ASSERT_EQ(boxes.size(), 2u);
    ASSERT_EQ(boxes[0]->GetChildren().size(), 1u);
    CWidgetPtr a = panel->GetWidget(StringA88("a"));
    panel->RemoveWidget(a.get());
    Tick();
    EXPECT_TRUE(boxes[0]->GetChildren().empty());
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(Order(*panel), "b");
}

TEST_F(WidgetTree, RemoveAllWidgetsEmptiesAtOnceAndDropsTheBox)
{
    CWidgetPtr panel =
        Load("<image_widget id='panel'><image_widget id='a'/><image_widget id='b'/></image_widget>");
    CWidgetPtr a = panel->GetWidget(StringA88("a"));
    ASSERT_TRUE(a && panel->GetLayoutBox());
    panel->RemoveAllWidgets();
    EXPECT_TRUE(panel->GetWidgets().empty());
    EXPECT_EQ(a->GetParentWidget(), nullptr);
    EXPECT_EQ(panel->GetLayoutBox(), nullptr);
}

TEST_F(WidgetTree, LayerChangesResortStablyAtTheEndOfUpdate)
{
    ProbePtr x = Child("x", 2);
    ProbePtr y = Child("y", 2);
    ProbePtr z = Child("z", 1);
    ProbePtr w = Child("w", 2);
    EXPECT_EQ(Order(*m_Root), "w y x z");
    z->SetLayer(9);
    x->SetLayer(2); // same layer again: order kept among equals
    EXPECT_EQ(Order(*m_Root), "w y x z");
    Tick();
    EXPECT_EQ(Order(*m_Root), "z w y x");
}

TEST_F(WidgetTree, LayChildWidgetInFrontPutsAJustBeforeB)
{
    ProbePtr a = Child("a", 1);
    ProbePtr b = Child("b", 5);
    ProbePtr c = Child("c", 5);
    ProbePtr d = Child("d", 3);
    EXPECT_EQ(Order(*m_Root), "c b d a");
    m_Root->LayChildWidgetInFront(a.get(), b.get());
    EXPECT_EQ(a->GetLayer(), 5u);
    EXPECT_EQ(Order(*m_Root), "c a b d");
    Tick();
    EXPECT_EQ(Order(*m_Root), "c a b d");

    d->LayInFront(*c);
    Tick();
    EXPECT_EQ(Order(*m_Root), "d c a b");

    // The same widget, a stranger, or a widget without parent: nothing happens.
    ProbePtr stranger(new ProbeWidget("s", 8));
    m_Root->LayChildWidgetInFront(a.get(), a.get());
    m_Root->LayChildWidgetInFront(stranger.get(), b.get());
    m_Root->LayChildWidgetInFront(b.get(), stranger.get());
    stranger->LayInFront(*b);
    Tick();
    EXPECT_EQ(Order(*m_Root), "d c a b");
    EXPECT_EQ(stranger->GetLayer(), 8u);
    EXPECT_EQ(b->GetLayer(), 5u);
}

class ResizeProbe : public ProbeWidget
{
public:
    using ProbeWidget::ProbeWidget;
    void OnParentResized(float oldWidth, float oldHeight) override
    {
        ++resized;
        ProbeWidget::OnParentResized(oldWidth, oldHeight);
    }
    int resized = 0;
};

TEST_F(WidgetTree, AnchorsReplaceChildrenWhenTheParentResizes)
{
    struct Case
    {
        int anchors;
        FloatVector oldParent;
        FloatVector offset, size;
    };
    const int L = CWidget::AnchorLeft, R = CWidget::AnchorRight, T = CWidget::AnchorTop,
              B = CWidget::AnchorBottom;
    // Child at (10, 20) sized 30 x 40; the parent grows to 200 x 150.
    const Case cases[] = {
        {L | T, {100, 100}, {10, 20}, {30, 40}},
        {L | R | T | B, {100, 100}, {10, 20}, {130, 90}},
        {R | B, {100, 100}, {110, 70}, {30, 40}},
        {0, {100, 100}, {20, 30}, {60, 60}},
        {L | B, {100, 100}, {10, 70}, {30, 40}},
        // A parent that had no width gives nothing to scale from: the widget keeps its place.
        {0, {0, 100}, {10, 30}, {30, 60}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.anchors);
        ProbePtr parent(new ProbeWidget("parent"));
        parent->SetSize(c.oldParent.x, c.oldParent.y);
        boost::intrusive_ptr<ResizeProbe> child(new ResizeProbe("child"));
        parent->AddWidget(child);
        child->SetOffset(10, 20);
        child->SetSize(30, 40);
        child->SetAnchors(c.anchors);
        parent->SetSize(200, 150);
        EXPECT_EQ(child->resized, 1);
        EXPECT_EQ(child->GetOffset(), c.offset);
        EXPECT_EQ(child->GetSize(), c.size);
        parent->SetSize(200, 150); // the same size again reaches no child
        EXPECT_EQ(child->resized, 1);
    }
}

// A child anchored on both sides of a parent shrunk below its margins is left with a negative size, which
// its margins are worked out from when the parent grows again: it gets back the size it had. A size held
// at 0 would lose the margin and leave the child wider.
TEST_F(WidgetTree, AChildOfAParentShrunkBelowItsMarginsGetsItsSizeBack)
{
    ProbePtr parent(new ProbeWidget("parent"));
    parent->SetSize(100, 100);
    ProbePtr child(new ProbeWidget("child"));
    parent->AddWidget(child);
    child->SetOffset(10, 20);
    child->SetSize(80, 60);
    child->SetAnchors(CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop |
                      CWidget::AnchorBottom);
    parent->SetSize(5, 30);
    EXPECT_EQ(child->GetSize(), FloatVector(-15, -10));
    parent->SetSize(100, 100);
    EXPECT_EQ(child->GetOffset(), FloatVector(10, 20));
    EXPECT_EQ(child->GetSize(), FloatVector(80, 60));
}

TEST_F(WidgetTree, AdaptPosRoundsHalfAwayFromZeroAndUndoesRotation)
{
    struct Case
    {
        FloatVector offset;
        float angle;
        IntVector in, out;
    };
    const float quarter = float(M_PI / 2);
    const Case cases[] = {
        {{10, 10}, 0, {0, 0}, {-10, -10}},          {{0.5f, -0.5f}, 0, {0, 0}, {-1, 1}},
        {{-0.5f, 0.5f}, 0, {0, 0}, {1, -1}},        {{0.4f, -0.4f}, 0, {0, 0}, {0, 0}},
        {{100, 100}, quarter, {100, 110}, {10, 0}}, {{100, 100}, quarter, {90, 100}, {0, 10}},
    };
    for (const Case& c : cases)
    {
        ProbePtr w(new ProbeWidget("w"));
        w->SetOffset(c.offset.x, c.offset.y);
        w->SetRotation(misc::MatrixRotation(c.angle));
        EXPECT_EQ(w->AdaptPos(c.in), c.out) << c.offset.x << " " << c.angle;
        if (c.offset.x == 100)
        {
            EXPECT_EQ(w->AdaptPosToParent(c.out), c.in);
        }
    }
}

class FlagsProbe : public ProbeWidget
{
public:
    using ProbeWidget::ProbeWidget;
    void OnHiddenChanged(bool hidden) override { calls.push_back(Fmt(hidden, GetFlags())); }
    void OnDisabledChanged(bool disabled) override { calls.push_back(Fmt(disabled, GetFlags())); }
    static std::string Fmt(bool on, int flags) { return std::to_string(on) + "/" + std::to_string(flags); }
    std::vector<std::string> calls;
};

TEST_F(WidgetTree, SetFlagsCallsHiddenThenDisabledHookBeforeStoring)
{
    boost::intrusive_ptr<FlagsProbe> w(new FlagsProbe("w"));
    w->SetFlags(CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled | CBaseWidget::FlagClipDraw);
    EXPECT_EQ(w->calls, (std::vector<std::string>{"1/0", "1/0"}));
    w->calls.clear();
    w->AddFlags(CBaseWidget::FlagClipDraw); // nothing toggles
    w->RemFlags(CBaseWidget::FlagDisabled);
    EXPECT_EQ(w->calls, (std::vector<std::string>{"0/7"}));
    EXPECT_EQ(w->GetFlags(), CBaseWidget::FlagHidden | CBaseWidget::FlagClipDraw);
}

TEST_F(WidgetTree, HiddenAndDisabledChildrenAreStillUpdated)
{
    ProbePtr disabled = Child("disabled");
    ProbePtr inner = Child("inner", CWidget::LayerTop, disabled.get());
    ProbePtr hidden = Child("hidden");
    disabled->AddFlags(CBaseWidget::FlagDisabled);
    hidden->AddFlags(CBaseWidget::FlagHidden);
    Frame();
    EXPECT_EQ(disabled->updates, 0); // its own DoUpdate is skipped
    EXPECT_EQ(inner->updates, 1);
    EXPECT_EQ(hidden->updates, 1);
    EXPECT_EQ(hidden->draws, 0);
    EXPECT_EQ(disabled->draws, 1);
}

TEST_F(WidgetTree, GetWidgetSearchesDirectChildrenThenDepthFirst)
{
    ProbePtr a = Child("a", 3);
    ProbePtr p = Child("p", CWidget::LayerTop, a.get());
    ProbePtr deep = Child("t", CWidget::LayerTop, p.get());
    ProbePtr c = Child("c", 2);
    ProbePtr shallow = Child("t", CWidget::LayerTop, c.get());
    EXPECT_EQ(m_Root->GetWidget(StringA88("t")), CWidgetPtr());
    EXPECT_EQ(m_Root->GetWidget(StringA88("t"), true), deep);
    ProbePtr direct = Child("t", 1);
    EXPECT_EQ(m_Root->GetWidget(StringA88("t"), true), direct);
    EXPECT_EQ(m_Root->GetWidget(StringA88("missing"), true), CWidgetPtr());
}

TEST_F(WidgetTree, ADestroyedWidgetLeavesNoLinksBehind)
{
    CWidgetPtr kept;
    CBaseWidget::LayoutBoxPtr keptBox;
    {
        CWidgetPtr panel = Load("<image_widget id='panel'><image_widget id='a'/></image_widget>");
        kept = panel->GetWidget(StringA88("a"));
        keptBox = panel->GetLayoutBox();
        ASSERT_EQ(kept->GetParentWidget(), panel.get());
        ASSERT_EQ(keptBox->GetOwner(), panel.get());
        m_Root->RemoveAllWidgets();
    }
    // The panel is gone; what outlived it (here, as Lua might hold them) no longer points at it.
    EXPECT_EQ(kept->GetParentWidget(), nullptr);
    EXPECT_EQ(keptBox->GetOwner(), nullptr);
    keptBox->Resize(50, 50); // a box without owner sizes only itself
    EXPECT_EQ(keptBox->GetSize(), FloatVector(50, 50));
}

} // namespace
} // namespace ko::test
