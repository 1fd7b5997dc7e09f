/*
 * Simulates the window system for tests. It allows a single registered class with one window
 * procedure, keeps windows in a map by handle, and holds a queue of messages that PeekMessage
 * hands out and DispatchMessage passes to that procedure. Tests drive it with injected messages,
 * key state, and focus and pointer changes; CWindowActivity turns those changes into
 * WM_ACTIVATEAPP messages on the queue. Windows are stored by outer rectangle, and client sizes
 * and point conversions subtract a frame chosen by style. Most calls append a line to the journal,
 * and several check the set of failing call names before changing state.
 */
#include "platform/win32/headless/HeadlessShellPlatform.h"

#include "platform/win32/Utf16.h"

#include <cstdarg>
#include <cstdio>

namespace ko
{
namespace platform
{

namespace
{
// Journal word for SetWindowPos; since HWND_TOP is the null handle, a null insertAfter logs as
// top, and a real window handle as other.
const char* InsertAfterName(HWND after)
{
    if (after == HWND_TOPMOST) return "topmost";
    if (after == HWND_NOTOPMOST) return "notopmost";
    if (after == HWND_TOP) return "top";
    return "other";
}

// Names a cursor by the id that LoadCursor turned into its handle; null is none, and any id
// outside the four is other.
const char* CursorName(HCURSOR cursor)
{
    switch (reinterpret_cast<std::intptr_t>(cursor))
    {
    case 0:
        return "none";
    case IDC_ARROW:
        return "arrow";
    case IDC_HAND:
        return "hand";
    case IDC_IBEAM:
        return "ibeam";
    case IDC_WAIT:
        return "wait";
    default:
        return "other";
    }
}
} // namespace

CHeadlessShellPlatform::CHeadlessShellPlatform()
{
    // Defaults a test can replace: the work area is the desktop less its bottom 40 rows (1080 -
    // 1040), and each frame gives left, top, right, bottom thicknesses around the client area.
    m_DesktopMode.width = 1920;
    m_DesktopMode.height = 1080;
    m_DesktopMode.bitsPerPixel = 32;
    m_DesktopMode.refreshRate = 60;
    m_Modes = {{800, 600, 32, 60}, {1024, 768, 32, 60}, {1280, 1024, 32, 60}, {1920, 1080, 32, 60}};
    m_WorkArea = RECT{0, 0, 1920, 1040};
    m_CaptionFrame = RECT{3, 26, 3, 3};
    m_ResizableFrame = RECT{8, 31, 8, 8};
}

CHeadlessShellPlatform::~CHeadlessShellPlatform() = default;

void CHeadlessShellPlatform::Log(const char* format, ...)
{
    // vsnprintf cuts anything past 511 characters and always ends the buffer with a terminator, so
    // long journal lines are truncated.
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    m_Journal.push_back(buf);
}

void CHeadlessShellPlatform::SetFailing(const std::string& call, bool fail)
{
    if (fail)
        m_Failing.insert(call);
    else
        m_Failing.erase(call);
}

void CHeadlessShellPlatform::SetKeyDown(int virtualKey, bool down)
{
    if (down)
        m_KeysDown.insert(virtualKey);
    else
        m_KeysDown.erase(virtualKey);
}

namespace
{
// Input is the key and character messages, the mouse messages up to the wheel, and WM_MOUSELEAVE;
// the ranges go by value.
bool IsInput(UINT message)
{
    return (message >= WM_KEYDOWN && message <= WM_SYSCHAR) ||
           (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL) || message == WM_MOUSELEAVE;
}
} // namespace

int CHeadlessShellPlatform::HeldKeysNow()
{
    // Reads the generic modifiers through GetAsyncKeyState so a sided key counts too; e.g.
    // VK_LSHIFT and VK_MENU down give HeldShift | HeldAlt = 5.
    return ((GetAsyncKeyState(VK_SHIFT) & 0x8000) ? HeldShift : 0) |
           ((GetAsyncKeyState(VK_CONTROL) & 0x8000) ? HeldControl : 0) |
           ((GetAsyncKeyState(VK_MENU) & 0x8000) ? HeldAlt : 0);
}

void CHeadlessShellPlatform::InjectMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The modifiers are sampled now, at injection, not when the message is later taken; non-input
    // messages carry -1.
    InjectInput(window, message, wParam, lParam, IsInput(message) ? HeldKeysNow() : -1);
}

void CHeadlessShellPlatform::InjectInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         int heldKeys)
{
    QueueMessage(window ? window : GetFirstWindow(), message, wParam, lParam);
    // The held keys go on the queue's last entry right after QueueMessage, replacing whatever it
    // carried.
    m_Queue.back().heldKeys = heldKeys;
}

void CHeadlessShellPlatform::PointerLeaves(HWND window)
{
    InjectMessage(window, WM_MOUSELEAVE);
    // WM_MOUSELEAVE is queued for any window, but activity tracks only the first window (null
    // means the first), so leaving another window stops here.
    if (window && window != GetFirstWindow()) return;
    m_Activity.SetPointerInside(false);
    TellActivity();
}

void CHeadlessShellPlatform::SetFocus(bool focused)
{
    m_Activity.SetFocused(focused);
    TellActivity();
}

void CHeadlessShellPlatform::PointerEnters()
{
    m_Activity.SetPointerInside(true);
    TellActivity();
}

void CHeadlessShellPlatform::SetFocusElsewhere(bool elsewhere)
{
    m_Activity.SetFocusElsewhere(elsewhere);
    TellActivity();
}

void CHeadlessShellPlatform::TellActivity()
{
    // TakeChange reports only a changed activity, so repeating the same state queues nothing. E.g.
    // SetFocus(true) from the start queues WM_ACTIVATEAPP with wParam 1, and a second
    // SetFocus(true) queues nothing.
    bool active = false;
    if (m_Activity.TakeChange(active)) InjectMessage(nullptr, WM_ACTIVATEAPP, active ? 1 : 0);
}

LRESULT CHeadlessShellPlatform::SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Without a registered class no procedure is called and 0 is returned.
    if (!m_Proc) return 0;
    // Sent input is handled as it is made.
    if (IsInput(message))
    {
        // A temporary MSG carries the modifiers held now, so the procedure sees the key state of a
        // message made at this moment, as queued input would.
        MSG sent;
        sent.heldKeys = HeldKeysNow();
        TakeHeldKeys(sent);
    }
    return m_Proc(window ? window : GetFirstWindow(), message, wParam, lParam);
}

CHeadlessShellPlatform::Window* CHeadlessShellPlatform::Find(HWND window)
{
    auto it = m_Windows.find(window);
    return it == m_Windows.end() ? nullptr : &it->second;
}

const CHeadlessShellPlatform::Window* CHeadlessShellPlatform::GetWindow(HWND window) const
{
    auto it = m_Windows.find(window);
    return it == m_Windows.end() ? nullptr : &it->second;
}

RECT CHeadlessShellPlatform::FrameOf(DWORD style) const
{
    // WS_THICKFRAME wins over a caption, a caption needs both of its bits, and any other style has
    // no frame, so client and outer sizes match.
    if (style & WS_THICKFRAME) return m_ResizableFrame;
    if ((style & WS_CAPTION) == WS_CAPTION) return m_CaptionFrame;
    return RECT();
}

bool CHeadlessShellPlatform::RegisterClass(const std::u16string& name, UINT classStyle, WindowProc proc)
{
    Log("RegisterClass(%s,%u)", Utf16ToUtf8(name).c_str(), classStyle);
    // Only one class at a time: a second registration fails, even with the same name, until
    // UnregisterClass; the call is journaled even when it fails.
    if (Failing("RegisterClass") || !m_ClassName.empty()) return false;
    m_ClassName = name;
    m_Proc = std::move(proc);
    return true;
}

bool CHeadlessShellPlatform::UnregisterClass(const std::u16string& name)
{
    Log("UnregisterClass(%s)", Utf16ToUtf8(name).c_str());
    // A name other than the registered one fails and leaves the class and procedure in place.
    if (name != m_ClassName) return false;
    m_ClassName.clear();
    m_Proc = nullptr;
    return true;
}

HWND CHeadlessShellPlatform::CreateWindowEx(DWORD exStyle, const std::u16string& className,
                                            const std::u16string& title, DWORD style, int x, int y, int width,
                                            int height)
{
    Log("CreateWindowEx(%s,0x%08X,%d,%d,%d,%d)", Utf16ToUtf8(className).c_str(), style, x, y, width, height);
    // Windows can only be of the registered class; handles count up from 0x100 and are not handed
    // out again after a destroy.
    if (Failing("CreateWindowEx") || className != m_ClassName) return nullptr;
    HWND h = HandleFromValue(m_NextWindow++);
    Window w;
    w.style = style;
    w.x = x;
    w.y = y;
    w.width = width;
    w.height = height;
    w.title = title;
    // The window starts hidden unless WS_VISIBLE is in its style; exStyle plays no part.
    w.showState = (style & WS_VISIBLE) ? SW_SHOWNORMAL : SW_HIDE;
    m_Windows[h] = w;
    return h;
}

bool CHeadlessShellPlatform::DestroyWindow(HWND window)
{
    Log("DestroyWindow");
    // Capture is dropped with its window; the result is false for an unknown handle.
    if (m_Capture == window) m_Capture = nullptr;
    return m_Windows.erase(window) != 0;
}

LONG CHeadlessShellPlatform::SetWindowLong(HWND window, int index, LONG value)
{
    Log("SetWindowLong(%d,0x%08X)", index, static_cast<DWORD>(value));
    Window* w = Find(window);
    // Only GWL_STYLE of a known window is stored; GWL_EXSTYLE or an unknown handle gives 0 with
    // ERROR_INVALID_WINDOW_HANDLE.
    if (!w || index != GWL_STYLE)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (Failing("SetWindowLong"))
    {
        SetLastError(E_FAIL);
        return 0;
    }
    const LONG previous = static_cast<LONG>(w->style);
    w->style = static_cast<DWORD>(value);
    return previous;
}

bool CHeadlessShellPlatform::SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                                          UINT flags)
{
    Log("SetWindowPos(%s,%d,%d,%d,%d,%u)", InsertAfterName(insertAfter), x, y, width, height, flags);
    Window* w = Find(window);
    if (!w || Failing("SetWindowPos")) return false;
    // SWP_NOMOVE keeps x and y and SWP_NOSIZE keeps the size; for z-order only the topmost flag is
    // stored, so HWND_TOP or another window changes nothing.
    if (!(flags & SWP_NOMOVE))
    {
        w->x = x;
        w->y = y;
    }
    if (!(flags & SWP_NOSIZE))
    {
        w->width = width;
        w->height = height;
    }
    if (!(flags & SWP_NOZORDER))
    {
        if (insertAfter == HWND_TOPMOST) w->topmost = true;
        if (insertAfter == HWND_NOTOPMOST) w->topmost = false;
    }
    return true;
}

bool CHeadlessShellPlatform::SetWindowText(HWND window, const std::u16string& text)
{
    Log("SetWindowText(%s)", Utf16ToUtf8(text).c_str());
    Window* w = Find(window);
    if (!w) return false;
    w->title = text;
    return true;
}

bool CHeadlessShellPlatform::ShowWindow(HWND window, int command)
{
    Log("ShowWindow(%d)", command);
    Window* w = Find(window);
    if (!w) return false;
    // The result is whether the window was visible before the call, not whether the call
    // succeeded.
    const bool wasVisible = w->showState != SW_HIDE;
    switch (command)
    {
    case SW_HIDE:
        w->showState = SW_HIDE;
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        w->showState = SW_SHOWMINIMIZED;
        break;
    case SW_SHOWMAXIMIZED:
        w->showState = SW_SHOWMAXIMIZED;
        break;
    case SW_RESTORE:
        w->showState = SW_SHOWNORMAL;
        break;
    default:
        // SW_SHOW, SW_SHOWNORMAL and other unlisted commands only unhide: a minimized or maximized
        // window keeps its state.
        if (w->showState == SW_HIDE) w->showState = SW_SHOWNORMAL;
        break;
    }
    return wasVisible;
}

int CHeadlessShellPlatform::GetShowState(HWND window)
{
    Window* w = Find(window);
    // Hidden and unknown windows both report SW_SHOWNORMAL, so SW_HIDE is never returned.
    return w ? (w->showState == SW_HIDE ? SW_SHOWNORMAL : w->showState) : SW_SHOWNORMAL;
}

bool CHeadlessShellPlatform::SetForegroundWindow(HWND window)
{
    Log("SetForegroundWindow");
    return Find(window) != nullptr;
}

bool CHeadlessShellPlatform::GetClientRect(HWND window, RECT& rect)
{
    Window* w = Find(window);
    if (!w) return false;
    const RECT f = FrameOf(w->style);
    // E.g. a resizable window 816 by 639 outer with frame {8,31,8,8} has an 800 by 600 client area
    // (816 - 16, 639 - 39).
    rect = RECT{0, 0, w->width - f.left - f.right, w->height - f.top - f.bottom};
    return true;
}

bool CHeadlessShellPlatform::AdjustWindowRect(RECT& rect, DWORD style, bool menu)
{
    // Grows the rectangle by the style's frame; the menu flag plays no part and it always
    // succeeds, e.g. {0,0,800,600} with WS_THICKFRAME becomes {-8,-31,808,608}.
    const RECT f = FrameOf(style);
    rect.left -= f.left;
    rect.top -= f.top;
    rect.right += f.right;
    rect.bottom += f.bottom;
    return true;
}

bool CHeadlessShellPlatform::ScreenToClient(HWND window, POINT& point)
{
    Window* w = Find(window);
    if (!w) return false;
    const RECT f = FrameOf(w->style);
    // The client origin is the outer position plus the left and top frame, summed in 64 bits; e.g.
    // a captioned window at (100,50) maps screen (110,80) to client (7,4).
    point = OffsetPoint(point, -(int64_t(w->x) + f.left), -(int64_t(w->y) + f.top));
    return true;
}

bool CHeadlessShellPlatform::ClientToScreen(HWND window, POINT& point)
{
    Window* w = Find(window);
    if (!w) return false;
    const RECT f = FrameOf(w->style);
    point = OffsetPoint(point, int64_t(w->x) + f.left, int64_t(w->y) + f.top);
    return true;
}

bool CHeadlessShellPlatform::GetWorkArea(RECT& rect)
{
    rect = m_WorkArea;
    return true;
}

bool CHeadlessShellPlatform::GetCurrentDisplayMode(DisplayMode& mode)
{
    mode = m_DesktopMode;
    return true;
}

int CHeadlessShellPlatform::GetDeviceCaps(int index)
{
    if (index == LOGPIXELSX) return m_DpiX;
    if (index == LOGPIXELSY) return m_DpiY;
    return 0;
}

std::vector<HWND> CHeadlessShellPlatform::GetTopLevelWindows()
{
    std::vector<HWND> out;
    for (auto& entry : m_Windows) out.push_back(entry.first);
    return out;
}

bool CHeadlessShellPlatform::PeekMessage(MSG& msg)
{
    // Instance notices are handled first on every call, even when the queue is empty.
    DeliverInstanceNotices();
    if (m_Queue.empty()) return false;
    msg = m_Queue.front();
    m_Queue.pop_front();
    // Makes this message's held keys the ones the key state reports while it is handled.
    TakeHeldKeys(msg);
    // As the real backend does, the cursor is where the last mouse message of a window put it.
    if (msg.message >= WM_MOUSEMOVE && msg.message <= WM_MOUSEWHEEL && Find(msg.hwnd))
    {
        // Mouse messages for unknown windows leave the cursor where it was.
        POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
        if (msg.message != WM_MOUSEWHEEL) ClientToScreen(msg.hwnd, p); // the wheel's point is on the screen
        m_Cursor = p;
    }
    if (msg.message == WM_MOUSELEAVE && Find(msg.hwnd))
    {
        POINT p{-64, -64}; // above and left of the client area
        ClientToScreen(msg.hwnd, p);
        m_Cursor = p;
    }
    return true;
}

LRESULT CHeadlessShellPlatform::DispatchMessage(const MSG& msg)
{
    // Messages without a window (a quit before any window exists) go to the class procedure too.
    if (!m_Proc || (msg.hwnd != nullptr && !Find(msg.hwnd))) return 0;
    return m_Proc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

LRESULT CHeadlessShellPlatform::DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Log("DefWindowProc(0x%04X,%llu,%lld)", message, static_cast<unsigned long long>(wParam),
        static_cast<long long>(lParam));
    // The action runs before the result is looked up, so it can change the result of this same
    // call through SetDefWindowProcResult.
    auto action = m_DefActions.find(message);
    if (action != m_DefActions.end())
    {
        // Copied: the action may replace itself.
        std::function<void()> run = action->second;
        run();
    }
    auto result = m_DefResults.find(message);
    // Messages with no set result return 0.
    return result == m_DefResults.end() ? 0 : result->second;
}

bool CHeadlessShellPlatform::SetCursorPos(int x, int y)
{
    Log("SetCursorPos(%d,%d)", x, y);
    // Stores the point as given, with no clamping to the desktop or work area.
    m_Cursor = POINT{x, y};
    return true;
}

bool CHeadlessShellPlatform::GetCursorPos(POINT& point)
{
    point = m_Cursor;
    return true;
}

HCURSOR CHeadlessShellPlatform::LoadCursor(int id)
{
    // No cursor is loaded: the id itself becomes the handle, so the same id always gives the same
    // handle.
    return reinterpret_cast<HCURSOR>(static_cast<std::intptr_t>(id));
}

HCURSOR CHeadlessShellPlatform::SetCursor(HCURSOR cursor)
{
    Log("SetCursor(%s)", CursorName(cursor));
    HCURSOR previous = m_CurrentCursor;
    m_CurrentCursor = cursor;
    return previous;
}

bool CHeadlessShellPlatform::ClipCursor(const RECT* rect)
{
    if (rect)
        Log("ClipCursor(%d,%d,%d,%d)", rect->left, rect->top, rect->right, rect->bottom);
    else
        Log("ClipCursor(none)");
    // Only journals: no clip rectangle is kept, so cursor positions are never limited by it.
    return true;
}

HWND CHeadlessShellPlatform::SetCapture(HWND window)
{
    Log("SetCapture");
    HWND previous = m_Capture;
    // Returns the previous holder, null when there was none.
    m_Capture = window;
    return previous;
}

bool CHeadlessShellPlatform::ReleaseCapture()
{
    Log("ReleaseCapture");
    m_Capture = nullptr;
    return true;
}

SHORT CHeadlessShellPlatform::GetAsyncKeyState(int virtualKey)
{
    bool down = m_KeysDown.count(virtualKey) != 0;
    // The generic modifier keys answer for either side, as the system does.
    if (virtualKey == VK_SHIFT) down = down || m_KeysDown.count(VK_LSHIFT) || m_KeysDown.count(VK_RSHIFT);
    if (virtualKey == VK_CONTROL)
        down = down || m_KeysDown.count(VK_LCONTROL) || m_KeysDown.count(VK_RCONTROL);
    if (virtualKey == VK_MENU) down = down || m_KeysDown.count(VK_LMENU) || m_KeysDown.count(VK_RMENU);
    // Only the down-now bit 0x8000 is ever set; the low bit never is.
    return down ? static_cast<SHORT>(0x8000) : 0;
}

bool CHeadlessShellPlatform::GetClipboardText(std::u16string& text)
{
    // Reading needs both text and readability, so a clipboard set with text but unreadable still
    // fails.
    if (!m_ClipboardHasText || !m_ClipboardReadable) return false;
    text = m_ClipboardText;
    return true;
}

bool CHeadlessShellPlatform::SetClipboardText(const std::u16string& text)
{
    Log("SetClipboardText(%s)", Utf16ToUtf8(text).c_str());
    if (Failing("SetClipboardText")) return false;
    m_ClipboardHasText = true;
    m_ClipboardText = text;
    return true;
}

bool CHeadlessShellPlatform::GetProcessAffinityMask(std::uint64_t& processMask, std::uint64_t& systemMask)
{
    processMask = m_ProcessMask;
    systemMask = m_SystemMask;
    return true;
}

bool CHeadlessShellPlatform::SetProcessAffinityMask(std::uint64_t mask)
{
    Log("SetProcessAffinityMask(0x%llx)", static_cast<unsigned long long>(mask));
    // Stored as given; GetProcessAffinityMask returns it next.
    m_ProcessMask = mask;
    return true;
}

bool CHeadlessShellPlatform::SetThreadAffinityMask(std::uint64_t mask)
{
    Log("SetThreadAffinityMask(0x%llx)", static_cast<unsigned long long>(mask));
    m_ThreadMask = mask;
    return true;
}

int CHeadlessShellPlatform::MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption,
                                       UINT type)
{
    Log("MessageBox(%s,%s)", Utf16ToUtf8(caption).c_str(), Utf16ToUtf8(text).c_str());
    // Answers IDOK at once, whatever buttons type asks for.
    return IDOK;
}

} // namespace platform
} // namespace ko
