// The window system on SDL2: one real window, its events as window messages, display modes, cursors,
// clipboard and key state. SDL's quit (window close, SIGINT, SIGTERM) arrives as WM_CLOSE.
#pragma once

#include "platform/d3d9/PresentSink.h"
#include "platform/win32/ShellPlatform.h"
#include "platform/win32/sdl/SdlEventTranslator.h"
#include "platform/win32/sdl/SdlWindowGeometry.h"

#include <SDL.h>
#include <deque>
#include <map>
#include <memory>

namespace ko
{
namespace platform
{

class CSdlShellPlatform : public CShellPlatform
{
public:
    CSdlShellPlatform();
    ~CSdlShellPlatform() override;

    // The SDL window behind a handle (for the device's present).
    static SDL_Window* GetSdlWindow(HWND window) { return reinterpret_cast<SDL_Window*>(window); }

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
    std::vector<DisplayMode> EnumDisplayModes() override;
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
    bool IsClipboardTextAvailable() override;
    bool GetClipboardText(std::u16string& text) override;
    bool SetClipboardText(const std::u16string& text) override;
    bool GetProcessAffinityMask(std::uint64_t& processMask, std::uint64_t& systemMask) override;
    bool SetProcessAffinityMask(std::uint64_t mask) override;
    bool SetThreadAffinityMask(std::uint64_t mask) override;
    int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) override;

protected:
    std::vector<HWND> GetTopLevelWindows() override;
    // Asks the window system; a test stands in for one that leaves a full-screen window as it was.
    virtual WindowGeometry QueryGeometry(SDL_Window* window) { return QueryWindowGeometry(window); }
    // Whether another window holds the keyboard focus; a test stands in for a window system that says.
    virtual bool IsFocusElsewhere(SDL_Window* window) { return QueryFocusElsewhere(window); }
    // SDL's box (0, or -1 with SDL's error set); a test stands in for a window system that cannot show one.
    virtual int ShowSimpleMessageBox(Uint32 flags, const char* title, const char* text, SDL_Window* window)
    {
        return SDL_ShowSimpleMessageBox(flags, title, text, window);
    }

private:
    bool EnsureVideo();
    SDL_Window* Find(HWND window) const;
    void ApplyStyle(SDL_Window* window, DWORD style);
    // Reads the window's geometry again. When it changed, the pointer, which stays where it is on the
    // screen, has a new client position, and the widgets are told it once the queue has drained.
    void UpdateGeometry();
    // The messages of one SDL event; size and move events carry the window's real geometry.
    void TranslateEvent(SDL_Event& event, std::vector<MSG>& out);
    // Tells the translator who holds the focus now (it changes the window's activity only while the
    // window lacks the focus).
    void AskFocusElsewhere(std::vector<MSG>& out);

    bool m_VideoStarted = false;
    std::u16string m_ClassName;
    WindowProc m_Proc;
    SDL_Window* m_Window = nullptr;              // the one window this backend drives
    std::unique_ptr<IPresentSink> m_PresentSink; // shows the device's frames in it
    DWORD m_Style = 0;
    CSdlEventTranslator m_Translator;
    // The window's place and client size as the window system has them, read after each change the
    // shell asks for and at each size or move event: SDL's own record may differ.
    WindowGeometry m_Geometry;
    bool m_PointerMoved = false; // by a change of the window, not yet told
    Uint32 m_FocusAskedAt = 0;   // SDL ticks of the last question of who holds the focus
    std::map<int, SDL_Cursor*> m_Cursors;
    HCURSOR m_CurrentCursor = nullptr;
    HWND m_Capture = nullptr;
};

} // namespace platform
} // namespace ko
