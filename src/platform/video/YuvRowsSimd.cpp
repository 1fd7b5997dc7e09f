// The SIMD row kernels: each lane computes the table entries of its luma or chroma sample exactly, so
// the bytes equal the table conversion's. Built for their instruction sets by function attributes and
// only called when the processor has them.
#include "platform/video/YuvRows.h"

#include <immintrin.h>

// GCC 12's AVX-512 headers start some results from an undefined register, which its optimiser then
// reports as uninitialised: a false alarm about the headers, not this code.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace ko::platform::yuv
{

namespace
{

constexpr int32_t IntegerPart(const Coefficient& k)
{
    return k.thousandths / 1000;
}
// The fraction's thousandths counted in quarters, times kDivide: kLuma's fraction 988 gives 247 x
// kDivide; the static_assert below keeps the division by 4 exact.
constexpr uint32_t Multiplier(const Coefficient& k)
{
    return uint32_t(k.thousandths % 1000) / 4 * kDivide;
}
// What the kernels' entry exceeds the table entry by: I x offset + bias.
constexpr int32_t Excess(const Coefficient& k, int32_t bias)
{
    // Worked for kLuma at v = 0: the table entry is trunc(-16 x 9535.988) = -152575, while the
    // kernel's is (-16 + bias) + 1 = -15 + bias, a gap of 152560 + bias = 9535 x 16 + bias.
    return IntegerPart(k) * k.offset + bias;
}
// Chosen so that v x Multiplier + Addend equals 250 x kDivide x ((v - offset) x fraction / 1000 +
// bias): the offset's share of the fraction and the bias are folded into one constant, in wrapping
// unsigned 32-bit arithmetic as in the lanes.
constexpr uint32_t Addend(const Coefficient& k, int32_t bias)
{
    return 250u * uint32_t(bias) * kDivide - uint32_t(k.offset) * Multiplier(k);
}
// 1000 is a multiple of 4 too, so each thousandths % 1000 is one as well, and Multiplier drops
// nothing.
static_assert(kLuma.thousandths % 4 == 0 && kCrRed.thousandths % 4 == 0 && kCrGreen.thousandths % 4 == 0 &&
                  kCbGreen.thousandths % 4 == 0 && kCbBlue.thousandths % 4 == 0,
              "the fractions are quarters of thousandths");

// Per-pixel channel sums, with the kernels' excess of luma and chroma moved into the chroma terms.
constexpr int32_t kBlueShift = -(Excess(kLuma, kLumaBias) + Excess(kCbBlue, kChromaBias));
// Red adds its Cr entry to luma as blue adds its Cb entry, so both excesses are subtracted.
constexpr int32_t kRedShift = -(Excess(kLuma, kLumaBias) + Excess(kCrRed, kChromaBias));
// Green subtracts its chroma entries from luma, so adding the luma excess to the chroma sum leaves
// l - green with no excess; every kernel channel sum then equals the table's exactly.
constexpr int32_t kGreenShift =
    Excess(kLuma, kLumaBias) - Excess(kCbGreen, kChromaBias) - Excess(kCrGreen, kChromaBias);

// ---- AVX-512: 16 lanes, 32 pixels a step ----

#define KO_AVX512 __attribute__((target("avx512f,avx512bw"), always_inline)) inline

// One coefficient's four constants, each broadcast to all sixteen 32-bit lanes.
struct Table512
{
    __m512i multiplier, addend, integer, offset;
};

KO_AVX512 Table512 MakeTable512(const Coefficient& k, int32_t bias)
{
    return {_mm512_set1_epi32(int32_t(Multiplier(k))), _mm512_set1_epi32(int32_t(Addend(k, bias))),
            _mm512_set1_epi32(IntegerPart(k)), _mm512_set1_epi32(k.offset)};
}

// Sixteen table entries plus the coefficient's Excess: q, the top eight bits of v x Multiplier +
// Addend, is the floored fractional product plus bias, and v x I + q adds the whole part.
KO_AVX512 __m512i Entry512(__m512i v, const Table512& t, __m512i one)
{
    const __m512i q = _mm512_srli_epi32(_mm512_add_epi32(_mm512_mullo_epi32(v, t.multiplier), t.addend), 24);
    const __m512i e = _mm512_add_epi32(_mm512_mullo_epi32(v, t.integer), q);
    // Truncation is one above the floor where v - offset is negative, since that product is never
    // a whole number there: each fraction shares only the factor 4 with 1000, and |v - offset|
    // stays below 250.
    return _mm512_mask_add_epi32(e, _mm512_cmplt_epi32_mask(v, t.offset), e, one);
}

struct Kernel512
{
    Table512 luma, cbBlue, crRed, cbGreen, crGreen;
    __m512i one, opaque, alphaLow, alphaHigh, alphaScale, alphaAddend, blueShift, redShift, greenShift;
    __m512i dupLow, dupHigh, interleave;
};

KO_AVX512 __m512i Alpha512(const Kernel512& k, const uint8_t* a)
{
    __m512i v = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)));
    // Clamping to 16..235 keeps v - 16 within 0..219, the range of the table's (v - 16) x 255 /
    // 219; the addend takes the 16 off inside the product.
    v = _mm512_min_epi32(_mm512_max_epi32(v, k.alphaLow), k.alphaHigh);
    return _mm512_srli_epi32(_mm512_add_epi32(_mm512_mullo_epi32(v, k.alphaScale), k.alphaAddend), 24);
}

// Sixteen pixels of one luma row, with the chroma sums already duplicated for them. cvtepu8 puts
// pixels 4j..4j + 3 in 128-bit quarter j, and the packs and the shuffle stay within quarters, so
// the pixels leave in order.
template <bool WithAlpha>
KO_AVX512 void Pixels512(const Kernel512& k, const uint8_t* y, const uint8_t* a, uint32_t* out, __m512i blue,
                         __m512i green, __m512i red)
{
    const __m512i v = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
    const __m512i l = Entry512(v, k.luma, k.one);
    // These sums are exactly the table's l + cbBlue, l - (cbGreen + crGreen) and l + crRed, so the
    // arithmetic shift by 13 gives its values before clamping.
    const __m512i b = _mm512_srai_epi32(_mm512_add_epi32(l, blue), 13);
    const __m512i g = _mm512_srai_epi32(_mm512_sub_epi32(l, green), 13);
    const __m512i r = _mm512_srai_epi32(_mm512_add_epi32(l, red), 13);
    // Without alpha each lane holds 255, which packs to an opaque byte.
    const __m512i alpha = WithAlpha ? Alpha512(k, a) : k.opaque;
    // The saturating packs clamp to 0..255; the shuffle turns each lane's channel runs into pixels.
    const __m512i p = _mm512_packus_epi16(_mm512_packs_epi32(b, g), _mm512_packs_epi32(r, alpha));
    // Per quarter the packed bytes run b0..b3 g0..g3 r0..r3 a0..a3; picking 0, 4, 8, 12 and so on
    // gives b0 g0 r0 a0, b1 ..., so blue lands in each word's low byte and alpha in its high one.
    _mm512_storeu_si512(out, _mm512_shuffle_epi8(p, k.interleave));
}

// Two also converts y1 into out1 with the same chroma; WithAlpha reads a0 and a1. Returns the
// columns done, a multiple of 32: width 70 runs the steps at 0 and 32 and returns 64.
template <bool Two, bool WithAlpha> __attribute__((target("avx512f,avx512bw"))) int Run512(const Rows& rows)
{
    Kernel512 k;
    k.luma = MakeTable512(kLuma, kLumaBias);
    k.cbBlue = MakeTable512(kCbBlue, kChromaBias);
    k.crRed = MakeTable512(kCrRed, kChromaBias);
    k.cbGreen = MakeTable512(kCbGreen, kChromaBias);
    k.crGreen = MakeTable512(kCrGreen, kChromaBias);
    k.one = _mm512_set1_epi32(1);
    k.opaque = _mm512_set1_epi32(255);
    k.alphaLow = _mm512_set1_epi32(16);
    k.alphaHigh = _mm512_set1_epi32(235);
    k.alphaScale = _mm512_set1_epi32(int32_t(kAlphaScale));
    k.alphaAddend = _mm512_set1_epi32(int32_t(0u - 16u * kAlphaScale));
    k.blueShift = _mm512_set1_epi32(kBlueShift);
    k.redShift = _mm512_set1_epi32(kRedShift);
    k.greenShift = _mm512_set1_epi32(kGreenShift);
    k.dupLow = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    k.dupHigh = _mm512_setr_epi32(8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
    k.interleave =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));

    int x = 0;
    for (; x + 32 <= rows.width; x += 32)
    {
        // Sixteen chroma samples serve the step's 32 columns; x is a multiple of 32, so x / 2 is
        // exact.
        const __m512i u =
            _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.cb + x / 2)));
        const __m512i v =
            _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.cr + x / 2)));
        const __m512i blue = _mm512_add_epi32(Entry512(u, k.cbBlue, k.one), k.blueShift);
        const __m512i red = _mm512_add_epi32(Entry512(v, k.crRed, k.one), k.redShift);
        const __m512i green = _mm512_add_epi32(
            _mm512_add_epi32(Entry512(u, k.cbGreen, k.one), Entry512(v, k.crGreen, k.one)), k.greenShift);
        // Each chroma sample serves two neighbouring pixels.
        const __m512i blue0 = _mm512_permutexvar_epi32(k.dupLow, blue),
                      blue1 = _mm512_permutexvar_epi32(k.dupHigh, blue);
        const __m512i green0 = _mm512_permutexvar_epi32(k.dupLow, green),
                      green1 = _mm512_permutexvar_epi32(k.dupHigh, green);
        const __m512i red0 = _mm512_permutexvar_epi32(k.dupLow, red),
                      red1 = _mm512_permutexvar_epi32(k.dupHigh, red);
        const uint8_t* a0 = WithAlpha ? rows.a0 + x : nullptr;
        // The first sixteen pixels take the sums of chroma samples 0..7 through dupLow, and the
        // next sixteen those of samples 8..15 through dupHigh.
        Pixels512<WithAlpha>(k, rows.y0 + x, a0, rows.out0 + x, blue0, green0, red0);
        Pixels512<WithAlpha>(k, rows.y0 + x + 16, WithAlpha ? a0 + 16 : nullptr, rows.out0 + x + 16, blue1,
                             green1, red1);
        // Two is a template argument, so this test is settled at compile time; the odd row reuses
        // the even row's sums.
        if (Two)
        {
            const uint8_t* a1 = WithAlpha ? rows.a1 + x : nullptr;
            Pixels512<WithAlpha>(k, rows.y1 + x, a1, rows.out1 + x, blue0, green0, red0);
            Pixels512<WithAlpha>(k, rows.y1 + x + 16, WithAlpha ? a1 + 16 : nullptr, rows.out1 + x + 16,
                                 blue1, green1, red1);
        }
    }
    return x;
}

// ---- AVX2: 8 lanes, 16 pixels a step ----

#define KO_AVX2 __attribute__((target("avx2"), always_inline)) inline

struct Table256
{
    __m256i multiplier, addend, integer, offset;
};

KO_AVX2 Table256 MakeTable256(const Coefficient& k, int32_t bias)
{
    return {_mm256_set1_epi32(int32_t(Multiplier(k))), _mm256_set1_epi32(int32_t(Addend(k, bias))),
            _mm256_set1_epi32(IntegerPart(k)), _mm256_set1_epi32(k.offset)};
}

// Works as Entry512 does, but the one is added through the comparison instead of a mask.
KO_AVX2 __m256i Entry256(__m256i v, const Table256& t)
{
    const __m256i q = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(v, t.multiplier), t.addend), 24);
    const __m256i e = _mm256_add_epi32(_mm256_mullo_epi32(v, t.integer), q);
    // The comparison gives -1 where v is below the offset: subtracting it adds the 1.
    return _mm256_sub_epi32(e, _mm256_cmpgt_epi32(t.offset, v));
}

struct Kernel256
{
    Table256 luma, cbBlue, crRed, cbGreen, crGreen;
    __m256i opaque, alphaLow, alphaHigh, alphaScale, alphaAddend, blueShift, redShift, greenShift;
    __m256i dupLow, dupHigh, interleave;
};

// Eight alpha bytes, read by a 64-bit load and treated as in Alpha512.
KO_AVX2 __m256i Alpha256(const Kernel256& k, const uint8_t* a)
{
    __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)));
    v = _mm256_min_epi32(_mm256_max_epi32(v, k.alphaLow), k.alphaHigh);
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(v, k.alphaScale), k.alphaAddend), 24);
}

// Eight pixels: cvtepu8 puts pixels 0..3 in the low 128-bit half and 4..7 in the high one. AVX2's
// packs and byte shuffle work per half, so each half writes its four pixels in order.
template <bool WithAlpha>
KO_AVX2 void Pixels256(const Kernel256& k, const uint8_t* y, const uint8_t* a, uint32_t* out, __m256i blue,
                       __m256i green, __m256i red)
{
    const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y)));
    const __m256i l = Entry256(v, k.luma);
    const __m256i b = _mm256_srai_epi32(_mm256_add_epi32(l, blue), 13);
    const __m256i g = _mm256_srai_epi32(_mm256_sub_epi32(l, green), 13);
    const __m256i r = _mm256_srai_epi32(_mm256_add_epi32(l, red), 13);
    const __m256i alpha = WithAlpha ? Alpha256(k, a) : k.opaque;
    const __m256i p = _mm256_packus_epi16(_mm256_packs_epi32(b, g), _mm256_packs_epi32(r, alpha));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_shuffle_epi8(p, k.interleave));
}

// Run512's steps at half the width, 16 columns a step: eight chroma samples are duplicated by
// dupLow for columns 0..7 and by dupHigh for 8..15. Width 40 returns 32.
template <bool Two, bool WithAlpha> __attribute__((target("avx2"))) int Run256(const Rows& rows)
{
    Kernel256 k;
    k.luma = MakeTable256(kLuma, kLumaBias);
    k.cbBlue = MakeTable256(kCbBlue, kChromaBias);
    k.crRed = MakeTable256(kCrRed, kChromaBias);
    k.cbGreen = MakeTable256(kCbGreen, kChromaBias);
    k.crGreen = MakeTable256(kCrGreen, kChromaBias);
    k.opaque = _mm256_set1_epi32(255);
    k.alphaLow = _mm256_set1_epi32(16);
    k.alphaHigh = _mm256_set1_epi32(235);
    k.alphaScale = _mm256_set1_epi32(int32_t(kAlphaScale));
    k.alphaAddend = _mm256_set1_epi32(int32_t(0u - 16u * kAlphaScale));
    k.blueShift = _mm256_set1_epi32(kBlueShift);
    k.redShift = _mm256_set1_epi32(kRedShift);
    k.greenShift = _mm256_set1_epi32(kGreenShift);
    k.dupLow = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    k.dupHigh = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    k.interleave = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                    9, 13, 2, 6, 10, 14, 3, 7, 11, 15);

    int x = 0;
    for (; x + 16 <= rows.width; x += 16)
    {
        const __m256i u =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows.cb + x / 2)));
        const __m256i v =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows.cr + x / 2)));
        const __m256i blue = _mm256_add_epi32(Entry256(u, k.cbBlue), k.blueShift);
        const __m256i red = _mm256_add_epi32(Entry256(v, k.crRed), k.redShift);
        const __m256i green =
            _mm256_add_epi32(_mm256_add_epi32(Entry256(u, k.cbGreen), Entry256(v, k.crGreen)), k.greenShift);
        const __m256i blue0 = _mm256_permutevar8x32_epi32(blue, k.dupLow),
                      blue1 = _mm256_permutevar8x32_epi32(blue, k.dupHigh);
        const __m256i green0 = _mm256_permutevar8x32_epi32(green, k.dupLow),
                      green1 = _mm256_permutevar8x32_epi32(green, k.dupHigh);
        const __m256i red0 = _mm256_permutevar8x32_epi32(red, k.dupLow),
                      red1 = _mm256_permutevar8x32_epi32(red, k.dupHigh);
        const uint8_t* a0 = WithAlpha ? rows.a0 + x : nullptr;
        Pixels256<WithAlpha>(k, rows.y0 + x, a0, rows.out0 + x, blue0, green0, red0);
        Pixels256<WithAlpha>(k, rows.y0 + x + 8, WithAlpha ? a0 + 8 : nullptr, rows.out0 + x + 8, blue1,
                             green1, red1);
        if (Two)
        {
            const uint8_t* a1 = WithAlpha ? rows.a1 + x : nullptr;
            Pixels256<WithAlpha>(k, rows.y1 + x, a1, rows.out1 + x, blue0, green0, red0);
            Pixels256<WithAlpha>(k, rows.y1 + x + 8, WithAlpha ? a1 + 8 : nullptr, rows.out1 + x + 8, blue1,
                                 green1, red1);
        }
    }
    return x;
}

} // namespace

// A null y1 means one row and a null a0 means opaque, so four instantiations cover the cases and
// no test is left inside the loop.
int RowsAvx512(const Rows& rows)
{
    if (rows.y1) return rows.a0 ? Run512<true, true>(rows) : Run512<true, false>(rows);
    return rows.a0 ? Run512<false, true>(rows) : Run512<false, false>(rows);
}

// The same choice for the 256-bit kernel.
int RowsAvx2(const Rows& rows)
{
    if (rows.y1) return rows.a0 ? Run256<true, true>(rows) : Run256<true, false>(rows);
    return rows.a0 ? Run256<false, true>(rows) : Run256<false, false>(rows);
}

} // namespace ko::platform::yuv
