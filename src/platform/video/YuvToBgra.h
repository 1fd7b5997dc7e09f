// The one YUV-to-BGRA conversion of the video code: ITU-R BT.601 from studio-range 4:2:0 pictures in
// 13-bit fixed point through five tables, with SIMD paths that give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ko::platform
{

// An 8-bit plane; rows are stride bytes apart, and the stride may be negative.
struct YuvPlane
{
    const uint8_t* data = nullptr;
    std::ptrdiff_t stride = 0;
};

// A 4:2:0 picture: luma of width x height, each chroma plane sampled once per 2 x 2 luma pixels.
struct YuvPicture
{
    int width = 0;
    int height = 0;
    YuvPlane y, cb, cr;
};

struct YuvTables
{
    int32_t luma[256];    // (8192 x 1.164 + 0.5) x (v - 16)
    int32_t crRed[256];   // (8192 x 1.596 + 0.5) x (v - 128)
    int32_t crGreen[256]; // (8192 x 0.813 + 0.5) x (v - 128)
    int32_t cbGreen[256]; // (8192 x 0.391 + 0.5) x (v - 128)
    int32_t cbBlue[256];  // (8192 x 2.018 + 0.5) x (v - 128)
    uint8_t clamp[1024];  // index + 320 -> 0..255
    uint8_t alpha[256];   // studio-range luma as alpha: 16 and below 0, 235 and above 255
};

const YuvTables& GetYuvTables();

// One pixel by the tables; alpha 255.
uint32_t YuvToBgraPixel(uint8_t y, uint8_t cb, uint8_t cr);

enum class YuvPath
{
    Tables,
    Sse2,
    Avx2,
    Avx512
};

bool IsYuvPathAvailable(YuvPath path);
// The fastest available path, at most the one the environment variable "KO_YUV_PATH" names ("tables",
// "sse2", "avx2" or "avx512"), so the slower paths can be run on a machine with the faster ones.
YuvPath GetFastestYuvPath();
// "tables", "sse2", "avx2" or "avx512".
const char* YuvPathName(YuvPath path);

// Converts the picture's rectangle (x, y, width, height), which must lie inside it, into out: rows of
// width pixels, outStride pixels apart, bytes blue, green, red, alpha. Alpha is 255, or, with an alpha
// plane, the alpha table at that plane's sample of the same position.
void ConvertYuvToBgra(const YuvPicture& picture, int x, int y, int width, int height, uint32_t* out,
                      std::ptrdiff_t outStride, const YuvPlane* alpha = nullptr);
void ConvertYuvToBgra(YuvPath path, const YuvPicture& picture, int x, int y, int width, int height,
                      uint32_t* out, std::ptrdiff_t outStride, const YuvPlane* alpha = nullptr);

} // namespace ko::platform
