// SDL shells on the display-less (offscreen) driver standing in for window systems that do not do all that
// SDL asks of them: the driver itself grants every request at once.
#pragma once

#include "platform/win32/sdl/SdlShellPlatform.h"

namespace ko::test
{

// A window system without a window manager: nobody takes up a full-screen request, which changes SDL's
// record of the window (the display's size, at its origin) but not the window; a size or a place asked
// directly is taken. desktopWidth and desktopHeight, when given, are the desktop's size it reports in
// place of the driver's 1024 x 768.
class NoWindowManagerShell : public platform::CSdlShellPlatform
{
public:
    NoWindowManagerShell(int desktopWidth = 0, int desktopHeight = 0)
        : m_DesktopWidth(desktopWidth), m_DesktopHeight(desktopHeight)
    {
    }
    bool GetCurrentDisplayMode(platform::DisplayMode& mode) override
    {
        if (!CSdlShellPlatform::GetCurrentDisplayMode(mode)) return false;
        if (m_DesktopWidth > 0) mode.width = m_DesktopWidth, mode.height = m_DesktopHeight;
        return true;
    }
    bool GetWorkArea(platform::RECT& rect) override
    {
        if (!CSdlShellPlatform::GetWorkArea(rect)) return false;
        if (m_DesktopWidth > 0) rect = platform::RECT{0, 0, m_DesktopWidth, m_DesktopHeight};
        return true;
    }

protected:
    platform::WindowGeometry QueryGeometry(SDL_Window* window) override
    {
        if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN))
            m_Kept = CSdlShellPlatform::QueryGeometry(window);
        return m_Kept;
    }

private:
    int m_DesktopWidth, m_DesktopHeight;
    platform::WindowGeometry m_Kept;
};

// A window system that keeps the window at its place and size through full screen, whatever is asked (a
// window manager that refuses): asked for the desktop's size, the window stays as it was until it is asked
// for another size.
class KeptWindowShell : public platform::CSdlShellPlatform
{
public:
    bool SetWindowPos(platform::HWND window, platform::HWND insertAfter, int x, int y, int width, int height,
                      platform::UINT flags) override
    {
        platform::DisplayMode desktop;
        GetCurrentDisplayMode(desktop);
        if (!(flags & platform::SWP_NOSIZE)) m_Refusing = width == desktop.width && height == desktop.height;
        return CSdlShellPlatform::SetWindowPos(window, insertAfter, x, y, width, height, flags);
    }

protected:
    platform::WindowGeometry QueryGeometry(SDL_Window* window) override
    {
        if (!m_Refusing) m_Kept = CSdlShellPlatform::QueryGeometry(window);
        return m_Kept;
    }

private:
    bool m_Refusing = false;
    platform::WindowGeometry m_Kept;
};

// A window system that cannot show SDL's box (an X server without the core fonts the box needs): the box
// answers -1 with SDL's error set, as SDL_ShowSimpleMessageBox does there.
class NoBoxShell : public platform::CSdlShellPlatform
{
protected:
    int ShowSimpleMessageBox(Uint32, const char*, const char*, SDL_Window*) override
    {
        SDL_SetError("Couldn't find any fonts for the message box");
        return -1;
    }
};

} // namespace ko::test
