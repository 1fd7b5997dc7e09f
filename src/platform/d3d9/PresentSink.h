// Where presented frames go: a window, or memory for tests and screenshots. The shell registers a
// sink for each window handle it hands to the renderer; the device finds it by that handle.
#pragma once

#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

namespace ko::platform
{

class IPresentSink
{
public:
    virtual ~IPresentSink() = default;
    // The size of the client area; a windowed device sizes its back buffer from it.
    virtual void GetClientSize(int& width, int& height) const = 0;
    // One finished frame of X8R8G8B8 pixels (pitch in pixels). False when it could not be shown.
    virtual bool Present(const uint32_t* pixels, int width, int height, int pitch) = 0;
};

void RegisterPresentSink(WindowHandle window, IPresentSink* sink);
void UnregisterPresentSink(WindowHandle window);
IPresentSink* FindPresentSink(WindowHandle window);

} // namespace ko::platform
