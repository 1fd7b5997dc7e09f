// The 512-bit row kernel: this file alone is built with AVX-512 (F and BW) and runs only where the
// processor has it. 32 16-bit lanes, 64 pixels a step, each 128-bit quarter holding the pixels its
// in-quarter packs and interleaves put in order.
#include "platform/video/YuvRows.h"

#if defined(__AVX512F__) && defined(__AVX512BW__)
#include <immintrin.h>

// GCC 12's AVX-512 headers start some results from an undefined register, which its optimiser then
// reports as uninitialised: a false alarm about the headers, not this code.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace ko::platform::yuv
{

#define KO_YUV_INLINE inline __attribute__((always_inline))
#define KO_YUV_TARGET

namespace
{

struct Avx512
{
    using T = __m512i;
    static constexpr int kLanes16 = 32;
    static T Set(int16_t v) { return _mm512_set1_epi16(v); }
    static T Setzero() { return _mm512_setzero_si512(); }
    static T Add(T a, T b) { return _mm512_add_epi16(a, b); }
    static T Sub(T a, T b) { return _mm512_sub_epi16(a, b); }
    static T And(T a, T b) { return _mm512_and_si512(a, b); }
    static T Xor(T a, T b) { return _mm512_xor_si512(a, b); }
    static T Min(T a, T b) { return _mm512_min_epi16(a, b); }
    static T Max(T a, T b) { return _mm512_max_epi16(a, b); }
    static T MulLo(T a, T b) { return _mm512_mullo_epi16(a, b); }
    static T MulHiU(T a, T b) { return _mm512_mulhi_epu16(a, b); }
    static T MulHiS(T a, T b) { return _mm512_mulhi_epi16(a, b); }
    static T CmpGt(T a, T b) { return _mm512_movm_epi16(_mm512_cmpgt_epi16_mask(a, b)); }
    static T AddIfGreater(T x, T a, T b)
    {
        return _mm512_mask_add_epi16(x, _mm512_cmpgt_epi16_mask(a, b), x, _mm512_set1_epi16(1));
    }
    template <int N> static T Sll(T a) { return _mm512_slli_epi16(a, N); }
    template <int N> static T Srl(T a) { return _mm512_srli_epi16(a, N); }
    template <int N> static T Sra(T a) { return _mm512_srai_epi16(a, N); }
    static T UnpackLo16(T a, T b) { return _mm512_unpacklo_epi16(a, b); }
    static T UnpackHi16(T a, T b) { return _mm512_unpackhi_epi16(a, b); }
    static T UnpackLo32(T a, T b) { return _mm512_unpacklo_epi32(a, b); }
    static T UnpackHi32(T a, T b) { return _mm512_unpackhi_epi32(a, b); }
    static T UnpackLo8(T a, T b) { return _mm512_unpacklo_epi8(a, b); }
    static T UnpackHi8(T a, T b) { return _mm512_unpackhi_epi8(a, b); }
    static T PackUs(T a, T b) { return _mm512_packus_epi16(a, b); }
    template <int N> static void Store(uint32_t* p, T v) { _mm512_storeu_si512(p + 16 * N, v); }
    // Chroma pairs j, 4 + j, 8 + j, 12 + j to quarter j.
    static T LoadChroma(const uint8_t* p)
    {
        const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
        return _mm512_permutexvar_epi32(
            order, _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
    }
    // Pixels 4j .. 4j + 3, 16 + 4j .., 32 + 4j .. and 48 + 4j .. to quarter j.
    static T LoadLuma(const uint8_t* p)
    {
        const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
        return _mm512_permutexvar_epi32(order, _mm512_loadu_si512(p));
    }
};

#include "platform/video/YuvRowsKernel.inl"

} // namespace

int RowsAvx512(const Rows& rows)
{
    return RunRows<Avx512>(rows);
}

} // namespace ko::platform::yuv

#else

int ko::platform::yuv::RowsAvx512(const Rows&)
{
    return 0;
}

#endif
