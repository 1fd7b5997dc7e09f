/*
 * Runs the game in a window of its own through a platform layer. The constructor installs this
 * shell and its platform as the current ones and captures the desktop mode. Init registers the
 * window class, SetScreenMode creates or restyles the window, and Run loops: it drains the message
 * queue, then has the shell client Tick and Render. Each message goes to WindowProc, which pushes
 * a record per nesting depth so the client can read the current message and call
 * DefaultProcessing. Nested loops for modal windows end by counted exit requests, and a named
 * mutex with a registered message keeps to one running instance.
 */
#include "core/app/StandaloneApplicationWindows.h"

#include "core/log/Log.h"
#include "core/app/ShellClient.h"
#include "core/text/String.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Constants.h"

namespace ko
{
namespace core
{

using namespace ko::platform;

namespace
{
// The shell constructed last; its destructor clears this only while it still points to that shell.
CStandaloneApplicationWindows* g_Shell = nullptr;

const char16_t kWindowClass[] = u"KOMainWindow";
const DWORD kFullscreenStyle = WS_POPUP | WS_VISIBLE;
const DWORD kWindowedStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Resizable windows add a sizing frame and a maximize box to the windowed style.
const DWORD kResizableStyle = kWindowedStyle | WS_THICKFRAME | WS_MAXIMIZEBOX;

// Cursor types 0..3 of the cursor manager; anything else shows the arrow.
int SystemCursorId(int type)
{
    static const int ids[] = {IDC_ARROW, IDC_HAND, IDC_IBEAM, IDC_WAIT};
    // Type 1 maps to the hand cursor; -1 or 4 and above fall back to the arrow.
    return type >= 0 && type < 4 ? ids[type] : IDC_ARROW;
}
} // namespace

CStandaloneApplicationWindows::CStandaloneApplicationWindows(bool resizable)
    : CStandaloneApplicationWindows(resizable, CreateShellPlatform())
{
}

CStandaloneApplicationWindows::CStandaloneApplicationWindows(bool resizable,
                                                             std::unique_ptr<CShellPlatform> platform)
    : m_Platform(std::move(platform)), m_Resizable(resizable), m_Messages(1)
{
    g_Shell = this;
    SetCurrentShellPlatform(m_Platform.get());
    // Message boxes are shown by the window system from now on.
    message::SetBoxHandler(
        [](const std::string& caption, const std::string& text)
        {
            // The result is 0 when the box could not be shown.
            const int result = MessageBoxW(nullptr, ko::Utf8ToWide(text), ko::Utf8ToWide(caption), MB_OK);
            // The message itself is logged already; that the player never saw it is said beside it.
            const CShellPlatform* platform = GetCurrentShellPlatform();
            // Only a failed box is logged, with the platform's error text when it has one.
            if (result == 0 && platform)
            {
                const std::string& why = platform->GetLastErrorText();
                CLog::Instance().Print("message", LogError, "the box \"%s\" cannot be shown: %s",
                                       caption.c_str(),
                                       why.empty() ? "the window system gives no reason" : why.c_str());
            }
            return result;
        });

    // The whole program runs on the lowest-numbered processor it may use.
    std::uint64_t processMask = 0, systemMask = 0;
    if (m_Platform->GetProcessAffinityMask(processMask, systemMask))
    {
        // Only the low 32 bits are scanned: with a process mask of 0b1100, bit 2 is found and mask
        // 4 is set for the process and the thread. A mask with no bit below 32 leaves the affinity
        // as it was.
        for (int bit = 0; bit < 32; ++bit)
        {
            const std::uint64_t m = std::uint64_t(1) << bit;
            if (processMask & m)
            {
                m_Platform->SetProcessAffinityMask(m);
                m_Platform->SetThreadAffinityMask(m);
                break;
            }
        }
    }

    // Taken before any screen mode change, so GetDesktopMode later reports this mode, not the
    // current one.
    m_Platform->GetCurrentDisplayMode(m_DesktopMode);
}

CStandaloneApplicationWindows::~CStandaloneApplicationWindows()
{
    // Only the shell that installed the global state removes it, so a later shell's handler and
    // platform are left in place.
    if (g_Shell == this)
    {
        g_Shell = nullptr;
        message::SetBoxHandler(nullptr);
    }
    if (GetCurrentShellPlatform() == m_Platform.get()) SetCurrentShellPlatform(nullptr);
}

CStandaloneApplicationWindows* CStandaloneApplicationWindows::Instance()
{
    return g_Shell;
}

DWORD CStandaloneApplicationWindows::WindowedStyle() const
{
    return m_Resizable ? kResizableStyle : kWindowedStyle;
}

bool CStandaloneApplicationWindows::Init()
{
    // Double-clicks are enabled for the class, and every message of it is routed to WindowProc.
    return m_Platform->RegisterClass(kWindowClass, CS_DBLCLKS,
                                     [this](HWND w, UINT m, WPARAM wp, LPARAM lp)
                                     { return WindowProc(w, m, wp, lp); });
}

void CStandaloneApplicationWindows::Run()
{
    RunMessageLoop();
}

void CStandaloneApplicationWindows::RunNestedLoop()
{
    // A nested loop runs one level deeper than the current one and returns when it gets an exit or
    // a quit.
    RunLoop(m_NestedDepth + 1);
}

void CStandaloneApplicationWindows::Quit()
{
    m_Quit = true;
}

void CStandaloneApplicationWindows::ExitNestedLoop()
{
    // The main loop is never ended this way: only a quit ends the game.
    if (m_NestedDepth == 0)
    {
        CLog::Instance().Print("app", LogWarning, "ExitNestedLoop: no nested loop runs; ignored");
        return;
    }
    // Counted per level, and the count is read by the loop of that level at its next check, even
    // from inside a dispatched message.
    ++m_Exits[m_NestedDepth];
}

void CStandaloneApplicationWindows::RunMessageLoop()
{
    RunLoop(0);
}

void CStandaloneApplicationWindows::RunLoop(size_t level)
{
    if (level > 0)
    {
        m_NestedDepth = level;
        // The count is reset, so an exit left from an earlier loop at this level cannot end the
        // new one at once.
        if (m_Exits.size() <= level) m_Exits.resize(level + 1, 0);
        m_Exits[level] = 0;
    }
    // A quit ends loops of every level, while exit counts end only nested ones.
    auto done = [&] { return m_Quit || (level > 0 && m_Exits[level] > 0); };
    while (!done())
    {
        // Drains every pending message before a frame. The check inside stops the draining as soon
        // as a dispatched message quits or exits.
        while (!done())
        {
            MSG msg;
            if (!m_Platform->PeekMessage(msg)) break;
            m_Platform->TranslateMessage(msg);
            m_Platform->DispatchMessage(msg);
        }
        // A loop ended by a message does not run one more Tick and Render.
        if (done()) break;
        if (CShellClient* client = GetShellClient())
        {
            client->Tick();
            client->Render();
        }
    }
    if (level == 0) return;
    // Exits beyond this loop's own were meant for the loops around it (several modal windows ended in
    // one frame); the main loop is not one of them.
    const unsigned extra = m_Exits[level] > 0 ? m_Exits[level] - 1 : 0;
    m_Exits[level] = 0;
    m_NestedDepth = level - 1;
    if (m_NestedDepth > 0) m_Exits[m_NestedDepth] += extra;
}

void CStandaloneApplicationWindows::Destroy()
{
    // Returns at once without a window, so a second call does nothing.
    if (!m_Window) return;
    m_Platform->DestroyWindow(m_Window);
    m_Window = nullptr;
    m_Platform->UnregisterClass(kWindowClass);
    if (m_InstanceMutex)
    {
        m_Platform->CloseHandle(m_InstanceMutex);
        m_InstanceMutex = nullptr;
    }
}

bool CStandaloneApplicationWindows::CheckSingleInstance()
{
    CShellClient* client = GetShellClient();
    const std::u16string product = client ? client->GetProduct() : std::u16string();
    // Without a product name there is nothing to name the mutex after, so any number of instances
    // may run.
    if (product.empty()) return true;

    m_NotifyMessage = m_Platform->RegisterWindowMessage(u"Notify" + product);
    // The mutex is asked for with initial ownership. GetLastError is read right after it, where
    // ERROR_ALREADY_EXISTS means another process created that name first.
    m_InstanceMutex = m_Platform->CreateMutex(product + u"MutexKO", true);
    if (m_Platform->GetLastError() == ERROR_ALREADY_EXISTS)
    {
        // The broadcast reaches the running instance's WindowProc, which brings its window to the
        // front. This instance then reports false.
        if (m_NotifyMessage != 0) m_Platform->PostMessage(HWND_BROADCAST, m_NotifyMessage, 0, 0);
        m_HandedOver = true;
        return false;
    }
    return true;
}

bool CStandaloneApplicationWindows::SetScreenMode(bool fullscreen, bool bpp32, int width, int height)
{
    const DWORD style = fullscreen ? kFullscreenStyle : WindowedStyle();
    RECT rect{0, 0, width, height};
    int x = 0, y = 0;
    int outerWidth = width, outerHeight = height;

    if (!fullscreen)
    {
        // In a window the requested size is the client area, so the outer size grows by the frame
        // and caption.
        m_Platform->AdjustWindowRect(rect, style, false);
        outerWidth = rect.right - rect.left;
        outerHeight = rect.bottom - rect.top;
        RECT work;
        m_Platform->GetWorkArea(work);
        // Centred in the work area: with a work area from 0 to 1920 and an outer width of 1040, x
        // = 960 + 0 - 520 = 440. Full screen keeps 0,0 and the plain size.
        x = (work.right - work.left) / 2 + work.left - outerWidth / 2;
        y = (work.bottom - work.top) / 2 + work.top - outerHeight / 2;
    }

    if (m_Window)
    {
        // The error is cleared so that an error read after SetWindowLong belongs to that call. A
        // zero return also counts as a failure.
        m_Platform->SetLastError(ERROR_SUCCESS);
        if (m_Platform->SetWindowLong(m_Window, GWL_STYLE, static_cast<LONG>(style)) == 0 ||
            m_Platform->GetLastError() != ERROR_SUCCESS)
            return false;
        CShellClient* client = GetShellClient();
        // Leaving full screen moves the window to the centre; otherwise it keeps its place.
        const bool leavingFullscreen = client && client->IsRendererFullscreen() && !fullscreen;
        return m_Platform->SetWindowPos(m_Window, fullscreen ? HWND_TOPMOST : HWND_NOTOPMOST, x, y,
                                        outerWidth, outerHeight, leavingFullscreen ? 0 : SWP_NOMOVE);
    }

    // The window is made with an empty title, and the client's title is set just after.
    HWND window = m_Platform->CreateWindowEx(0, kWindowClass, u"", style, x, y, outerWidth, outerHeight);
    if (!window) return false;
    if (fullscreen)
        m_Platform->SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    CShellClient* client = GetShellClient();
    m_Platform->SetWindowText(window, client ? client->GetWindowTitle() : std::u16string());
    m_Platform->ShowWindow(window, SW_SHOW);
    // Stored last, so messages sent during creation and showing do not match m_Window and get
    // default processing.
    m_Window = window;
    return true;
}

bool CStandaloneApplicationWindows::GetDesktopMode(int& width, int& height)
{
    // The desktop mode captured by the constructor. The result is always true.
    width = m_DesktopMode.width;
    height = m_DesktopMode.height;
    return true;
}

CurrentMessage& CStandaloneApplicationWindows::GetCurrentMessage()
{
    // Outside any window procedure, record 0 is returned, which holds the last top-level message.
    return m_Depth > 0 ? m_Messages[m_Depth - 1] : m_Messages[0];
}

void CStandaloneApplicationWindows::DefaultProcessing()
{
    // The reference stays valid if a message is sent to us from inside the default procedure.
    CurrentMessage& record = GetCurrentMessage();
    record.result = static_cast<std::int32_t>(
        m_Platform->DefWindowProc(record.window, record.message, record.wParam, record.lParam));
}

LRESULT CStandaloneApplicationWindows::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // One record per nesting depth: a message sent while another is handled takes the next slot
    // and leaves the outer record as it was.
    if (m_Depth == m_Messages.size()) m_Messages.emplace_back();
    CurrentMessage& record = m_Messages[m_Depth];
    record.window = window;
    record.message = message;
    record.wParam = wParam;
    record.lParam = lParam;
    record.result = 0;
    ++m_Depth;

    // The depth goes back down on every way out of this procedure, exceptions included.
    struct LevelGuard
    {
        size_t& depth;
        ~LevelGuard() { --depth; }
    } guard{m_Depth};

    CShellClient* client = GetShellClient();
    // Without a window, a message for no window (the system's quit) is the application's too.
    if (window == m_Window)
    {
        if (message == WM_PAINT)
        {
            // A paint request draws a frame outside the loop and skips default processing.
            if (client) client->Render();
            record.result = 0;
        }
        else if (message == WM_ERASEBKGND)
        {
            // Reports the background as erased, so the system does not clear it.
            record.result = 1;
        }
        else
        {
            // This message is also passed on to the client after the window comes to the front.
            if (m_NotifyMessage != 0 && message == m_NotifyMessage)
            {
                // Another start of the game asked us to come to the front.
                if (m_Platform->GetShowState(m_Window) == SW_SHOWMINIMIZED)
                    m_Platform->ShowWindow(m_Window, SW_RESTORE);
                m_Platform->SetForegroundWindow(m_Window);
            }
            // The client sets the result or asks for default processing; without a client, default
            // processing gives it.
            if (client)
                client->OnWindowMessage();
            else
                DefaultProcessing();
        }
    }
    else
    {
        DefaultProcessing();
    }
    return record.result;
}

void CStandaloneApplicationWindows::GetClientRect(misc::IntRect& rect)
{
    RECT r;
    // Without a window, or when the query fails, the rect is 0 by 0.
    if (!m_Window || !m_Platform->GetClientRect(m_Window, r)) r = RECT();
    rect = misc::IntRect(0, 0, r.right - r.left, r.bottom - r.top);
}

void CStandaloneApplicationWindows::AdjustWindowRect(misc::IntRect& rect)
{
    RECT r{0, 0, rect.width, rect.height};
    // Always the windowed style, even while in full screen.
    m_Platform->AdjustWindowRect(r, WindowedStyle(), false);
    rect.width = r.right - r.left;
    rect.height = r.bottom - r.top;
}

void CStandaloneApplicationWindows::GetWorkArea(misc::IntRect& rect)
{
    RECT r;
    if (!m_Platform->GetWorkArea(r)) r = RECT();
    rect = misc::IntRect(0, 0, r.right - r.left, r.bottom - r.top);
}

void CStandaloneApplicationWindows::ScreenToClient(misc::IntVector& point)
{
    POINT p{point.x, point.y};
    // On failure the point is left unchanged, and ClientToScreen and GetCursorPos do the same.
    if (m_Platform->ScreenToClient(m_Window, p)) point = misc::IntVector(p.x, p.y);
}

void CStandaloneApplicationWindows::ClientToScreen(misc::IntVector& point)
{
    POINT p{point.x, point.y};
    if (m_Platform->ClientToScreen(m_Window, p)) point = misc::IntVector(p.x, p.y);
}

void CStandaloneApplicationWindows::SetCursorPos(const misc::IntVector& point)
{
    m_Platform->SetCursorPos(point.x, point.y);
}

void CStandaloneApplicationWindows::GetCursorPos(misc::IntVector& point)
{
    POINT p;
    if (m_Platform->GetCursorPos(p)) point = misc::IntVector(p.x, p.y);
}

void CStandaloneApplicationWindows::SetCursorType(int type, bool apply)
{
    // The type is stored either way and takes effect now only with apply, which also shows the
    // system cursor.
    m_CursorType = type;
    if (apply) ShowSystemCursor(true);
}

void CStandaloneApplicationWindows::ShowSystemCursor(bool show)
{
    // Hiding sets a null cursor, while the stored type is kept for the next show.
    m_Platform->SetCursor(show ? m_Platform->LoadCursor(SystemCursorId(m_CursorType)) : nullptr);
    m_SystemCursorShown = show;
}

bool ReadWindowsClipboardAsText(std::u16string& text)
{
    // Every failure, with no shell, no text on the clipboard or a failed read, ends with empty
    // text and false.
    text.clear();
    CStandaloneApplicationWindows* shell = CStandaloneApplicationWindows::Instance();
    if (!shell || !shell->GetPlatform().IsClipboardTextAvailable()) return false;
    if (!shell->GetPlatform().GetClipboardText(text))
    {
        text.clear();
        return false;
    }
    return true;
}

bool WriteWindowsClipboardAsText(const std::u16string& text)
{
    CStandaloneApplicationWindows* shell = CStandaloneApplicationWindows::Instance();
    // False when no shell exists.
    return shell && shell->GetPlatform().SetClipboardText(text);
}

} // namespace core
} // namespace ko
