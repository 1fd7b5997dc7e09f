// The cursor manager against the headless window system's journal: system cursors by kind, drawn
// cursors centred on the mouse and kept inside the active rectangle, hiding, and loading the images.
#include "support/GuiHarness.h"

#include "gui/BaseWindow.h"
#include "gui/Cursor.h"

namespace ko::test
{
namespace
{
using gui::CCursor;

class Cursors : public GuiAppTest
{
protected:
    void SetUp() override
    {
        GuiAppTest::SetUp();
        if (HasFatalFailure()) return;
        window = new gui::CBaseWindow(StringA88("main"));
        window->SetSize(1024, 768);
        Show(window);
        Frame();
    }
    void TearDown() override
    {
        window.reset();
        GuiAppTest::TearDown();
    }
    // The system cursor and a mouse move at a client point.
    void MouseAt(int x, int y)
    {
        misc::IntVector screen(x, y);
        m_Shell->ClientToScreen(screen);
        m_Platform->SetCursorScreenPos(screen.x, screen.y);
        Move(x, y);
    }
    // An 8 x 8 cursor picture: a white ring around a red middle, so its centre is easy to find.
    void CursorTexture(const std::string& name, uint32_t middle = 0xFFFF0000u)
    {
        Texture(name, 8, 8,
                [middle](int x, int y)
                { return x == 0 || y == 0 || x == 7 || y == 7 ? 0xFFFFFFFFu : middle; });
    }
    CCursor& Cursor() { return CCursor::Instance(); }

    boost::intrusive_ptr<gui::CBaseWindow> window;
};

// Without custom cursors the system shows its own: the four kinds it has, the pointer for the others.
TEST_F(Cursors, SystemCursorsByKind)
{
    struct Case
    {
        int kind;
        int type;
        const char* journal;
    } cases[] = {
        {CCursor::CursorPointer, 0, "SetCursor(arrow)"},
        {CCursor::CursorHand, 1, "SetCursor(hand)"},
        {CCursor::CursorText, 2, "SetCursor(ibeam)"},
        {CCursor::CursorHourglass, 3, "SetCursor(wait)"},
        {CCursor::CursorCustom, 0, "SetCursor(arrow)"},
        {CCursor::CursorNone, 0, "SetCursor(arrow)"},
        {17, 0, "SetCursor(arrow)"},
    };
    for (const Case& c : cases)
    {
        m_Platform->ClearJournal();
        Cursor().SetCursor(c.kind);
        Cursor().OnSetCursor();
        EXPECT_EQ(m_Shell->GetCursorType(), c.type) << c.kind;
        ASSERT_FALSE(m_Platform->GetJournal().empty());
        EXPECT_EQ(m_Platform->GetJournal().back(), c.journal) << c.kind;
    }
}

// A mouse move puts the kind back to the pointer, unless the cursor is hidden.
TEST_F(Cursors, MovesResetTheKindUnlessHidden)
{
    Cursor().SetCursor(CCursor::CursorText);
    MouseAt(10, 10);
    Frame();
    EXPECT_EQ(Cursor().GetCursor(), CCursor::CursorPointer);
    EXPECT_EQ(Cursor().GetPosition(), misc::IntVector(10, 10));
    Cursor().HideCursor(true);
    Cursor().SetCursor(CCursor::CursorText);
    MouseAt(20, 30);
    Frame();
    EXPECT_EQ(Cursor().GetCursor(), CCursor::CursorText);
    EXPECT_EQ(Cursor().GetPosition(), misc::IntVector(20, 30));
}

// With custom cursors on, a move over no widget draws "gui_cursors_pointer" centred on the mouse, and
// the system cursor is hidden; a hidden cursor is not drawn.
TEST_F(Cursors, DrawnPointerCentredOnTheMouse)
{
    CursorTexture("gui_cursors_pointer");
    Cursor().EnableCustomCursors(true);
    EXPECT_TRUE(Cursor().IsCustomCursorsEnabled());
    MouseAt(300, 200);
    Frame();
    EXPECT_EQ(m_Platform->GetCurrentCursor(), nullptr);
    EXPECT_EQ(Px(296, 196), 0xFFFFFFFFu);
    EXPECT_EQ(Px(303, 203), 0xFFFFFFFFu);
    EXPECT_EQ(Px(300, 200), 0xFFFF0000u);
    EXPECT_EQ(Px(295, 200), 0xFF000000u);
    EXPECT_EQ(Px(304, 200), 0xFF000000u);

    Cursor().HideCursor(true);
    Frame();
    EXPECT_EQ(Px(300, 200), 0xFF000000u);
    Cursor().HideCursor(false);
    // A kind without a picture shows nothing (and the system cursor stays hidden).
    Cursor().SetCursor(CCursor::CursorHand);
    Cursor().Update();
    Frame();
    EXPECT_EQ(Cursor().GetCurrentImage(), nullptr);
}

// Enabling again fills only what is missing: pictures loaded before stay as they were.
TEST_F(Cursors, EnablingTwiceLoadsOnce)
{
    CursorTexture("gui_cursors_pointer", 0xFFFF0000u);
    Cursor().EnableCustomCursors(true);
    CursorTexture("gui_cursors_pointer", 0xFF0000FFu);
    CursorTexture("gui_cursors_hand", 0xFF00FF00u);
    Cursor().EnableCustomCursors(true);
    MouseAt(300, 200);
    Frame();
    EXPECT_EQ(Px(300, 200), 0xFFFF0000u);
    // Off and on again: still the first picture; the hand that was missing is there now.
    Cursor().EnableCustomCursors(false);
    Cursor().EnableCustomCursors(true);
    Cursor().SetCursor(CCursor::CursorHand);
    Cursor().Update();
    Frame();
    EXPECT_EQ(Px(300, 200), 0xFF00FF00u);
}

// The mouse on a letterbox bar: the drawn cursor stays at the edge of the active rectangle.
TEST_F(Cursors, DrawnCursorStaysOffTheLetterboxBars)
{
    CursorTexture("gui_cursors_pointer");
    Cursor().EnableCustomCursors(true);
    m_Sink.SetClientSize(1280, 768);
    ASSERT_TRUE(Renderer().InitWindow(false, true, 1280, 768));
    MouseAt(20, 300);
    Frame();
    // Centred on the bar's edge: the left half lies under the black bar drawn after it.
    EXPECT_EQ(Px(128, 300), 0xFFFF0000u);
    EXPECT_EQ(Px(131, 300), 0xFFFFFFFFu);
    EXPECT_EQ(Px(127, 300), 0xFF000000u);
    ExpectGolden("cursor_on_letterbox", 116, 290, 24, 20);

    // A minimised window's mapping has no area: the last usable one stays, and the cursor with it.
    Manager().SetViewport(misc::FloatRect(0, 0, 0, 0), misc::FloatVector(0, 0));
    Frame();
    EXPECT_EQ(Px(128, 300), 0xFFFF0000u);
}

// The device's own cursor: shown with the device picture of the kind, its hot spot at the picture's
// corner; no image is drawn by the manager.
TEST_F(Cursors, DeviceCursorMode)
{
    CursorTexture("gui_cursors_acc_pointer_acc");
    Cursor().SetHardwareCursor(true);
    Cursor().EnableCustomCursors(true);
    MouseAt(50, 60);
    Frame();
    EXPECT_EQ(Cursor().GetCurrentImage(), nullptr);
    EXPECT_EQ(Px(50, 60), 0xFFFFFFFFu);
    EXPECT_EQ(Px(53, 63), 0xFFFF0000u);
    EXPECT_EQ(Px(49, 60), 0xFF000000u);
}

// A widget under the pointer that shows the hand, as a button does.
boost::intrusive_ptr<ProbeWidget> HandWidget(gui::CBaseWindow& window, float x, float y)
{
    boost::intrusive_ptr<ProbeWidget> widget(new ProbeWidget("hand"));
    widget->SetOffset(x, y);
    widget->SetSize(100, 100);
    widget->onEvent = [](ProbeWidget&, const std::string& line)
    {
        if (line.rfind("move", 0) == 0) CCursor::Instance().SetCursor(CCursor::CursorHand);
    };
    window.AddWidget(widget);
    return widget;
}

// The pointer off the window: no hover is left behind (the hand goes back to the pointer) and no drawn
// cursor waits at the window's edge; the next move in brings both back.
TEST_F(Cursors, PointerLeavingTheWindowTakesTheHoverAway)
{
    CursorTexture("gui_cursors_pointer", 0xFFFF0000u);
    CursorTexture("gui_cursors_hand", 0xFF00FF00u);
    Cursor().EnableCustomCursors(true);
    const auto hand = HandWidget(*window, 100, 100);
    MouseAt(150, 150);
    Frame();
    ASSERT_EQ(Cursor().GetCursor(), CCursor::CursorHand);
    EXPECT_EQ(Px(150, 150), 0xFF00FF00u);

    hand->events.clear();
    m_Platform->PointerLeaves();
    Frame();
    EXPECT_TRUE(Cursor().IsAway());
    EXPECT_EQ(Cursor().GetCursor(), CCursor::CursorPointer);
    EXPECT_TRUE(hand->events.empty()) << hand->events.front();
    EXPECT_EQ(Px(150, 150), 0xFF000000u);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(Px(x, y), 0xFF000000u) << x << "," << y;

    MouseAt(150, 150);
    Frame();
    EXPECT_FALSE(Cursor().IsAway());
    EXPECT_EQ(Cursor().GetCursor(), CCursor::CursorHand);
    EXPECT_EQ(Px(150, 150), 0xFF00FF00u);
}

// What lies under a still pointer changes when a dialog opens or closes or another main window comes:
// the widgets there choose the cursor again at once, without a move. Not before a first move.
TEST_F(Cursors, TheWindowUnderAStillPointerChoosesTheCursorAgain)
{
    const auto hand = HandWidget(*window, 100, 100);
    boost::intrusive_ptr<gui::CBaseWindow> dialog(new gui::CBaseWindow(StringA88("dialog")));
    dialog->SetSize(1024, 768);
    window->AddChildWindow(dialog);
    Frame();
    EXPECT_TRUE(hand->events.empty());
    window->RemoveChildWindow();
    Frame();
    EXPECT_TRUE(hand->events.empty()) << "no pointer yet";

    MouseAt(150, 150);
    Frame();
    ASSERT_EQ(Cursor().GetCursor(), CCursor::CursorHand);

    window->AddChildWindow(dialog);
    Frame();
    EXPECT_EQ(Cursor().GetCursor(), CCursor::CursorPointer) << "the dialog covers the hand's widget";
    window->RemoveChildWindow();
    Frame();
    EXPECT_EQ(Cursor().GetCursor(), CCursor::CursorHand);
    EXPECT_EQ(Cursor().GetPosition(), misc::IntVector(150, 150));

    boost::intrusive_ptr<gui::CBaseWindow> other(new gui::CBaseWindow(StringA88("other")));
    other->SetSize(1024, 768);
    Show(other);
    Frame();
    EXPECT_EQ(Cursor().GetCursor(), CCursor::CursorPointer);
    const auto otherHand = HandWidget(*other, 120, 120);
    Show(window);
    Frame();
    EXPECT_EQ(Cursor().GetCursor(), CCursor::CursorHand);
    EXPECT_TRUE(otherHand->events.empty());

    // Away, a new window finds nothing under the pointer.
    m_Platform->PointerLeaves();
    Frame();
    hand->events.clear();
    Show(other);
    Frame();
    Show(window);
    Frame();
    EXPECT_TRUE(hand->events.empty());
    EXPECT_EQ(Cursor().GetCursor(), CCursor::CursorPointer);
}

} // namespace
} // namespace ko::test
