// Win32-style calls that code outside the shell makes directly (key state, mouse capture, cursor
// clip, screen DPI, message boxes). They go to the running shell's platform; without one they answer
// as a system without a window would.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>

namespace ko
{
namespace platform
{

SHORT GetAsyncKeyState(int virtualKey);
// The modifier keys as of the input message being handled (CShellPlatform::GetKeyState).
SHORT GetKeyState(int virtualKey);
bool ClipCursor(const RECT* rect);
HWND SetCapture(HWND window);
bool ReleaseCapture();
// LOGPIXELSX / LOGPIXELSY of the screen; 96 without a platform.
int GetDeviceCaps(int index);
// Shows nothing and answers 0 without a platform.
int MessageBoxW(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type);

} // namespace platform
} // namespace ko
