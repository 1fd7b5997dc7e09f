#include "platform/win32/sdl/SdlShellPlatform.h"

#include "platform/d3d9/sdl/SdlPresentSink.h"
#include "platform/win32/InstanceLock.h"
#include "platform/win32/Utf16.h"
#include "platform/win32/sdl/SdlKeyMap.h"

#include <algorithm>
#include <sched.h>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace ko
{
namespace platform
{

namespace
{
HWND ToHandle(SDL_Window* w)
{
    return reinterpret_cast<HWND>(w);
}

// X refuses a title property past its request size, and Xlib's default handler then ends the
// process: a title from data is cut to what every window manager takes.
constexpr std::size_t kMaxTitleBytes = 4096;

std::string WindowTitle(const std::u16string& text)
{
    return Utf16ToUtf8Cut(text, kMaxTitleBytes);
}

bool IsCaptioned(DWORD style)
{
    return (style & WS_CAPTION) == WS_CAPTION || (style & WS_THICKFRAME) != 0;
}

std::uint64_t ToMask(const cpu_set_t& set)
{
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
    {
        if (CPU_ISSET(i, &set)) mask |= std::uint64_t(1) << i;
    }
    return mask;
}

bool SetAffinity(pid_t who, std::uint64_t mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < 64; ++i)
    {
        if (mask & (std::uint64_t(1) << i)) CPU_SET(i, &set);
    }
    return sched_setaffinity(who, sizeof(set), &set) == 0;
}
} // namespace

CSdlShellPlatform::CSdlShellPlatform()
{
    SetRuntimeFolder(GetUserRuntimeFolder());
}

CSdlShellPlatform::~CSdlShellPlatform()
{
    if (m_Window)
    {
        UnregisterPresentSink(ToHandle(m_Window));
        SDL_DestroyWindow(m_Window);
    }
    for (auto& entry : m_Cursors) SDL_FreeCursor(entry.second);
    if (m_VideoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool CSdlShellPlatform::EnsureVideo()
{
    if (m_VideoStarted) return true;
    // A closed window is reported as WM_CLOSE once; SDL_QUIT stays for SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // Frames are drawn in memory and copied to the window surface. On X11 SDL would back that surface
    // with a GL texture, loading a software GL stack (tens of MB, ~100 ms) before the first frame; the
    // native shared-memory image shows the same pixels. Set before any window exists; an environment
    // setting still wins.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    m_VideoStarted = true;
    return true;
}

SDL_Window* CSdlShellPlatform::Find(HWND window) const
{
    return (window != nullptr && reinterpret_cast<SDL_Window*>(window) == m_Window) ? m_Window : nullptr;
}

void CSdlShellPlatform::UpdateGeometry()
{
    if (!m_Window) return;
    const WindowGeometry g = QueryGeometry(m_Window);
    if (g == m_Geometry) return;
    const WindowGeometry old = m_Geometry;
    m_Geometry = g;
    m_Translator.SetWindowGeometry(g.x, g.y, g.width, g.height);
    int x = 0, y = 0;
    if (m_Translator.GetMousePosition(x, y))
    {
        m_Translator.SetMousePosition(x + old.x - g.x, y + old.y - g.y);
        m_PointerMoved = true;
    }
}

void CSdlShellPlatform::TranslateEvent(SDL_Event& e, std::vector<MSG>& out)
{
    if (e.type == SDL_WINDOWEVENT && m_Window && e.window.windowID == SDL_GetWindowID(m_Window))
    {
        switch (e.window.event)
        {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            UpdateGeometry();
            break;
        default:
            break;
        }
        // SDL's figures are what it asked for, which the window system need not have granted.
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        {
            e.window.data1 = m_Geometry.width;
            e.window.data2 = m_Geometry.height;
        }
        else if (e.window.event == SDL_WINDOWEVENT_MOVED)
        {
            e.window.data1 = m_Geometry.x;
            e.window.data2 = m_Geometry.y;
        }
        // Who holds the focus decides what a lost focus or a pointer coming in means for the activity.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_ENTER)
            AskFocusElsewhere(out);
    }
    m_Translator.Translate(e, out);
}

void CSdlShellPlatform::AskFocusElsewhere(std::vector<MSG>& out)
{
    m_FocusAskedAt = SDL_GetTicks();
    m_Translator.SetFocusElsewhere(IsFocusElsewhere(m_Window), out, m_FocusAskedAt);
}

bool CSdlShellPlatform::RegisterClass(const std::u16string& name, UINT classStyle, WindowProc proc)
{
    if (!m_ClassName.empty() || !EnsureVideo()) return false;
    m_ClassName = name;
    m_Proc = std::move(proc);
    return true;
}

bool CSdlShellPlatform::UnregisterClass(const std::u16string& name)
{
    if (name != m_ClassName) return false;
    m_ClassName.clear();
    m_Proc = nullptr;
    return true;
}

HWND CSdlShellPlatform::CreateWindowEx(DWORD exStyle, const std::u16string& className,
                                       const std::u16string& title, DWORD style, int x, int y, int width,
                                       int height)
{
    // One window is all the engine needs; the frame is drawn by the window manager outside the
    // client area, so outer and client sizes agree here.
    if (className != m_ClassName || m_Window || !EnsureVideo() || width <= 0 || height <= 0) return nullptr;
    Uint32 flags = (style & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (!IsCaptioned(style)) flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    SDL_Window* w = SDL_CreateWindow(WindowTitle(title).c_str(), x, y, width, height, flags);
    if (!w) return nullptr;
    m_Window = w;
    m_Style = style;
    m_Translator.SetWindow(ToHandle(w), SDL_GetWindowID(w));
    m_Geometry = WindowGeometry();
    UpdateGeometry();
    m_PresentSink = std::make_unique<CSdlPresentSink>(w,
                                                      [this](int& width, int& height)
                                                      {
                                                          width = m_Geometry.width;
                                                          height = m_Geometry.height;
                                                      });
    RegisterPresentSink(ToHandle(w), m_PresentSink.get());
    SDL_StartTextInput();
    return ToHandle(w);
}

bool CSdlShellPlatform::DestroyWindow(HWND window)
{
    SDL_Window* w = Find(window);
    if (!w) return false;
    if (m_Capture == window)
    {
        SDL_CaptureMouse(SDL_FALSE);
        m_Capture = nullptr;
    }
    UnregisterPresentSink(window);
    m_PresentSink.reset();
    SDL_DestroyWindow(w);
    m_Window = nullptr;
    m_Geometry = WindowGeometry();
    m_PointerMoved = false;
    m_Translator.SetWindow(nullptr, 0);
    // Messages still queued for it have nowhere to go.
    std::deque<MSG> kept;
    for (const MSG& msg : m_Queue)
    {
        if (msg.hwnd != window) kept.push_back(msg);
    }
    m_Queue.swap(kept);
    return true;
}

void CSdlShellPlatform::ApplyStyle(SDL_Window* w, DWORD style)
{
    if (IsCaptioned(style) && (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP))
        SDL_SetWindowFullscreen(w, 0);
    SDL_SetWindowBordered(w, IsCaptioned(style) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(w, (style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
}

LONG CSdlShellPlatform::SetWindowLong(HWND window, int index, LONG value)
{
    SDL_Window* w = Find(window);
    if (!w || index != GWL_STYLE)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const LONG previous = static_cast<LONG>(m_Style);
    m_Style = static_cast<DWORD>(value);
    ApplyStyle(w, m_Style);
    UpdateGeometry();
    return previous;
}

bool CSdlShellPlatform::SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                                     UINT flags)
{
    SDL_Window* w = Find(window);
    if (!w) return false;
    if (!(flags & SWP_NOSIZE))
    {
        DisplayMode desktop;
        GetCurrentDisplayMode(desktop);
        // A frameless window the size of the desktop is the full-screen mode.
        if (!IsCaptioned(m_Style) && width == desktop.width && height == desktop.height)
        {
            // Placed over the display first, as the start makes it: without a window manager nobody takes
            // up the request below, and SDL ignores sizes while it counts the window as full screen.
            if (!(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP))
            {
                SDL_Rect display{0, 0, 0, 0};
                SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(w), 0), &display);
                SDL_SetWindowPosition(w, display.x, display.y);
                SDL_SetWindowSize(w, width, height);
                UpdateGeometry();
            }
            SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        else
        {
            if (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) SDL_SetWindowFullscreen(w, 0);
            SDL_SetWindowSize(w, width, height);
        }
    }
    if (!(flags & SWP_NOMOVE)) SDL_SetWindowPosition(w, x, y);
    if (!(flags & SWP_NOZORDER) && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST))
        SDL_SetWindowAlwaysOnTop(w, insertAfter == HWND_TOPMOST ? SDL_TRUE : SDL_FALSE);
    UpdateGeometry();
    return true;
}

bool CSdlShellPlatform::SetWindowText(HWND window, const std::u16string& text)
{
    SDL_Window* w = Find(window);
    if (!w) return false;
    SDL_SetWindowTitle(w, WindowTitle(text).c_str());
    return true;
}

bool CSdlShellPlatform::ShowWindow(HWND window, int command)
{
    SDL_Window* w = Find(window);
    if (!w) return false;
    const bool wasVisible = (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) != 0;
    switch (command)
    {
    case SW_HIDE:
        SDL_HideWindow(w);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        SDL_MinimizeWindow(w);
        break;
    case SW_SHOWMAXIMIZED:
        SDL_MaximizeWindow(w);
        break;
    case SW_RESTORE:
        SDL_RestoreWindow(w);
        break;
    default:
        SDL_ShowWindow(w);
        break;
    }
    return wasVisible;
}

int CSdlShellPlatform::GetShowState(HWND window)
{
    SDL_Window* w = Find(window);
    if (!w) return SW_SHOWNORMAL;
    const Uint32 f = SDL_GetWindowFlags(w);
    if (f & SDL_WINDOW_MINIMIZED) return SW_SHOWMINIMIZED;
    if (f & SDL_WINDOW_MAXIMIZED) return SW_SHOWMAXIMIZED;
    return SW_SHOWNORMAL;
}

bool CSdlShellPlatform::SetForegroundWindow(HWND window)
{
    SDL_Window* w = Find(window);
    if (!w) return false;
    SDL_RaiseWindow(w);
    return true;
}

bool CSdlShellPlatform::GetClientRect(HWND window, RECT& rect)
{
    if (!Find(window)) return false;
    rect = RECT{0, 0, m_Geometry.width, m_Geometry.height};
    return true;
}

bool CSdlShellPlatform::AdjustWindowRect(RECT&, DWORD, bool)
{
    return true;
}

bool CSdlShellPlatform::ScreenToClient(HWND window, POINT& point)
{
    if (!Find(window)) return false;
    point = OffsetPoint(point, -int64_t(m_Geometry.x), -int64_t(m_Geometry.y));
    return true;
}

bool CSdlShellPlatform::ClientToScreen(HWND window, POINT& point)
{
    if (!Find(window)) return false;
    point = OffsetPoint(point, m_Geometry.x, m_Geometry.y);
    return true;
}

bool CSdlShellPlatform::GetWorkArea(RECT& rect)
{
    SDL_Rect r;
    if (!EnsureVideo() || SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
    rect = RECT{r.x, r.y, r.x + r.w, r.y + r.h};
    return true;
}

bool CSdlShellPlatform::GetCurrentDisplayMode(DisplayMode& mode)
{
    SDL_DisplayMode m;
    if (!EnsureVideo() || SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
    mode.width = m.w;
    mode.height = m.h;
    mode.bitsPerPixel = static_cast<int>(SDL_BITSPERPIXEL(m.format));
    mode.refreshRate = m.refresh_rate;
    return true;
}

std::vector<DisplayMode> CSdlShellPlatform::EnumDisplayModes()
{
    std::vector<DisplayMode> modes;
    if (!EnsureVideo()) return modes;
    const int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i)
    {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
        modes.push_back(DisplayMode{m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate});
    }
    return modes;
}

int CSdlShellPlatform::GetDeviceCaps(int index)
{
    if (index != LOGPIXELSX && index != LOGPIXELSY) return 0;
    // The logical DPI of the desktop, not the monitor's physical one: 96 times the desktop's integer
    // scale where the desktop announces one.
    const char* scale = std::getenv("GDK_SCALE");
    const int k = scale ? std::atoi(scale) : 1;
    return 96 * (k >= 1 && k <= 4 ? k : 1);
}

std::vector<HWND> CSdlShellPlatform::GetTopLevelWindows()
{
    std::vector<HWND> out;
    if (m_Window) out.push_back(ToHandle(m_Window));
    return out;
}

bool CSdlShellPlatform::PeekMessage(MSG& msg)
{
    if (m_Queue.empty())
    {
        DeliverInstanceNotices();
        if (m_VideoStarted)
        {
            SDL_Event e;
            std::vector<MSG> translated;
            while (m_Queue.empty() && SDL_PollEvent(&e))
            {
                translated.clear();
                TranslateEvent(e, translated);
                for (const MSG& m : translated) m_Queue.push_back(m);
            }
            // With the pointer in it and without the focus, the window hears nothing when another window
            // takes the focus or lets it go: asked four times a second.
            if (m_Queue.empty() && m_Window && m_Translator.HangsOnFocusElsewhere() &&
                SDL_GetTicks() - m_FocusAskedAt >= 250)
            {
                translated.clear();
                AskFocusElsewhere(translated);
                for (const MSG& m : translated) m_Queue.push_back(m);
            }
            // The window changed under a pointer that stayed: once its own news (a new size first) is
            // through, the widgets hear where the pointer now is, as after a move, without waiting for one.
            if (m_Queue.empty() && m_PointerMoved)
            {
                m_PointerMoved = false;
                translated.clear();
                m_Translator.RepeatMouseMove(translated, SDL_GetTicks());
                for (const MSG& m : translated) m_Queue.push_back(m);
            }
        }
    }
    if (m_Queue.empty()) return false;
    msg = m_Queue.front();
    m_Queue.pop_front();
    TakeHeldKeys(msg);
    return true;
}

LRESULT CSdlShellPlatform::DispatchMessage(const MSG& msg)
{
    // Messages without a window (a quit before any window exists) go to the class procedure too.
    if ((msg.hwnd != nullptr && !Find(msg.hwnd)) || !m_Proc) return 0;
    return m_Proc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

LRESULT CSdlShellPlatform::DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Alt+F4 closes the window, where the window manager leaves it to the program.
    if (message == WM_SYSKEYDOWN && wParam == static_cast<WPARAM>(VK_F4) && (lParam & (1 << 29)))
        QueueMessage(window, WM_CLOSE, 0, 0);
    return 0;
}

bool CSdlShellPlatform::SetCursorPos(int x, int y)
{
    if (!m_VideoStarted || SDL_WarpMouseGlobal(x, y) != 0) return false;
    if (m_Window)
    {
        POINT client{x, y};
        ScreenToClient(ToHandle(m_Window), client);
        m_Translator.SetMousePosition(client.x, client.y);
    }
    return true;
}

bool CSdlShellPlatform::GetCursorPos(POINT& point)
{
    if (!m_VideoStarted) return false;
    // The pointer of the last mouse event translated, the one the widgets saw. SDL's global state may
    // lag behind absolute moves (a warp, a tablet, a remote desktop): X11 refreshes it from raw
    // motion only. Before the window's first mouse event the system's position stands in.
    int x = 0, y = 0;
    if (m_Window && m_Translator.GetMousePosition(x, y))
    {
        point = POINT{x, y};
        return ClientToScreen(ToHandle(m_Window), point);
    }
    SDL_GetGlobalMouseState(&x, &y);
    point = POINT{x, y};
    return true;
}

HCURSOR CSdlShellPlatform::LoadCursor(int id)
{
    if (!EnsureVideo()) return nullptr;
    auto it = m_Cursors.find(id);
    if (it != m_Cursors.end()) return reinterpret_cast<HCURSOR>(it->second);
    SDL_SystemCursor kind;
    switch (id)
    {
    case IDC_ARROW:
        kind = SDL_SYSTEM_CURSOR_ARROW;
        break;
    case IDC_HAND:
        kind = SDL_SYSTEM_CURSOR_HAND;
        break;
    case IDC_IBEAM:
        kind = SDL_SYSTEM_CURSOR_IBEAM;
        break;
    case IDC_WAIT:
        kind = SDL_SYSTEM_CURSOR_WAIT;
        break;
    default:
        return nullptr;
    }
    SDL_Cursor* c = SDL_CreateSystemCursor(kind);
    // Without that shape the default pointer stands in (it is owned by SDL, so not cached).
    if (!c) return reinterpret_cast<HCURSOR>(SDL_GetDefaultCursor());
    m_Cursors[id] = c;
    return reinterpret_cast<HCURSOR>(c);
}

HCURSOR CSdlShellPlatform::SetCursor(HCURSOR cursor)
{
    HCURSOR previous = m_CurrentCursor;
    m_CurrentCursor = cursor;
    if (!m_VideoStarted) return previous;
    if (cursor)
    {
        SDL_SetCursor(reinterpret_cast<SDL_Cursor*>(cursor));
        SDL_ShowCursor(SDL_ENABLE);
    }
    else
    {
        SDL_ShowCursor(SDL_DISABLE);
    }
    return previous;
}

bool CSdlShellPlatform::ClipCursor(const RECT* rect)
{
    if (!m_Window) return rect == nullptr;
    if (!rect) return SDL_SetWindowMouseRect(m_Window, nullptr) == 0;
    POINT topLeft{rect->left, rect->top};
    ScreenToClient(ToHandle(m_Window), topLeft);
    SDL_Rect r{topLeft.x, topLeft.y, rect->right - rect->left, rect->bottom - rect->top};
    return SDL_SetWindowMouseRect(m_Window, &r) == 0;
}

HWND CSdlShellPlatform::SetCapture(HWND window)
{
    HWND previous = m_Capture;
    if (Find(window))
    {
        SDL_CaptureMouse(SDL_TRUE);
        m_Capture = window;
    }
    return previous;
}

bool CSdlShellPlatform::ReleaseCapture()
{
    if (m_VideoStarted) SDL_CaptureMouse(SDL_FALSE);
    m_Capture = nullptr;
    return true;
}

SHORT CSdlShellPlatform::GetAsyncKeyState(int virtualKey)
{
    if (!m_VideoStarted) return 0;
    bool down = false;
    if (virtualKey >= VK_LBUTTON && virtualKey <= VK_XBUTTON2 && virtualKey != VK_CANCEL)
    {
        const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
        static const Uint32 masks[] = {
            0, SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, 0, SDL_BUTTON_MMASK, SDL_BUTTON_X1MASK, SDL_BUTTON_X2MASK};
        down = (buttons & masks[virtualKey]) != 0;
    }
    else if (virtualKey == VK_SHIFT || virtualKey == VK_CONTROL || virtualKey == VK_MENU)
    {
        const SDL_Keymod mod = SDL_GetModState();
        down = (virtualKey == VK_SHIFT && (mod & KMOD_SHIFT)) ||
               (virtualKey == VK_CONTROL && (mod & KMOD_CTRL)) || (virtualKey == VK_MENU && (mod & KMOD_ALT));
    }
    else
    {
        int count = 0;
        const Uint8* keys = SDL_GetKeyboardState(&count);
        SDL_Scancode codes[4];
        const int n = SdlScancodesForVirtualKey(virtualKey, codes, 4);
        for (int i = 0; i < n; ++i)
        {
            if (codes[i] < count && keys[codes[i]]) down = true;
        }
    }
    return down ? static_cast<SHORT>(0x8000) : 0;
}

bool CSdlShellPlatform::IsClipboardTextAvailable()
{
    return EnsureVideo() && SDL_HasClipboardText();
}

bool CSdlShellPlatform::GetClipboardText(std::u16string& text)
{
    if (!EnsureVideo()) return false;
    char* utf8 = SDL_GetClipboardText();
    if (!utf8) return false;
    text = Utf8ToUtf16(utf8);
    SDL_free(utf8);
    return true;
}

bool CSdlShellPlatform::SetClipboardText(const std::u16string& text)
{
    return EnsureVideo() && SDL_SetClipboardText(Utf16ToUtf8(text).c_str()) == 0;
}

bool CSdlShellPlatform::GetProcessAffinityMask(std::uint64_t& processMask, std::uint64_t& systemMask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return false;
    processMask = ToMask(set);
    const long n = sysconf(_SC_NPROCESSORS_CONF);
    systemMask = n >= 64 ? ~std::uint64_t(0) : ((std::uint64_t(1) << (n > 0 ? n : 1)) - 1);
    return true;
}

// Linux binds threads, not processes: the main thread's mask is what later threads inherit.
bool CSdlShellPlatform::SetProcessAffinityMask(std::uint64_t mask)
{
    return SetAffinity(getpid(), mask);
}

bool CSdlShellPlatform::SetThreadAffinityMask(std::uint64_t mask)
{
    return SetAffinity(0, mask);
}

int CSdlShellPlatform::MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption,
                                  UINT type)
{
    const int rc = ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, Utf16ToUtf8(caption).c_str(),
                                        Utf16ToUtf8(text).c_str(), Find(owner));
    if (rc == 0) return IDOK;
    // An X server without the core fonts SDL's box needs, say: the caller says it was not shown.
    SetLastErrorText(SDL_GetError());
    return 0;
}

} // namespace platform
} // namespace ko
