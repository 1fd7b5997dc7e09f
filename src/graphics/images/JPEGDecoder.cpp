#include "graphics/images/JPEGDecoder.h"

#include "core/log/Log.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo's extended colour spaces are needed to decode straight into B, G, R, A rows"
#endif

namespace ko
{
namespace misc
{
namespace imagelib
{

namespace
{

constexpr std::size_t kSourceBufferSize = 4096;

// A header may declare any size up to the largest side we take, and a cut file still decodes (the
// source ends it), so a few hundred bytes could make us take a gigabyte. Real pictures need far more
// than a byte per 1024 pixels (even a flat baseline one takes a byte per 40 or so), so a smaller file
// cannot hold its image. Up to a megapixel nothing is refused: cheap, and a cut picture still shows.
constexpr uint64_t kPixelsTakenWithoutCheck = uint64_t(1) << 20;
constexpr uint64_t kMostPixelsPerByte = 1024;

bool PlausibleForFileSize(uint32_t width, uint32_t height, uint32_t fileSize)
{
    const uint64_t pixels = uint64_t(width) * height;
    return pixels <= kPixelsTakenWithoutCheck || pixels <= uint64_t(fileSize) * kMostPixelsPerByte;
}

// libjpeg reports fatal errors by a long jump. Only the small step functions below call setjmp, and
// they and the callbacks hold nothing but plain data, so the jump never skips a C++ destructor.
struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void OnErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// The library's messages go to the log instead of standard error.
void OnOutputMessage(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    CLog::Instance().Print("graphics", LogWarning, "JPEG: %s", text);
}

struct JpegSource
{
    jpeg_source_mgr manager;
    CImageDecoder* decoder;
    bool started;
    JOCTET buffer[kSourceBufferSize];
};

void OnInitSource(j_decompress_ptr) {}
void OnTermSource(j_decompress_ptr) {}

boolean OnFillInput(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    std::size_t n = source->decoder->Read(source->buffer, kSourceBufferSize);
    if (n == 0)
    {
        if (!source->started) ERREXIT(info, JERR_INPUT_EMPTY);
        // A cut file ends with a warning and an end-of-image marker, so what was read still shows.
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        n = 2;
    }
    source->started = true;
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = n;
    return TRUE;
}

void OnSkipInput(j_decompress_ptr info, long count)
{
    if (count <= 0) return;
    jpeg_source_mgr* source = info->src;
    while (count > static_cast<long>(source->bytes_in_buffer))
    {
        count -= static_cast<long>(source->bytes_in_buffer);
        OnFillInput(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

// Owns the decompressor, its error manager and its source for one operation.
struct JpegReader
{
    jpeg_decompress_struct info{};
    JpegError error{};
    JpegSource source{};
    bool created = false;

    explicit JpegReader(CImageDecoder* decoder)
    {
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = OnErrorExit;
        error.manager.output_message = OnOutputMessage;
        source.manager.init_source = OnInitSource;
        source.manager.fill_input_buffer = OnFillInput;
        source.manager.skip_input_data = OnSkipInput;
        source.manager.resync_to_restart = jpeg_resync_to_restart;
        source.manager.term_source = OnTermSource;
        source.decoder = decoder;
    }
    ~JpegReader()
    {
        if (created) jpeg_destroy_decompress(&info);
    }
};

bool Create(JpegReader& reader)
{
    if (setjmp(reader.error.jump)) return false;
    jpeg_create_decompress(&reader.info);
    reader.created = true;
    reader.info.src = &reader.source.manager;
    return true;
}

enum class Header
{
    Ok,
    Unsupported,
    Broken
};

Header ReadHeader(JpegReader& reader)
{
    if (setjmp(reader.error.jump)) return Header::Broken;
    jpeg_read_header(&reader.info, TRUE);
    switch (reader.info.jpeg_color_space)
    {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        return Header::Ok;
    default:
        return Header::Unsupported;
    }
}

bool Start(JpegReader& reader)
{
    if (setjmp(reader.error.jump)) return false;
    reader.info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&reader.info);
    return reader.info.output_components == 4;
}

bool ReadRows(JpegReader& reader, JSAMPROW* rows)
{
    if (setjmp(reader.error.jump)) return false;
    jpeg_decompress_struct& info = reader.info;
    while (info.output_scanline < info.output_height)
    {
        if (jpeg_read_scanlines(&info, rows + info.output_scanline,
                                info.output_height - info.output_scanline) == 0)
            return false;
    }
    jpeg_finish_decompress(&info);
    return true;
}

// The header, checked for a colour space we can show and a size we take (as the PNG reader does) and
// the file can plausibly hold, before decompression takes memory for it.
bool Open(JpegReader& reader, uint32_t fileSize)
{
    if (!Create(reader)) return false;
    switch (ReadHeader(reader))
    {
    case Header::Ok:
        return reader.info.image_width <= CImageDecoder::kMaxSide &&
               reader.info.image_height <= CImageDecoder::kMaxSide &&
               PlausibleForFileSize(reader.info.image_width, reader.info.image_height, fileSize);
    case Header::Unsupported:
        if (reader.info.jpeg_color_space == JCS_CMYK || reader.info.jpeg_color_space == JCS_YCCK)
            CLog::Instance().Print("graphics", LogError, "JPEG images in CMYK colours are not supported");
        else
            CLog::Instance().Print("graphics", LogError,
                                   "JPEG images with %d colour components are not supported",
                                   reader.info.num_components);
        return false;
    default:
        return false;
    }
}

} // namespace

bool CJPEGDecoder::GetImageSize(const void* bytes, uint32_t count, uint32_t& width, uint32_t& height)
{
    SetInput(bytes, count);
    JpegReader reader(this);
    if (!Open(reader, m_Count) || !Start(reader)) return false;
    width = reader.info.output_width;
    height = reader.info.output_height;
    return true;
}

bool CJPEGDecoder::Decode(const void* bytes, uint32_t count, ImageBuffer& out)
{
    SetInput(bytes, count);
    JpegReader reader(this);
    if (!Open(reader, m_Count)) return false;
    const uint32_t width = reader.info.image_width, height = reader.info.image_height;
    return DecodeRows<JSAMPROW>(width, height, out,
                                [&](JSAMPROW* rows)
                                {
                                    return Start(reader) && reader.info.output_width == width &&
                                           reader.info.output_height == height && ReadRows(reader, rows);
                                });
}

} // namespace imagelib
} // namespace misc
} // namespace ko
