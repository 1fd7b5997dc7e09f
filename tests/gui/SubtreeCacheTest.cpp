// What the widget base keeps between events about a subtree: the version that moves with every change
// of a children list below, the broadcast masks kept against it, and the dead children an Update
// drops, however they were marked.
#include "support/GuiHarness.h"

namespace ko::test
{
namespace
{

using gui::CBaseWidget;
using gui::CWidget;
typedef boost::intrusive_ptr<ProbeWidget> ProbePtr;

class SubtreeCache : public GuiTest
{
protected:
    ProbePtr Child(const char* id, CBaseWidget& parent, int mask = 0)
    {
        ProbePtr w(new ProbeWidget(id, CWidget::LayerTop, mask));
        w->SetSize(10, 10);
        parent.AddWidget(w);
        return w;
    }
};

// Every change of a children list moves the version of the widget and of every widget above it; other
// changes do not.
TEST_F(SubtreeCache, TheVersionMovesWithTheChildrenListsBelow)
{
    ProbePtr a = Child("a", *m_Root), b = Child("b", *a), c = Child("c", *b);
    ProbePtr other = Child("other", *m_Root), e = Child("e", *b);
    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool root, a, b; // whose versions move
    };
    const Case cases[] = {
        {"a child added below", [&] { Child("d", *c); }, true, true, true},
        {"a child marked dead", [&] { b->RemoveWidget(c.get()); }, false, false, false},
        {"and dropped by the update", [&] { Tick(); }, true, true, true},
        {"a layer changed, sorted in by the update",
         [&]
         {
             e->SetLayer(9);
             Tick();
         },
         true, true, true},
        {"flags, size and offset",
         [&]
         {
             b->AddFlags(CBaseWidget::FlagHidden);
             b->SetSize(5, 5);
             b->SetOffset(1, 1);
         },
         false, false, false},
        {"an update without changes", [&] { Tick(); }, false, false, false},
        {"a sibling's subtree", [&] { Child("f", *other); }, true, false, false},
        {"all children at once", [&] { b->RemoveAllWidgets(); }, true, true, true},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        const uint32_t root = m_Root->GetSubtreeVersion(), va = a->GetSubtreeVersion(),
                       vb = b->GetSubtreeVersion();
        k.change();
        EXPECT_EQ(m_Root->GetSubtreeVersion() != root, k.root);
        EXPECT_EQ(a->GetSubtreeVersion() != va, k.a);
        EXPECT_EQ(b->GetSubtreeVersion() != vb, k.b);
    }
}

// Kept masks follow the subtree: a subscriber added deep down is heard by the next broadcast, one taken
// out is not.
TEST_F(SubtreeCache, BroadcastMasksFollowTheSubtree)
{
    ProbePtr a = Child("a", *m_Root), b = Child("b", *a);
    EXPECT_EQ(a->GetChildrenBroadcastMask(), 0);
    Deliver(Move, 500, 500);

    ProbePtr deep = Child("deep", *b, CWidget::BroadcastOnMouseMove);
    EXPECT_EQ(a->GetChildrenBroadcastMask(), CWidget::BroadcastOnMouseMove);
    Deliver(Move, 500, 500);
    EXPECT_EQ(deep->events, (std::vector<std::string>{"move 500,500 b"}));

    // Moved under another parent: the old branch forgets it, and it is heard there.
    ProbePtr other = Child("other", *m_Root);
    b->RemoveAllWidgets();
    EXPECT_EQ(a->GetChildrenBroadcastMask(), 0);
    other->AddWidget(deep);
    EXPECT_EQ(other->GetChildrenBroadcastMask(), CWidget::BroadcastOnMouseMove);
    Deliver(Move, 500, 500);
    EXPECT_EQ(deep->events.size(), 2u);

    other->RemoveAllWidgets();
    EXPECT_EQ(other->GetChildrenBroadcastMask(), 0);
    Deliver(Move, 500, 500);
    EXPECT_EQ(deep->events.size(), 2u);
}

// An Update drops the children marked dead since it last looked, however they were marked: by
// RemoveWidget, by their flags, before they were added, or while they sat in two lists.
TEST_F(SubtreeCache, UpdatesDropDeadChildrenHoweverTheyWereMarked)
{
    ProbePtr a = Child("a", *m_Root), b = Child("b", *m_Root);
    Tick();
    ProbePtr byFlags = Child("flags", *a);
    Tick();
    byFlags->AddFlags(CBaseWidget::FlagDead);
    Tick();
    EXPECT_TRUE(a->GetWidgets().empty());

    ProbePtr keep = Child("keep", *a);
    ProbePtr early(new ProbeWidget("early"));
    early->AddFlags(CBaseWidget::FlagDead);
    Tick(); // a looks through its children; nothing dies after this
    a->AddWidget(early);
    Tick();
    ASSERT_EQ(a->GetWidgets().size(), 1u);
    EXPECT_EQ(a->GetWidgets()[0], keep);
    a->RemoveAllWidgets();

    // A widget added to a second parent stays in the first one's list; marked dead, both drop it.
    ProbePtr twice = Child("twice", *a);
    b->AddWidget(twice);
    Tick();
    b->RemoveWidget(twice.get());
    Tick();
    EXPECT_TRUE(a->GetWidgets().empty());
    EXPECT_TRUE(b->GetWidgets().empty());
}

} // namespace
} // namespace ko::test
