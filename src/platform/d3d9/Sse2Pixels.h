// SSE2 forms of the per-pixel rules in PixelMath.h, shared by the rasterizer and its SSE2 row kernels.
// Not for the AVX2 kernels' file: inline functions compiled there could stand in for these.
#pragma once

#include "platform/d3d9/PixelMath.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace ko::platform::raster::sse2
{

inline __m128i Div255Epu16(__m128i x) // round(x / 255) for x <= 255 * 255, as Div255Round
{
    return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

inline __m128i AlphaBroadcast(__m128i px16)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
}

inline __m128i BlendNormal4(__m128i s, __m128i d)
{
    const __m128i zero = _mm_setzero_si128(), ff = _mm_set1_epi16(255);
    __m128i sl = _mm_unpacklo_epi8(s, zero), sh = _mm_unpackhi_epi8(s, zero);
    __m128i dl = _mm_unpacklo_epi8(d, zero), dh = _mm_unpackhi_epi8(d, zero);
    __m128i al = AlphaBroadcast(sl), ah = AlphaBroadcast(sh);
    __m128i rl = _mm_add_epi16(_mm_mullo_epi16(sl, al), _mm_mullo_epi16(dl, _mm_sub_epi16(ff, al)));
    __m128i rh = _mm_add_epi16(_mm_mullo_epi16(sh, ah), _mm_mullo_epi16(dh, _mm_sub_epi16(ff, ah)));
    return _mm_packus_epi16(Div255Epu16(rl), Div255Epu16(rh));
}

inline __m128i BlendAdditive4(__m128i s, __m128i d)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i sl = _mm_unpacklo_epi8(s, zero), sh = _mm_unpackhi_epi8(s, zero);
    __m128i rl = Div255Epu16(_mm_mullo_epi16(sl, AlphaBroadcast(sl)));
    __m128i rh = Div255Epu16(_mm_mullo_epi16(sh, AlphaBroadcast(sh)));
    return _mm_adds_epu8(d, _mm_packus_epi16(rl, rh));
}

// Two bilinear samples in 16-bit lanes: the horizontal sums c0 (256 - fx) + c1 fx are exact in 16 bits,
// the vertical step multiplies to 32 bits, adds half and keeps the upper 16 bits, as Bilinear().
// a, b: left and right texels of the top row; c, d: of the bottom row; wx, wy: fx and fy per pixel.
inline __m128i BilinearPair16(__m128i a, __m128i b, __m128i c, __m128i d, __m128i wx, __m128i wy1)
{
    const __m128i half = _mm_set1_epi32(32768), w256 = _mm_set1_epi16(256);
    __m128i iwx = _mm_sub_epi16(w256, wx), wy0 = _mm_sub_epi16(w256, wy1);
    __m128i r0 = _mm_add_epi16(_mm_mullo_epi16(a, iwx), _mm_mullo_epi16(b, wx));
    __m128i r1 = _mm_add_epi16(_mm_mullo_epi16(c, iwx), _mm_mullo_epi16(d, wx));
    __m128i lo0 = _mm_mullo_epi16(r0, wy0), hi0 = _mm_mulhi_epu16(r0, wy0);
    __m128i lo1 = _mm_mullo_epi16(r1, wy1), hi1 = _mm_mulhi_epu16(r1, wy1);
    __m128i sumA =
        _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo0, hi0), _mm_unpacklo_epi16(lo1, hi1)), half);
    __m128i sumB =
        _mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo0, hi0), _mm_unpackhi_epi16(lo1, hi1)), half);
    return _mm_packs_epi32(_mm_srli_epi32(sumA, 16), _mm_srli_epi32(sumB, 16));
}

// The same, packed to two ARGB pixels in the low half.
inline __m128i BilinearPair(__m128i a, __m128i b, __m128i c, __m128i d, __m128i wx, __m128i wy1)
{
    return _mm_packus_epi16(BilinearPair16(a, b, c, d, wx, wy1), _mm_setzero_si128());
}

inline __m128i Modulate4(__m128i s, __m128i c16)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i sl = _mm_unpacklo_epi8(s, zero), sh = _mm_unpackhi_epi8(s, zero);
    return _mm_packus_epi16(Div255Epu16(_mm_mullo_epi16(sl, c16)), Div255Epu16(_mm_mullo_epi16(sh, c16)));
}

// The last 1 to 3 pixels of a row through the four-pixel kernel: short spans are common in triangles,
// and the per-pixel rule is many times slower. Lanes past the row are zero and dropped.
// Register moves only: a copy loop here becomes a library call that spills the caller's registers.
inline __m128i LoadTail(const uint32_t* p, int n)
{
    if (n == 1) return _mm_cvtsi32_si128(int(p[0]));
    const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return n == 2 ? two : _mm_unpacklo_epi64(two, _mm_cvtsi32_si128(int(p[2])));
}
inline void StoreTail(uint32_t* p, __m128i v, int n)
{
    if (n == 1)
    {
        p[0] = uint32_t(_mm_cvtsi128_si32(v));
        return;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    if (n == 3) p[2] = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, 2)));
}

} // namespace ko::platform::raster::sse2
#endif
