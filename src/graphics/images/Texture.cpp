/*
 * Pairs a counted reference on a surface with a frame-information block, and answers frame
 * rectangles, animation timing and pixel lookups from that block. SetSurface keeps the surface's
 * reference count, and copying either shares a block flagged FlagShared or takes a heap duplicate,
 * which FreeInfo later frees. The buffer methods forward to the surface when there is one.
 */
#include "graphics/images/Texture.h"

namespace ko::graphics
{

namespace
{
const UVRect& EmptyUVRect()
{
    // Returned when there is no block or no rectangle, so callers always get a reference to a
    // rectangle.
    static const UVRect rect;
    return rect;
}
} // namespace

CTexture::CTexture(CSurface* surface)
{
    SetSurface(surface);
    // A null surface leaves m_Info null, so the texture reports size 0 and no frames.
    if (surface) m_Info = TextureFrameInfo::MakeWholeSurface(surface->GetWidth(), surface->GetHeight());
}

// Members start from their defaults, so the assignment finds nothing to release; m_Refs is not
// copied and stays 0.
CTexture::CTexture(const CTexture& other)
{
    *this = other;
}

CTexture& CTexture::operator=(const CTexture& other)
{
    if (this == &other) return *this;
    SetSurface(other.m_Surface);
    // A non-shared source block is duplicated so each texture frees only its own.
    FreeInfo();
    if (other.m_Info)
        m_Info = (other.m_Info->flags & TextureFrameInfo::FlagShared)
                     ? other.m_Info
                     : TextureFrameInfo::Duplicate(*other.m_Info);
    return *this;
}

CTexture::~CTexture()
{
    SetSurface(nullptr);
    FreeInfo();
}

void CTexture::SetSurface(CSurface* surface)
{
    // The new one first, so handing back the held surface never drops its count to 0 on the way.
    if (surface) surface->AddRef();
    if (m_Surface) m_Surface->Release();
    m_Surface = surface;
}

void CTexture::SetFrameInfo(TextureFrameInfo* info)
{
    if (info == m_Info) return;
    FreeInfo();
    m_Info = info;
}

void CTexture::FreeInfo()
{
    if (m_Info && !(m_Info->flags & TextureFrameInfo::FlagShared)) TextureFrameInfo::Free(m_Info);
    m_Info = nullptr;
}

const UVRect& CTexture::GetSurfaceRect() const
{
    if (!m_Info || m_Info->rectCount == 0) return EmptyUVRect();
    return m_Info->Rects()[0];
}

const UVRect& CTexture::GetFrameSurfaceRect(unsigned i) const
{
    if (!m_Info || m_Info->rectCount == 0) return EmptyUVRect();
    return i < m_Info->rectCount ? m_Info->Rects()[i] : m_Info->Rects()[0];
}

int CTexture::GetFrameByTime(int32_t t) const
{
    if (!m_Info || m_Info->cellCount < 1) return -1;
    if (m_Info->cellCount == 1) return 0;
    const int length = m_Info->sequenceLength > TextureFrameInfo::kMaxCells ? TextureFrameInfo::kMaxCells
                                                                            : m_Info->sequenceLength;
    if (length == 0) return -1;
    auto entry = [&](int i) { return int(uint8_t(m_Info->frameMap[i])); };
    if (length == 1) return entry(0);
    const int32_t total = m_Info->totalTime;
    // Example: cells 0 and 1 with delays 100 and 50, frame map [0, 1], totalTime 150. At t = 120
    // the loop takes 100, leaving 20, then 50, going below 0, so cell 1; a looping t = 160 wraps
    // to 10 and gives cell 0; a once-only animation shows cell 1 from 150 on.
    if (t >= total)
    {
        if (m_Info->animType == TextureAnimOnce) return entry(length - 1);
        // A repeating animation without duration shows its first frame.
        if (total <= 0) return entry(0);
        t %= total;
    }
    // In 64 bits: a script may set a time near INT_MIN, which the delays would take below it.
    int64_t rest = t;
    for (int i = 0; i < length; ++i)
    {
        const int cell = entry(i);
        // A cell beyond the delay table takes no time.
        if (cell < TextureFrameInfo::kMaxCells) rest -= m_Info->delays[cell];
        if (rest < 0) return cell;
    }
    return -1;
}

int CTexture::GetTimeByFrame(int i) const
{
    if (!m_Info || i < 0 || i >= m_Info->sequenceLength) return 0;
    int16_t sum = 0;
    // Sums the delays of the entries before i in 16 bits, the width of totalTime; i = 1 in the
    // example above gives 100.
    for (int k = 0; k < i && k < TextureFrameInfo::kMaxCells; ++k)
    {
        const int cell = uint8_t(m_Info->frameMap[k]);
        if (cell < TextureFrameInfo::kMaxCells) sum = int16_t(sum + m_Info->delays[cell]);
    }
    return sum;
}

uint32_t* CTexture::GetPixel(int x, int y, int frame) const
{
    if (!m_Surface || !m_Info) return nullptr;
    uint32_t* pixels = const_cast<CSurface*>(m_Surface)->GetBuffer();
    if (!pixels) return nullptr;
    // Outside the frame there is no pixel, on either side.
    if (x < 0 || y < 0 || x >= m_Info->width || y >= m_Info->height) return nullptr;
    // Example: rectangle u1 = 0.5 on a 256-wide surface puts frame x = 10 at column 138.
    const UVRect& rect = frame == -1 ? GetSurfaceRect() : GetFrameSurfaceRect(unsigned(frame));
    const int sw = m_Surface->GetWidth(), sh = m_Surface->GetHeight();
    const int column = x + int(float(sw) * rect.u1);
    const int row = y + int(float(sh) * rect.v1);
    // A frame rectangle that reaches past the surface (damaged data) must not lead outside the copy.
    if (column < 0 || row < 0 || column >= sw || row >= sh) return nullptr;
    return pixels + size_t(row) * sw + column;
}

uint32_t CTexture::Pixel(int x, int y, int frame) const
{
    const uint32_t* p = GetPixel(x, y, frame);
    return p ? *p : 0;
}

void CTexture::CreateBuffer()
{
    if (m_Surface && !m_Surface->GetBuffer()) m_Surface->CreateBuffer();
}

void CTexture::LoadBuffer()
{
    if (m_Surface) m_Surface->LoadBuffer();
}

void CTexture::DropBuffer()
{
    if (m_Surface) m_Surface->DropBuffer();
}

void CTexture::CommitBits()
{
    if (m_Surface) m_Surface->CommitBits();
}

void CTexture::UnloadSurface()
{
    if (m_Surface) m_Surface->Unload();
}

} // namespace ko::graphics
