#include "platform/win32/sdl/SdlWindowGeometry.h"

// Xlib's headers define names such as None, Bool and Status as macros: this file alone includes them.
#include <SDL_syswm.h>

namespace ko::platform
{

namespace
{
WindowGeometry SdlRecord(SDL_Window* window)
{
    WindowGeometry g;
    SDL_GetWindowPosition(window, &g.x, &g.y);
    SDL_GetWindowSize(window, &g.width, &g.height);
    return g;
}

#if defined(KO_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
bool GetX11Info(SDL_Window* window, SDL_SysWMinfo& info)
{
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
           info.info.x11.display && info.info.x11.window;
}

bool QueryX11(const SDL_SysWMinfo& info, WindowGeometry& g)
{
    Display* display = info.info.x11.display;
    const Window window = info.info.x11.window;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    Window child;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child)) return false;
    g.x = x;
    g.y = y;
    g.width = attributes.width;
    g.height = attributes.height;
    return true;
}

int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

// The focus on the root sends keys to the window under the pointer, as PointerRoot does.
bool FocusElsewhereX11(const SDL_SysWMinfo& info)
{
    Display* display = info.info.x11.display;
    const Window window = info.info.x11.window;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot) return false;
    // The focused window may go at any moment: Xlib's own handler would end the process on the error.
    XSync(display, False);
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(IgnoreError);
    bool elsewhere = true;
    // Up from the focused window to ours, or to the root (the focus on the root itself is nobody's); bounded,
    // for a tree that changes meanwhile.
    for (int depth = 0; depth < 64 && focus != None; ++depth)
    {
        Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (focus == window || !XQueryTree(display, focus, &root, &parent, &children, &count))
        {
            elsewhere = focus != window;
            break;
        }
        if (children) XFree(children);
        if (focus == root)
        {
            elsewhere = depth > 0;
            break;
        }
        focus = parent;
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return elsewhere;
}
#endif
} // namespace

WindowGeometry QueryWindowGeometry(SDL_Window* window)
{
    if (!window) return WindowGeometry();
#if defined(KO_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    WindowGeometry g;
    if (GetX11Info(window, info) && QueryX11(info, g)) return g;
#endif
    return SdlRecord(window);
}

bool QueryFocusElsewhere(SDL_Window* window)
{
#if defined(KO_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (GetX11Info(window, info)) return FocusElsewhereX11(info);
#endif
    return true;
}

} // namespace ko::platform
