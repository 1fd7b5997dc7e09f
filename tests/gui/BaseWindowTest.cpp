// Base windows: child windows above a window, the keyboard focus, and modal dialogs run in nested
// message loops through the real shell.
#include "support/GuiHarness.h"

#include "gui/BaseWindow.h"

namespace
{
using namespace ko;
using ko::gui::CBaseWidget;
using ko::gui::CBaseWindow;
using ko::gui::CBaseWindowPtr;
using ko::misc::IntVector;
using ko::test::ProbeWidget;
typedef boost::intrusive_ptr<ProbeWidget> ProbePtr;
typedef std::vector<std::string> Events;

// A window that says when it opens and closes, and may refuse to close.
class TestWindow : public CBaseWindow
{
public:
    explicit TestWindow(const char* id, float x = 0, float y = 0, float w = 1024, float h = 768)
        : CBaseWindow(StringA88(id))
    {
        SetOffset(x, y);
        SetSize(w, h);
        ++alive;
    }
    ~TestWindow() override { --alive; }
    void OnOpen() override { log.push_back(std::string(GetId().c_str()) + " open"); }
    bool OnClose() override
    {
        log.push_back(std::string(GetId().c_str()) + " close");
        return closes;
    }

    bool closes = true;
    static std::vector<std::string> log;
    static int alive;
};
std::vector<std::string> TestWindow::log;
int TestWindow::alive = 0;

class CountedProbe : public ProbeWidget
{
public:
    using ProbeWidget::ProbeWidget;
    ~CountedProbe() override { ++freed; }
    void SetFocused(bool focused) override
    {
        focusCalls.push_back(focused);
        ProbeWidget::SetFocused(focused);
    }
    std::vector<bool> focusCalls;
    static int freed;
};
int CountedProbe::freed = 0;

ProbePtr AddProbe(CBaseWidget& parent, const char* id, float x, float y, float w, float h, int mask = 0)
{
    ProbePtr p(new CountedProbe(id, ko::gui::CWidget::LayerTop, mask));
    p->SetOffset(x, y);
    p->SetSize(w, h);
    parent.AddWidget(p);
    return p;
}

class BaseWindowTest : public ko::test::GuiAppTest
{
protected:
    void SetUp() override
    {
        GuiAppTest::SetUp();
        if (HasFatalFailure()) return;
        TestWindow::log.clear();
        CountedProbe::freed = 0;
        main = new TestWindow("main");
        Show(main);
        Frame();
        TestWindow::log.clear();
    }
    void TearDown() override
    {
        main.reset();
        GuiAppTest::TearDown();
    }

    boost::intrusive_ptr<TestWindow> main;
};

// ---- child windows and input -----------------------------------------------------------------------

TEST_F(BaseWindowTest, ChildWindowTakesAllMouseInput)
{
    ProbePtr below = AddProbe(*main, "below", 0, 0, 1024, 768);
    below->handles = true;
    boost::intrusive_ptr<TestWindow> dialog(new TestWindow("dialog", 100, 50, 200, 100));
    ProbePtr inside = AddProbe(*dialog, "inside", 0, 0, 200, 100);
    main->AddChildWindow(dialog);
    EXPECT_EQ(TestWindow::log, (Events{"dialog open"}));
    EXPECT_EQ(dialog->GetParentWindow(), main.get());

    // Outside the dialog: handled, and no widget of the main window hears of it.
    EXPECT_TRUE(main->OnMouseDown(IntVector(500, 500), CBaseWidget::LeftButton, 0, false));
    Click(500, 500);
    Frame();
    EXPECT_TRUE(below->events.empty());
    EXPECT_TRUE(inside->events.empty());
    // Inside: the dialog gets it in its own space.
    Press(110, 60);
    Frame();
    EXPECT_EQ(inside->events, (Events{"down 10,10"}));
    // A disabled dialog drops the event, and still nothing reaches below it.
    dialog->AddFlags(CBaseWidget::FlagDisabled);
    EXPECT_TRUE(main->OnMouseMove(IntVector(110, 60), 0, false));
    EXPECT_TRUE(below->events.empty());
    EXPECT_EQ(inside->events.size(), 1u);
}

TEST_F(BaseWindowTest, AbsolutePositions)
{
    boost::intrusive_ptr<TestWindow> dialog(new TestWindow("dialog", 100, 50, 200, 100));
    main->AddChildWindow(dialog);
    EXPECT_EQ(main->GetAbsPos(false), misc::FloatVector(0, 0));
    EXPECT_EQ(main->GetAbsPos(true), misc::FloatVector(0, 0));
    EXPECT_EQ(dialog->GetAbsPos(false), misc::FloatVector(0, 0));
    EXPECT_EQ(dialog->GetAbsPos(true), misc::FloatVector(100, 50));
    ProbePtr p = AddProbe(*dialog, "p", 5, 6, 10, 10);
    EXPECT_EQ(p->GetAbsPos(false), misc::FloatVector(5, 6));
    EXPECT_EQ(p->GetAbsPos(true), misc::FloatVector(105, 56));
}

// A key goes to the focused widget first, then to the subscribers among the children; a focused widget
// that does not subscribe sees it once.
TEST_F(BaseWindowTest, KeysGoToTheFocusThenToSubscribers)
{
    ProbePtr focused = AddProbe(*main, "focused", 0, 0, 10, 10);
    ProbePtr subscriber = AddProbe(*main, "subscriber", 0, 0, 10, 10, ko::gui::CWidget::BroadcastOnKeyDown);
    focused->SetChildFocused(focused.get()); // asked through its parent, as widgets do
    EXPECT_TRUE(focused->IsFocused());
    Key('A');
    Frame();
    EXPECT_EQ(focused->events, (Events{"keydown 65,0"}));
    EXPECT_EQ(subscriber->events, (Events{"keydown 65,0 b"}));

    // A child window takes the keys instead.
    boost::intrusive_ptr<TestWindow> dialog(new TestWindow("dialog", 0, 0, 10, 10));
    ProbePtr dialogKeys = AddProbe(*dialog, "keys", 0, 0, 1, 1, ko::gui::CWidget::BroadcastOnChar);
    main->AddChildWindow(dialog);
    Char(u'z');
    Frame();
    EXPECT_EQ(focused->events.size(), 1u);
    EXPECT_EQ(dialogKeys->events, (Events{"char 122,0 b"}));
}

TEST_F(BaseWindowTest, FocusOfADisabledWidgetIsStoredWithoutTellingIt)
{
    ProbePtr a = AddProbe(*main, "a", 0, 0, 10, 10);
    ProbePtr b = AddProbe(*main, "b", 0, 0, 10, 10);
    b->AddFlags(CBaseWidget::FlagDisabled);
    main->SetChildFocused(a.get());
    main->SetChildFocused(b.get());
    EXPECT_EQ(main->GetFocusedWidget(), b.get());
    EXPECT_EQ(static_cast<CountedProbe&>(*a).focusCalls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(static_cast<CountedProbe&>(*b).focusCalls.empty());
    // A disabled focused widget gets no keys.
    Key('B');
    Frame();
    EXPECT_TRUE(b->events.empty());
    main->SetChildFocused(nullptr);
    EXPECT_EQ(main->GetFocusedWidget(), nullptr);
}

// The focus holds its widget: one removed from the tree (and freed by everyone else) gets no more keys,
// loses the focus, and is freed then.
TEST_F(BaseWindowTest, RemovedFocusedWidgetGetsNoKeysAndIsFreed)
{
    ProbePtr a = AddProbe(*main, "a", 0, 0, 10, 10);
    Events seen;
    a->onEvent = [&seen](ProbeWidget&, const std::string& e) { seen.push_back(e); };
    main->SetChildFocused(a.get());
    ProbeWidget* raw = a.get();
    a.reset();
    main->RemoveWidget(raw);
    Key('C');
    Frame(); // the key comes before the frame's update: the widget is dead, not yet out of the list
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(CountedProbe::freed, 1);
    EXPECT_EQ(main->GetFocusedWidget(), nullptr);

    // One that moved to another window loses the focus as well.
    ProbePtr b = AddProbe(*main, "b", 0, 0, 10, 10);
    main->SetChildFocused(b.get());
    boost::intrusive_ptr<TestWindow> other(new TestWindow("other"));
    main->RemoveAllWidgets();
    other->AddWidget(b);
    Key('D');
    Frame();
    EXPECT_TRUE(b->events.empty());
    EXPECT_EQ(main->GetFocusedWidget(), nullptr);
}

TEST_F(BaseWindowTest, DeadChildWindowIsRemovedAfterItsOnCloseAgrees)
{
    boost::intrusive_ptr<TestWindow> dialog(new TestWindow("dialog"));
    main->AddChildWindow(dialog);
    dialog->closes = false;
    dialog->AddFlags(CBaseWidget::FlagDead);
    Frame();
    EXPECT_EQ(main->GetChildWindow(), dialog);
    dialog->closes = true;
    Frame();
    EXPECT_EQ(main->GetChildWindow(), nullptr);
    EXPECT_EQ(dialog->GetParentWindow(), nullptr);
    EXPECT_EQ(TestWindow::log, (Events{"dialog open", "dialog close", "dialog close"}));
    // Without a child window, removing does nothing; a null window is not added.
    main->RemoveChildWindow();
    main->AddChildWindow(nullptr);
    EXPECT_EQ(TestWindow::log.size(), 3u);
}

// Parent links are cleared by every way a child window leaves: removal, replacement and the parent's
// destruction; a chain that would be a cycle is refused.
TEST_F(BaseWindowTest, ParentLinksAndCycles)
{
    boost::intrusive_ptr<TestWindow> a(new TestWindow("a")), b(new TestWindow("b")), c(new TestWindow("c"));
    main->AddChildWindow(a);
    main->AddChildWindow(b);
    EXPECT_EQ(a->GetParentWindow(), nullptr);
    EXPECT_EQ(b->GetParentWindow(), main.get());
    main->RemoveChildWindow();
    EXPECT_EQ(b->GetParentWindow(), nullptr);

    const int lines = CountLog("would be its own parent window");
    a->AddChildWindow(a);
    EXPECT_EQ(a->GetChildWindow(), nullptr);
    a->AddChildWindow(b);
    b->AddChildWindow(c);
    c->AddChildWindow(a);
    EXPECT_EQ(c->GetChildWindow(), nullptr);
    EXPECT_EQ(CountLog("would be its own parent window"), lines + 2);
    // GetAbsPos and the top window walk the chain: it ends.
    EXPECT_EQ(c->GetAbsPos(true), misc::FloatVector(0, 0));

    // The parent goes away while the child lives on elsewhere: the child does not point at it.
    b.reset();
    a.reset(); // frees a, which held b, which held c's parent link
    EXPECT_EQ(c->GetParentWindow(), nullptr);
    EXPECT_EQ(c->GetAbsPos(true), misc::FloatVector(0, 0));
    c.reset();
    EXPECT_EQ(TestWindow::alive, 1); // main only
}

// Windows nest at most MaxDepth deep through their child windows, however a chain is built: down from its
// top, up from its bottom, or two chains joined; the window beyond is refused and the chain's walks and
// release stay within the stack.
TEST_F(BaseWindowTest, ChainsOfChildWindowsStopAtTheTreesDepth)
{
    using Window = boost::intrusive_ptr<gui::CBaseWindow>;
    const auto depth = [](const Window& top)
    {
        int n = 0;
        for (const gui::CBaseWindow* w = top.get(); w; w = w->GetChildWindow().get()) ++n;
        return n;
    };
    const int lines = CountLog("would nest windows deeper than 256");
    for (const char* way : {"down", "up"})
    {
        SCOPED_TRACE(way);
        Window top(new gui::CBaseWindow(StringA88("top"))), bottom = top;
        for (int i = 0; i < 300; ++i)
        {
            Window w(new gui::CBaseWindow(StringA88("w")));
            if (std::string(way) == "down")
            {
                bottom->AddChildWindow(w);
                if (bottom->GetChildWindow() != w) break;
                bottom = w;
            }
            else
            {
                w->AddChildWindow(top);
                if (w->GetChildWindow() != top) break;
                top = w;
            }
        }
        EXPECT_EQ(depth(top), gui::CBaseWidget::MaxDepth);
        top->Update();
    }
    // Two chains of 200 and 100: joined, they would be 300 deep.
    Window upper(new gui::CBaseWindow(StringA88("upper"))), lower(new gui::CBaseWindow(StringA88("lower")));
    Window upperEnd = upper, lowerEnd = lower;
    for (int i = 1; i < 200; ++i)
    {
        Window w(new gui::CBaseWindow(StringA88("w")));
        upperEnd->AddChildWindow(w);
        upperEnd = w;
        if (i >= 100) continue;
        Window v(new gui::CBaseWindow(StringA88("v")));
        lowerEnd->AddChildWindow(v);
        lowerEnd = v;
    }
    upperEnd->AddChildWindow(lower);
    EXPECT_EQ(upperEnd->GetChildWindow(), nullptr);
    EXPECT_EQ(CountLog("would nest windows deeper than 256"), lines + 3);
}

// ---- modal dialogs ---------------------------------------------------------------------------------

// A click on the main window opens a dialog from inside the handler; a click that was already queued
// ends it from inside the nested loop, and the handler gets the dialog's result.
TEST_F(BaseWindowTest, QueuedClickOnTheDialogsButtonEndsIt)
{
    boost::intrusive_ptr<TestWindow> dialog(new TestWindow("dialog", 300, 300, 200, 100));
    ProbePtr ok = AddProbe(*dialog, "ok", 10, 10, 50, 20);
    ok->onEvent = [&](ProbeWidget&, const std::string& e)
    {
        if (e == "up 5,5") dialog->EndModal(7);
    };
    ProbePtr opener = AddProbe(*main, "opener", 0, 0, 100, 100);
    std::vector<int> results;
    opener->onEvent = [&](ProbeWidget&, const std::string& e)
    {
        if (e == "down 5,5") results.push_back(main->DoModal(dialog));
    };
    Click(5, 5);
    Click(315, 315);
    Frame();
    EXPECT_EQ(results, (std::vector<int>{7}));
    EXPECT_EQ(main->GetChildWindow(), nullptr);
    EXPECT_FALSE(dialog->IsRunningModal());
    EXPECT_EQ(TestWindow::log, (Events{"dialog open", "dialog close"}));
    EXPECT_LT(m_App->frames, 10);
}

// Dialogs opened from dialogs return in reverse order of their EndModal calls.
TEST_F(BaseWindowTest, NestedDialogsReturnInnermostFirst)
{
    boost::intrusive_ptr<TestWindow> outer(new TestWindow("outer")), inner(new TestWindow("inner"));
    std::vector<std::string> order;
    m_App->onUpdate = [&]
    {
        if (m_App->frames == 3)
        {
            order.push_back("inner " + std::to_string(outer->DoModal(inner)));
        }
        else if (m_App->frames == 5)
            inner->EndModal(2);
        else if (m_App->frames == 7)
            outer->EndModal(1);
    };
    order.push_back("outer " + std::to_string(main->DoModal(outer)));
    EXPECT_EQ(order, (Events{"inner 2", "outer 1"}));
    EXPECT_EQ(m_App->frames, 7);
}

// EndModal of a window under a running dialog ends the innermost loop (the dialog's); its next
// EndModal ends its own. (A confirm box's "Yes" ending the options window under it.)
TEST_F(BaseWindowTest, EndModalUnderADialogEndsTheInnermostLoopThenItsOwn)
{
    boost::intrusive_ptr<TestWindow> outer(new TestWindow("outer")), inner(new TestWindow("inner"));
    std::vector<std::string> order;
    m_App->onUpdate = [&]
    {
        if (m_App->frames == 2)
        {
            const int result = outer->DoModal(inner);
            order.push_back("inner " + std::to_string(result) + " at " + std::to_string(m_App->frames));
        }
        else if (m_App->frames == 4 || m_App->frames == 6)
            outer->EndModal(1);
    };
    const int result = main->DoModal(outer);
    order.push_back("outer " + std::to_string(result) + " at " + std::to_string(m_App->frames));
    EXPECT_EQ(order, (Events{"inner 0 at 4", "outer 1 at 6"}));
    EXPECT_FALSE(outer->IsRunningModal());
    EXPECT_EQ(main->GetChildWindow(), nullptr);

    EXPECT_LE(m_App->frames, 8);

    // Run again, one EndModal ends it: no ask is left over.
    m_App->frames = 0;
    m_App->onUpdate = [&]
    {
        if (m_App->frames == 2) outer->EndModal(9);
    };
    EXPECT_EQ(main->DoModal(outer), 9);
    EXPECT_EQ(m_App->frames, 2);
}

// EndModal of a window that runs no dialog keeps its result and ends nothing: the game goes on.
TEST_F(BaseWindowTest, EndModalOutsideADialogEndsNothing)
{
    m_App->onUpdate = [&]
    {
        if (m_App->frames == 2) main->EndModal(3);
        if (m_App->frames == 6) m_App->Stop();
    };
    m_Shell->Run();
    EXPECT_EQ(m_App->frames, 6);
    EXPECT_EQ(main->GetModalResult(), 3);
}

// Two dialogs ended in the same frame end both loops; a second end of the same dialog ends no further
// loop, and its result is the last one given.
TEST_F(BaseWindowTest, TwoEndModalInOneFrameEndTwoLoops)
{
    boost::intrusive_ptr<TestWindow> outer(new TestWindow("outer")), inner(new TestWindow("inner"));
    std::vector<std::string> order;
    m_App->onUpdate = [&]
    {
        if (m_App->frames == 2)
            order.push_back("inner " + std::to_string(outer->DoModal(inner)));
        else if (m_App->frames == 4)
        {
            inner->EndModal(2);
            inner->EndModal(5);
            outer->EndModal(1);
        }
    };
    order.push_back("outer " + std::to_string(main->DoModal(outer)));
    EXPECT_EQ(order, (Events{"inner 5", "outer 1"}));
    EXPECT_EQ(m_App->frames, 4);
    // The main loop still runs afterwards: only a quit ends it.
    m_App->onUpdate = [&]
    {
        if (m_App->frames == 6) m_App->Stop();
    };
    m_Shell->Run();
    EXPECT_EQ(m_App->frames, 6);
}

// WM_CLOSE while a dialog runs: the application closes and every loop ends.
TEST_F(BaseWindowTest, CloseMessageDuringADialogEndsEveryLoop)
{
    boost::intrusive_ptr<TestWindow> dialog(new TestWindow("dialog"));
    m_App->onUpdate = [&]
    {
        if (m_App->frames == 3) Post(platform::WM_CLOSE);
    };
    EXPECT_EQ(main->DoModal(dialog), 0);
    EXPECT_EQ(m_App->closes, 1);
    EXPECT_LT(m_App->frames, 10);
    // The dialog was taken down on the way out.
    EXPECT_EQ(main->GetChildWindow(), nullptr);
    const int frames = m_App->frames;
    m_Shell->Run();
    EXPECT_EQ(m_App->frames, frames);
}

// A handler may drop the main window while it runs: the manager holds it until both passes are over.
TEST_F(BaseWindowTest, HandlerDroppingTheMainWindow)
{
    ProbePtr p = AddProbe(*main, "p", 0, 0, 100, 100);
    p->onEvent = [&](ProbeWidget&, const std::string& e)
    {
        if (e == "down 5,5") Manager().Clear();
    };
    CBaseWindow* raw = main.get();
    main.reset();
    p.reset();
    Click(5, 5);
    Frame();
    EXPECT_EQ(m_App->GetMainWindow(), nullptr);
    EXPECT_EQ(TestWindow::alive, 0);
    (void)raw;
}

// DoModal without a dialog runs no loop (nothing could end it).
TEST_F(BaseWindowTest, DoModalWithoutADialogReturnsAtOnce)
{
    EXPECT_EQ(main->DoModal(CBaseWindowPtr()), 0);
    EXPECT_EQ(CountLog("no dialog window given"), 1);
    // A dialog refused as a cycle runs no loop either.
    EXPECT_EQ(main->DoModal(main), 0);
    EXPECT_EQ(m_App->frames, 1);
}

} // namespace
