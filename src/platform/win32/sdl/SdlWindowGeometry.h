// Where a window really is on the screen and how big its client area is. SDL keeps its own record,
// which a full-screen request sets to the display's size even where no window manager carries the
// request out (a bare X server): the window stays as it was, and SDL's record no longer says so.
#pragma once

#include <SDL.h>

namespace ko::platform
{

struct WindowGeometry
{
    int x = 0, y = 0;          // the client area's top-left corner on the screen
    int width = 0, height = 0; // the client area's size

    bool operator==(const WindowGeometry& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const WindowGeometry& o) const { return !(*this == o); }
};

// The window system's answer where SDL can name the native window (X11), SDL's record elsewhere.
WindowGeometry QueryWindowGeometry(SDL_Window* window);

} // namespace ko::platform
