// The 128-bit row kernel: SSE2, which every x86-64 processor has; eight 16-bit lanes, 16 pixels a step.
#include "platform/video/YuvRows.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace ko::platform::yuv
{

// The shared kernel's helpers are forced inline. No target attribute is needed, since this branch
// is compiled only where __SSE2__ is already set.
#define KO_YUV_INLINE inline __attribute__((always_inline))
#define KO_YUV_TARGET

namespace
{

// The 128-bit operations that the shared kernel template is instantiated with; each wraps SSE2
// intrinsics on 16-bit lanes.
struct Sse2
{
    using T = __m128i;
    static constexpr int kLanes16 = 8;
    static T Set(int16_t v) { return _mm_set1_epi16(v); }
    static T Setzero() { return _mm_setzero_si128(); }
    static T Add(T a, T b) { return _mm_add_epi16(a, b); }
    static T Sub(T a, T b) { return _mm_sub_epi16(a, b); }
    static T And(T a, T b) { return _mm_and_si128(a, b); }
    static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
    static T Min(T a, T b) { return _mm_min_epi16(a, b); }
    static T Max(T a, T b) { return _mm_max_epi16(a, b); }
    static T MulLo(T a, T b) { return _mm_mullo_epi16(a, b); }
    // MulHiU and MulHiS keep the upper 16 bits of each 32-bit product, unsigned and signed.
    static T MulHiU(T a, T b) { return _mm_mulhi_epu16(a, b); }
    static T MulHiS(T a, T b) { return _mm_mulhi_epi16(a, b); }
    static T CmpGt(T a, T b) { return _mm_cmpgt_epi16(a, b); }
    // x + 1 where a > b: the compare gives -1 there.
    static T AddIfGreater(T x, T a, T b) { return _mm_sub_epi16(x, _mm_cmpgt_epi16(a, b)); }
    template <int N> static T Sll(T a) { return _mm_slli_epi16(a, N); }
    template <int N> static T Srl(T a) { return _mm_srli_epi16(a, N); }
    template <int N> static T Sra(T a) { return _mm_srai_epi16(a, N); }
    static T UnpackLo16(T a, T b) { return _mm_unpacklo_epi16(a, b); }
    static T UnpackHi16(T a, T b) { return _mm_unpackhi_epi16(a, b); }
    static T UnpackLo32(T a, T b) { return _mm_unpacklo_epi32(a, b); }
    static T UnpackHi32(T a, T b) { return _mm_unpackhi_epi32(a, b); }
    static T UnpackLo8(T a, T b) { return _mm_unpacklo_epi8(a, b); }
    static T UnpackHi8(T a, T b) { return _mm_unpackhi_epi8(a, b); }
    static T PackUs(T a, T b) { return _mm_packus_epi16(a, b); }
    // N picks which group of four pixels of the step is written: four 32-bit words at p + 4N.
    template <int N> static void Store(uint32_t* p, T v)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * N), v);
    }
    // Eight chroma bytes, widened to eight 16-bit lanes by unpacking with zero.
    static T LoadChroma(const uint8_t* p)
    {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    }
    // Sixteen luma bytes, left as bytes.
    static T LoadLuma(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
};

#include "platform/video/YuvRowsKernel.inl"

} // namespace

// Returns how many leading columns were converted, a multiple of 16: width 40 gives 32.
int RowsSse2(const Rows& rows)
{
    return RunRows<Sse2>(rows);
}

} // namespace ko::platform::yuv

#else

// Without SSE2 this converts nothing, so ConvertYuvToBgra leaves those columns to the tables.
int ko::platform::yuv::RowsSse2(const Rows&)
{
    return 0;
}

#endif
