// One device texture with its size, pixel format and flags, an optional 32-bit copy of its pixels in
// system memory, a reference count held by the textures that use it, and its place in the process-wide
// least-recently-used list from which the texture manager evicts.
#pragma once

#include "graphics/images/PixelFormat.h"
#include "graphics/images/SurfaceRecord.h"
#include "platform/d3d9/Direct3D9.h"

#include <cstdint>
#include <memory>

namespace ko::graphics
{

class CSurface
{
public:
    enum Flags : uint8_t
    {
        FlagOnDemand = 2,     // pixels load on first use and may be evicted
        FlagUnloaded = 4,     // the texture was released by an unload
        FlagRenderTarget = 8, // a render target in the default pool
        FlagNearest = 16,     // declared with "!nearest"; carried along
    };

    CSurface(uint16_t width, uint16_t height, uint8_t flags);
    ~CSurface();
    CSurface(const CSurface&) = delete;
    CSurface& operator=(const CSurface&) = delete;

    static bool IsValid(const CSurface* surface) { return surface != nullptr; }

    uint16_t GetWidth() const { return m_Width; }
    uint16_t GetHeight() const { return m_Height; }
    // The texture manager sets the size of a localized file's surface.
    void SetSize(uint16_t width, uint16_t height)
    {
        m_Width = width;
        m_Height = height;
    }
    uint8_t GetFlags() const { return m_Flags; }
    void SetFlags(uint8_t flags) { m_Flags = flags; }
    uint8_t GetFormat() const { return m_Format; }
    void SetFormat(uint8_t format) { m_Format = format; }
    bool IsLocalized() const { return m_Localized; }
    void SetLocalized(bool localized) { m_Localized = localized; }

    const SurfaceRecord* GetRecord() const { return m_Record; }
    void SetRecord(const SurfaceRecord* record) { m_Record = record ? record : &EmptySurfaceRecord(); }
    const char* GetPath() const { return m_Record->path.c_str(); }

    // The texture to bind for drawing: loads an on-demand surface first and marks the surface used in
    // this frame. May still be null.
    platform::CDirect3DTexture9* GetD3DTexture();
    // The texture as it is, without loading or marking.
    platform::CDirect3DTexture9* GetTexture() const { return m_Texture; }

    // Asks the owner to create the texture and load the pixels, then clears FlagUnloaded.
    void Load();
    void Unload();
    // Releases the texture, its video-memory charge, its place in the used list and the pixel copy.
    void ReleaseTexture();
    bool CreateD3DTexture();

    // A pixel block of the surface's own size and format.
    bool UploadPixels(const uint32_t* pixels);
    // byteSize and format are not used; width and height must be the surface's.
    bool UploadPixels(const void* data, uint32_t byteSize, uint32_t width, uint32_t height, uint8_t format);

    // The pixel copy: width x height A8R8G8B8 values, rows top to bottom; null when absent.
    uint32_t* GetBuffer() { return m_Pixels.get(); }
    const uint32_t* GetBuffer() const { return m_Pixels.get(); }
    void CreateBuffer();
    void LoadBuffer();
    void CommitBits();
    void DropBuffer();

    // Gives this surface's size and pixels to destination (a device texture of format 1 with only this
    // surface's FlagRenderTarget). False when its texture cannot be created.
    bool CopyInto(CSurface& destination);

    void AddRef() { ++m_RefCount; }
    void Release()
    {
        if (m_RefCount) --m_RefCount;
    }
    uint16_t GetRefCount() const { return m_RefCount; }

    uint32_t GetVideoMemory() const { return m_VideoMemory; }
    int32_t GetLastUsed() const { return m_LastUsed; }

    // The used list: the least recently used first.
    static CSurface* GetLeastRecentlyUsed();
    static CSurface* GetMostRecentlyUsed();
    CSurface* GetMoreRecentlyUsed() const { return m_Next; }
    CSurface* GetLessRecentlyUsed() const { return m_Previous; }
    bool IsInUsedList() const;

private:
    void MarkUsed();
    void Unlink();
    void LoadIfOnDemandWithoutTexture();

    platform::CDirect3DTexture9* m_Texture = nullptr;
    std::unique_ptr<uint32_t[]> m_Pixels;
    uint16_t m_Width;
    uint16_t m_Height;
    uint16_t m_RefCount = 0;
    uint8_t m_Flags;
    uint8_t m_Format = FormatA8R8G8B8;
    bool m_Localized = false;
    uint32_t m_VideoMemory = 0;
    int32_t m_LastUsed = 0;
    const SurfaceRecord* m_Record;
    CSurface* m_Next = nullptr;
    CSurface* m_Previous = nullptr;
};

} // namespace ko::graphics

namespace ko::graphics
{
// Reads a ".pvr" or ".pvrlzo" file and uploads level 0 into the surface as it is stored.
bool LoadPVR(const char* path, CSurface* surface);
} // namespace ko::graphics
