// The window the renderer draws into, as the renderer needs it: the handle the device presents to and
// the size of the client area. The application's shell provides it.
#pragma once

#include "platform/d3d9/D3D9Types.h"

namespace ko::graphics
{

class IRenderWindow
{
public:
    virtual ~IRenderWindow() = default;
    virtual platform::WindowHandle GetWindowHandle() = 0;
    virtual void GetClientSize(int& width, int& height) = 0;
};

} // namespace ko::graphics
