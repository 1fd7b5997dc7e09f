// The base of the image decoders (PNG, JPEG) that turn a file's bytes into 32-bit pixels, and the two
// dispatchers that choose a decoder by the file's extension.
#pragma once

#include "graphics/images/ImageBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ko
{
namespace misc
{
namespace imagelib
{

class CImageDecoder
{
public:
    // Largest width or height accepted: a larger image cannot become a texture, and a damaged header
    // must not make us allocate gigabytes.
    static constexpr uint32_t kMaxSide = 16384;

    virtual ~CImageDecoder() = default;

    virtual bool GetImageSize(const void* bytes, uint32_t count, uint32_t& width, uint32_t& height);
    virtual bool GetImageFileSize(const char* path, uint32_t& width, uint32_t& height);
    // On success the buffer owns a new pixel array; on failure it is left as it was.
    virtual bool Decode(const void* bytes, uint32_t count, ImageBuffer& out);
    virtual bool DecodeFile(const char* path, ImageBuffer& out);

    // Hands out up to n bytes from the read position and advances it; 0 at the end.
    std::size_t Read(void* destination, std::size_t n);

protected:
    void SetInput(const void* bytes, uint32_t count);
    // A pixel array for an image of that size, or null when the size is out of range or memory is short.
    static std::unique_ptr<uint32_t[]> AllocatePixels(uint32_t width, uint32_t height);
    // Allocates the pixels, lets readRows fill them through one pointer per row (Row is the library's row
    // pointer type) and hands the image to out only when that worked.
    template <typename Row, typename ReadRows>
    static bool DecodeRows(uint32_t width, uint32_t height, ImageBuffer& out, ReadRows&& readRows)
    {
        std::unique_ptr<uint32_t[]> pixels = AllocatePixels(width, height);
        if (!pixels) return false;
        std::vector<Row> rows(height);
        for (uint32_t y = 0; y < height; ++y)
            rows[y] = reinterpret_cast<Row>(pixels.get() + std::size_t(y) * width);
        if (!readRows(rows.data())) return false;
        out.width = width;
        out.height = height;
        out.pixels = std::move(pixels);
        return true;
    }

    const uint8_t* m_Bytes = nullptr;
    uint32_t m_Count = 0;
    uint32_t m_Position = 0;
};

// By the text after the last "." of the path, regardless of case: "png" or "jpg"; anything else fails.
bool LoadImageSize(const char* path, uint32_t& width, uint32_t& height);
bool LoadImagePixels(const char* path, ImageBuffer& out);

} // namespace imagelib
} // namespace misc
} // namespace ko
