// Reads PowerVR texture files (".pvr") and their LZO-compressed form (".pvrlzo"): the size and pixel
// format for the resources cache, and level 0's pixel data to upload into a surface as it is stored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "graphics/images/ImageFile.h"

namespace ko
{
namespace graphics
{

// One PVR file, decompressed when its path contains ".pvrlzo", with its header checked against the
// data. Small files decompress into one shared static buffer; while it is taken, others get their own.
class CPVRFile
{
public:
    static constexpr uint32_t kHeaderSize = 52;
    static constexpr uint32_t kStaticBufferSize = 262144;

    CPVRFile() = default;
    ~CPVRFile() { Release(); }
    CPVRFile(const CPVRFile&) = delete;
    CPVRFile& operator=(const CPVRFile&) = delete;

    // False when the file is missing or damaged, or its pixel type is not one we take.
    bool Open(const char* path);

    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint32_t GetPixelType() const { return m_PixelType; }
    uint8_t GetFormat() const { return m_Format; }
    // Level 0's pixel data, and the byte count an upload passes along with it.
    const uint8_t* GetPixels() const { return m_Data ? m_Data + kHeaderSize : nullptr; }
    uint32_t GetUploadSize() const { return m_UploadSize; }
    bool IsInStaticBuffer() const;

    // The surface format code for a PVR pixel type, 0 when the type is not taken.
    static uint8_t FormatOfPixelType(uint32_t pixelType);

private:
    void Release();
    bool Decompress(const uint8_t* bytes, uint32_t count);
    bool Parse();

    CImageFile m_File;
    std::unique_ptr<uint8_t[]> m_Heap;
    const uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_PixelType = 0;
    uint8_t m_Format = 0;
    uint32_t m_UploadSize = 0;
};

// Any of the out values may be null.
bool LoadPVRInfo(const char* path, uint32_t* width, uint32_t* height, uint8_t* format);

// Receives (data, byte size, width, height, format code); a surface's pixel upload.
using PVRUploadFunction = std::function<bool(const void*, uint32_t, uint32_t, uint32_t, uint8_t)>;
bool LoadPVR(const char* path, const PVRUploadFunction& upload);

} // namespace graphics
} // namespace ko
