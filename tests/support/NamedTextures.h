// Textures made by a test or benchmark and served by name to images made by name, in front of the
// texture manager's: the declared ones (the font's atlas) and their loading stay with the manager.
// Free of GoogleTest, so the benchmarks share it.
#pragma once

#include "graphics/images/SurfaceOwner.h"
#include "graphics/resources/TextureManager.h"

#include <map>
#include <string>

namespace ko::test
{

class NamedTextures : public graphics::ISurfaceOwner
{
public:
    void LoadSurface(graphics::CSurface& surface) override
    {
        core::CTextureManager::Instance().LoadSurface(surface);
    }
    void AddUsedMemory(uint32_t) override {}
    void SubUsedMemory(uint32_t) override {}
    void ReleaseRenderTargets() override { core::CTextureManager::Instance().ReleaseRenderTargets(); }
    void ReleaseAllTextures() override { core::CTextureManager::Instance().ReleaseAllTextures(); }
    graphics::CTexture* GetItem(const char* name) override
    {
        auto it = m_Named.find(name);
        return it == m_Named.end() ? core::CTextureManager::Instance().GetItem(name) : it->second;
    }
    void Add(const std::string& name, graphics::CTexture* texture) { m_Named[name] = texture; }

private:
    std::map<std::string, graphics::CTexture*> m_Named;
};

} // namespace ko::test
