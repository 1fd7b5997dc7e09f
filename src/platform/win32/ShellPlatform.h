// The window-system services the shell is written against, in Win32 terms: windows of a registered
// class with one window procedure, a message queue, display modes, cursor, keys, clipboard, the
// instance mutex and processor affinity. Backends: SDL2 (a real window) and headless (for tests).
#pragma once

#include "platform/win32/Win32Constants.h"
#include "platform/win32/Win32Types.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ko
{
namespace platform
{

class CInstanceLock;

struct DisplayMode
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int refreshRate = 0;
};

typedef std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> WindowProc;

class CShellPlatform
{
public:
    CShellPlatform();
    virtual ~CShellPlatform();
    CShellPlatform(const CShellPlatform&) = delete;
    CShellPlatform& operator=(const CShellPlatform&) = delete;

    // Windows. Sizes and positions are outer (frame included), in screen pixels.
    virtual bool RegisterClass(const std::u16string& name, UINT classStyle, WindowProc proc) = 0;
    virtual bool UnregisterClass(const std::u16string& name) = 0;
    virtual HWND CreateWindowEx(DWORD exStyle, const std::u16string& className, const std::u16string& title,
                                DWORD style, int x, int y, int width, int height) = 0;
    virtual bool DestroyWindow(HWND window) = 0;
    // GWL_STYLE only; returns the previous value, 0 with the last error set on failure.
    virtual LONG SetWindowLong(HWND window, int index, LONG value) = 0;
    virtual bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                              UINT flags) = 0;
    virtual bool SetWindowText(HWND window, const std::u16string& text) = 0;
    virtual bool ShowWindow(HWND window, int command) = 0;
    // The show state of the window placement (SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED).
    virtual int GetShowState(HWND window) = 0;
    virtual bool SetForegroundWindow(HWND window) = 0;
    virtual bool GetClientRect(HWND window, RECT& rect) = 0;
    virtual bool AdjustWindowRect(RECT& rect, DWORD style, bool menu) = 0;
    virtual bool ScreenToClient(HWND window, POINT& point) = 0;
    virtual bool ClientToScreen(HWND window, POINT& point) = 0;

    // Display.
    virtual bool GetWorkArea(RECT& rect) = 0;
    virtual bool GetCurrentDisplayMode(DisplayMode& mode) = 0;
    virtual std::vector<DisplayMode> EnumDisplayModes() = 0;
    // LOGPIXELSX / LOGPIXELSY of the screen.
    virtual int GetDeviceCaps(int index) = 0;

    // Messages.
    virtual bool PeekMessage(MSG& msg) = 0; // all windows, all messages, removed
    virtual void TranslateMessage(const MSG& msg) = 0;
    virtual LRESULT DispatchMessage(const MSG& msg) = 0;
    virtual LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // HWND_BROADCAST with a registered message reaches the running instances whose mutex this
    // process found taken; any other window gets the message in its queue.
    bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The same name always gives the same id, from WM_REGISTERED_FIRST up; 0 when none is left.
    UINT RegisterWindowMessage(const std::u16string& name);

    // Cursor and keys.
    virtual bool SetCursorPos(int x, int y) = 0;
    virtual bool GetCursorPos(POINT& point) = 0;
    virtual HCURSOR LoadCursor(int id) = 0;
    virtual HCURSOR SetCursor(HCURSOR cursor) = 0; // null hides the cursor over the window
    virtual bool ClipCursor(const RECT* rect) = 0; // null releases the clip
    virtual HWND SetCapture(HWND window) = 0;
    virtual bool ReleaseCapture() = 0;
    // High bit (0x8000) set while the key or mouse button is down.
    virtual SHORT GetAsyncKeyState(int virtualKey) = 0;
    // The same, as of the input message last taken from the queue: Shift, Control and Alt as they were
    // held when that input was made, which the live state no longer says once later input has come in (a
    // chord let go before it is handled). Other keys, and before any input message, as GetAsyncKeyState.
    SHORT GetKeyState(int virtualKey);

    // Clipboard text.
    virtual bool IsClipboardTextAvailable() = 0;
    virtual bool GetClipboardText(std::u16string& text) = 0;
    virtual bool SetClipboardText(const std::u16string& text) = 0;

    // Processors (bit n = processor n).
    virtual bool GetProcessAffinityMask(std::uint64_t& processMask, std::uint64_t& systemMask) = 0;
    virtual bool SetProcessAffinityMask(std::uint64_t mask) = 0;
    virtual bool SetThreadAffinityMask(std::uint64_t mask) = 0;

    // 0 when the window system cannot show the box, with its words for why in GetLastErrorText.
    virtual int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption,
                           UINT type) = 0;

    // Named instance mutex, kept in the runtime folder. The last error is ERROR_ALREADY_EXISTS when
    // another process holds it (the handle is still returned, as the caller keeps it either way).
    HANDLE CreateMutex(const std::u16string& name, bool initialOwner);
    bool CloseHandle(HANDLE handle);
    DWORD GetLastError() const { return m_LastError; }
    void SetLastError(DWORD error) { m_LastError = error; }
    // The window system's own words for the last failure that has them (a box it could not show).
    const std::string& GetLastErrorText() const { return m_LastErrorText; }
    void SetLastErrorText(const std::string& text) { m_LastErrorText = text; }

    // Where instance locks live. Without a folder no lock can be taken and every instance runs.
    void SetRuntimeFolder(const std::string& folder) { m_RuntimeFolder = folder; }
    const std::string& GetRuntimeFolder() const { return m_RuntimeFolder; }

protected:
    // Queues a message for PeekMessage.
    bool QueueMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Backends call it with each message PeekMessage hands out.
    void TakeHeldKeys(const MSG& msg)
    {
        if (msg.heldKeys >= 0) m_HeldKeys = msg.heldKeys;
    }
    // The top-level windows a broadcast reaches.
    virtual std::vector<HWND> GetTopLevelWindows() = 0;
    // Queues every notice other instances sent since the last call (backends call it while peeking).
    void DeliverInstanceNotices();

    // The messages waiting for PeekMessage, oldest first.
    std::deque<MSG> m_Queue;

private:
    int m_HeldKeys = -1; // of the input message last taken; -1 before any
    DWORD m_LastError = ERROR_SUCCESS;
    std::string m_LastErrorText;
    std::string m_RuntimeFolder;
    std::vector<std::u16string> m_RegisteredMessages;
    std::map<std::intptr_t, std::unique_ptr<CInstanceLock>> m_Mutexes;
    std::intptr_t m_NextMutex = 1;
};

// A point moved by (dx, dy), each coordinate held to the 32-bit range: scripts hand in any point, and
// the window may stand anywhere.
POINT OffsetPoint(const POINT& point, int64_t dx, int64_t dy);

// The platform of the running shell, used by the Win32-style free functions (Win32Api.h).
CShellPlatform* GetCurrentShellPlatform();
void SetCurrentShellPlatform(CShellPlatform* platform);

// The one place the backend is chosen: the SDL2 window unless tests installed a factory.
typedef std::function<std::unique_ptr<CShellPlatform>()> ShellPlatformFactory;
std::unique_ptr<CShellPlatform> CreateShellPlatform();
void SetShellPlatformFactoryForTests(ShellPlatformFactory factory);

// Frees what SDL keeps for the calling thread (its error text): SDL frees it itself only for threads it
// made, so a thread of ours that used SDL calls this last, before it ends.
void ReleaseThreadState();

} // namespace platform
} // namespace ko
