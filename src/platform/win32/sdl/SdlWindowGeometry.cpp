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
bool QueryX11(const SDL_SysWMinfo& info, WindowGeometry& g)
{
    Display* display = info.info.x11.display;
    const Window window = info.info.x11.window;
    XWindowAttributes attributes;
    if (!display || !window || !XGetWindowAttributes(display, window, &attributes)) return false;
    Window child;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child)) return false;
    g.x = x;
    g.y = y;
    g.width = attributes.width;
    g.height = attributes.height;
    return true;
}
#endif
} // namespace

WindowGeometry QueryWindowGeometry(SDL_Window* window)
{
    if (!window) return WindowGeometry();
#if defined(KO_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    WindowGeometry g;
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && QueryX11(info, g)) return g;
#endif
    return SdlRecord(window);
}

} // namespace ko::platform
