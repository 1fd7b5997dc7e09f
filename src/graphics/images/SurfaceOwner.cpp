#include "graphics/images/SurfaceOwner.h"

#include "graphics/images/Surface.h"

namespace ko::graphics
{

namespace
{
// Without a texture manager: textures are made on demand and pixel copies uploaded; nothing is read
// from files and nothing is evicted.
class CPlainSurfaceOwner : public ISurfaceOwner
{
public:
    void LoadSurface(CSurface& surface) override
    {
        if (!surface.GetTexture() && !surface.CreateD3DTexture()) return;
        if (surface.GetBuffer()) surface.CommitBits();
    }
    void AddUsedMemory(uint32_t bytes) override { m_Used += bytes; }
    void SubUsedMemory(uint32_t bytes) override { m_Used = bytes > m_Used ? 0 : m_Used - bytes; }
    void ReleaseRenderTargets() override {}
    void ReleaseAllTextures() override {}

    uint32_t m_Used = 0;
};

CPlainSurfaceOwner& Plain()
{
    static CPlainSurfaceOwner owner;
    return owner;
}

ISurfaceOwner*& Installed()
{
    static ISurfaceOwner* owner = nullptr;
    return owner;
}
} // namespace

ISurfaceOwner& GetSurfaceOwner()
{
    ISurfaceOwner* owner = Installed();
    return owner ? *owner : Plain();
}

void SetSurfaceOwner(ISurfaceOwner* owner)
{
    Installed() = owner;
}

uint32_t GetPlainOwnerUsedMemory()
{
    return Plain().m_Used;
}

} // namespace ko::graphics
