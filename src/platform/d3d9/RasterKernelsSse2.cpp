// The SSE2 row kernels: the fallback on CPUs without AVX2 and the reference for the AVX2 ones.
#include "platform/d3d9/RasterKernels.h"
#include "platform/d3d9/Sse2Pixels.h"

namespace ko::platform::raster
{

namespace
{

#if defined(__SSE2__)
using namespace sse2;

// Out of line, so that the row loops keep the layout of their hot paths.
[[gnu::noinline]] void BlendTailNormal(uint32_t* dst, const uint32_t* src, int n, __m128i force)
{
    __m128i r = BlendNormal4(LoadTail(src, n), _mm_or_si128(LoadTail(dst, n), force));
    StoreTail(dst, _mm_or_si128(r, force), n);
}
#endif

void BlendNormal(uint32_t* dst, const uint32_t* src, int n, uint32_t force)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i forceV = _mm_set1_epi32(int(force));
    const __m128i alphaMask = _mm_set1_epi32(int(0xFF000000u));
    for (; i + 4 <= n; i += 4)
    {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i a = _mm_and_si128(s, alphaMask);
        int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(a, alphaMask));
        if (opaque == 0xFFFF)
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(s, forceV));
            continue;
        }
        int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128()));
        if (clear == 0xFFFF) continue;
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i r = BlendNormal4(s, _mm_or_si128(d, forceV));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(r, forceV));
    }
    if (i < n)
    {
        BlendTailNormal(dst + i, src + i, n - i, forceV);
        return;
    }
#endif
    for (; i < n; ++i) dst[i] = BlendPixel(src[i], dst[i], Factor::SrcAlpha, Factor::InvSrcAlpha, force == 0);
}

void BlendAdditive(uint32_t* dst, const uint32_t* src, int n, uint32_t force)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i forceV = _mm_set1_epi32(int(force));
    const __m128i alphaMask = _mm_set1_epi32(int(0xFF000000u));
    for (; i + 4 <= n; i += 4)
    {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alphaMask), _mm_setzero_si128()));
        if (clear == 0xFFFF) continue;
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(BlendAdditive4(s, d), forceV));
    }
    if (i < n)
    {
        __m128i r = BlendAdditive4(LoadTail(src + i, n - i), LoadTail(dst + i, n - i));
        StoreTail(dst + i, _mm_or_si128(r, forceV), n - i);
        return;
    }
#endif
    for (; i < n; ++i) dst[i] = BlendPixel(src[i], dst[i], Factor::SrcAlpha, Factor::One, force == 0);
}

void ModulateRows(uint32_t* out, const uint32_t* src, int count, uint32_t color)
{
    int i = 0;
#if defined(__SSE2__)
    __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), _mm_setzero_si128());
    for (; i + 4 <= count; i += 4)
    {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Modulate4(s, c16));
    }
    if (i < count)
    {
        StoreTail(out + i, Modulate4(LoadTail(src + i, count - i), c16), count - i);
        return;
    }
#endif
    for (; i < count; ++i) out[i] = Modulate(src[i], color);
}

void ColumnSums(int16_t* sums, const uint32_t* top, const uint32_t* bottom, int count, uint32_t fy)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(short(0x8000));
    const __m128i w0 = _mm_set1_epi16(short(256 - fy)), w1 = _mm_set1_epi16(short(fy));
    // The sums reach 255 * 256, past signed 16 bits but within unsigned: the low halves of the
    // products add up exactly.
    auto sum2 = [&](__m128i t, __m128i b)
    {
        return _mm_xor_si128(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), w0),
                                           _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), w1)),
                             bias);
    };
    for (; i + 4 <= count; i += 4)
    {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * i), sum2(t, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * i + 8),
                         sum2(_mm_srli_si128(t, 8), _mm_srli_si128(b, 8)));
    }
#endif
    for (; i < count; ++i)
        for (int c = 0; c < 4; ++c)
        {
            const uint32_t v =
                ((top[i] >> (8 * c)) & 0xFF) * (256 - fy) + ((bottom[i] >> (8 * c)) & 0xFF) * fy;
            sums[4 * i + c] = int16_t(int32_t(v) - 32768);
        }
}

// The scalar horizontal step, exactly as the vector ones.
uint32_t BlendTwoColumns(const int16_t* c, uint32_t weight)
{
    const int32_t w0 = int32_t(weight & 0xFFFF), w1 = int32_t(weight >> 16);
    uint32_t out = 0;
    for (int ch = 0; ch < 4; ++ch)
    {
        const int32_t v = c[ch] * w0 + c[4 + ch] * w1 + (1 << 23) + 32768;
        out |= uint32_t(v >> 16) << (8 * ch);
    }
    return out;
}

#if defined(__SSE2__)
// One pixel from the eight sums of two neighbouring columns, in 32-bit lanes.
inline __m128i BlendColumnPair(__m128i pair, __m128i weight)
{
    // (c0 ch, c1 ch) pairs, then (c0 - 32768) w0 + (c1 - 32768) w1 + 256 * 32768 + 32768 >> 16.
    const __m128i interleaved = _mm_unpacklo_epi16(pair, _mm_srli_si128(pair, 8));
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(interleaved, weight), _mm_set1_epi32((1 << 23) + 32768));
    return _mm_srli_epi32(sum, 16);
}
#endif

void BlendColumns(uint32_t* out, const int16_t* sums, const int32_t* col, const uint32_t* weight, int count)
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= count; i += 2)
    {
        const __m128i a =
            BlendColumnPair(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * col[i])),
                            _mm_set1_epi32(int(weight[i])));
        const __m128i b =
            BlendColumnPair(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * col[i + 1])),
                            _mm_set1_epi32(int(weight[i + 1])));
        const __m128i px = _mm_packs_epi32(a, b);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(px, px));
    }
#endif
    for (; i < count; ++i) out[i] = BlendTwoColumns(sums + 4 * col[i], weight[i]);
}

void BlendColumnsStep(uint32_t* out, const int16_t* sums, uint32_t weight, int count)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i w = _mm_set1_epi32(int(weight));
    for (; i + 2 <= count; i += 2)
    {
        const __m128i a = BlendColumnPair(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * i)), w);
        const __m128i b =
            BlendColumnPair(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * i + 4)), w);
        const __m128i px = _mm_packs_epi32(a, b);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(px, px));
    }
#endif
    for (; i < count; ++i) out[i] = BlendTwoColumns(sums + 4 * i, weight);
}

} // namespace

const RowKernels& FallbackKernels()
{
    static const RowKernels kernels = {"SSE2",     BlendNormal,  BlendAdditive,   ModulateRows,
                                       ColumnSums, BlendColumns, BlendColumnsStep};
    return kernels;
}

} // namespace ko::platform::raster
