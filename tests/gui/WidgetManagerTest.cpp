// The widget manager over the real message path: window messages posted to the headless window system,
// pumped through the shell's window procedure, translated into GUI input and delivered to the main
// window in virtual-screen coordinates.
#include "support/GuiHarness.h"

#include "core/replay/Playback.h"
#include "core/replay/Record.h"
#include "gui/BaseWindow.h"
#include "gui/KeyCodes.h"

#include <algorithm>

namespace
{
using namespace ko;
using namespace ko::platform;
using ko::misc::IntVector;

// A main window that notes every event the manager hands it, in the manager's words.
class NotingWindow : public gui::CBaseWindow
{
public:
    NotingWindow() : CBaseWindow(StringA88("main")) { SetSize(1024, 768); }

    bool OnMouseMove(const IntVector& p, int m, bool b) override { return Note("move", p, m, b); }
    bool OnMouseDown(const IntVector& p, MouseButtons button, int m, bool b) override
    {
        return Note("down" + std::to_string(button), p, m, b);
    }
    bool OnMouseUp(const IntVector& p, MouseButtons button, int m, bool b) override
    {
        return Note("up" + std::to_string(button), p, m, b);
    }
    bool OnDoubleClick(const IntVector& p, int m, bool b) override { return Note("double", p, m, b); }
    bool OnMouseWheel(const IntVector& p, int steps, int m, bool b) override
    {
        return Note("wheel" + std::to_string(steps), p, m, b);
    }
    bool OnKeyDown(int key, int m, int data, bool b) override { return Key("keydown", key, m, b); }
    bool OnKeyUp(int key, int m, int data, bool b) override { return Key("keyup", key, m, b); }
    bool OnChar(char16_t ch, int m, int data, bool b) override { return Key("char", ch, m, b); }

    std::vector<std::string> events;

private:
    bool Note(const std::string& what, const IntVector& p, int m, bool b)
    {
        events.push_back(what + " " + std::to_string(p.x) + "," + std::to_string(p.y) + " m" +
                         std::to_string(m) + (b ? " b" : ""));
        return false;
    }
    bool Key(const std::string& what, int code, int m, bool b)
    {
        events.push_back(what + " " + std::to_string(code) + " m" + std::to_string(m) + (b ? " b" : ""));
        return false;
    }
};

class WidgetManagerTest : public ko::test::GuiAppTest
{
protected:
    void SetUp() override
    {
        GuiAppTest::SetUp();
        if (HasFatalFailure()) return;
        window = new NotingWindow();
        Show(window);
        Frame();
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> e;
        e.swap(window->events);
        return e;
    }
    size_t JournalCount(const std::string& entry) const
    {
        const auto& j = m_Platform->GetJournal();
        return size_t(std::count(j.begin(), j.end(), entry));
    }
    // The recording, stopped, saved and played back into a fresh window: the calls that window heard from
    // the replay. shown: what it heard as it was shown, before the replay started.
    std::vector<std::string> PlayBackIntoAFreshWindow(const char* name,
                                                      std::vector<std::string>* shown = nullptr)
    {
        const std::u16string file = Utf8ToWide(m_Folder.Path() + "/" + name);
        EXPECT_TRUE(replay::CRecord::Instance().SaveEvents(file));
        boost::intrusive_ptr<NotingWindow> fresh(new NotingWindow());
        Show(fresh);
        Frame();
        if (shown) *shown = fresh->events;
        fresh->events.clear();
        replay::CPlayback& playback = replay::CPlayback::Instance();
        EXPECT_TRUE(playback.LoadEvents(file));
        playback.Start();
        for (int i = 0; i < 20 && playback.IsPlaying(); ++i) Frame();
        EXPECT_FALSE(playback.IsPlaying());
        return fresh->events;
    }

    boost::intrusive_ptr<NotingWindow> window;
};

typedef std::vector<std::string> Events;

// One message each, with what reaches the main window: mouse events twice (the hit-test pass, then the
// broadcast pass), keys and characters once.
TEST_F(WidgetManagerTest, MessageTable)
{
    struct Case
    {
        const char* name;
        std::function<void(WidgetManagerTest&)> post;
        Events events;
    } cases[] = {
        {"move", [](WidgetManagerTest& t) { t.Move(10, 20); }, {"move 10,20 m0", "move 10,20 m0 b"}},
        {"left down", [](WidgetManagerTest& t) { t.Press(10, 20); }, {"down0 10,20 m0", "down0 10,20 m0 b"}},
        {"left up", [](WidgetManagerTest& t) { t.Release(10, 20); }, {"up0 10,20 m0", "up0 10,20 m0 b"}},
        {"left double",
         [](WidgetManagerTest& t) { t.DoubleClick(3, 4); },
         {"double 3,4 m0", "double 3,4 m0 b"}},
        {"right down", [](WidgetManagerTest& t) { t.Press(5, 6, 1); }, {"down1 5,6 m0", "down1 5,6 m0 b"}},
        {"right up", [](WidgetManagerTest& t) { t.Release(5, 6, 1); }, {"up1 5,6 m0", "up1 5,6 m0 b"}},
        {"right double is a right down",
         [](WidgetManagerTest& t) { t.Post(WM_RBUTTONDBLCLK, 0, t.Point(7, 8)); },
         {"down1 7,8 m0", "down1 7,8 m0 b"}},
        {"middle down", [](WidgetManagerTest& t) { t.Press(1, 2, 2); }, {"down2 1,2 m0", "down2 1,2 m0 b"}},
        {"middle up", [](WidgetManagerTest& t) { t.Release(1, 2, 2); }, {"up2 1,2 m0", "up2 1,2 m0 b"}},
        {"middle double is ignored",
         [](WidgetManagerTest& t) { t.Post(WM_MBUTTONDBLCLK, 0, t.Point(1, 2)); },
         {}},
        {"wheel -240",
         [](WidgetManagerTest& t) { t.Wheel(30, 40, -240); },
         {"wheel-2 30,40 m0", "wheel-2 30,40 m0 b"}},
        {"wheel 100",
         [](WidgetManagerTest& t) { t.Wheel(30, 40, 100); },
         {"wheel0 30,40 m0", "wheel0 30,40 m0 b"}},
        {"key A", [](WidgetManagerTest& t) { t.Post(WM_KEYDOWN, 'A', 1); }, {"keydown 65 m0"}},
        {"key 7 up", [](WidgetManagerTest& t) { t.Post(WM_KEYUP, '7', 1); }, {"keyup 55 m0"}},
        {"F5", [](WidgetManagerTest& t) { t.Post(WM_KEYDOWN, 116, 1); }, {"keydown 10019 m0"}},
        {"numeric keypad 5", [](WidgetManagerTest& t) { t.Post(WM_KEYDOWN, 0x65, 1); }, {"keydown 0 m0"}},
        {"system key down", [](WidgetManagerTest& t) { t.Post(WM_SYSKEYDOWN, 27, 1); }, {"keydown 10014 m0"}},
        {"system key up", [](WidgetManagerTest& t) { t.Post(WM_SYSKEYUP, 191, 1); }, {"keyup 10027 m0"}},
        {"character untranslated", [](WidgetManagerTest& t) { t.Char(u'\u00e4'); }, {"char 228 m0"}},
        {"character of a key code", [](WidgetManagerTest& t) { t.Char(u'%'); }, {"char 37 m0"}},
        {"system character ignored", [](WidgetManagerTest& t) { t.Post(WM_SYSCHAR, 'x', 1); }, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.post(*this);
        Frame();
        EXPECT_EQ(Take(), c.events);
    }
}

// Modifiers: Shift and Control of a mouse message come from its word, Alt from the key state; keys and
// characters read all three from the key state.
TEST_F(WidgetManagerTest, ModifiersOfMouseAndKeys)
{
    SetKeyDown(VK_SHIFT, true);
    Move(1, 1);
    Frame();
    SetKeyDown(VK_SHIFT, false);
    Post(WM_MOUSEMOVE, MK_CONTROL, Point(2, 2));
    Frame();
    SetKeyDown(VK_MENU, true);
    Post(WM_LBUTTONDOWN, MK_SHIFT | MK_CONTROL, Point(3, 3));
    Frame();
    EXPECT_EQ(Take(), (Events{"move 1,1 m1", "move 1,1 m1 b", "move 2,2 m2", "move 2,2 m2 b", "down0 3,3 m7",
                              "down0 3,3 m7 b"}));
    SetKeyDown(VK_CONTROL, true);
    Post(WM_KEYDOWN, 'Q', 1);
    Frame();
    SetKeyDown(VK_MENU, false);
    SetKeyDown(VK_CONTROL, false);
    SetKeyDown(VK_SHIFT, true);
    Char(u'Q');
    Frame();
    SetKeyDown(VK_SHIFT, false);
    EXPECT_EQ(Take(), (Events{"keydown 81 m6", "char 81 m1"}));
}

// A key is handled with the modifiers it was pressed with, not with those held when it is handled: Shift
// and Tab pressed as one chord and let go within the frame still give Shift+Tab, and the same for the mouse's
// Alt. A recording keeps them, so a replay sees the same.
TEST_F(WidgetManagerTest, KeysCarryTheModifiersTheyWerePressedWith)
{
    replay::CRecord::Instance().Start();
    SetKeyDown(VK_SHIFT, true);
    Post(WM_KEYDOWN, VK_TAB, 1);
    Char(u'\t');
    SetKeyDown(VK_SHIFT, false);
    Post(WM_KEYUP, VK_TAB, 0xC0000001);
    SetKeyDown(VK_MENU, true);
    Press(4, 5);
    SetKeyDown(VK_MENU, false);
    Release(4, 5);
    // Held now but not when the key was made: the live state does not count either.
    m_Platform->InjectInput(Window(), WM_KEYDOWN, 'Q', 1, 0);
    SetKeyDown(VK_CONTROL, true);
    Frame();
    SetKeyDown(VK_CONTROL, false);
    replay::CRecord::Instance().Stop();
    const Events live = Take();
    EXPECT_EQ(live, (Events{"keydown 10013 m1", "char 9 m1", "keyup 10013 m0", "down0 4,5 m4",
                            "down0 4,5 m4 b", "up0 4,5 m0", "up0 4,5 m0 b", "keydown 81 m0"}));

    EXPECT_EQ(PlayBackIntoAFreshWindow("chord.replay"), live);
}

// In a window the mouse outside the viewport is clamped to its edge and still delivered; in full screen
// it is not delivered and the system cursor is put back inside, and the move that follows is.
TEST_F(WidgetManagerTest, OutsideTheViewportIsClampedOrPutBack)
{
    // A wider window letterboxes the virtual screen: 128 pixels of bar each side.
    m_Sink.SetClientSize(1280, 768);
    ASSERT_TRUE(Renderer().InitWindow(false, true, 1280, 768));
    ASSERT_EQ(Manager().GetViewport(), misc::FloatRect(128, 0, 1024, 768));
    Move(20, 100);   // on the left bar
    Move(1152, 50);  // exactly at viewport x + width: inside
    Move(1200, 800); // beyond the right and bottom edges
    Frame();
    EXPECT_EQ(Take(), (Events{"move 0,100 m0", "move 0,100 m0 b", "move 1024,50 m0", "move 1024,50 m0 b",
                              "move 1024,768 m0", "move 1024,768 m0 b"}));
    // Clicks are not clamped: they are where the system says.
    Click(20, 100);
    Frame();
    EXPECT_EQ(Take()[0], "down0 -108,100 m0");

    // Full screen: the window covers the screen from its origin.
    ASSERT_TRUE(Renderer().InitWindow(true, true, 1280, 768));
    m_Platform->SetWindowLong(Window(), GWL_STYLE, LONG(WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(m_Platform->SetWindowPos(Window(), nullptr, 0, 0, 0, 0, SWP_NOSIZE));
    m_Platform->ClearJournal();
    Move(20, 100);
    Frame();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(JournalCount("SetCursorPos(128,100)"), 1u);
    Move(128, 100);
    Frame();
    EXPECT_EQ(Take(), (Events{"move 0,100 m0", "move 0,100 m0 b"}));

    // A full-screen window the window system left where it was (no window manager): the cursor goes
    // back to the edge of the picture, not to that point of the screen.
    ASSERT_TRUE(m_Platform->SetWindowPos(Window(), nullptr, 200, 50, 0, 0, SWP_NOSIZE));
    m_Platform->ClearJournal();
    Move(20, 100);
    Frame();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(JournalCount("SetCursorPos(328,150)"), 1u);
}

// A point left of the primary monitor has negative screen words; they stay negative.
TEST_F(WidgetManagerTest, WheelLeftOfThePrimaryMonitor)
{
    // The window stands on a monitor left of the primary one.
    ASSERT_TRUE(m_Platform->SetWindowPos(Window(), nullptr, -1500, 40, 0, 0, SWP_NOSIZE));
    misc::IntVector screen(40, 30);
    m_Shell->ClientToScreen(screen);
    ASSERT_LT(screen.x, 0);
    Wheel(40, 30, -120);
    Frame();
    EXPECT_EQ(Take(), (Events{"wheel-1 40,30 m0", "wheel-1 40,30 m0 b"}));
}

// The mouse is captured from the first press to the last release; a release without a press (the press
// went to another window) leaves the count at 0, so the next press still captures.
TEST_F(WidgetManagerTest, MouseCaptureCountsPressesAndStopsAtZero)
{
    Press(1, 1);
    Press(1, 1, 1);
    Release(1, 1);
    Frame();
    EXPECT_EQ(JournalCount("SetCapture"), 1u);
    EXPECT_EQ(JournalCount("ReleaseCapture"), 0u);
    EXPECT_EQ(Manager().GetMouseCaptureCount(), 1);
    Release(1, 1, 1);
    Frame();
    EXPECT_EQ(JournalCount("ReleaseCapture"), 1u);
    EXPECT_EQ(Manager().GetMouseCaptureCount(), 0);

    m_Platform->ClearJournal();
    Release(1, 1);
    Release(1, 1);
    Frame();
    EXPECT_EQ(Manager().GetMouseCaptureCount(), 0);
    Press(1, 1);
    Frame();
    EXPECT_EQ(JournalCount("SetCapture"), 1u);
    EXPECT_EQ(Manager().GetMouseCaptureCount(), 1);
}

// A minimised window reports a viewport without area: the manager keeps the last usable one and points
// keep their meaning.
TEST_F(WidgetManagerTest, ViewportWithoutAreaKeepsTheLastUsableOne)
{
    Manager().SetViewport(misc::FloatRect(100, 0, 512, 384), misc::FloatVector(0.5f, 0.5f));
    Manager().SetViewport(misc::FloatRect(0, 0, 0, 0), misc::FloatVector(0, 0));
    Manager().SetViewport(misc::FloatRect(0, 0, 640, 480), misc::FloatVector(0, 1));
    EXPECT_EQ(Manager().GetViewport(), misc::FloatRect(100, 0, 512, 384));
    EXPECT_EQ(Manager().GetScale(), misc::FloatVector(0.5f, 0.5f));
    Move(150, 60);
    Frame();
    EXPECT_EQ(Take(), (Events{"move 100,120 m0", "move 100,120 m0 b"}));
}

// A letterbox of half a pixel: points are converted with the viewport's float origin, for the widgets
// and for the cursor.
TEST_F(WidgetManagerTest, FractionalViewportOriginMovesThePoint)
{
    Manager().SetViewport(misc::FloatRect(100.5f, 0.5f, 512, 384), misc::FloatVector(0.5f, 0.5f));
    Move(150, 61);
    Frame();
    EXPECT_EQ(Take(), (Events{"move 99,121 m0", "move 99,121 m0 b"}));
    EXPECT_EQ(gui::CCursor::Instance().GetPosition(), misc::IntVector(99, 121));
    Click(150, 61);
    Frame();
    EXPECT_EQ(Take()[0], "down0 99,121 m0");
}

// Without a main window, or with a disabled or dead one, input goes nowhere; the broadcast pass does not
// run when the hit-test pass disabled the window.
TEST_F(WidgetManagerTest, DeliveryNeedsAUsableMainWindow)
{
    window->AddFlags(gui::CBaseWidget::FlagDisabled);
    Click(1, 1);
    Key('A');
    Frame();
    EXPECT_TRUE(Take().empty());
    window->RemFlags(gui::CBaseWidget::FlagDisabled);

    // A window that disables itself on the first pass sees no second.
    struct SelfDisabling : NotingWindow
    {
        bool OnMouseDown(const IntVector& p, MouseButtons b, int m, bool broadcast) override
        {
            NotingWindow::OnMouseDown(p, b, m, broadcast);
            AddFlags(FlagDisabled);
            return false;
        }
    };
    boost::intrusive_ptr<SelfDisabling> other(new SelfDisabling());
    Show(other);
    Frame();
    Press(5, 5);
    Frame();
    EXPECT_EQ(other->events, (Events{"down0 5,5 m0"}));
}

// While a replay plays back, real input is dropped: clicks reach no widget.
TEST_F(WidgetManagerTest, InputIsDroppedDuringPlayback)
{
    replay::CPlayback& playback = replay::CPlayback::Instance();
    const std::string file = m_Folder.Path() + "/long.replay";
    // A replay of one key far in the future keeps the player busy.
    replay::CRecord::Instance().Start();
    replay::CRecord::Instance().AddEvent(replay::EventKeyDown, 0, 'Z', 1u);
    replay::CRecord::Instance().Stop();
    ASSERT_TRUE(replay::CRecord::Instance().SaveEvents(Utf8ToWide(file)));
    // Its time is that of the recording's start, so move it off by waiting before starting.
    ASSERT_TRUE(playback.LoadEvents(Utf8ToWide(file)));
    playback.Start();
    ASSERT_TRUE(playback.IsPlaying());
    Click(10, 10);
    Char(u'x');
    Frame(0);
    const Events seen = Take();
    EXPECT_EQ(
        std::count_if(seen.begin(), seen.end(), [](const std::string& e) { return e.rfind("down", 0) == 0; }),
        0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "char 120 m0"), 0);
    playback.Stop();
}

// What a recording keeps is what the GUI received: played back into a fresh tree it gives the same
// calls in the same order.
TEST_F(WidgetManagerTest, RecordedSessionPlaysBackTheSameCalls)
{
    replay::CRecord::Instance().Start();
    Move(100, 100);
    Frame();
    SetKeyDown(VK_SHIFT, true);
    Click(120, 130);
    Frame();
    SetKeyDown(VK_SHIFT, false);
    Wheel(5, 6, 240);
    Post(WM_KEYDOWN, VK_RETURN, 0x001C0001);
    Char(u'\u00e9');
    Frame();
    Drag(10, 10, 300, 200);
    DoubleClick(300, 200);
    Frame();
    replay::CRecord::Instance().Stop();
    const Events live = Take();
    ASSERT_EQ(live.size(), 18u);
    Events shown;
    EXPECT_EQ(PlayBackIntoAFreshWindow("session.replay", &shown), live);
    // Shown under the still pointer, the window hears of it once, before the replay starts.
    EXPECT_EQ(shown, (Events{"move 300,200 m0", "move 300,200 m0 b"}));
}

} // namespace
