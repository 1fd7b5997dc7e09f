#include "graphics/images/PNGDecoder.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace ko
{
namespace misc
{
namespace imagelib
{

namespace
{

// The largest ancillary chunk (text, colour profile, ...) read; a larger one makes the file refused.
// libpng takes a chunk's declared length on trust, and past its own limit it only warns and allocates
// anyway, so its allocations go through OnAllocate, which holds every one to the same bound. Nothing
// libpng needs for an image we take comes near it (a row of 16384 pixels is 128 KiB at most).
constexpr png_alloc_size_t kChunkMallocMax = png_alloc_size_t(4) << 20;

png_voidp OnAllocate(png_structp, png_alloc_size_t n)
{
    return n > kChunkMallocMax ? nullptr : std::malloc(n);
}

void OnFree(png_structp, png_voidp p)
{
    std::free(p);
}

// libpng reports errors by a long jump. Only the small step functions below call setjmp, and they and
// the callbacks hold nothing but plain data, so the jump never skips a C++ destructor; everything that
// owns memory lives in the caller's frame.
struct PngContext
{
    CImageDecoder* decoder;
    char message[256];
};

void OnError(png_structp png, png_const_charp text)
{
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    if (context)
    {
        std::strncpy(context->message, text ? text : "", sizeof(context->message) - 1);
        context->message[sizeof(context->message) - 1] = 0;
    }
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnRead(png_structp png, png_bytep out, png_size_t n)
{
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    if (context->decoder->Read(out, n) != n) png_error(png, "Read Error");
}

// Owns the read and info structures for one operation.
struct PngReader
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngContext context{};

    explicit PngReader(CImageDecoder* decoder)
    {
        context.decoder = decoder;
        png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &context, OnError, OnWarning, nullptr,
                                       OnAllocate, OnFree);
        if (!png) return;
        info = png_create_info_struct(png);
        if (!info) return;
        png_set_read_fn(png, &context, OnRead);
        png_set_user_limits(png, CImageDecoder::kMaxSide, CImageDecoder::kMaxSide);
        png_set_chunk_malloc_max(png, kChunkMallocMax);
    }
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    bool IsValid() const { return png && info; }
};

bool ReadHeader(png_structp png, png_infop info, uint32_t& width, uint32_t& height)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    return true;
}

// Asks libpng for 8-bit B, G, R, A rows whatever the stored form, and checks it agreed to that layout.
bool RequestBGRA(png_structp png, png_infop info, uint32_t width)
{
    if (setjmp(png_jmpbuf(png))) return false;
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (hasTransparency) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_scale_16(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !hasTransparency) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_bit_depth(png, info) == 8 && png_get_channels(png, info) == 4 &&
           png_get_rowbytes(png, info) == std::size_t(width) * 4;
}

bool ReadRows(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

} // namespace

bool CPNGDecoder::GetImageSize(const void* bytes, uint32_t count, uint32_t& width, uint32_t& height)
{
    SetInput(bytes, count);
    PngReader reader(this);
    if (!reader.IsValid()) return false;
    uint32_t w = 0, h = 0;
    if (!ReadHeader(reader.png, reader.info, w, h)) return false;
    width = w;
    height = h;
    return true;
}

bool CPNGDecoder::Decode(const void* bytes, uint32_t count, ImageBuffer& out)
{
    SetInput(bytes, count);
    PngReader reader(this);
    if (!reader.IsValid()) return false;
    uint32_t width = 0, height = 0;
    if (!ReadHeader(reader.png, reader.info, width, height)) return false;
    if (!RequestBGRA(reader.png, reader.info, width)) return false;

    return DecodeRows<png_bytep>(width, height, out,
                                 [&](png_bytep* rows) { return ReadRows(reader.png, rows); });
}

} // namespace imagelib
} // namespace misc
} // namespace ko
