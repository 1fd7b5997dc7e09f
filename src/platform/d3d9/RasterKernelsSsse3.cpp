// The SSSE3 row kernels, four pixels a step: for CPUs without AVX2, the byte shuffles and the
// unsigned-by-signed multiply-add take the place of SSE2's word shuffles and separate multiplies. This
// file alone is built with -mssse3 and runs only where the CPU has it, so it includes no header with
// inline code of its own. The row loops are RasterKernelsWide.inl's; triangle spans go by the SSE2 kernel.
#include "platform/d3d9/RasterKernels.h"

#include <tmmintrin.h>

namespace ko::platform::raster
{

#if defined(__SSSE3__)
namespace
{

#define KO_RASTER_INLINE inline __attribute__((always_inline))

// The shared loops first: they name the vector type only as their parameter.
#include "platform/d3d9/RasterKernelsWide.inl"

struct Ssse3
{
    using T = __m128i;
    using Mask = int; // the number of pixels, 1 to 3
    static constexpr int kPixels = 4;
    static T Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void Store(void* p, T v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    static Mask TailMask(int n) { return n; }
    // Register moves only: a copy loop here becomes a library call that spills the caller's registers.
    static T LoadTail(const uint32_t* p, Mask n)
    {
        if (n == 1) return _mm_cvtsi32_si128(int(p[0]));
        const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return n == 2 ? two : _mm_unpacklo_epi64(two, _mm_cvtsi32_si128(int(p[2])));
    }
    static void StoreTail(uint32_t* p, Mask n, T v)
    {
        if (n == 1)
        {
            p[0] = uint32_t(_mm_cvtsi128_si32(v));
            return;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
        if (n == 3) p[2] = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, 2)));
    }
    static T Repeat(__m128i v) { return v; }
    static T Zero() { return _mm_setzero_si128(); }
    static T Set8(char v) { return _mm_set1_epi8(v); }
    static T Set16(short v) { return _mm_set1_epi16(v); }
    static T Set32(uint32_t v) { return _mm_set1_epi32(int(v)); }
    static T And(T a, T b) { return _mm_and_si128(a, b); }
    static T Or(T a, T b) { return _mm_or_si128(a, b); }
    static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
    static T Add16(T a, T b) { return _mm_add_epi16(a, b); }
    static T AddUs8(T a, T b) { return _mm_adds_epu8(a, b); }
    static T MulLo16(T a, T b) { return _mm_mullo_epi16(a, b); }
    static T MulHiU16(T a, T b) { return _mm_mulhi_epu16(a, b); }
    static T MulAddUbs(T a, T b) { return _mm_maddubs_epi16(a, b); }
    static T PackUs16(T a, T b) { return _mm_packus_epi16(a, b); }
    static T UnpackLo8(T a, T b) { return _mm_unpacklo_epi8(a, b); }
    static T UnpackHi8(T a, T b) { return _mm_unpackhi_epi8(a, b); }
    static T Shuffle8(T a, T pattern) { return _mm_shuffle_epi8(a, pattern); }
    static bool AllEqual32(T a, T b) { return _mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) == 0xFFFF; }
    // The multiply-adds of pixels 0, 1 (lo) and 2, 3 (hi).
    static void StoreSums(int16_t* p, T lo, T hi)
    {
        Store(p, lo);
        Store(p + 8, hi);
    }
    // Four pixels from the column sums at col[0..3] and the next columns, with their weights.
    static T Gather(const int16_t* sums, const int32_t* col, const uint32_t* weight)
    {
        const T w = Load(weight);
        const auto one = [&](const int16_t* p, T wk)
        { return FinishColumns(_mm_madd_epi16(InterleaveColumns(Load(p)), wk)); };
        const T p0 = one(sums + 4 * col[0], _mm_shuffle_epi32(w, 0x00));
        const T p1 = one(sums + 4 * col[1], _mm_shuffle_epi32(w, 0x55));
        const T p2 = one(sums + 4 * col[2], _mm_shuffle_epi32(w, 0xAA));
        const T p3 = one(sums + 4 * col[3], _mm_shuffle_epi32(w, 0xFF));
        return _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
    }
    // Four pixels from the column sums at p (columns 0 .. 4), one weight for all: the 16-bit unpacks
    // pair each column with the next.
    static T Step(const int16_t* p, T w)
    {
        const T a0 = Load(p), b0 = Load(p + 4), a1 = Load(p + 8), b1 = Load(p + 12);
        const T p01 = _mm_packs_epi32(FinishColumns(_mm_madd_epi16(_mm_unpacklo_epi16(a0, b0), w)),
                                      FinishColumns(_mm_madd_epi16(_mm_unpackhi_epi16(a0, b0), w)));
        const T p23 = _mm_packs_epi32(FinishColumns(_mm_madd_epi16(_mm_unpacklo_epi16(a1, b1), w)),
                                      FinishColumns(_mm_madd_epi16(_mm_unpackhi_epi16(a1, b1), w)));
        return _mm_packus_epi16(p01, p23);
    }
};

} // namespace

const RowKernels* Ssse3KernelTable()
{
    static const RowKernels kernels = {"SSSE3",
                                       BlendNormalRow<Ssse3>,
                                       BlendAdditiveRow<Ssse3>,
                                       ModulateRow<Ssse3>,
                                       ColumnSumsRow<Ssse3>,
                                       BlendColumnsRow<Ssse3>,
                                       BlendColumnsStepRow<Ssse3>,
                                       FallbackKernels().sampleStep,
                                       FilterBlendRow<Ssse3>,
                                       CopyRectRows<Ssse3>};
    return &kernels;
}
#else
const RowKernels* Ssse3KernelTable()
{
    return nullptr;
}
#endif

} // namespace ko::platform::raster
