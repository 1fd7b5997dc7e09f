// One real pass over SDL with a display-less video driver; skipped where SDL has none.
#include "platform/win32/Win32Constants.h"
#include "platform/win32/sdl/SdlShellPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace ko::platform;

TEST(SdlShellPlatform, OpensAWindowAndDeliversItsMessages)
{
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // No desktop services are needed here; a session bus (auto-started under Xvfb) would leave
    // libdbus allocations behind at exit, which the leak checker reports.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    CSdlShellPlatform platform;
    std::vector<UINT> seen;
    if (!platform.RegisterClass(u"KOMainWindow", CS_DBLCLKS,
                                [&](HWND, UINT m, WPARAM, LPARAM)
                                {
                                    seen.push_back(m);
                                    return 5;
                                }))
        GTEST_SKIP() << "no SDL video driver: " << SDL_GetError();

    const DWORD style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    HWND window = platform.CreateWindowEx(0, u"KOMainWindow", u"", style, 10, 20, 320, 240);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(platform.SetWindowText(window, u"Demo \u0418\u0433\u0440\u0430 1.2"));
    EXPECT_STREQ(SDL_GetWindowTitle(CSdlShellPlatform::GetSdlWindow(window)),
                 "Demo \xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 1.2");
    // A title from damaged data is cut to what a window manager takes, on a character's edge.
    EXPECT_TRUE(platform.SetWindowText(window, u"x" + std::u16string(5u << 20, u'\u0418')));
    const std::string title = SDL_GetWindowTitle(CSdlShellPlatform::GetSdlWindow(window));
    EXPECT_EQ(title.size(), 4095u);
    EXPECT_EQ(title.substr(0, 3), "x\xD0\x98");

    RECT client;
    ASSERT_TRUE(platform.GetClientRect(window, client));
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
    EXPECT_TRUE(platform.SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 400, 300, SWP_NOMOVE));
    ASSERT_TRUE(platform.GetClientRect(window, client));
    EXPECT_EQ(client.right, 400);

    // A point anywhere in the 32-bit range moves by the window's position and stops at the range's ends.
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(CSdlShellPlatform::GetSdlWindow(window), &wx, &wy);
    auto held = [](int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    for (const LONG x : {LONG(INT32_MIN), LONG(-5), LONG(INT32_MAX)})
        for (const LONG y : {LONG(INT32_MAX), LONG(INT32_MIN)})
        {
            POINT p;
            p.x = x;
            p.y = y;
            ASSERT_TRUE(platform.ClientToScreen(window, p));
            EXPECT_EQ(p.x, held(int64_t(x) + wx));
            EXPECT_EQ(p.y, held(int64_t(y) + wy));
            p.x = x;
            p.y = y;
            ASSERT_TRUE(platform.ScreenToClient(window, p));
            EXPECT_EQ(p.x, held(int64_t(x) - wx));
            EXPECT_EQ(p.y, held(int64_t(y) - wy));
        }

    DisplayMode desktop;
    EXPECT_TRUE(platform.GetCurrentDisplayMode(desktop));
    EXPECT_GT(desktop.width, 0);
    RECT work;
    EXPECT_TRUE(platform.GetWorkArea(work));
    EXPECT_EQ(platform.GetDeviceCaps(LOGPIXELSX) % 96, 0);

    // Drain what the window system reported about the new window, then our own and SDL's quit.
    MSG msg;
    while (platform.PeekMessage(msg)) platform.DispatchMessage(msg);
    seen.clear();
    EXPECT_TRUE(platform.PostMessage(window, WM_USER + 1, 0, 0));
    SDL_Event quit;
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    std::vector<UINT> dispatched;
    while (platform.PeekMessage(msg))
    {
        EXPECT_EQ(msg.hwnd, window);
        EXPECT_EQ(platform.DispatchMessage(msg), 5);
    }
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_CLOSE}));

    // A null cursor hides the pointer over the window; a loaded one shows it again.
    platform.SetCursor(nullptr);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    HCURSOR hand = platform.LoadCursor(IDC_HAND);
    if (hand)
    {
        platform.SetCursor(hand);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    }
    EXPECT_TRUE(platform.DestroyWindow(window));
    EXPECT_FALSE(platform.SetWindowText(window, u"gone"));
}
