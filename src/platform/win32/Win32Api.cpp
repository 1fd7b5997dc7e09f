/*
 * Forwards each Win32-style call to the platform that GetCurrentShellPlatform returns. When there
 * is none, it answers as a system without a window: no key down, no capture, true for cursor clip
 * and capture release, and 0 from a message box.
 */
#include "platform/win32/Win32Api.h"

#include "platform/win32/ShellPlatform.h"

namespace ko
{
namespace platform
{

SHORT GetAsyncKeyState(int virtualKey)
{
    CShellPlatform* p = GetCurrentShellPlatform();
    return p ? p->GetAsyncKeyState(virtualKey) : 0;
}

SHORT GetKeyState(int virtualKey)
{
    CShellPlatform* p = GetCurrentShellPlatform();
    return p ? p->GetKeyState(virtualKey) : 0;
}

bool ClipCursor(const RECT* rect)
{
    CShellPlatform* p = GetCurrentShellPlatform();
    return p ? p->ClipCursor(rect) : true;
}

HWND SetCapture(HWND window)
{
    CShellPlatform* p = GetCurrentShellPlatform();
    return p ? p->SetCapture(window) : nullptr;
}

bool ReleaseCapture()
{
    CShellPlatform* p = GetCurrentShellPlatform();
    return p ? p->ReleaseCapture() : true;
}

int GetDeviceCaps(int index)
{
    CShellPlatform* p = GetCurrentShellPlatform();
    if (p) return p->GetDeviceCaps(index);
    // Only the two DPI indexes get a value without a platform; every other index gives 0.
    return index == LOGPIXELSX || index == LOGPIXELSY ? 96 : 0;
}

int MessageBoxW(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type)
{
    CShellPlatform* p = GetCurrentShellPlatform();
    return p ? p->MessageBox(owner, text, caption, type) : 0;
}

} // namespace platform
} // namespace ko
