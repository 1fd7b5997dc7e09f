// Shows presented frames in an SDL window: the back buffer is copied to the window's surface, scaled
// when the window's size differs from the frame's.
#pragma once

#include "platform/d3d9/PresentSink.h"

#include <functional>

struct SDL_Window;

namespace ko::platform
{

class CSdlPresentSink : public IPresentSink
{
public:
    // clientSize gives the size the window really has; SDL's record of it (and the surface SDL makes
    // from that) can be larger, as after a full-screen request no window manager carried out.
    using SizeSource = std::function<void(int& width, int& height)>;
    explicit CSdlPresentSink(SDL_Window* window, SizeSource clientSize = nullptr)
        : m_Window(window), m_ClientSize(std::move(clientSize))
    {
    }

    void GetClientSize(int& width, int& height) const override;
    bool Present(const uint32_t* pixels, int width, int height, int pitch) override;

private:
    SDL_Window* m_Window;
    SizeSource m_ClientSize;
};

} // namespace ko::platform
