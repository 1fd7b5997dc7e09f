// Input routing through the tree: the hit-test pass, the broadcast pass, keys and characters, and
// handlers that change the tree while an event, an update or a draw walks it.
#include "gui/Effect.h"
#include "support/GuiHarness.h"

#include <cmath>

namespace ko::test
{
namespace
{

using gui::CBaseWidget;
using gui::CWidget;
using gui::CWidgetPtr;
using misc::IntVector;
typedef boost::intrusive_ptr<ProbeWidget> ProbePtr;
typedef std::vector<std::string> Lines;

class InputRouting : public GuiTest
{
protected:
    ProbePtr Child(const char* id, float x, float y, float w, float h, int mask = 0,
                   CBaseWidget* parent = nullptr)
    {
        ProbePtr p(new ProbeWidget(id, CWidget::LayerTop, mask));
        p->SetOffset(x, y);
        p->SetSize(w, h);
        (parent ? parent : m_Root.get())->AddWidget(p);
        return p;
    }
};

TEST_F(InputRouting, OverlappingChildrenTakeTheHitInListOrder)
{
    ProbePtr under = Child("under", 0, 0, 100, 100);
    ProbePtr over = Child("over", 50, 50, 100, 100);
    EXPECT_EQ(Deliver(Down, 60, 70), std::make_pair(false, false));
    EXPECT_EQ(over->events, Lines{"down 10,20"});
    EXPECT_EQ(under->events, Lines{"down 60,70"}); // the first did not take it, so it went on

    over->events.clear();
    under->events.clear();
    over->handles = true;
    EXPECT_EQ(Deliver(Down, 60, 70), std::make_pair(true, false));
    EXPECT_EQ(over->events, Lines{"down 10,20"});
    EXPECT_TRUE(under->events.empty());
}

TEST_F(InputRouting, HiddenChildrenAreHitDisabledAndDeadOnesNot)
{
    ProbePtr hidden = Child("hidden", 0, 0, 100, 100);
    hidden->AddFlags(CBaseWidget::FlagHidden);
    Deliver(Move, 10, 10);
    EXPECT_EQ(hidden->events, Lines{"move 10,10"});
    for (int flag : {int(CBaseWidget::FlagDisabled), int(CBaseWidget::FlagDead)})
    {
        ProbePtr w = Child("w", 0, 0, 100, 100, CWidget::BroadcastOnMouseMove);
        w->AddFlags(flag);
        Deliver(Move, 10, 10);
        EXPECT_TRUE(w->events.empty()) << flag;
        m_Root->RemoveAllWidgets();
    }
}

TEST_F(InputRouting, BroadcastReachesSubscribersThroughParentsThatDidNotSubscribe)
{
    ProbePtr parent = Child("parent", 500, 500, 100, 100, 0);
    ProbePtr grandchild = Child("grandchild", 10, 10, 20, 20, CWidget::BroadcastOnMouseUp, parent.get());
    ProbePtr bystander = Child("bystander", 0, 0, 20, 20, CWidget::BroadcastOnMouseDown, parent.get());
    // Outside every widget: no hit, but the broadcast finds the grandchild in its own space.
    EXPECT_EQ(Deliver(Up, 5, 5), std::make_pair(false, false));
    EXPECT_EQ(grandchild->events, Lines{"up -505,-505 b"});
    EXPECT_TRUE(parent->events.empty()); // its override is bypassed
    EXPECT_TRUE(bystander->events.empty());

    grandchild->handles = true;
    EXPECT_EQ(Deliver(Up, 5, 5), std::make_pair(false, true));
    // A subscriber that is disabled, or whose subtree lacks the bit, is skipped.
    grandchild->events.clear();
    grandchild->AddFlags(CBaseWidget::FlagDisabled);
    EXPECT_EQ(Deliver(Up, 5, 5), std::make_pair(false, false));
    EXPECT_TRUE(grandchild->events.empty());
    EXPECT_EQ(parent->GetChildrenBroadcastMask(),
              CWidget::BroadcastOnMouseUp | CWidget::BroadcastOnMouseDown);
}

TEST_F(InputRouting, ARotatedChildIsHitInItsOutlineAndGetsItsOwnSpace)
{
    // 100 x 20 turned a quarter about its origin at (200, 100): it covers x 180..200, y 100..200.
    ProbePtr bar = Child("bar", 200, 100, 100, 20);
    bar->SetRotation(misc::MatrixRotation(float(M_PI / 2)));
    Deliver(Down, 190, 150);
    Deliver(Down, 250, 105); // inside the unturned rectangle only
    EXPECT_EQ(bar->events, Lines{"down 50,10"});
}

TEST_F(InputRouting, EdgesAndEmptyWidgetsAreNeverHit)
{
    ProbePtr box = Child("box", 10, 10, 100, 50);
    ProbePtr empty = Child("empty", 300, 300, 0, 0, CWidget::BroadcastOnMouseMove);
    ProbePtr flat = Child("flat", 400, 300, 50, 0);
    for (IntVector p : {IntVector(50, 60), IntVector(50, 10), IntVector(10, 30), IntVector(110, 30),
                        IntVector(300, 300), IntVector(420, 300)})
        Deliver(Down, p.x, p.y);
    EXPECT_TRUE(box->events.empty());
    EXPECT_TRUE(empty->events.empty());
    EXPECT_TRUE(flat->events.empty());
    Deliver(Down, 11, 59);
    EXPECT_EQ(box->events, Lines{"down 1,49"});

    // The bare test: the bottom edge (between the last two corners) is outside, the inside just above it in.
    const misc::Poly4 quad = box->GetPoly();
    EXPECT_FALSE(gui::IsInsideQuad(quad, IntVector(50, 60)));
    EXPECT_TRUE(gui::IsInsideQuad(quad, IntVector(50, 59)));
    // A zero-size widget still takes broadcasts (they need no hit).
    Deliver(Move, 0, 0);
    EXPECT_EQ(empty->events, Lines{"move -300,-300 b"});
}

TEST_F(InputRouting, CharactersAndKeysGoOnlyToSubscribingSubtrees)
{
    EXPECT_FALSE(m_Root->OnChar(u'a', 0, 0, false));
    ProbePtr plain = Child("plain", 0, 0, 10, 10, 0);
    ProbePtr typist = Child("typist", 0, 0, 10, 10, CWidget::BroadcastOnChar);
    ProbePtr holder = Child("holder", 0, 0, 10, 10, 0);
    ProbePtr deep = Child("deep", 0, 0, 10, 10, CWidget::BroadcastOnKeyDown, holder.get());
    EXPECT_FALSE(m_Root->OnChar(u'a', 0, 0, false));
    EXPECT_EQ(typist->events, Lines{"char 97,0 b"});
    EXPECT_TRUE(plain->events.empty());
    typist->handles = true;
    EXPECT_TRUE(m_Root->OnChar(u'b', 0, 0, false));

    // A widget whose own mask lacks the key but whose subtree has it is called, and routes on.
    EXPECT_FALSE(m_Root->OnKeyDown(10000, 0, 0, false));
    EXPECT_EQ(holder->events, Lines{"keydown 10000,0 b"});
    EXPECT_EQ(deep->events, Lines{"keydown 10000,0 b"});
    EXPECT_EQ(typist->events.size(), 2u);
}

// ---- handlers that change the tree while it is walked (clean under AddressSanitizer) ----

TEST_F(InputRouting, HandlersMayClearTheirParentDuringTheHitTest)
{
    ProbePtr panel = Child("panel", 0, 0, 200, 200);
    ProbePtr first = Child("first", 0, 0, 100, 100, 0, panel.get());
    ProbePtr second = Child("second", 0, 0, 100, 100, 0, panel.get());
    CBaseWidget* rawPanel = panel.get();
    second->onEvent = [rawPanel](ProbeWidget&, const std::string&) { rawPanel->RemoveAllWidgets(); };
    panel.reset();
    first.reset();
    CBaseWidget* rawSecond = second.get();
    second.reset(); // the panel's list was the only holder of its children
    Deliver(Down, 10, 10);
    EXPECT_TRUE(rawPanel->GetWidgets().empty());
    (void)rawSecond;
}

TEST_F(InputRouting, HandlersMayReleaseAnAncestorDuringRouting)
{
    ProbePtr panel = Child("panel", 0, 0, 200, 200, 0);
    ProbePtr leaf = Child("leaf", 0, 0, 10, 10, CWidget::BroadcastOnMouseMove, panel.get());
    ProbeWidget* root = m_Root.get();
    leaf->onEvent = [root](ProbeWidget&, const std::string&) { root->RemoveAllWidgets(); };
    panel.reset();
    leaf.reset();
    Deliver(Move, 5, 5); // the leaf drops the panel from the root in both passes
    EXPECT_TRUE(m_Root->GetWidgets().empty());
}

TEST_F(InputRouting, HandlersMayAddSiblingsDuringTheBroadcast)
{
    ProbePtr a = Child("a", 0, 0, 10, 10, CWidget::BroadcastOnMouseMove);
    ProbeWidget* root = m_Root.get();
    int added = 0;
    a->onEvent = [&](ProbeWidget&, const std::string&)
    {
        for (int i = 0; i < 40; ++i) root->AddWidget(new ProbeWidget("sibling", CWidget::LayerAlwaysOnTop));
        ++added;
    };
    Deliver(Move, 500, 500);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(m_Root->GetWidgets().size(), 41u);
}

TEST_F(InputRouting, UpdateAndDrawSurviveHandlersThatRebuildTheTree)
{
    ProbePtr a = Child("a", 0, 0, 10, 10);
    ProbePtr b = Child("b", 0, 0, 10, 10);
    ProbeWidget* root = m_Root.get();
    a->onUpdate = [root](ProbeWidget&)
    {
        root->RemoveAllWidgets();
        root->AddWidget(new ProbeWidget("fresh"));
    };
    b->onDraw = [root](ProbeWidget&) { root->RemoveAllWidgets(); };
    a.reset();
    b.reset();
    Frame();
    ASSERT_EQ(m_Root->GetWidgets().size(), 1u);
    EXPECT_EQ(m_Root->GetWidgets()[0]->GetId(), StringA88("fresh"));

    // The root's last holder dropped from inside its own update.
    boost::intrusive_ptr<ProbeWidget> top(new ProbeWidget("top"));
    ProbePtr child(new ProbeWidget("child"));
    top->AddWidget(child);
    child->onUpdate = [&top](ProbeWidget&) { top.reset(); };
    ProbeWidget* rawTop = top.get();
    rawTop->Update();
    EXPECT_EQ(top, nullptr);
    EXPECT_EQ(child->GetParentWidget(), nullptr); // the top died after the update and let go
}

// Drops every effect of its widget, itself included, from inside its own calls.
class ClearingEffect : public gui::CEffect
{
public:
    explicit ClearingEffect(int& runs) : runs(runs) {}
    void UpdateWidget(CBaseWidget& widget) override
    {
        ++runs;
        widget.RemoveAllEffects();
        widget.AddEffect(new gui::CEffect);
    }
    void PreDraw(CBaseWidget& widget, graphics::CRenderer*) override { widget.RemoveAllEffects(); }
    int& runs;
};

TEST_F(InputRouting, EffectsMayReplaceTheEffectListWhileItRuns)
{
    ProbePtr a = Child("a", 0, 0, 10, 10);
    int runs = 0;
    a->AddEffect(new ClearingEffect(runs));
    a->AddEffect(new gui::CEffect);
    Tick();
    EXPECT_EQ(runs, 1); // the second effect of the walk was dropped, yet reached without harm
    ASSERT_EQ(a->GetEffects().size(), 1u);
    a->AddEffect(new ClearingEffect(runs));
    Draw(); // drawing drops the effect that draws
    EXPECT_TRUE(a->GetEffects().empty());
}

} // namespace
} // namespace ko::test
