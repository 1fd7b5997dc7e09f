// What the window system itself says of a window where SDL's record is wrong or silent. Where it really is on
// the screen and how big its client area is: SDL keeps its own record, which a full-screen request sets to
// the display's size even where no window manager carries the request out (a bare X server); the window stays
// as it was, and SDL's record no longer says so. And whether another window holds the keyboard focus, which
// SDL does not tell at all.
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

// True when a window other than this one (or one inside it) holds the keyboard focus. False when the focus
// rests on nobody or follows the pointer (keys then reach the window under the pointer). Where the window
// system cannot be asked (not X11), true: a window that lost the focus takes it to be held elsewhere.
bool QueryFocusElsewhere(SDL_Window* window);

} // namespace ko::platform
