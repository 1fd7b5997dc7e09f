/*
 * Opens a PVR file through CImageFile and LZO-decompresses it when the path asks for that. It then
 * checks the header against the data before handing the pixels out. Decompressed bytes land in the
 * shared static buffer when it is free and big enough, and in m_Heap otherwise; the file holding
 * the static buffer frees it in Release. Uncompressed data point into m_File and stay valid while
 * the object lives.
 */
#include "graphics/images/PVRLoader.h"

#include "core/files/ByteOrder.h"
#include "graphics/images/PixelFormat.h"
#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace ko
{
namespace graphics
{

using ko::core::ReadU16;
using ko::core::ReadU32;

namespace
{

constexpr uint32_t kTag = 0x21525650; // "PVR!"
// No texture we can make needs more; a damaged size word must not allocate gigabytes.
constexpr uint32_t kMaxUncompressedSize = 256u * 1024 * 1024;
constexpr uint32_t kMaxSide = 65535;

alignas(16) uint8_t s_StaticBuffer[CPVRFile::kStaticBufferSize];
bool s_StaticBufferTaken = false;
// lzo_init runs once, on the first decompression.
bool s_LzoReady = false;

} // namespace

uint8_t CPVRFile::FormatOfPixelType(uint32_t pixelType)
{
    switch (pixelType)
    {
    case 0:
        return 3;
    case 1:
        return 6;
    case 2:
        return 5;
    case 5:
        return 1;
    case 16:
        return 4;
    case 17:
        return 7;
    case 18:
        return 2;
    case 19:
        return 5;
    case 24:
        return 9;
    case 25:
        return 8;
    case 32:
        return 11;
    case 34:
        return 13;
    case 36:
        return 15;
    case 54:
        return 10;
    default:
        return 0;
    }
}

void CPVRFile::Release()
{
    // Only the holder of the shared buffer frees it, so another file's hold stays in place.
    if (m_Data == s_StaticBuffer) s_StaticBufferTaken = false;
    m_Heap.reset();
    m_Data = nullptr;
    m_Size = 0;
}

bool CPVRFile::Open(const char* path)
{
    Release();
    if (!path || !*path || !m_File.Open(path)) return false;
    // This is a substring test: any path containing ".pvrlzo" is decompressed.
    if (std::strstr(path, ".pvrlzo"))
    {
        if (!Decompress(m_File.Data(), m_File.Size())) return false;
    }
    else
    {
        m_Data = m_File.Data();
        m_Size = m_File.Size();
    }
    if (!Parse())
    {
        Release();
        return false;
    }
    return true;
}

// The compressed stream, then a word we do not use and the uncompressed size.
bool CPVRFile::Decompress(const uint8_t* bytes, uint32_t count)
{
    // The trailing 8 bytes are not part of the stream, which is the first count - 8 bytes.
    if (count < 8) return false;
    if (!s_LzoReady)
    {
        if (lzo_init() != LZO_E_OK) return false;
        s_LzoReady = true;
    }
    const uint32_t expected = ReadU32(bytes + count - 4);
    if (expected == 0 || expected > kMaxUncompressedSize) return false;
    uint8_t* out = s_StaticBuffer;
    // Example: 300000 bytes exceed the 262144-byte buffer and go to the heap; so does any size
    // while another file holds the buffer.
    if (expected > kStaticBufferSize || s_StaticBufferTaken)
    {
        m_Heap.reset(new (std::nothrow) uint8_t[expected]);
        if (!m_Heap) return false;
        out = m_Heap.get();
    }
    // The safe decompressor stops at the declared size instead of writing past it.
    lzo_uint produced = expected;
    // produced goes in as the room available and comes out as the number of bytes written, which
    // becomes m_Size.
    if (lzo1x_decompress_safe(bytes, count - 8, out, &produced, nullptr) != LZO_E_OK)
    {
        m_Heap.reset();
        return false;
    }
    m_Data = out;
    m_Size = static_cast<uint32_t>(produced);
    if (out == s_StaticBuffer) s_StaticBufferTaken = true;
    return true;
}

bool CPVRFile::Parse()
{
    // The tag sits at offset 44 of the 52-byte header. Height, width, pixel type (low byte) and
    // data size are read at offsets 4, 8, 16 and 20.
    if (m_Size < kHeaderSize || ReadU32(m_Data + 44) != kTag) return false;
    m_Height = ReadU32(m_Data + 4);
    m_Width = ReadU32(m_Data + 8);
    m_PixelType = ReadU32(m_Data + 16) & 0xFF;
    m_Format = FormatOfPixelType(m_PixelType);
    const uint32_t dataSize = ReadU32(m_Data + 20);
    if (m_Format == 0 || m_Width > kMaxSide || m_Height > kMaxSide) return false;
    // The first check keeps m_Size - kHeaderSize from wrapping.
    if (dataSize > m_Size - kHeaderSize) return false;

    // What an upload of level 0 reads must lie within the declared data.
    uint64_t needed;
    // Types 24 and 25 (PVRTC2 and PVRTC4 by FormatOfPixelType) are sized by blocks. Type 25 at 64
    // x 64 gives 16 x 16 x 8 = 2048 bytes. Type 24 halves the count across. Tiny images still
    // count 2 x 2 blocks.
    if (m_PixelType == 24 || m_PixelType == 25)
    {
        const uint64_t across = std::max<uint32_t>(m_Width / (m_PixelType == 25 ? 4 : 8), 2);
        const uint64_t down = m_Height >= 8 ? m_Height / 4 : 2;
        needed = across * down * 8;
        m_UploadSize = static_cast<uint32_t>(needed);
    }
    else
    {
        needed = uint64_t(m_Width) * m_Height * BitsPerPixel(m_Format) / 8;
        m_UploadSize = dataSize;
    }
    return needed <= dataSize;
}

bool CPVRFile::IsInStaticBuffer() const
{
    return m_Data == s_StaticBuffer;
}

bool LoadPVRInfo(const char* path, uint32_t* width, uint32_t* height, uint8_t* format)
{
    CPVRFile file;
    if (!file.Open(path)) return false;
    if (width) *width = file.GetWidth();
    if (height) *height = file.GetHeight();
    if (format) *format = file.GetFormat();
    return true;
}

// upload runs while the file is open, so its pointer is valid only during the call.
bool LoadPVR(const char* path, const PVRUploadFunction& upload)
{
    if (!path || !*path || !upload) return false;
    CPVRFile file;
    if (!file.Open(path)) return false;
    return upload(file.GetPixels(), file.GetUploadSize(), file.GetWidth(), file.GetHeight(),
                  file.GetFormat());
}

} // namespace graphics
} // namespace ko
