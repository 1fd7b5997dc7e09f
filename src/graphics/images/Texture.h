// A light reference to a surface plus the frame information of one image: where its frames lie on the
// surface, their delays and the order in which they play.
#pragma once

#include "graphics/images/Surface.h"
#include "graphics/images/TextureFrameInfo.h"

#include <cstdint>

namespace ko::graphics
{

class CTexture
{
public:
    CTexture() = default;
    // Holds the surface with a one-frame block over all of it.
    explicit CTexture(CSurface* surface);
    CTexture(const CTexture& other);
    CTexture& operator=(const CTexture& other);
    ~CTexture();

    CSurface* GetSurface() { return m_Surface; }
    const CSurface* GetSurface() const { return m_Surface; }
    void SetSurface(CSurface* surface);

    // The block is used as it is: a shared one stays the owner's, any other becomes this texture's.
    void SetFrameInfo(TextureFrameInfo* info);
    const TextureFrameInfo* GetFrameInfo() const { return m_Info; }

    // The size of one frame in pixels.
    int GetWidth() const { return m_Info ? m_Info->width : 0; }
    int GetHeight() const { return m_Info ? m_Info->height : 0; }

    const UVRect& GetSurfaceRect() const;
    // Rectangle i, or rectangle 0 when i is out of range.
    const UVRect& GetFrameSurfaceRect(unsigned i) const;

    bool IsAnimated() const { return m_Info && m_Info->cellCount > 1; }
    int EnumFrames() const { return m_Info ? m_Info->cellCount : 0; }
    int GetAnimTime() const { return m_Info ? m_Info->totalTime : 0; }
    // The cell (frame rectangle index) shown at time t in ms; -1 when there is none.
    int GetFrameByTime(int32_t t) const;
    // The time at which frame-map entry i starts.
    int GetTimeByFrame(int i) const;

    // The address of pixel (x, y) of a frame (-1: rectangle 0) in the surface's pixel copy; null
    // without one, or outside the frame.
    uint32_t* GetPixel(int x, int y, int frame) const;
    uint32_t Pixel(int x, int y, int frame) const;

    void CreateBuffer();
    void LoadBuffer();
    void DropBuffer();
    void CommitBits();
    bool SurfaceIsBuffer() const { return m_Surface && m_Surface->GetBuffer(); }
    void UnloadSurface();

    // Textures a script makes are counted: every Lua holder and every image showing one (a widget's,
    // the cursor's) holds a reference, and the last to let go frees it. The manager's textures, and
    // those a video or a movie draws into, are their owners' and not counted; holding them does nothing.
    // MakeCounted gives a new texture its first reference.
    void MakeCounted() const { m_Refs = 1; }
    bool IsCounted() const { return m_Refs != 0; }
    void AddRef() const
    {
        if (m_Refs) ++m_Refs;
    }
    // Frees a counted texture when its last reference goes.
    void Release() const
    {
        if (m_Refs && --m_Refs == 0) delete this;
    }

private:
    void FreeInfo();

    CSurface* m_Surface = nullptr;
    TextureFrameInfo* m_Info = nullptr;
    mutable uint32_t m_Refs = 0; // never copied: a copy is a texture of its own
};

} // namespace ko::graphics
