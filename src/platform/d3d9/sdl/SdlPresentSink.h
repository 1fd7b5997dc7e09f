// Shows presented frames in an SDL window: the back buffer is copied to the window's surface, scaled
// when the window's size differs from the frame's.
#pragma once

#include "platform/d3d9/PresentSink.h"

struct SDL_Window;

namespace ko::platform
{

class CSdlPresentSink : public IPresentSink
{
public:
    explicit CSdlPresentSink(SDL_Window* window) : m_Window(window) {}

    void GetClientSize(int& width, int& height) const override;
    bool Present(const uint32_t* pixels, int width, int height, int pitch) override;

private:
    SDL_Window* m_Window;
};

} // namespace ko::platform
