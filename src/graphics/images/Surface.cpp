/*
 * Each surface holds a device texture created on demand, an optional A8R8G8B8 copy of its pixels,
 * and a place in a global doubly linked list ordered from least to most recently used.
 * GetD3DTexture loads FlagOnDemand surfaces through the surface owner and moves them to the tail.
 * CreateD3DTexture and ReleaseTexture keep the owner's used-memory account and the list in step.
 * The pixel copy is edited between CreateBuffer or LoadBuffer and CommitBits, then dropped.
 */
#include "graphics/images/Surface.h"

#include "core/log/Log.h"
#include "core/time/TimeManager.h"
#include "graphics/device/D3DDevice.h"
#include "graphics/images/PVRLoader.h"
#include "graphics/images/SurfaceOwner.h"
#include "platform/d3d9/TextureFormats.h"

#include <cstring>

namespace ko::graphics
{

using namespace platform;

namespace
{
CSurface* g_UsedHead = nullptr; // least recently used
CSurface* g_UsedTail = nullptr; // most recently used
} // namespace

const SurfaceRecord& EmptySurfaceRecord()
{
    // The constructor points m_Record here, so it never starts null.
    static const SurfaceRecord record;
    return record;
}

CSurface::CSurface(uint16_t width, uint16_t height, uint8_t flags)
    : m_Width(width), m_Height(height), m_Flags(flags), m_Record(&EmptySurfaceRecord())
{
}

CSurface::~CSurface()
{
    ReleaseTexture();
    // A surface that never had a texture may still hold a pixel copy or a place in the list.
    Unlink();
    m_Pixels.reset();
}

CSurface* CSurface::GetLeastRecentlyUsed()
{
    return g_UsedHead;
}

CSurface* CSurface::GetMostRecentlyUsed()
{
    return g_UsedTail;
}

bool CSurface::IsInUsedList() const
{
    // A lone member has no neighbours but is the head, hence the third test.
    return m_Previous || m_Next || g_UsedHead == this;
}

void CSurface::Unlink()
{
    if (!IsInUsedList()) return;
    if (m_Previous)
        m_Previous->m_Next = m_Next;
    else
        g_UsedHead = m_Next;
    if (m_Next)
        m_Next->m_Previous = m_Previous;
    else
        g_UsedTail = m_Previous;
    // Cleared links make IsInUsedList false again, so a second Unlink does nothing.
    m_Next = m_Previous = nullptr;
}

void CSurface::MarkUsed()
{
    const int32_t now = core::CTimeManager::GetNowCopy();
    // A surface outside the list joins it even when its time happens to equal "now" (at start-up both
    // are 0), or it could never be evicted.
    if (m_LastUsed == now && IsInUsedList()) return;
    m_LastUsed = now;
    // Otherwise the surface moves to the tail: with A, B, C in the list, marking A gives B, C, A.
    if (g_UsedTail == this) return;
    Unlink();
    m_Previous = g_UsedTail;
    if (g_UsedTail)
        g_UsedTail->m_Next = this;
    else
        g_UsedHead = this;
    g_UsedTail = this;
}

CDirect3DTexture9* CSurface::GetD3DTexture()
{
    // A surface without FlagOnDemand returns null until a texture is created for it.
    if (!m_Texture && (m_Flags & FlagOnDemand)) Load();
    MarkUsed();
    return m_Texture;
}

void CSurface::Load()
{
    GetSurfaceOwner().LoadSurface(*this);
    m_Flags &= uint8_t(~FlagUnloaded);
}

void CSurface::Unload()
{
    ReleaseTexture();
    // The next GetD3DTexture of an on-demand surface loads it again.
    m_Flags |= FlagUnloaded;
}

void CSurface::ReleaseTexture()
{
    if (!m_Texture) return;
    m_Texture->Release();
    m_Texture = nullptr;
    if (m_VideoMemory)
    {
        GetSurfaceOwner().SubUsedMemory(m_VideoMemory);
        m_VideoMemory = 0;
    }
    Unlink();
    m_Pixels.reset();
}

bool CSurface::CreateD3DTexture()
{
    // Releasing first keeps the old texture's memory from being counted twice.
    ReleaseTexture();
    const uint32_t format = DeviceFormatOf(m_Format);
    if (!format)
    {
        CLog::Instance().Print("texman", LogError, "unknown format for windows texture: %d", int(m_Format));
        m_VideoMemory = 0;
        return false;
    }
    CDirect3DDevice9* device = CD3DDevice::Instance().GetDevice();
    if (!device) return false;
    const bool target = (m_Flags & FlagRenderTarget) != 0;
    CDirect3DTexture9* texture = nullptr;
    // One mip level is made; render targets need the default pool and render-target usage, and
    // other textures use the managed pool.
    HRESULT hr = device->CreateTexture(m_Width, m_Height, 1, target ? D3DUSAGE_RENDERTARGET : 0, format,
                                       target ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &texture, nullptr);
    if (CheckD3DResult(hr, "Create texture", LogError) || !texture) return false;
    m_Texture = texture;
    // Example: 256 x 256 at 16 bits per pixel counts 131072 bytes.
    m_VideoMemory = (uint32_t(m_Width) * BitsPerPixel(m_Format) * m_Height) >> 3;
    // The account may evict other surfaces at once.
    GetSurfaceOwner().AddUsedMemory(m_VideoMemory);
    return true;
}

void CSurface::LoadIfOnDemandWithoutTexture()
{
    if (!m_Texture && (m_Flags & FlagOnDemand)) Load();
}

bool CSurface::UploadPixels(const uint32_t* pixels)
{
    // The byte count assumes 4 bytes a pixel, as the copy in m_Pixels holds.
    const uint32_t bytes = uint32_t(m_Width) * m_Height * 4;
    return UploadPixels(pixels, bytes, m_Width, m_Height, m_Format);
}

bool CSurface::UploadPixels(const void* data, uint32_t byteSize, uint32_t width, uint32_t height, uint8_t)
{
    // The size must match the surface; the format argument is ignored, and m_Format decides the
    // layout.
    if (width != m_Width || height != m_Height) return false;
    LoadIfOnDemandWithoutTexture();
    if (!m_Texture || !data) return false;

    const bool block = IsBlockFormat(m_Format);
    const uint32_t bpp = BitsPerPixel(m_Format);
    // One row of 4 x 4 blocks covers four pixel rows, so it takes bpp x width x 4 / 8 = bpp x
    // width / 2 bytes, and there are height / 4 such rows.
    const uint32_t rowBytes = block ? bpp * width / 2 : bpp * width / 8;
    const uint32_t rows = block ? height / 4 : height;
    // The caller's byte count guards the copy: a short block is refused rather than read past.
    if (uint64_t(rowBytes) * rows > byteSize) return false;

    LockedRect locked;
    // DISCARD: the whole level is rewritten.
    if (CheckD3DResult(m_Texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK),
                       "LockRect", LogError))
        return false;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    uint8_t* dst = static_cast<uint8_t*>(locked.pBits);
    // When the device pads rows, each row is copied to its own pitch.
    if (uint32_t(locked.Pitch) == rowBytes)
        std::memcpy(dst, src, size_t(rowBytes) * rows);
    else
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(dst + size_t(r) * locked.Pitch, src + size_t(r) * rowBytes, rowBytes);
    CheckD3DResult(m_Texture->UnlockRect(0), "UnlockRect", LogError);
    return true;
}

void CSurface::CreateBuffer()
{
    // The surface is loaded before the zeroed copy exists, so a load does not upload it.
    m_Pixels.reset();
    LoadIfOnDemandWithoutTexture();
    const size_t count = size_t(m_Width) * m_Height;
    m_Pixels.reset(new uint32_t[count]());
}

void CSurface::LoadBuffer()
{
    LoadIfOnDemandWithoutTexture();
    // Without a texture or a copy there is nothing to read back into.
    if (!m_Texture || !m_Pixels) return;
    LockedRect locked;
    if (FAILED(m_Texture->LockRect(0, &locked, nullptr, 0))) return;
    // Any stored format reads back as A8R8G8B8, so the copy always holds 4 bytes a pixel.
    formats::DecodeToArgb(DeviceFormatOf(m_Format), static_cast<const uint8_t*>(locked.pBits),
                          size_t(locked.Pitch), m_Width, m_Height, m_Pixels.get(), m_Width);
    m_Texture->UnlockRect(0);
}

void CSurface::CommitBits()
{
    LoadIfOnDemandWithoutTexture();
    if (m_Texture && m_Pixels) UploadPixels(m_Pixels.get());
}

void CSurface::DropBuffer()
{
    m_Pixels.reset();
}

bool CSurface::CopyInto(CSurface& destination)
{
    destination.ReleaseTexture();
    destination.m_Width = m_Width;
    destination.m_Height = m_Height;
    // Only the render-target bit carries over; A8R8G8B8 matches the 4-byte pixel copies.
    destination.m_Flags = m_Flags & FlagRenderTarget;
    destination.m_Format = FormatA8R8G8B8;
    if (!destination.CreateD3DTexture()) return false;

    const size_t count = size_t(m_Width) * m_Height;
    // A copy the destination already had is kept; a temporary one is dropped after the commit.
    const bool tempDestination = !destination.m_Pixels;
    if (tempDestination) destination.m_Pixels.reset(new uint32_t[count]());

    if (m_Pixels)
        std::memcpy(destination.m_Pixels.get(), m_Pixels.get(), count * 4);
    else
    {
        // Load before the temporary copy exists, or the load would upload the empty copy.
        LoadIfOnDemandWithoutTexture();
        m_Pixels.reset(new uint32_t[count]());
        LoadBuffer();
        if (m_Pixels) std::memcpy(destination.m_Pixels.get(), m_Pixels.get(), count * 4);
        // The source's temporary copy is dropped, leaving the source as it was.
        m_Pixels.reset();
    }
    destination.CommitBits();
    if (tempDestination) destination.m_Pixels.reset();
    return true;
}

// Level 0 of the PVR goes straight into the surface; a size that differs from the surface's is
// refused.
bool LoadPVR(const char* path, CSurface* surface)
{
    if (!path || !*path || !surface) return false;
    return LoadPVR(path,
                   [surface](const void* data, uint32_t size, uint32_t width, uint32_t height, uint8_t format)
                   { return surface->UploadPixels(data, size, width, height, format); });
}

} // namespace ko::graphics
