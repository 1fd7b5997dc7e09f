// Owns every surface of the program and one texture per declared image, made once from the resources
// cache and served by name. Loads surface pixels on first use, keeps the video-memory account (evicting
// on-demand surfaces, least recently used first, when it grows too large) and works off a queue of
// surfaces to preload within a few milliseconds per frame.
#pragma once

#include "core/app/AppServices.h"
#include "graphics/resources/ResourcesCache.h"
#include "graphics/images/SurfaceList.h"
#include "graphics/images/SurfaceOwner.h"
#include "graphics/images/Texture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ko
{
namespace core
{

class CTexturesBlob;

class CTextureManager : public graphics::ISurfaceOwner, public ITextureManager
{
public:
    static constexpr uint32_t kHighMark = 134217728; // 128 MiB
    static constexpr uint32_t kLowMark = 100663296;  // 96 MiB
    static constexpr float kPreloadBudgetMs = 10.0f;

    // Made on first use; it then owns the surfaces' loading and account.
    static CTextureManager& Instance();
    // Tests only: destroys the manager with its surfaces and textures.
    static void ResetForTests();

    void SetAllOnDemand(bool onDemand) override { m_AllOnDemand = onDemand; }
    bool GetAllOnDemand() const { return m_AllOnDemand; }

    // Creates the surfaces and textures from the cache, once. With all-on-demand off the surfaces are
    // loaded at once, since nothing else would load them.
    void CreateTextureInformation(const CTexturesBlob& blob);
    bool IsReady() const { return m_Ready; }
    uint32_t GetTextureCount() const { return m_TextureCount; }

    graphics::CTexture* GetItem(const char* name) override;
    const graphics::CTexture* GetItem(const char* name) const;
    // The image name of a texture's frame information; empty for textures without one of the cache.
    const char* GetItemId(const graphics::CTexture* texture) const;

    void PreloadSurfacesByPrefix(const char* prefix);
    // Every declared surface whose pixels come from a file and are not loaded yet, in list order.
    void PreloadAllSurfaces();
    void StopSurfacesPreloading();
    void UpdatePreloading() override;
    bool IsPreloading() const { return !m_Preload.empty(); }
    size_t GetPreloadRemaining() const { return m_Preload.size() - m_PreloadNext; }

    void UnloadAllOnDemandSurfaces();

    // Surfaces made outside the cache (videos, Flash movies, splash screens, copies).
    graphics::CSurface* CreateSurface(uint16_t width, uint16_t height);
    graphics::CSurface* CreateRenderTarget(uint16_t width, uint16_t height);
    graphics::CSurface* CopySurface(graphics::CSurface* source);
    void DeleteUnreferencedSurfaces();

    // Whether the picture of a surface's file decodes, read now and not kept: the start checks the
    // pictures it cannot do without, which would otherwise fail only when first drawn.
    static bool CanDecodePicture(const char* path);

    // Surface owner.
    void LoadSurface(graphics::CSurface& surface) override;
    void AddUsedMemory(uint32_t bytes) override;
    void SubUsedMemory(uint32_t bytes) override;
    void ReleaseRenderTargets() override;
    void ReleaseAllTextures() override;

    uint32_t GetUsedMemory() const { return m_UsedMemory; }
    SurfaceList& GetSurfaces() { return m_Surfaces; }
    // Tests only: other marks, so eviction shows with small surfaces.
    void SetMemoryMarksForTests(uint32_t high, uint32_t low)
    {
        m_HighMark = high;
        m_LowMark = low;
    }

    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

private:
    CTextureManager();
    ~CTextureManager();
    graphics::CSurface* MakeSurface(uint16_t width, uint16_t height, uint8_t flags);
    void LoadPixels(graphics::CSurface& surface);
    void Evict();

    SurfaceList m_Surfaces;
    bool m_AllOnDemand = true;
    bool m_Ready = false;
    graphics::CResourcesCache m_Cache;
    std::unique_ptr<graphics::CTexture[]> m_Textures;
    uint32_t m_TextureCount = 0;
    std::vector<graphics::CSurface*> m_Preload; // empty when idle
    std::size_t m_PreloadNext = 0;
    uint32_t m_UsedMemory = 0;
    uint32_t m_HighMark = kHighMark;
    uint32_t m_LowMark = kLowMark;
    const graphics::CSurface* m_Loading = nullptr; // never evicted while its texture is being filled
};

} // namespace core
} // namespace ko
