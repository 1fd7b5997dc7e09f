// The 256-bit row kernel: this file alone is built with -mavx2 and runs only where the processor has
// it. Sixteen 16-bit lanes, 32 pixels a step: the low half takes pixels 0-15 and the high half 16-31,
// as loaded, and each half's results go out by their own 128-bit stores, so no step crosses the halves.
#include "platform/video/YuvRows.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace ko::platform::yuv
{

#define KO_YUV_INLINE inline __attribute__((always_inline))
#define KO_YUV_TARGET

namespace
{

struct Avx2
{
    using T = __m256i;
    static constexpr int kLanes16 = 16;
    static T Set(int16_t v) { return _mm256_set1_epi16(v); }
    static T Setzero() { return _mm256_setzero_si256(); }
    static T Add(T a, T b) { return _mm256_add_epi16(a, b); }
    static T Sub(T a, T b) { return _mm256_sub_epi16(a, b); }
    static T And(T a, T b) { return _mm256_and_si256(a, b); }
    static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
    static T Min(T a, T b) { return _mm256_min_epi16(a, b); }
    static T Max(T a, T b) { return _mm256_max_epi16(a, b); }
    static T MulLo(T a, T b) { return _mm256_mullo_epi16(a, b); }
    static T MulHiU(T a, T b) { return _mm256_mulhi_epu16(a, b); }
    static T MulHiS(T a, T b) { return _mm256_mulhi_epi16(a, b); }
    static T CmpGt(T a, T b) { return _mm256_cmpgt_epi16(a, b); }
    static T AddIfGreater(T x, T a, T b) { return _mm256_sub_epi16(x, _mm256_cmpgt_epi16(a, b)); }
    template <int N> static T Sll(T a) { return _mm256_slli_epi16(a, N); }
    template <int N> static T Srl(T a) { return _mm256_srli_epi16(a, N); }
    template <int N> static T Sra(T a) { return _mm256_srai_epi16(a, N); }
    static T UnpackLo16(T a, T b) { return _mm256_unpacklo_epi16(a, b); }
    static T UnpackHi16(T a, T b) { return _mm256_unpackhi_epi16(a, b); }
    static T UnpackLo32(T a, T b) { return _mm256_unpacklo_epi32(a, b); }
    static T UnpackHi32(T a, T b) { return _mm256_unpackhi_epi32(a, b); }
    static T UnpackLo8(T a, T b) { return _mm256_unpacklo_epi8(a, b); }
    static T UnpackHi8(T a, T b) { return _mm256_unpackhi_epi8(a, b); }
    static T PackUs(T a, T b) { return _mm256_packus_epi16(a, b); }
    // The halves hold pixels 0-15 and 16-31 of a step, in groups of four.
    template <int N> static void Store(uint32_t* p, T v)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * N), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 + 4 * N), _mm256_extracti128_si256(v, 1));
    }
    static T LoadChroma(const uint8_t* p)
    {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static T LoadLuma(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
};

#include "platform/video/YuvRowsKernel.inl"

} // namespace

int RowsAvx2(const Rows& rows)
{
    return RunRows<Avx2>(rows);
}

} // namespace ko::platform::yuv

#else

int ko::platform::yuv::RowsAvx2(const Rows&)
{
    return 0;
}

#endif
