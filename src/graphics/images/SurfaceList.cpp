/*
 * Holds every surface in a std::list so addresses survive other insertions and removals; the
 * lookups walk it from the front and return the first match.
 */
#include "graphics/images/SurfaceList.h"

#include <cstring>

namespace ko
{
namespace core
{

using graphics::CSurface;

CSurface* SurfaceList::Create(uint16_t width, uint16_t height, uint8_t flags)
{
    // Constructed in place in the list node, since CSurface cannot be copied.
    m_Surfaces.emplace_back(width, height, flags);
    return &m_Surfaces.back();
}

CSurface* SurfaceList::FindByPath(const char* path)
{
    if (!path) return nullptr;
    for (CSurface& surface : m_Surfaces)
        if (std::strcmp(surface.GetPath(), path) == 0) return &surface;
    return nullptr;
}

CSurface* SurfaceList::FindByTexture(const platform::CDirect3DTexture9* texture)
{
    if (!texture) return nullptr;
    for (CSurface& surface : m_Surfaces)
        if (surface.GetTexture() == texture) return &surface;
    return nullptr;
}

bool SurfaceList::Remove(const CSurface* surface)
{
    // Matches by address; erasing runs the surface's destructor.
    for (auto it = m_Surfaces.begin(); it != m_Surfaces.end(); ++it)
        if (&*it == surface)
        {
            m_Surfaces.erase(it);
            return true;
        }
    return false;
}

} // namespace core
} // namespace ko
