// One real pass over SDL with a display-less video driver; skipped where SDL has none.
#include "platform/win32/Win32Constants.h"
#include "platform/win32/sdl/SdlShellPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace ko::platform;

namespace
{
void UseDisplaylessVideo()
{
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // No desktop services are needed here; a session bus (auto-started under Xvfb) would leave
    // libdbus allocations behind at exit, which the leak checker reports.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
}
} // namespace

TEST(SdlShellPlatform, OpensAWindowAndDeliversItsMessages)
{
    UseDisplaylessVideo();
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

// The cursor position is the one the last mouse message carried, even when SDL's own record of the
// pointer did not move (an absolute move without raw motion); a warp moves it at once.
TEST(SdlShellPlatform, CursorIsWhereTheLastMouseMessagePutIt)
{
    UseDisplaylessVideo();
    CSdlShellPlatform platform;
    std::vector<LPARAM> moves;
    if (!platform.RegisterClass(u"KOMainWindow", CS_DBLCLKS,
                                [&](HWND, UINT m, WPARAM, LPARAM l)
                                {
                                    if (m == WM_MOUSEMOVE || m == WM_LBUTTONDOWN) moves.push_back(l);
                                    return 0;
                                }))
        GTEST_SKIP() << "no SDL video driver: " << SDL_GetError();
    HWND window = platform.CreateWindowEx(0, u"KOMainWindow", u"", WS_POPUP | WS_VISIBLE | WS_CAPTION, 40, 30,
                                          320, 240);
    ASSERT_NE(window, nullptr);
    MSG msg;
    while (platform.PeekMessage(msg)) platform.DispatchMessage(msg);
    moves.clear();

    struct Step
    {
        Uint32 type;
        Uint32 which;
        int x, y;
    } steps[] = {
        {SDL_MOUSEMOTION, 0, 200, 150},
        {SDL_MOUSEMOTION, 0, 12, 220},
        {SDL_MOUSEBUTTONDOWN, SDL_TOUCH_MOUSEID, 77, 66},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.x);
        SDL_Event e;
        std::memset(&e, 0, sizeof(e));
        e.type = step.type;
        if (step.type == SDL_MOUSEMOTION)
        {
            e.motion.windowID = SDL_GetWindowID(CSdlShellPlatform::GetSdlWindow(window));
            e.motion.which = step.which;
            e.motion.x = step.x;
            e.motion.y = step.y;
        }
        else
        {
            e.button.windowID = SDL_GetWindowID(CSdlShellPlatform::GetSdlWindow(window));
            e.button.which = step.which;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = SDL_PRESSED;
            e.button.clicks = 1;
            e.button.x = step.x;
            e.button.y = step.y;
        }
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        while (platform.PeekMessage(msg)) platform.DispatchMessage(msg);
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(moves.back(), MAKELPARAM(WORD(step.x), WORD(step.y)));
        POINT cursor{-1, -1};
        ASSERT_TRUE(platform.GetCursorPos(cursor));
        POINT client = cursor;
        ASSERT_TRUE(platform.ScreenToClient(window, client));
        EXPECT_EQ(client.x, step.x);
        EXPECT_EQ(client.y, step.y);
    }
    // Where the video driver can warp, the cursor is at the warped point before any event says so.
    POINT corner{0, 0};
    ASSERT_TRUE(platform.ClientToScreen(window, corner));
    if (platform.SetCursorPos(corner.x + 5, corner.y + 6))
    {
        POINT cursor;
        ASSERT_TRUE(platform.GetCursorPos(cursor));
        EXPECT_EQ(cursor.x, corner.x + 5);
        EXPECT_EQ(cursor.y, corner.y + 6);
    }
    EXPECT_TRUE(platform.DestroyWindow(window));
}

namespace
{
// A window system that answers who holds the keyboard focus as the test says.
class FocusAnsweringShell : public CSdlShellPlatform
{
public:
    bool elsewhere = false;

protected:
    bool IsFocusElsewhere(SDL_Window*) override { return elsewhere; }
};
} // namespace

// The shell asks who holds the focus when the window loses it: the window the pointer is in stays active
// when nobody holds it, and not when another window does.
TEST(SdlShellPlatform, ALostFocusAsksWhoHoldsIt)
{
    UseDisplaylessVideo();
    for (const bool elsewhere : {false, true})
    {
        SCOPED_TRACE(elsewhere ? "another window holds the focus" : "nobody holds the focus");
        FocusAnsweringShell platform;
        platform.elsewhere = elsewhere;
        std::vector<WPARAM> activations;
        if (!platform.RegisterClass(u"KOMainWindow", CS_DBLCLKS,
                                    [&](HWND, UINT m, WPARAM w, LPARAM)
                                    {
                                        if (m == WM_ACTIVATEAPP) activations.push_back(w);
                                        return 0;
                                    }))
            GTEST_SKIP() << "no SDL video driver: " << SDL_GetError();
        HWND window = platform.CreateWindowEx(0, u"KOMainWindow", u"", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240);
        ASSERT_NE(window, nullptr);
        MSG msg;
        while (platform.PeekMessage(msg)) platform.DispatchMessage(msg);
        for (const Uint8 event :
             {SDL_WINDOWEVENT_ENTER, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_FOCUS_LOST})
        {
            SDL_Event e;
            std::memset(&e, 0, sizeof(e));
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = SDL_GetWindowID(CSdlShellPlatform::GetSdlWindow(window));
            e.window.event = event;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        }
        while (platform.PeekMessage(msg)) platform.DispatchMessage(msg);
        ASSERT_FALSE(activations.empty());
        EXPECT_EQ(activations.back(), elsewhere ? 0u : 1u);
        EXPECT_TRUE(platform.DestroyWindow(window));
    }
}
