/*
 * Converts a region of a planar YUV picture, whose chroma is halved in both directions, to 32-bit
 * BGRA words, optionally taking alpha from a further plane. Integer tables built once give the
 * reference result. A SIMD kernel, either the fastest one found once or one the caller names,
 * converts the bulk of each row, and the tables finish an odd first column and the tail. Rows are
 * walked in pairs that share one chroma row.
 */
#include "platform/video/YuvToBgra.h"

#include "platform/video/YuvRows.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace ko::platform
{

namespace
{

// The product goes through 64 bits because it can pass 32: for luma at v = 255, 239 x 9535988 is
// above 2^31.
int32_t Entry(const yuv::Coefficient& k, int v)
{
    // Integer division truncates toward zero, as the product of the scaled coefficient is truncated.
    return int32_t(int64_t(v - k.offset) * k.thousandths / 1000);
}

YuvTables MakeTables()
{
    YuvTables t;
    for (int v = 0; v < 256; ++v)
    {
        t.luma[v] = Entry(yuv::kLuma, v);
        t.crRed[v] = Entry(yuv::kCrRed, v);
        t.crGreen[v] = Entry(yuv::kCrGreen, v);
        t.cbGreen[v] = Entry(yuv::kCbGreen, v);
        t.cbBlue[v] = Entry(yuv::kCbBlue, v);
        // Between the ends, alpha rescales 16..235 to 0..255, truncated: v = 125 gives 109 x 255 /
        // 219 = 126.
        t.alpha[v] = v <= 16 ? 0 : v >= 235 ? 255 : uint8_t((v - 16) * 255 / 219);
    }
    // Entry i holds i - 320 clamped to 0..255, so any shifted sum from -320 to 703 is clamped by
    // one lookup.
    for (int i = 0; i < 1024; ++i)
    {
        const int x = i - 320;
        t.clamp[i] = uint8_t(x < 0 ? 0 : x > 255 ? 255 : x);
    }
    return t;
}

inline uint32_t Pixel(const YuvTables& t, uint8_t y, uint8_t cb, uint8_t cr, uint32_t alpha)
{
    const int32_t l = t.luma[y];
    // For y 16 with cb and cr 128 every entry is 0, so each channel is clamp[320] = 0, and at full
    // alpha the word is 0xFF000000.
    const uint32_t b = t.clamp[((l + t.cbBlue[cb]) >> 13) + 320];
    const uint32_t g = t.clamp[((l - (t.cbGreen[cb] + t.crGreen[cr])) >> 13) + 320];
    const uint32_t r = t.clamp[((l + t.crRed[cr]) >> 13) + 320];
    return (alpha << 24) | (r << 16) | (g << 8) | b;
}

const uint8_t* Row(const YuvPlane& plane, int row)
{
    return plane.data + std::ptrdiff_t(row) * plane.stride;
}

// Pixels [from, to) of one row; x0 is the picture column of output pixel 0.
void TableRow(const YuvTables& t, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* a,
              int x0, int from, int to, uint32_t* out)
{
    for (int i = from; i < to; ++i)
    {
        const int x = x0 + i;
        // Chroma is indexed by the picture column halved, so columns 4 and 5 share sample 2.
        out[i] = Pixel(t, y[x], cb[x / 2], cr[x / 2], a ? t.alpha[a[x]] : 255u);
    }
}

using RowsFunction = int (*)(const yuv::Rows&);

RowsFunction Kernel(YuvPath path)
{
    switch (path)
    {
    case YuvPath::Avx512:
        return yuv::RowsAvx512;
    case YuvPath::Avx2:
        return yuv::RowsAvx2;
    case YuvPath::Sse2:
        return yuv::RowsSse2;
    default:
        return nullptr;
    }
}

} // namespace

const YuvTables& GetYuvTables()
{
    static const YuvTables tables = MakeTables();
    return tables;
}

uint32_t YuvToBgraPixel(uint8_t y, uint8_t cb, uint8_t cr)
{
    return Pixel(GetYuvTables(), y, cb, cr, 255u);
}

bool IsYuvPathAvailable(YuvPath path)
{
    switch (path)
    {
    case YuvPath::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    case YuvPath::Avx2:
        return __builtin_cpu_supports("avx2");
    case YuvPath::Sse2:
        return __builtin_cpu_supports("sse2");
    default:
        return true;
    }
}

const char* YuvPathName(YuvPath path)
{
    switch (path)
    {
    case YuvPath::Avx512:
        return "avx512";
    case YuvPath::Avx2:
        return "avx2";
    case YuvPath::Sse2:
        return "sse2";
    default:
        return "tables";
    }
}

YuvPath GetFastestYuvPath()
{
    static const YuvPath fastest = []
    {
        // Worked out once per process. Paths are tried slowest first, the last available one is
        // kept, and a path named in KO_YUV_PATH ends the walk. With avx2 on an AVX-512 processor
        // the result is Avx2; on one having only SSE2 it is Sse2. An unknown name sets no cap.
        const char* limit = std::getenv("KO_YUV_PATH");
        YuvPath best = YuvPath::Tables;
        for (YuvPath p : {YuvPath::Tables, YuvPath::Sse2, YuvPath::Avx2, YuvPath::Avx512})
        {
            if (IsYuvPathAvailable(p)) best = p;
            if (limit && std::strcmp(limit, YuvPathName(p)) == 0) break;
        }
        return best;
    }();
    return fastest;
}

void ConvertYuvToBgra(const YuvPicture& picture, int x, int y, int width, int height, uint32_t* out,
                      std::ptrdiff_t outStride, const YuvPlane* alpha)
{
    ConvertYuvToBgra(GetFastestYuvPath(), picture, x, y, width, height, out, outStride, alpha);
}

void ConvertYuvToBgra(YuvPath path, const YuvPicture& picture, int x, int y, int width, int height,
                      uint32_t* out, std::ptrdiff_t outStride, const YuvPlane* alpha)
{
    // outStride counts 32-bit words; an empty region writes nothing.
    if (width <= 0 || height <= 0) return;
    const YuvTables& t = GetYuvTables();
    // A path the processor lacks gives no kernel, so the whole region goes by the tables.
    const RowsFunction kernel = IsYuvPathAvailable(path) ? Kernel(path) : nullptr;
    // The kernels start on a column that begins a chroma pair; an odd first column goes by the tables.
    const int lead = x & 1;
    // With y = 3 and height 4: row 3 goes alone, rows 4 and 5 together, then row 6 alone.
    for (int r = 0; r < height;)
    {
        const int py = y + r;
        // Two rows share their chroma row when the first is even.
        const bool pair = (py & 1) == 0 && r + 1 < height;
        const uint8_t* y0 = Row(picture.y, py);
        const uint8_t* y1 = pair ? Row(picture.y, py + 1) : nullptr;
        const uint8_t* cb = Row(picture.cb, py / 2);
        const uint8_t* cr = Row(picture.cr, py / 2);
        const uint8_t* a0 = alpha ? Row(*alpha, py) : nullptr;
        const uint8_t* a1 = alpha && pair ? Row(*alpha, py + 1) : nullptr;
        uint32_t* out0 = out + std::ptrdiff_t(r) * outStride;
        uint32_t* out1 = pair ? out0 + outStride : nullptr;

        int done = lead;
        if (kernel && width > lead)
        {
            const int start = x + lead;
            const yuv::Rows rows{y0 + start,     y1 ? y1 + start : nullptr,    cb + start / 2,
                                 cr + start / 2, a0 ? a0 + start : nullptr,    a1 ? a1 + start : nullptr,
                                 out0 + lead,    out1 ? out1 + lead : nullptr, width - lead};
            done += kernel(rows);
            // The wide kernels' last part of a step goes by the 128-bit one.
            if (path != YuvPath::Sse2 && done < width)
            {
                // d is a whole number of wide steps, so d / 2 is the matching chroma offset. If a
                // wide kernel stops at 96 of 120 columns, SSE2 takes 16 of the other 24 and the
                // tables take the last 8.
                const int d = done - lead;
                const yuv::Rows rest{
                    rows.y0 + d,     y1 ? rows.y1 + d : nullptr,     rows.cb + d / 2,
                    rows.cr + d / 2, a0 ? rows.a0 + d : nullptr,     a1 ? rows.a1 + d : nullptr,
                    rows.out0 + d,   out1 ? rows.out1 + d : nullptr, rows.width - d};
                done += yuv::RowsSse2(rest);
            }
        }
        // The lead column and everything from done on go by the tables; with no kernel, done
        // equals lead, so together they cover the row.
        TableRow(t, y0, cb, cr, a0, x, 0, lead < width ? lead : width, out0);
        TableRow(t, y0, cb, cr, a0, x, done, width, out0);
        if (pair)
        {
            TableRow(t, y1, cb, cr, a1, x, 0, lead < width ? lead : width, out1);
            TableRow(t, y1, cb, cr, a1, x, done, width, out1);
        }
        r += pair ? 2 : 1;
    }
}

} // namespace ko::platform
