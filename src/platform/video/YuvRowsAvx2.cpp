// The 256-bit row kernel: this file alone is built with -mavx2 and runs only where the processor has
// it. Sixteen 16-bit lanes, 32 pixels a step; the loads put each 128-bit half's pixels where the
// in-half packs and interleaves leave them in order, so no step crosses the halves after the loads.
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
    static void Store(uint32_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    // Chroma pairs 0, 2, 4, 6 to the low half and 1, 3, 5, 7 to the high one.
    static T LoadChroma(const uint8_t* p)
    {
        const __m128i order = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
        return _mm256_cvtepu8_epi16(
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), order));
    }
    // Pixels 0-3, 8-11, 16-19, 24-27 to the low half and 4-7, 12-15, 20-23, 28-31 to the high one.
    static T LoadLuma(const uint8_t* p)
    {
        const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
        return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), order);
    }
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
