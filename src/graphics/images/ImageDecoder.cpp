/*
 * Holds the decoders' shared byte cursor and their file helpers. A path is loaded through
 * CImageFile, whose bytes stay valid while the virtual size or decode method runs. The two
 * dispatchers pick CPNGDecoder or CJPEGDecoder by extension. Subclasses call SetInput first, so
 * Read starts at byte 0 of each new input.
 */
#include "graphics/images/ImageDecoder.h"

#include "graphics/images/ImageFile.h"
#include "graphics/images/JPEGDecoder.h"
#include "graphics/images/PNGDecoder.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace ko
{
namespace misc
{
namespace imagelib
{

// The base knows no format, so it fails; the PNG and JPEG decoders override this and Decode.
bool CImageDecoder::GetImageSize(const void*, uint32_t, uint32_t&, uint32_t&)
{
    return false;
}

bool CImageDecoder::GetImageFileSize(const char* path, uint32_t& width, uint32_t& height)
{
    if (!path) return false;
    graphics::CImageFile file(path);
    if (!file.IsOpen()) return false;
    return GetImageSize(file.Data(), file.Size(), width, height);
}

bool CImageDecoder::Decode(const void*, uint32_t, ImageBuffer&)
{
    return false;
}

bool CImageDecoder::DecodeFile(const char* path, ImageBuffer& out)
{
    if (!path) return false;
    graphics::CImageFile file(path);
    if (!file.IsOpen()) return false;
    return Decode(file.Data(), file.Size(), out);
}

std::size_t CImageDecoder::Read(void* destination, std::size_t n)
{
    // Example: with 10 bytes and the position at 8, a request for 4 copies and returns only 2, and
    // the next call returns 0.
    if (!destination || !m_Bytes || m_Position >= m_Count || n == 0) return 0;
    const std::size_t left = m_Count - m_Position;
    if (n > left) n = left;
    std::memcpy(destination, m_Bytes + m_Position, n);
    m_Position += static_cast<uint32_t>(n);
    return n;
}

void CImageDecoder::SetInput(const void* bytes, uint32_t count)
{
    m_Bytes = static_cast<const uint8_t*>(bytes);
    // Null bytes leave a count of 0, so Read returns 0 at once.
    m_Count = bytes ? count : 0;
    m_Position = 0;
}

std::unique_ptr<uint32_t[]> CImageDecoder::AllocatePixels(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    // The nothrow form gives null rather than an exception when memory is short.
    return std::unique_ptr<uint32_t[]>(new (std::nothrow) uint32_t[std::size_t(width) * height]);
}

namespace
{

enum class Kind
{
    None,
    PNG,
    JPEG
};

Kind KindOf(const char* path)
{
    if (!path) return Kind::None;
    // Only the last dot counts: "a.b.PNG" is PNG, while "x.jpeg" and a name without a dot give
    // None.
    const char* dot = std::strrchr(path, '.');
    if (!dot) return Kind::None;
    if (strcasecmp(dot + 1, "png") == 0) return Kind::PNG;
    if (strcasecmp(dot + 1, "jpg") == 0) return Kind::JPEG;
    return Kind::None;
}

} // namespace

bool LoadImageSize(const char* path, uint32_t& width, uint32_t& height)
{
    switch (KindOf(path))
    {
    case Kind::PNG:
        return CPNGDecoder().GetImageFileSize(path, width, height);
    case Kind::JPEG:
        return CJPEGDecoder().GetImageFileSize(path, width, height);
    default:
        return false;
    }
}

bool LoadImagePixels(const char* path, ImageBuffer& out)
{
    switch (KindOf(path))
    {
    case Kind::PNG:
        return CPNGDecoder().DecodeFile(path, out);
    case Kind::JPEG:
        return CJPEGDecoder().DecodeFile(path, out);
    default:
        return false;
    }
}

} // namespace imagelib
} // namespace misc
} // namespace ko
