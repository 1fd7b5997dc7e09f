// The shell of the stand-alone game: the main window and its class, the single-instance check, the
// message loop (also run nested by modal windows) and the record of the message being handled.
// Written over the platform's window services, so it runs on a real window or headless alike.
#pragma once

#include "core/app/SystemIntegration.h"
#include "platform/win32/ShellPlatform.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ko
{
namespace core
{

class CStandaloneApplicationWindows : public CSystemIntegration
{
public:
    // Uses the platform's default backend.
    explicit CStandaloneApplicationWindows(bool resizable);
    CStandaloneApplicationWindows(bool resizable, std::unique_ptr<platform::CShellPlatform> platform);
    ~CStandaloneApplicationWindows() override;
    CStandaloneApplicationWindows(const CStandaloneApplicationWindows&) = delete;
    CStandaloneApplicationWindows& operator=(const CStandaloneApplicationWindows&) = delete;

    bool Init() override;
    void Run() override;
    void Quit() override;
    void Destroy() override;
    bool CheckSingleInstance() override;
    void RunNestedLoop() override;
    void ExitNestedLoop() override;
    bool SetScreenMode(bool fullscreen, bool bpp32, int width, int height) override;
    bool GetDesktopMode(int& width, int& height) override;
    CurrentMessage& GetCurrentMessage() override;
    void DefaultProcessing() override;
    void GetClientRect(misc::IntRect& rect) override;
    void AdjustWindowRect(misc::IntRect& rect) override;
    void GetWorkArea(misc::IntRect& rect) override;
    void ScreenToClient(misc::IntVector& point) override;
    void ClientToScreen(misc::IntVector& point) override;
    void SetCursorPos(const misc::IntVector& point) override;
    void GetCursorPos(misc::IntVector& point) override;
    void SetCursorType(int type, bool apply) override;
    int GetCursorType() override { return m_CursorType; }
    void ShowSystemCursor(bool show) override;
    bool IsSystemCursorShown() override { return m_SystemCursorShown; }

    // The main loop; it ends only when the application quits.
    virtual void RunMessageLoop();
    // Whether the application has quit, which ends the main loop.
    bool HasQuit() const { return m_Quit; }
    // Whether the single-instance check found the game running already and asked it to the front.
    bool HasHandedOver() const { return m_HandedOver; }
    // Nested loops running now (modal windows).
    size_t GetNestedLoopDepth() const { return m_NestedDepth; }

    platform::HWND GetHWND() const { return m_Window; }
    platform::CShellPlatform& GetPlatform() { return *m_Platform; }
    // Messages being handled right now (nested ones included).
    size_t GetMessageDepth() const { return m_Depth; }

    // The process-wide shell, set by the constructor.
    static CStandaloneApplicationWindows* Instance();

    // Window procedure of the main window class.
    platform::LRESULT WindowProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam);

private:
    platform::DWORD WindowedStyle() const;
    // level 0 is the main loop, which only a quit ends; level n > 0 the n-th nested loop.
    void RunLoop(size_t level);

    std::unique_ptr<platform::CShellPlatform> m_Platform;
    platform::HWND m_Window = nullptr;
    bool m_Quit = false;
    bool m_HandedOver = false;
    // Exits asked of each nested level (index = level), counted: two modal windows ended in one frame
    // end two loops, and an exit asked while no nested loop runs ends nothing.
    std::vector<unsigned> m_Exits;
    size_t m_NestedDepth = 0;
    platform::UINT m_NotifyMessage = 0;
    platform::HANDLE m_InstanceMutex = nullptr;
    platform::DisplayMode m_DesktopMode;
    int m_CursorType = 0;
    bool m_SystemCursorShown = true;
    bool m_Resizable;
    // One record per nesting level: a message sent while another is handled gets its own, so the
    // outer handler still sees (and answers) its own message afterwards. Level 0 keeps the last
    // outermost message. A deque keeps handlers' references valid while nested levels are added.
    std::deque<CurrentMessage> m_Messages;
    size_t m_Depth = 0;
};

// Clipboard text through the running shell; false without one or when no text can be read.
bool ReadWindowsClipboardAsText(std::u16string& text);
bool WriteWindowsClipboardAsText(const std::u16string& text);

} // namespace core
} // namespace ko
