// Every surface of the program, held by value in a linked list so their addresses never change.
#pragma once

#include "graphics/images/Surface.h"

#include <cstdint>
#include <list>

namespace ko
{
namespace core
{

class SurfaceList
{
public:
    using iterator = std::list<graphics::CSurface>::iterator;

    // Appends a new surface and returns its address.
    graphics::CSurface* Create(uint16_t width, uint16_t height, uint8_t flags);
    // The first surface whose record path equals the text, or null.
    graphics::CSurface* FindByPath(const char* path);
    graphics::CSurface* FindByTexture(const platform::CDirect3DTexture9* texture);
    // Destroys the surface; false when it is not in the list.
    bool Remove(const graphics::CSurface* surface);
    void Clear() { m_Surfaces.clear(); }

    iterator begin() { return m_Surfaces.begin(); }
    iterator end() { return m_Surfaces.end(); }
    iterator Erase(iterator at) { return m_Surfaces.erase(at); }
    std::size_t Size() const { return m_Surfaces.size(); }

private:
    std::list<graphics::CSurface> m_Surfaces;
};

} // namespace core
} // namespace ko
