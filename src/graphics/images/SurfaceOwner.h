// What surfaces and images ask of their owner, the texture manager: loading a surface's pixels, the
// video-memory account, the releases around device resets, and textures by image name. The texture
// manager installs itself; until then a plain owner creates textures, uploads pixel copies and keeps
// the account without a budget.
#pragma once

#include <cstdint>

namespace ko::graphics
{

class CSurface;
class CTexture;

class ISurfaceOwner
{
public:
    virtual ~ISurfaceOwner() = default;
    // Creates the surface's device texture and loads its pixels.
    virtual void LoadSurface(CSurface& surface) = 0;
    virtual void AddUsedMemory(uint32_t bytes) = 0;
    virtual void SubUsedMemory(uint32_t bytes) = 0;
    // Before a device reset: the textures outside the managed pool.
    virtual void ReleaseRenderTargets() = 0;
    // At shutdown: every surface's texture.
    virtual void ReleaseAllTextures() = 0;
    // The texture of a declared image, null when the name is unknown (images made by name use it).
    virtual CTexture* GetItem(const char* name) { return nullptr; }
};

// The installed owner, or the plain one. Null restores the plain one.
ISurfaceOwner& GetSurfaceOwner();
void SetSurfaceOwner(ISurfaceOwner* owner);

// The plain owner's account, for tests and for running without a texture manager.
uint32_t GetPlainOwnerUsedMemory();

} // namespace ko::graphics
