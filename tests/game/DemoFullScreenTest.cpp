// The demo on the SDL shell of a window system without a window manager (the display-less driver, its
// desktop reported as 1280 x 1024): Full screen ticked in the Options of a running game covers the
// desktop at once, as a start in full screen does.
#include "DemoFixture.h"
#include "GameFixture.h"

#include "platform/win32/sdl/SdlShellPlatform.h"
#include "support/SdlTestShells.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace ko;
using namespace ko::test;

namespace
{

class DemoFullScreenTest : public GameAppFixture
{
protected:
    void SetUp() override
    {
        GameAppFixture::SetUp();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video driver: " << SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        platform::SetShellPlatformFactoryForTests(
            [this]
            {
                auto shell = std::make_unique<NoWindowManagerShell>(1280, 1024);
                shell->SetRuntimeFolder(folder.Path());
                sdl = shell.get();
                return std::unique_ptr<platform::CShellPlatform>(std::move(shell));
            });
    }

    SDL_Window* Window() const
    {
        return platform::CSdlShellPlatform::GetSdlWindow(
            core::CStandaloneApplicationWindows::Instance()->GetHWND());
    }
    // The window's client area on the screen: its corner and size.
    std::pair<misc::IntVector, misc::IntVector> ClientOnScreen() const
    {
        core::CStandaloneApplicationWindows* shell = core::CStandaloneApplicationWindows::Instance();
        misc::IntRect client;
        shell->GetClientRect(client);
        misc::IntVector corner(0, 0);
        shell->ClientToScreen(corner);
        return {corner, misc::IntVector(client.width, client.height)};
    }
    // A left click at a client point, as SDL reports it.
    void Click(game::CApp& app, const misc::FloatVector& at)
    {
        SDL_Event e;
        std::memset(&e, 0, sizeof(e));
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(Window());
        e.motion.x = int(at.x);
        e.motion.y = int(at.y);
        SDL_PushEvent(&e);
        PlayFrames(app, clock, *sdl, 2);
        for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP})
        {
            std::memset(&e, 0, sizeof(e));
            e.type = type;
            e.button.windowID = SDL_GetWindowID(Window());
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = int(at.x);
            e.button.y = int(at.y);
            SDL_PushEvent(&e);
            PlayFrames(app, clock, *sdl, 1);
        }
        PlayFrames(app, clock, *sdl, 25);
    }
    void Type(game::CApp& app, const char* text)
    {
        SDL_Event e;
        std::memset(&e, 0, sizeof(e));
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(Window());
        std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
        SDL_PushEvent(&e);
        PlayFrames(app, clock, *sdl, 2);
    }

    ScopedEnv driver{"SDL_VIDEODRIVER", "offscreen"};
    // The window's surface in plain memory; no desktop services.
    ScopedEnv acceleration{"SDL_FRAMEBUFFER_ACCELERATION", "0"};
    ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"};
    NoWindowManagerShell* sdl = nullptr;
};

const misc::FloatVector kProfilesAt(232, 134);

// The window starts at 1024 x 768 in the middle of the desktop; Full screen and OK put it over the whole
// desktop, where the next start, in full screen, opens it too.
TEST_F(DemoFullScreenTest, FullScreenTickedInTheGameCoversTheDesktop)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    std::pair<misc::IntVector, misc::IntVector> switched;
    {
        game::CApp app;
        ASSERT_TRUE(app.Init());
        ASSERT_NE(sdl, nullptr);
        const boost::intrusive_ptr<gui::CWindow> menu = OpenMenuWindow(app, clock);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(ClientOnScreen(), std::pair(misc::IntVector(128, 128), misc::IntVector(1024, 768)));
        Click(app, kProfilesAt + misc::FloatVector(40 + 150, 286 + 24)); // the name field
        Type(app, "Tester");
        Click(app, kProfilesAt + misc::FloatVector(360 + 80, 286 + 24)); // Create
        ASSERT_NE(game::CProfileManager::Instance().GetCurrentProfile(), nullptr);

        Click(app, kMenuOptions);
        gui::CWindow* options = ChildDialog(*menu);
        ASSERT_NE(options, nullptr);
        ASSERT_EQ(std::string(options->GetId().c_str()), "options");
        Click(app, PointOf(*options, "full_screen", 0.1f));
        Click(app, PointOf(*options, "ok"));
        ASSERT_TRUE(game::CGameOptions::Instance().GetFullScreenMode());
        switched = ClientOnScreen();
        EXPECT_EQ(switched, std::pair(misc::IntVector(0, 0), misc::IntVector(1280, 1024)));
        // The game draws for the whole desktop.
        app.Render();
        EXPECT_EQ(misc::IntVector(app.GetRenderer().GetWidth(), app.GetRenderer().GetHeight()),
                  misc::IntVector(1280, 1024));
        app.DoShutdown();
    }
    Reset();
    game::CApp app;
    ASSERT_TRUE(app.Init());
    EXPECT_EQ(ClientOnScreen(), switched);
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

} // namespace
