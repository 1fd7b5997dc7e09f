// The pointer through the real SDL shell (a display-less video driver): events pushed into SDL as the
// window system would send them, the drawn cursor and the widgets both following them.
#include "support/GuiHarness.h"

#include "gui/Cursor.h"
#include "gui/widgets/ButtonWidget.h"
#include "platform/win32/sdl/SdlShellPlatform.h"

#include <SDL.h>
#include <cstdlib>
#include <cstring>

namespace ko::test
{
namespace
{
using gui::CButtonWidget;
using gui::CButtonWidgetPtr;
typedef std::vector<std::string> Events;

class SdlPointer : public LoggedWindowTest<>
{
protected:
    void SetUp() override
    {
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // No desktop services are needed; a session bus would leave libdbus allocations at exit.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video driver: " << SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        LoggedWindowTest::SetUp();
        if (HasFatalFailure()) return;
        // An 8 x 8 pointer: a white ring around a red middle.
        Texture("gui_cursors_pointer", 8, 8,
                [](int x, int y)
                { return x == 0 || y == 0 || x == 7 || y == 7 ? 0xFFFFFFFFu : 0xFFFF0000u; });
        Texture("strip", 80, 20, 0xFF00FF00u);
        OpenWindow();
        probe = new ProbeWidget("probe");
        probe->SetSize(1024, 768);
        log->AddWidget(probe);
        gui::CCursor::Instance().EnableCustomCursors(true);
        Frame(); // what SDL reported about the new window
        probe->events.clear();
    }
    void TearDown() override
    {
        probe.reset();
        LoggedWindowTest::TearDown();
    }
    std::unique_ptr<platform::CShellPlatform> MakePlatform() override
    {
        return std::make_unique<platform::CSdlShellPlatform>();
    }

    Uint32 WindowId() { return SDL_GetWindowID(platform::CSdlShellPlatform::GetSdlWindow(Window())); }
    // Mouse events as SDL queues them; SDL's own idea of the pointer is not touched, as with an absolute
    // move that brings no raw motion.
    void PushMotion(int x, int y, Uint32 which = 0)
    {
        SDL_Event e;
        std::memset(&e, 0, sizeof(e));
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = WindowId();
        e.motion.which = which;
        e.motion.x = x;
        e.motion.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    void PushButton(Uint32 type, int x, int y, Uint32 which = 0)
    {
        SDL_Event e;
        std::memset(&e, 0, sizeof(e));
        e.type = type;
        e.button.windowID = WindowId();
        e.button.which = which;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    void PushFinger(Uint32 type, int x, int y)
    {
        SDL_Event e;
        std::memset(&e, 0, sizeof(e));
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = 0;
        e.tfinger.x = x / 1024.0f;
        e.tfinger.y = y / 768.0f;
        e.tfinger.windowID = WindowId();
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    // The drawn pointer's red middle and white ring around the point.
    void ExpectCursorAt(int x, int y)
    {
        EXPECT_EQ(Px(x, y), 0xFFFF0000u) << x << "," << y;
        EXPECT_EQ(Px(x - 4, y - 4), 0xFFFFFFFFu) << x << "," << y;
        EXPECT_EQ(Px(x + 3, y + 3), 0xFFFFFFFFu) << x << "," << y;
    }

    boost::intrusive_ptr<ProbeWidget> probe;
};

// Absolute moves: the drawn cursor is where the widgets were told the mouse is, not where SDL's global
// state (refreshed by raw motion only) last saw it.
TEST_F(SdlPointer, AbsoluteMovesTakeTheDrawnCursorAlong)
{
    for (const misc::IntVector& p : {misc::IntVector(300, 200), misc::IntVector(700, 500)})
    {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        PushMotion(p.x, p.y);
        Frame();
        EXPECT_EQ(probe->events, Events{"move " + std::to_string(p.x) + "," + std::to_string(p.y)});
        probe->events.clear();
        EXPECT_EQ(gui::CCursor::Instance().GetPosition(), p);
        ExpectCursorAt(p.x, p.y);
        int sdlX = 0, sdlY = 0;
        SDL_GetMouseState(&sdlX, &sdlY);
        EXPECT_NE(misc::IntVector(sdlX, sdlY), p) << "SDL's own pointer moved: the case is not shown";
    }
    // The shell's pointer on the screen is that point too.
    misc::IntVector screen;
    m_Shell->GetCursorPos(screen);
    m_Shell->ScreenToClient(screen);
    EXPECT_EQ(screen, misc::IntVector(700, 500));
}

// A tap: SDL's mouse events made of the finger click the button, once, though the finger events come too.
TEST_F(SdlPointer, TapClicksAButton)
{
    CButtonWidgetPtr b(new CButtonWidget());
    b->Load(Xml("<button_widget id='ok' button_template='plain'/>"),
            Xml("<GUITemplates><button_template id='plain' image='strip'/></GUITemplates>"));
    b->SetOffset(100, 100);
    log->AddWidget(b);
    PushMotion(110, 110, SDL_TOUCH_MOUSEID);
    PushButton(SDL_MOUSEBUTTONDOWN, 110, 110, SDL_TOUCH_MOUSEID);
    PushFinger(SDL_FINGERDOWN, 110, 110);
    Frame();
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StatePressed);
    PushButton(SDL_MOUSEBUTTONUP, 110, 110, SDL_TOUCH_MOUSEID);
    PushFinger(SDL_FINGERUP, 110, 110);
    Frame();
    EXPECT_EQ(log->actions, (Events{"overed ok", "pressed ok"}));
    EXPECT_EQ(gui::CCursor::Instance().GetPosition(), misc::IntVector(110, 110));
}

} // namespace
} // namespace ko::test
