// Window system without a display, for tests: messages and key state are injected, the desktop mode,
// work area, DPI and frame sizes are set by the test, and every call is written to a journal.
// Instance locks are off until a test gives a runtime folder, so parallel test runs never meet.
#pragma once

#include "platform/win32/ShellPlatform.h"
#include "platform/win32/WindowActivity.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ko
{
namespace platform
{

class CHeadlessShellPlatform : public CShellPlatform
{
public:
    struct Window
    {
        DWORD style = 0;
        int x = 0;
        int y = 0;
        int width = 0; // outer
        int height = 0;
        std::u16string title;
        int showState = SW_HIDE;
        bool topmost = false;
    };

    CHeadlessShellPlatform();
    ~CHeadlessShellPlatform() override;

    // --- test controls ---
    void SetDesktopMode(const DisplayMode& mode) { m_DesktopMode = mode; }
    void SetDisplayModes(const std::vector<DisplayMode>& modes) { m_Modes = modes; }
    void SetWorkArea(const RECT& rect) { m_WorkArea = rect; }
    void SetDpi(int x, int y)
    {
        m_DpiX = x;
        m_DpiY = y;
    }
    // Frame added around the client area of captioned windows, and of resizable ones.
    void SetFrames(const RECT& captioned, const RECT& resizable)
    {
        m_CaptionFrame = captioned;
        m_ResizableFrame = resizable;
    }
    // Messages for PeekMessage; a null window means the first window created. Input (keys, characters,
    // the mouse) carries the modifier keys held now (SetKeyDown), as the system stamps it when it is made.
    void InjectMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Input made with the given held keys (HeldShift | HeldControl | HeldAlt), whatever is held now.
    void InjectInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int heldKeys);
    // Calls the window procedure at once, as a message sent from inside a system call would.
    LRESULT SendMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Runs the action inside DefWindowProc whenever it handles the message (to nest messages there).
    void OnDefWindowProc(UINT message, std::function<void()> action)
    {
        m_DefActions[message] = std::move(action);
    }
    void SetDefWindowProcResult(UINT message, LRESULT result) { m_DefResults[message] = result; }
    void SetKeyDown(int virtualKey, bool down);
    // The pointer goes off the window (null: the first one): WM_MOUSELEAVE, and the cursor moves out
    // as the message is taken.
    void PointerLeaves(HWND window = nullptr);
    // What the window system says of the first window's keyboard focus and of the pointer, turned into
    // WM_ACTIVATEAPP as the SDL backend turns it: the window gains or loses the focus, the pointer comes in
    // (and goes with PointerLeaves), another window holds the focus or none does (none at first: this
    // desktop has no other window).
    void SetFocus(bool focused);
    void PointerEnters();
    void SetFocusElsewhere(bool elsewhere);
    // The cursor also moves to the point of each mouse message of a window as it is taken.
    void SetCursorScreenPos(int x, int y) { m_Cursor = POINT{x, y}; }
    void SetAffinity(std::uint64_t processMask, std::uint64_t systemMask)
    {
        m_ProcessMask = processMask;
        m_SystemMask = systemMask;
    }
    void SetClipboard(bool hasText, const std::u16string& text = std::u16string(), bool readable = true)
    {
        m_ClipboardHasText = hasText;
        m_ClipboardText = text;
        m_ClipboardReadable = readable;
    }
    // Named calls ("RegisterClass", "CreateWindowEx", "SetWindowLong", "SetWindowPos", "SetClipboardText")
    // fail while set.
    void SetFailing(const std::string& call, bool fail);

    // --- observation ---
    const std::vector<std::string>& GetJournal() const { return m_Journal; }
    void ClearJournal() { m_Journal.clear(); }
    const Window* GetWindow(HWND window) const;
    HWND GetFirstWindow() const { return m_Windows.empty() ? nullptr : m_Windows.begin()->first; }
    size_t GetQueuedCount() const { return m_Queue.size(); }
    bool IsClassRegistered() const { return !m_ClassName.empty(); }
    HCURSOR GetCurrentCursor() const { return m_CurrentCursor; }
    const std::u16string& GetClipboardText() const { return m_ClipboardText; }
    std::uint64_t GetThreadMask() const { return m_ThreadMask; }

    // --- CShellPlatform ---
    bool RegisterClass(const std::u16string& name, UINT classStyle, WindowProc proc) override;
    bool UnregisterClass(const std::u16string& name) override;
    HWND CreateWindowEx(DWORD exStyle, const std::u16string& className, const std::u16string& title,
                        DWORD style, int x, int y, int width, int height) override;
    bool DestroyWindow(HWND window) override;
    LONG SetWindowLong(HWND window, int index, LONG value) override;
    bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                      UINT flags) override;
    bool SetWindowText(HWND window, const std::u16string& text) override;
    bool ShowWindow(HWND window, int command) override;
    int GetShowState(HWND window) override;
    bool SetForegroundWindow(HWND window) override;
    bool GetClientRect(HWND window, RECT& rect) override;
    bool AdjustWindowRect(RECT& rect, DWORD style, bool menu) override;
    bool ScreenToClient(HWND window, POINT& point) override;
    bool ClientToScreen(HWND window, POINT& point) override;
    bool GetWorkArea(RECT& rect) override;
    bool GetCurrentDisplayMode(DisplayMode& mode) override;
    std::vector<DisplayMode> EnumDisplayModes() override { return m_Modes; }
    int GetDeviceCaps(int index) override;
    bool PeekMessage(MSG& msg) override;
    void TranslateMessage(const MSG&) override {}
    LRESULT DispatchMessage(const MSG& msg) override;
    LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool SetCursorPos(int x, int y) override;
    bool GetCursorPos(POINT& point) override;
    HCURSOR LoadCursor(int id) override;
    HCURSOR SetCursor(HCURSOR cursor) override;
    bool ClipCursor(const RECT* rect) override;
    HWND SetCapture(HWND window) override;
    bool ReleaseCapture() override;
    SHORT GetAsyncKeyState(int virtualKey) override;
    bool IsClipboardTextAvailable() override { return m_ClipboardHasText; }
    bool GetClipboardText(std::u16string& text) override;
    bool SetClipboardText(const std::u16string& text) override;
    bool GetProcessAffinityMask(std::uint64_t& processMask, std::uint64_t& systemMask) override;
    bool SetProcessAffinityMask(std::uint64_t mask) override;
    bool SetThreadAffinityMask(std::uint64_t mask) override;
    int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) override;

protected:
    std::vector<HWND> GetTopLevelWindows() override;

private:
    void Log(const char* format, ...);
    int HeldKeysNow();
    bool Failing(const char* call) const { return m_Failing.count(call) != 0; }
    RECT FrameOf(DWORD style) const;
    Window* Find(HWND window);
    // WM_ACTIVATEAPP for the first window when its activity changed.
    void TellActivity();

    std::vector<std::string> m_Journal;
    std::u16string m_ClassName;
    WindowProc m_Proc;
    std::map<HWND, Window> m_Windows;
    std::intptr_t m_NextWindow = 0x100;
    std::map<UINT, std::function<void()>> m_DefActions;
    std::map<UINT, LRESULT> m_DefResults;
    std::set<int> m_KeysDown;
    std::set<std::string> m_Failing;
    DisplayMode m_DesktopMode;
    std::vector<DisplayMode> m_Modes;
    RECT m_WorkArea;
    RECT m_CaptionFrame;
    RECT m_ResizableFrame;
    int m_DpiX = 96;
    int m_DpiY = 96;
    POINT m_Cursor;
    HCURSOR m_CurrentCursor = nullptr;
    HWND m_Capture = nullptr;
    std::uint64_t m_ProcessMask = 1;
    std::uint64_t m_SystemMask = 1;
    std::uint64_t m_ThreadMask = 1;
    bool m_ClipboardHasText = false;
    bool m_ClipboardReadable = true;
    std::u16string m_ClipboardText;
    CWindowActivity m_Activity{false};
};

} // namespace platform
} // namespace ko
