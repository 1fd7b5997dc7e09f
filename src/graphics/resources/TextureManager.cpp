/*
 * Builds one surface per surface record of the resources cache and one texture per image entry,
 * then serves textures by name through the cache's lookup. Surfaces live in a SurfaceList, and
 * this manager registers itself as their owner, so it receives their pixel loads and their memory
 * charges. Pixels are filled on demand by LoadSurface, with PVR files uploaded as stored and other
 * files decoded. Eviction runs from the least recently used end once the account passes the high
 * mark. A queue of surface pointers is drained by UpdatePreloading within a time budget per call,
 * and DeleteUnreferencedSurfaces keeps that queue free of erased surfaces.
 */
#include "graphics/resources/TextureManager.h"

#include "core/time/Clock.h"
#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/time/TimeManager.h"
#include "graphics/images/ImageDecoder.h"
#include "graphics/images/PVRLoader.h"
#include "graphics/resources/TexturesBlob.h"

#include <algorithm>
#include <cstring>

namespace ko
{
namespace core
{

using graphics::CSurface;
using graphics::CTexture;
using graphics::SurfaceRecord;
using graphics::TextureFrameInfo;

namespace
{

const char* const kChannel = "texman";
// Made by the first Instance call and destroyed only by ResetForTests.
CTextureManager* s_Instance = nullptr;

bool IsPVRPath(const char* path)
{
    // The match is anywhere in the path, not only at its end, so a path with ".pvr" in a folder
    // name also counts as PVR.
    return std::strstr(path, ".pvr") != nullptr;
}

// The picture's pixels handed to upload: a PVR file's as they stand, another's decoded into the format.
bool DecodePicture(const char* path, uint8_t format, const graphics::PVRUploadFunction& upload)
{
    if (IsPVRPath(path)) return graphics::LoadPVR(path, upload);
    // Non-PVR pictures are decoded at 4 bytes per pixel, so a 256x128 picture hands 131072 bytes
    // to upload, and upload's answer becomes the result.
    misc::imagelib::ImageBuffer image;
    return misc::imagelib::LoadImagePixels(path, image) &&
           upload(image.pixels.get(), image.width * image.height * 4, image.width, image.height, format);
}

} // namespace

CTextureManager& CTextureManager::Instance()
{
    if (!s_Instance) s_Instance = new CTextureManager();
    return *s_Instance;
}

void CTextureManager::ResetForTests()
{
    delete s_Instance;
    s_Instance = nullptr;
}

CTextureManager::CTextureManager()
{
    // From here on, surfaces report loads and memory charges to this instance.
    graphics::SetSurfaceOwner(this);
}

CTextureManager::~CTextureManager()
{
    // Textures hold references to surfaces, and surfaces give their charge back to this account.
    m_Preload.clear();
    m_Textures.reset();
    m_Surfaces.Clear();
    // The owner is cleared only after the surfaces are gone, so surfaces released during Clear can
    // still give their charge back to this account.
    graphics::SetSurfaceOwner(nullptr);
}

CSurface* CTextureManager::MakeSurface(uint16_t width, uint16_t height, uint8_t flags)
{
    CSurface* surface = m_Surfaces.Create(width, height, flags);
    // A surface whose device texture cannot be made is taken off the list again, so the caller
    // gets null and no half-made surface remains.
    if (!surface->CreateD3DTexture())
    {
        m_Surfaces.Remove(surface);
        return nullptr;
    }
    return surface;
}

void CTextureManager::CreateTextureInformation(const CTexturesBlob& blob)
{
    // Runs at most once successfully: a damaged cache returns before m_Ready is set, so a later
    // call can try again.
    if (m_Ready || !blob.GetData()) return;
    const uint32_t start = GetTickCountMs();
    const graphics::CResourcesCache cache = blob.GetCache();
    if (!cache.Validate())
    {
        CLog::Instance().Print(kChannel, LogError, "The resources cache is damaged; no textures are made");
        return;
    }
    m_Cache = cache;

    CGamePack& pack = CGamePack::Instance();
    // With all-on-demand on, every cache surface starts unloaded and on-demand, so it is filled on
    // first use and may be evicted later.
    const uint8_t demand = m_AllOnDemand ? uint8_t(CSurface::FlagOnDemand | CSurface::FlagUnloaded) : 0;
    std::vector<CSurface*> surfaces(cache.SurfaceCount());
    for (uint32_t i = 0; i < cache.SurfaceCount(); ++i)
    {
        const SurfaceRecord* record = cache.Surface(i);
        const uint8_t flags = uint8_t(record->flags | demand);
        CSurface* surface;
        if (pack.IsLocalized(record->path.c_str()))
        {
            // The language's own file may differ in size and format from the one the cache was made from.
            uint32_t width = 0, height = 0;
            // Only LoadPVRInfo reports a format, so a localized non-PVR file keeps format 1.
            uint8_t format = 1;
            bool ok;
            if (IsPVRPath(record->path.c_str()))
                ok = graphics::LoadPVRInfo(record->path.c_str(), &width, &height, &format);
            else
                ok = misc::imagelib::LoadImageSize(record->path.c_str(), width, height);
            // An unreadable file, or one with a side over 65535, gives a 0x0 surface rather than a
            // wrapped size; for example, a width of 70000 would otherwise become 4464.
            if (!ok || width > 0xFFFF || height > 0xFFFF) width = height = 0;
            surface = m_Surfaces.Create(uint16_t(width), uint16_t(height), flags);
            surface->SetFormat(format);
            surface->SetLocalized(true);
        }
        else
        {
            surface = m_Surfaces.Create(record->width, record->height, flags);
            surface->SetFormat(uint8_t(record->format));
        }
        surface->SetRecord(record);
        // Kept in cache order, so SurfaceIndex on a block's surfaceOffset picks the surface made
        // for that record.
        surfaces[i] = surface;
    }

    m_TextureCount = cache.ImageCount();
    m_Textures.reset(new CTexture[m_TextureCount]);
    for (uint32_t i = 0; i < m_TextureCount; ++i)
    {
        // Each image entry leads to its frame block, and the block's surfaceOffset leads to the
        // surface; an offset of 0 means no surface.
        const TextureFrameInfo* block = cache.Block(cache.Image(i)->blockOffset);
        CTexture& texture = m_Textures[i];
        // An image whose path named no declared surface has none.
        CSurface* surface =
            block->surfaceOffset ? surfaces[cache.SurfaceIndex(block->surfaceOffset)] : nullptr;
        texture.SetSurface(surface);
        // The cache's frame coordinates describe the file the cache was built from, so a localized
        // surface is framed as one whole-surface frame of its own size.
        if (surface && surface->IsLocalized())
            texture.SetFrameInfo(
                TextureFrameInfo::MakeWholeSurface(surface->GetWidth(), surface->GetHeight()));
        else // shared with the cache: never written or freed through the texture
            texture.SetFrameInfo(const_cast<TextureFrameInfo*>(block));
    }
    m_Ready = true;

    // Only non-on-demand surfaces are loaded here, in cache order; eviction never unloads them.
    if (!m_AllOnDemand)
        for (CSurface* surface : surfaces) surface->Load();

    CLog::Instance().Print(kChannel, LogTrace, "Texture information created in %dms",
                           int(GetTickCountMs() - start));
}

CTexture* CTextureManager::GetItem(const char* name)
{
    // No lookup happens before the cache is ready or for a null or empty name.
    if (!m_Ready || !name || !*name) return nullptr;
    const int32_t index = m_Cache.FindImage(name);
    // FindImage indexes image entries in the same order as m_Textures and is negative when the
    // name is absent.
    return index < 0 ? nullptr : &m_Textures[uint32_t(index)];
}

const CTexture* CTextureManager::GetItem(const char* name) const
{
    return const_cast<CTextureManager*>(this)->GetItem(name);
}

const char* CTextureManager::GetItemId(const CTexture* texture) const
{
    const TextureFrameInfo* info = texture ? texture->GetFrameInfo() : nullptr;
    // Never returns null: a null texture, or one without frame information, gives an empty string.
    return info ? info->id.c_str() : "";
}

void CTextureManager::PreloadSurfacesByPrefix(const char* prefix)
{
    // Any queue in progress is dropped before the new one is built.
    StopSurfacesPreloading();
    if (!prefix) return;
    struct Context
    {
        SurfaceList* surfaces;
        std::vector<CSurface*>* queue;
    } context{&m_Surfaces, &m_Preload};
    // The callback runs once per file under the prefix; only names that match an existing surface
    // path are queued, in enumeration order.
    CGamePack::Instance().EnumFiles(
        prefix,
        [](void* user, const char* name)
        {
            Context& c = *static_cast<Context*>(user);
            if (CSurface* surface = c.surfaces->FindByPath(name)) c.queue->push_back(surface);
        },
        &context);
    m_PreloadNext = 0;
}

void CTextureManager::PreloadAllSurfaces()
{
    StopSurfacesPreloading();
    // Surfaces without a path, such as ones made by CreateSurface, and surfaces that already have
    // a texture are skipped.
    for (CSurface& surface : m_Surfaces)
        if (*surface.GetPath() && !surface.GetTexture()) m_Preload.push_back(&surface);
}

void CTextureManager::StopSurfacesPreloading()
{
    // Swapping with an empty vector releases the storage as well as the entries, and IsPreloading
    // becomes false.
    std::vector<CSurface*>().swap(m_Preload);
    m_PreloadNext = 0;
}

void CTextureManager::UpdatePreloading()
{
    if (m_Preload.empty()) return;
    CTimeManager& time = CTimeManager::Instance();
    const float start = time.GetSystemTime();
    // At least one surface is fetched per call; more follow while entries remain and less than
    // kPreloadBudgetMs has passed. At 4 per surface, three are fetched: the checks fall at 4 and
    // 8, and the third ends at 12.
    do m_Preload[m_PreloadNext++]->GetD3DTexture();
    while (m_PreloadNext < m_Preload.size() && time.GetSystemTime() - start < kPreloadBudgetMs);
    // Once the last entry is done, the queue returns to its idle, empty state.
    if (m_PreloadNext >= m_Preload.size()) StopSurfacesPreloading();
}

void CTextureManager::UnloadAllOnDemandSurfaces()
{
    for (CSurface& surface : m_Surfaces)
        if (surface.GetFlags() & CSurface::FlagOnDemand) surface.Unload();
}

void CTextureManager::LoadSurface(CSurface& surface)
{
    // The new texture's charge may evict; the surface being filled is kept out of that.
    const CSurface* outer = m_Loading;
    // The previous value is saved and restored, not cleared, so a load nested inside another
    // leaves the outer surface protected again afterwards.
    m_Loading = &surface;
    LoadPixels(surface);
    m_Loading = outer;
}

void CTextureManager::LoadPixels(CSurface& surface)
{
    // The device texture is made only if missing; if that fails, the failure is logged and no
    // pixels are read.
    if (!surface.GetTexture() && !surface.CreateD3DTexture())
    {
        CLog::Instance().Print(kChannel, LogError, "Can't create surface");
        return;
    }
    // A surface that already holds pixels in a buffer commits them instead of reading its file.
    if (surface.GetBuffer())
    {
        surface.CommitBits();
        return;
    }
    const char* path = surface.GetPath();
    const bool loaded = DecodePicture(
        path, surface.GetFormat(),
        [&surface](const void* data, uint32_t size, uint32_t width, uint32_t height, uint8_t format)
        { return surface.UploadPixels(data, size, width, height, format); });
    // ReportUnreadablePicture logs only once per path.
    if (!loaded) CTexturesBlob::ReportUnreadablePicture("Cannot load surface data", path);
}

bool CTextureManager::CanDecodePicture(const char* path)
{
    // The upload discards the pixels and reports success, so the result depends only on whether
    // the file can be read and decoded. The format argument is therefore irrelevant.
    return path && *path &&
           DecodePicture(path, 0, [](const void*, uint32_t, uint32_t, uint32_t, uint8_t) { return true; });
}

void CTextureManager::AddUsedMemory(uint32_t bytes)
{
    m_UsedMemory += bytes;
    // Eviction starts only above the high mark and then continues down to the low mark. With 128
    // and 96 MiB, reaching 130 MiB unloads surfaces until 96 MiB or less remains or the list runs
    // out.
    if (m_UsedMemory > m_HighMark) Evict();
}

void CTextureManager::SubUsedMemory(uint32_t bytes)
{
    // Clamps at zero instead of wrapping below it.
    m_UsedMemory = bytes > m_UsedMemory ? 0 : m_UsedMemory - bytes;
}

void CTextureManager::Evict()
{
    CSurface* surface = CSurface::GetLeastRecentlyUsed();
    while (surface && m_UsedMemory > m_LowMark)
    {
        // The next surface is read before Unload, in case unloading changes this surface's place
        // in the recency order.
        CSurface* next = surface->GetMoreRecentlyUsed();
        // Surfaces that are not on-demand, and the one being filled, are skipped, so the loop can
        // end with memory still above the low mark.
        if ((surface->GetFlags() & CSurface::FlagOnDemand) && surface != m_Loading) surface->Unload();
        surface = next;
    }
}

void CTextureManager::ReleaseRenderTargets()
{
    // Only render targets lose their device textures here; ReleaseAllTextures drops the textures
    // of every surface.
    for (CSurface& surface : m_Surfaces)
        if (surface.GetFlags() & CSurface::FlagRenderTarget) surface.ReleaseTexture();
}

void CTextureManager::ReleaseAllTextures()
{
    for (CSurface& surface : m_Surfaces) surface.ReleaseTexture();
}

CSurface* CTextureManager::CreateSurface(uint16_t width, uint16_t height)
{
    return MakeSurface(width, height, 0);
}

CSurface* CTextureManager::CreateRenderTarget(uint16_t width, uint16_t height)
{
    return MakeSurface(width, height, CSurface::FlagRenderTarget);
}

CSurface* CTextureManager::CopySurface(CSurface* source)
{
    if (!source) return nullptr;
    // The copy is a plain surface (flags 0), and it is removed again if copying fails.
    CSurface* copy = m_Surfaces.Create(source->GetWidth(), source->GetHeight(), 0);
    if (!source->CopyInto(*copy))
    {
        m_Surfaces.Remove(copy);
        return nullptr;
    }
    return copy;
}

void CTextureManager::DeleteUnreferencedSurfaces()
{
    for (auto it = m_Surfaces.begin(); it != m_Surfaces.end();)
    {
        if (it->GetRefCount() != 0)
        {
            ++it;
            continue;
        }
        // A queued surface must not be left behind as a dangling entry.
        CSurface* dead = &*it;
        // Every queued pointer to the dead surface is removed, and each removal before
        // m_PreloadNext moves m_PreloadNext back. For example, [A,B,dead,C] with next 3 becomes
        // [A,B,C] with next 2, still pointing at C.
        if (std::find(m_Preload.begin(), m_Preload.end(), dead) != m_Preload.end())
        {
            for (std::size_t i = 0; i < m_Preload.size();)
                if (m_Preload[i] == dead)
                {
                    if (i < m_PreloadNext) --m_PreloadNext;
                    m_Preload.erase(m_Preload.begin() + std::ptrdiff_t(i));
                }
                else
                    ++i;
            // If nothing is left after m_PreloadNext, the queue is reset to idle.
            if (m_PreloadNext >= m_Preload.size()) StopSurfacesPreloading();
        }
        // Erase returns the following element, so the loop continues without skipping one.
        it = m_Surfaces.Erase(it);
    }
}

} // namespace core
} // namespace ko
