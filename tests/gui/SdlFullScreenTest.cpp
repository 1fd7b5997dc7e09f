// Full screen through the real SDL shell (a display-less video driver), with the renderer drawing into
// the SDL window as the game's does: what the window shows, and where the widgets and the drawn cursor
// put the pointer, when the window system does not size the window as asked.
#include "support/GuiHarness.h"

#include "graphics/render/ShellRenderWindow.h"
#include "gui/Cursor.h"
#include "gui/widgets/ImageWidget.h"
#include "platform/win32/sdl/SdlShellPlatform.h"
#include "support/SdlTestShells.h"

#include <SDL.h>
#include <cstdlib>
#include <cstring>

namespace ko::test
{
namespace
{
using graphics::testing::NearArgb;
using misc::IntVector;
typedef std::vector<std::string> Events;

constexpr uint32_t kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kRed = 0xFFFF0000u;

// The window system keeps the window at its size through full screen.
class SdlFullScreen : public LoggedWindowTest<>
{
protected:
    void SetUp() override
    {
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // No desktop services are needed; a session bus would leave libdbus allocations at exit.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
        // The window's surface in plain memory, where the test reads it; no GL stack behind it.
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video driver: " << SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        LoggedWindowTest::SetUp();
        if (HasFatalFailure()) return;
        // The renderer draws into the SDL window from now on: a device made for it, windowed at 800 x 600
        // (the display-less desktop is 1024 x 768), so full screen is another size.
        m_ShellWindow = std::make_unique<graphics::CShellRenderWindow>(m_Shell.get());
        Renderer().ReleaseResources(false);
        Renderer().SetWindow(m_ShellWindow.get());
        ASSERT_TRUE(m_App->ChangeScreenMode(false, true, 800, 600));
        ASSERT_EQ(Client(), IntVector(800, 600));

        // The virtual screen's corners marked, and a 16 x 16 red pointer.
        Texture("green", 64, 64, kGreen);
        Texture("blue", 64, 64, kBlue);
        Texture("gui_cursors_pointer", 16, 16, kRed);
        OpenWindow();
        probe = new ProbeWidget("probe");
        probe->SetSize(1024, 768);
        log->AddWidget(probe);
        for (const auto& [name, x, y] : {std::tuple("green", 0, 0), std::tuple("blue", 960, 704)})
        {
            gui::CWidgetPtr corner(
                new gui::CImageWidget(StringA88(name), StringA88(), gui::CWidget::LayerTop, 0));
            corner->SetOffset(float(x), float(y));
            log->AddWidget(corner);
        }
        gui::CCursor::Instance().EnableCustomCursors(true);
        Frame(); // what SDL reported about the window
        probe->events.clear();
    }
    void TearDown() override
    {
        probe.reset();
        LoggedWindowTest::TearDown();
        m_ShellWindow.reset();
    }
    std::unique_ptr<platform::CShellPlatform> MakePlatform() override
    {
        return std::make_unique<KeptWindowShell>();
    }

    SDL_Window* SdlWindow() { return platform::CSdlShellPlatform::GetSdlWindow(Window()); }
    // The pointer comes into the window and stops at a client point, as the window system tells it.
    void PointerTo(int x, int y)
    {
        SDL_Event e;
        std::memset(&e, 0, sizeof(e));
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(SdlWindow());
        e.window.event = SDL_WINDOWEVENT_ENTER;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        std::memset(&e, 0, sizeof(e));
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(SdlWindow());
        e.motion.x = x;
        e.motion.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    IntVector Client()
    {
        misc::IntRect r;
        m_Shell->GetClientRect(r);
        return IntVector(r.width, r.height);
    }
    // The pixel the window shows at a client point, from the surface SDL shows it with.
    uint32_t Shown(int x, int y)
    {
        SDL_Surface* s = SDL_GetWindowSurface(SdlWindow());
        if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return 0;
        const auto* row = static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch);
        return reinterpret_cast<const uint32_t*>(row)[x] | 0xFF000000u;
    }
    // The whole virtual screen fills the client area: both corner marks are in its corners.
    void ExpectWholeScreenShown(int width, int height)
    {
        EXPECT_EQ(Renderer().GetWidth(), width);
        EXPECT_EQ(Renderer().GetHeight(), height);
        EXPECT_EQ(Shown(2, 2), kGreen);
        EXPECT_EQ(Shown(width - 3, height - 3), kBlue);
        EXPECT_NE(Shown(width / 2, height / 2), kBlue);
    }
    // Where the shell says the pointer is, in client coordinates.
    IntVector Pointer()
    {
        IntVector p;
        m_Shell->GetCursorPos(p);
        m_Shell->ScreenToClient(p);
        return p;
    }
    // The widgets were told the pointer's client point (in the virtual screen) and the drawn cursor sits
    // on it.
    void ExpectPointerTold(const IntVector& client, const IntVector& virtualPoint)
    {
        EXPECT_EQ(Pointer(), client);
        ASSERT_FALSE(probe->events.empty());
        EXPECT_EQ(probe->events.back(),
                  "move " + std::to_string(virtualPoint.x) + "," + std::to_string(virtualPoint.y));
        EXPECT_EQ(gui::CCursor::Instance().GetPosition(), virtualPoint);
        EXPECT_TRUE(NearArgb(Shown(client.x, client.y), kRed, 8)) << client.x << "," << client.y;
    }

    std::unique_ptr<graphics::CShellRenderWindow> m_ShellWindow;
    boost::intrusive_ptr<ProbeWidget> probe;
};

// Full screen on a window system that keeps the window as it was: the game draws for the size the
// window has, so nothing is cut off and the pointer lands where it is drawn; back in the window, which
// moves to the middle of the desktop under a pointer that stays, the widgets and the drawn cursor
// follow the pointer at once, without waiting for it to move.
TEST_F(SdlFullScreen, AWindowKeptAtItsSizeShowsTheWholeScreen)
{
    ExpectWholeScreenShown(800, 600);
    m_App->ChangeScreenMode(true, true, 1024, 768);
    int sdlWidth = 0, sdlHeight = 0;
    SDL_GetWindowSize(SdlWindow(), &sdlWidth, &sdlHeight);
    ASSERT_EQ(IntVector(sdlWidth, sdlHeight), IntVector(1024, 768)) << "SDL's record kept the size: no case";
    Frame();
    EXPECT_TRUE(Renderer().IsFullscreen());
    EXPECT_EQ(Client(), IntVector(800, 600));
    ExpectWholeScreenShown(800, 600);

    // 800 x 600 shows the 1024 x 768 virtual screen at 0.78125.
    PointerTo(400, 300);
    Frame();
    ExpectPointerTold(IntVector(400, 300), IntVector(512, 384));
    probe->events.clear();

    m_App->ChangeScreenMode(false, true, 800, 600);
    Frame();
    EXPECT_FALSE(Renderer().IsFullscreen());
    ExpectWholeScreenShown(800, 600);
    // The window went from (0, 0) to the middle of the 1024 x 768 desktop, (112, 84).
    EXPECT_EQ(probe->events.size(), 1u);
    ExpectPointerTold(IntVector(400 - 112, 300 - 84), IntVector(368, 276));
}

// The window system may settle the window's size later, or change it at any time: the picture and the
// pointer follow the size the window has.
TEST_F(SdlFullScreen, AResizeByTheWindowSystemIsFollowed)
{
    PointerTo(400, 300);
    Frame();
    ExpectPointerTold(IntVector(400, 300), IntVector(512, 384));
    probe->events.clear();

    SDL_SetWindowSize(SdlWindow(), 640, 480); // as a window manager would
    Frame();
    EXPECT_EQ(Client(), IntVector(640, 480));
    ExpectWholeScreenShown(640, 480);
    // 640 x 480 shows it at 0.625; the pointer stayed at (400, 300) in the window.
    EXPECT_EQ(probe->events.size(), 1u);
    ExpectPointerTold(IntVector(400, 300), IntVector(640, 480));
}

// A window system without a window manager, which takes up no full-screen request.
class SdlFullScreenWithoutWindowManager : public SdlFullScreen
{
protected:
    std::unique_ptr<platform::CShellPlatform> MakePlatform() override
    {
        return std::make_unique<NoWindowManagerShell>();
    }
};

// Without a window manager the window itself is put over the whole display, as a start in full screen
// makes it, and back in the window it has its old size in the middle of the desktop.
TEST_F(SdlFullScreenWithoutWindowManager, TheWindowCoversTheDisplay)
{
    m_App->ChangeScreenMode(true, true, 1024, 768);
    Frame();
    EXPECT_TRUE(Renderer().IsFullscreen());
    EXPECT_EQ(Client(), IntVector(1024, 768));
    IntVector corner(0, 0);
    m_Shell->ClientToScreen(corner);
    EXPECT_EQ(corner, IntVector(0, 0));
    ExpectWholeScreenShown(1024, 768);

    m_App->ChangeScreenMode(false, true, 800, 600);
    Frame();
    EXPECT_FALSE(Renderer().IsFullscreen());
    EXPECT_EQ(Client(), IntVector(800, 600));
    corner = IntVector(0, 0);
    m_Shell->ClientToScreen(corner);
    EXPECT_EQ(corner, IntVector(112, 84));
    ExpectWholeScreenShown(800, 600);
}

} // namespace
} // namespace ko::test
