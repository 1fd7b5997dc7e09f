// The platform shell as the application, the GUI and the replay player see it: the window, the
// message loop, display modes, the cursor and coordinate conversions.
#pragma once

#include "core/math/Rect.h"
#include "core/math/Vector.h"
#include "platform/win32/Win32Types.h"

#include <cstdint>

namespace ko
{
namespace core
{

// The window message being handled, as the window procedure received it; handlers may set the result.
struct CurrentMessage
{
    platform::HWND window = nullptr;
    platform::UINT message = 0;
    platform::WPARAM wParam = 0;
    platform::LPARAM lParam = 0;
    std::int32_t result = 0;
};

class CSystemIntegration
{
public:
    virtual ~CSystemIntegration() {}
    virtual bool Init() = 0;
    virtual void Run() = 0;
    virtual void Quit() = 0;
    virtual void Destroy() = 0;
    virtual bool CheckSingleInstance() = 0;
    virtual void RunNestedLoop() = 0;
    virtual void ExitNestedLoop() = 0;
    virtual bool SetScreenMode(bool fullscreen, bool bpp32, int width, int height) = 0;
    virtual bool GetDesktopMode(int& width, int& height) = 0;
    virtual CurrentMessage& GetCurrentMessage() = 0;
    virtual void DefaultProcessing() = 0;
    virtual void GetClientRect(misc::IntRect& rect) = 0;
    virtual void AdjustWindowRect(misc::IntRect& rect) = 0;
    virtual void GetWorkArea(misc::IntRect& rect) = 0;
    virtual void ScreenToClient(misc::IntVector& point) = 0;
    virtual void ClientToScreen(misc::IntVector& point) = 0;
    virtual void SetCursorPos(const misc::IntVector& point) = 0;
    virtual void GetCursorPos(misc::IntVector& point) = 0;
    virtual void SetCursorType(int type, bool apply) = 0;
    virtual int GetCursorType() = 0;
    virtual void ShowSystemCursor(bool show) = 0;
    virtual bool IsSystemCursorShown() = 0;
};

} // namespace core
} // namespace ko
