/*
 * Copies a frame of 32-bit pixels to an SDL window's surface and shows it. Present wraps the
 * caller's pixels in a temporary surface without copying them, then blits or scales it over the
 * part of the surface that GetClientSize reports. It frees the wrapper and updates the window.
 */
#include "platform/d3d9/sdl/SdlPresentSink.h"

#include <SDL.h>
#include <algorithm>

namespace ko::platform
{

void CSdlPresentSink::GetClientSize(int& width, int& height) const
{
    // Without a window both sizes stay 0.
    width = height = 0;
    if (!m_Window) return;
    if (m_ClientSize)
        m_ClientSize(width, height);
    else
        SDL_GetWindowSize(m_Window, &width, &height);
}

bool CSdlPresentSink::Present(const uint32_t* pixels, int width, int height, int pitch)
{
    if (!m_Window || !pixels || width <= 0 || height <= 0 || pitch < width) return false;
    SDL_Surface* target = SDL_GetWindowSurface(m_Window);
    if (!target) return false;
    // Only the part of the surface the window shows takes the frame; the rest would be cut off.
    int shownWidth = target->w, shownHeight = target->h;
    GetClientSize(shownWidth, shownHeight);
    SDL_Rect shown{0, 0, std::min(shownWidth, target->w), std::min(shownHeight, target->h)};
    // If the size source reports nothing usable, the whole surface is used.
    if (shown.w <= 0 || shown.h <= 0) shown = SDL_Rect{0, 0, target->w, target->h};
    // pitch counts pixels, so the byte pitch is four times it: a pitch of 640 gives 2560 bytes.
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                            pitch * 4, SDL_PIXELFORMAT_RGB888);
    if (!frame) return false;
    SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    int result;
    // Only an exact size match takes the plain copy; any other size is stretched over the shown
    // rectangle.
    if (shown.w == width && shown.h == height)
        result = SDL_BlitSurface(frame, nullptr, target, &shown);
    else
        result = SDL_BlitScaled(frame, nullptr, target, &shown);
    SDL_FreeSurface(frame);
    return result == 0 && SDL_UpdateWindowSurface(m_Window) == 0;
}

} // namespace ko::platform
