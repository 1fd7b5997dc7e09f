// The AVX2 row kernels, eight pixels a step. This file alone is built with -mavx2 and runs only where the
// CPU has it, so it includes no header with inline code of its own (such a function compiled here could
// be the copy the linker keeps for everyone); the tails are masked vector steps, not per-pixel rules.
#include "platform/d3d9/RasterKernels.h"

#include <immintrin.h>

namespace ko::platform::raster
{

#if defined(__AVX2__)
namespace
{

inline __m256i Load8(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
inline void Store8(void* p, __m256i v)
{
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}
inline __m128i Load4(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
// Lanes 0 .. n - 1 of eight, for the last 1 to 7 pixels of a row.
inline __m256i TailMask(int n)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}
inline __m256i MaskLoad(const uint32_t* p, __m256i mask)
{
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), mask);
}
inline void MaskStore(uint32_t* p, __m256i mask, __m256i v)
{
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), mask, v);
}

// round(x / 255) from x + 128, for x <= 255 * 255 (as Div255Round).
inline __m256i Div255FromBiased(__m256i xPlus128)
{
    return _mm256_mulhi_epu16(xPlus128, _mm256_set1_epi16(257));
}

// s * a + d * (255 - a) per channel with one multiply-add a channel pair: the pixels biased by -128 fit
// signed bytes, and the sums, -128 * 255 off, fit signed 16 bits without saturating.
inline __m256i BlendNormal8(__m256i s, __m256i d)
{
    const __m256i alphaIndex = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3,
                                                3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    const __m256i bias = _mm256_set1_epi8(char(0x80)), ones = _mm256_set1_epi8(char(0xFF));
    const __m256i a = _mm256_shuffle_epi8(s, alphaIndex), ia = _mm256_xor_si256(a, ones);
    const __m256i sb = _mm256_xor_si256(s, bias), db = _mm256_xor_si256(d, bias);
    // -128 * 255 + 128 * 255 + 128: back to the sum, plus the rounding half.
    const __m256i back = _mm256_set1_epi16(short(32768));
    const __m256i lo = _mm256_add_epi16(
        _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, ia), _mm256_unpacklo_epi8(sb, db)), back);
    const __m256i hi = _mm256_add_epi16(
        _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, ia), _mm256_unpackhi_epi8(sb, db)), back);
    return _mm256_packus_epi16(Div255FromBiased(lo), Div255FromBiased(hi));
}

inline __m256i AlphaWords(__m256i px16)
{
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(px16, 0xFF), 0xFF);
}

// d + round(s * a / 255), saturated: the same as min(255, round((s * a + d * 255) / 255)).
inline __m256i BlendAdditive8(__m256i s, __m256i d)
{
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128);
    const __m256i sl = _mm256_unpacklo_epi8(s, zero), sh = _mm256_unpackhi_epi8(s, zero);
    const __m256i rl = Div255FromBiased(_mm256_add_epi16(_mm256_mullo_epi16(sl, AlphaWords(sl)), half));
    const __m256i rh = Div255FromBiased(_mm256_add_epi16(_mm256_mullo_epi16(sh, AlphaWords(sh)), half));
    return _mm256_adds_epu8(d, _mm256_packus_epi16(rl, rh));
}

inline __m256i Modulate8(__m256i s, __m256i c16)
{
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128);
    const __m256i sl = _mm256_unpacklo_epi8(s, zero), sh = _mm256_unpackhi_epi8(s, zero);
    return _mm256_packus_epi16(Div255FromBiased(_mm256_add_epi16(_mm256_mullo_epi16(sl, c16), half)),
                               Div255FromBiased(_mm256_add_epi16(_mm256_mullo_epi16(sh, c16), half)));
}

inline bool AllLanes(__m256i cmp)
{
    return _mm256_movemask_epi8(cmp) == -1;
}

void BlendNormal(uint32_t* dst, const uint32_t* src, int n, uint32_t force)
{
    const __m256i forceV = _mm256_set1_epi32(int(force));
    const __m256i alphaMask = _mm256_set1_epi32(int(0xFF000000u)), zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256i s = Load8(src + i);
        const __m256i a = _mm256_and_si256(s, alphaMask);
        // Opaque groups replace the target and clear ones leave it: both common in sprites.
        if (AllLanes(_mm256_cmpeq_epi32(a, alphaMask)))
        {
            Store8(dst + i, _mm256_or_si256(s, forceV));
            continue;
        }
        if (AllLanes(_mm256_cmpeq_epi32(a, zero))) continue;
        const __m256i d = _mm256_or_si256(Load8(dst + i), forceV);
        Store8(dst + i, _mm256_or_si256(BlendNormal8(s, d), forceV));
    }
    if (i < n)
    {
        const __m256i mask = TailMask(n - i);
        const __m256i d = _mm256_or_si256(MaskLoad(dst + i, mask), forceV);
        MaskStore(dst + i, mask, _mm256_or_si256(BlendNormal8(MaskLoad(src + i, mask), d), forceV));
    }
}

void BlendAdditive(uint32_t* dst, const uint32_t* src, int n, uint32_t force)
{
    const __m256i forceV = _mm256_set1_epi32(int(force));
    const __m256i alphaMask = _mm256_set1_epi32(int(0xFF000000u)), zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256i s = Load8(src + i);
        if (AllLanes(_mm256_cmpeq_epi32(_mm256_and_si256(s, alphaMask), zero))) continue;
        Store8(dst + i, _mm256_or_si256(BlendAdditive8(s, Load8(dst + i)), forceV));
    }
    if (i < n)
    {
        const __m256i mask = TailMask(n - i);
        const __m256i r = BlendAdditive8(MaskLoad(src + i, mask), MaskLoad(dst + i, mask));
        MaskStore(dst + i, mask, _mm256_or_si256(r, forceV));
    }
}

void ModulateRows(uint32_t* out, const uint32_t* src, int count, uint32_t color)
{
    const __m256i c16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(color)), _mm256_setzero_si256());
    int i = 0;
    for (; i + 8 <= count; i += 8) Store8(out + i, Modulate8(Load8(src + i), c16));
    if (i < count)
    {
        const __m256i mask = TailMask(count - i);
        MaskStore(out + i, mask, Modulate8(MaskLoad(src + i, mask), c16));
    }
}

// (256 - fy) (t - 128) + fy (b - 128) = sum - 32768 in one unsigned-by-signed multiply-add; a weight of
// 256 does not fit a byte, so fy = 0 takes the top row twice at 128 each.
void ColumnSums(int16_t* sums, const uint32_t* top, const uint32_t* bottom, int count, uint32_t fy)
{
    uint32_t w0 = 256 - fy, w1 = fy;
    if (fy == 0)
    {
        bottom = top;
        w0 = w1 = 128;
    }
    const __m256i w = _mm256_set1_epi16(short(w0 | (w1 << 8)));
    const __m256i bias = _mm256_set1_epi8(char(0x80));
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256i t = _mm256_xor_si256(Load8(top + i), bias);
        const __m256i b = _mm256_xor_si256(Load8(bottom + i), bias);
        // Lane-wise: lo holds pixels 0, 1 | 4, 5 and hi 2, 3 | 6, 7.
        const __m256i lo = _mm256_maddubs_epi16(w, _mm256_unpacklo_epi8(t, b));
        const __m256i hi = _mm256_maddubs_epi16(w, _mm256_unpackhi_epi8(t, b));
        Store8(sums + 4 * i, _mm256_permute2x128_si256(lo, hi, 0x20));
        Store8(sums + 4 * i + 16, _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    const __m128i w4 = _mm256_castsi256_si128(w), bias4 = _mm256_castsi256_si128(bias);
    for (; i < count; ++i)
    {
        const __m128i t = _mm_xor_si128(_mm_cvtsi32_si128(int(top[i])), bias4);
        const __m128i b = _mm_xor_si128(_mm_cvtsi32_si128(int(bottom[i])), bias4);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(sums + 4 * i),
                         _mm_maddubs_epi16(w4, _mm_unpacklo_epi8(t, b)));
    }
}

// The horizontal rounding: (c0 - 32768) w0 + (c1 - 32768) w1 + 256 * 32768 + 32768, upper half.
inline __m256i Finish(__m256i madd)
{
    return _mm256_srli_epi32(_mm256_add_epi32(madd, _mm256_set1_epi32((1 << 23) + 32768)), 16);
}

// One pixel from the eight sums of columns c and c + 1 at p.
inline uint32_t BlendOnePixel(const int16_t* p, uint32_t weight)
{
    const __m128i interleave = _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m128i v = _mm_shuffle_epi8(Load4(p), interleave);
    const __m128i r = _mm_srli_epi32(
        _mm_add_epi32(_mm_madd_epi16(v, _mm_set1_epi32(int(weight))), _mm_set1_epi32((1 << 23) + 32768)), 16);
    const __m128i px = _mm_packs_epi32(r, r);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(px, px)));
}

// Pixels k and k + 4 from the column sums at col[k] and col[k + 4], with weights from w8 (one a pixel).
template <int k> inline __m256i GatherTwo(const int16_t* sums, const int32_t* col, __m256i w8)
{
    const __m256i interleave = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8,
                                                9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(Load4(sums + 4 * col[k])),
                                              Load4(sums + 4 * col[k + 4]), 1);
    // An in-lane broadcast: weight k in the low lane, k + 4 in the high one.
    const __m256i w = _mm256_shuffle_epi32(w8, k * 0x55);
    return Finish(_mm256_madd_epi16(_mm256_shuffle_epi8(v, interleave), w));
}

// Eight pixels from the column sums at col[0..7] and the next columns, with their weights. Pixels k and
// k + 4 share a register, so the packs leave the eight in order.
inline __m256i GatherEight(const int16_t* sums, const int32_t* col, const uint32_t* weight)
{
    const __m256i w8 = Load8(weight);
    return _mm256_packus_epi16(_mm256_packs_epi32(GatherTwo<0>(sums, col, w8), GatherTwo<1>(sums, col, w8)),
                               _mm256_packs_epi32(GatherTwo<2>(sums, col, w8), GatherTwo<3>(sums, col, w8)));
}

// Eight pixels from the column sums at p (columns 0 .. 8), one weight for all.
inline __m256i StepEight(const int16_t* p, __m256i w)
{
    // Columns 0 .. 3 beside 1 .. 4: the 16-bit unpacks pair each column with the next, giving pixels
    // 0, 2 (lo) and 1, 3 (hi).
    const __m256i a0 = Load8(p), b0 = Load8(p + 4), a1 = Load8(p + 16), b1 = Load8(p + 20);
    const __m256i p0 = _mm256_packs_epi32(Finish(_mm256_madd_epi16(_mm256_unpacklo_epi16(a0, b0), w)),
                                          Finish(_mm256_madd_epi16(_mm256_unpackhi_epi16(a0, b0), w)));
    const __m256i p1 = _mm256_packs_epi32(Finish(_mm256_madd_epi16(_mm256_unpacklo_epi16(a1, b1), w)),
                                          Finish(_mm256_madd_epi16(_mm256_unpackhi_epi16(a1, b1), w)));
    // Pixels 0, 1, 4, 5 | 2, 3, 6, 7: put the pairs in order.
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(p0, p1), _MM_SHUFFLE(3, 1, 2, 0));
}

void BlendColumns(uint32_t* out, const int16_t* sums, const int32_t* col, const uint32_t* weight, int count)
{
    int i = 0;
    for (; i + 8 <= count; i += 8) Store8(out + i, GatherEight(sums, col + i, weight + i));
    for (; i < count; ++i) out[i] = BlendOnePixel(sums + 4 * col[i], weight[i]);
}

void BlendColumnsStep(uint32_t* out, const int16_t* sums, uint32_t weight, int count)
{
    const __m256i w = _mm256_set1_epi32(int(weight));
    int i = 0;
    for (; i + 8 <= count; i += 8) Store8(out + i, StepEight(sums + 4 * i, w));
    for (; i < count; ++i) out[i] = BlendOnePixel(sums + 4 * i, weight);
}

// Two bilinear samples a lane in 16-bit channels, as the SSE2 kernel: the horizontal sums
// c0 (256 - fx) + c1 fx are exact in 16 bits, the vertical step multiplies to 32 bits, adds half and keeps
// the upper 16 bits. Weights are 0..256 (a clamped coordinate weighs 256).
inline __m256i BilinearPairs16(__m256i a, __m256i b, __m256i c, __m256i d, __m256i wx, __m256i wy1)
{
    const __m256i half = _mm256_set1_epi32(32768), w256 = _mm256_set1_epi16(256);
    const __m256i iwx = _mm256_sub_epi16(w256, wx), wy0 = _mm256_sub_epi16(w256, wy1);
    const __m256i r0 = _mm256_add_epi16(_mm256_mullo_epi16(a, iwx), _mm256_mullo_epi16(b, wx));
    const __m256i r1 = _mm256_add_epi16(_mm256_mullo_epi16(c, iwx), _mm256_mullo_epi16(d, wx));
    const __m256i lo0 = _mm256_mullo_epi16(r0, wy0), hi0 = _mm256_mulhi_epu16(r0, wy0);
    const __m256i lo1 = _mm256_mullo_epi16(r1, wy1), hi1 = _mm256_mulhi_epu16(r1, wy1);
    const __m256i sumA = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_unpacklo_epi16(lo0, hi0), _mm256_unpacklo_epi16(lo1, hi1)), half);
    const __m256i sumB = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_unpackhi_epi16(lo0, hi0), _mm256_unpackhi_epi16(lo1, hi1)), half);
    return _mm256_packs_epi32(_mm256_srli_epi32(sumA, 16), _mm256_srli_epi32(sumB, 16));
}

inline __m256i BlendEight(StepOutput mode, __m256i src, __m256i dst, __m256i force)
{
    switch (mode)
    {
    case StepOutput::Normal:
        return _mm256_or_si256(BlendNormal8(src, _mm256_or_si256(dst, force)), force);
    case StepOutput::Additive:
        return _mm256_or_si256(BlendAdditive8(src, dst), force);
    case StepOutput::Replace:
        return _mm256_or_si256(src, force);
    default:
        return src;
    }
}

// The SSE2 step loop eight pixels at a time, with the same clamping (see RasterKernelsSse2.cpp).
template <bool kLinear, bool kClamp> void SampleStepLoop(uint32_t* out, const StepSpan& span)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i round = _mm256_set1_epi32(128), mask = _mm256_set1_epi32(255),
                  w256 = _mm256_set1_epi32(256);
    const __m256i snap = _mm256_set1_epi32(~255);
    const __m256i xMax = _mm256_set1_epi32(span.width - 2), yMax = _mm256_set1_epi32(span.height - 2);
    const __m256i pitch = _mm256_set1_epi32(span.pitch);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Lanes past the span wrap harmlessly: they are clamped inside the texture and not kept.
    __m256i sv = _mm256_add_epi32(_mm256_set1_epi32(int(span.s)),
                                  _mm256_mullo_epi32(_mm256_set1_epi32(int(span.ds)), lanes));
    __m256i tv = _mm256_add_epi32(_mm256_set1_epi32(int(span.t)),
                                  _mm256_mullo_epi32(_mm256_set1_epi32(int(span.dt)), lanes));
    const __m256i ds8 = _mm256_set1_epi32(int(8 * span.ds)), dt8 = _mm256_set1_epi32(int(8 * span.dt));
    const uint32_t* texels = span.texels;
    const int rowStep = span.pitch, count = span.count;
    const StepOutput mode = span.output;

    auto axis = [&](__m256i v, __m256i maxIndex, bool clamp, __m256i& index, __m256i& weight)
    {
        __m256i p256 = _mm256_srai_epi32(_mm256_add_epi32(v, round), 8);
        // Point sampling moves to the nearest texel: half-way up, weight 0.
        if (!kLinear) p256 = _mm256_and_si256(_mm256_add_epi32(p256, round), snap);
        __m256i i = _mm256_srai_epi32(p256, 8), f = _mm256_and_si256(p256, mask);
        if (clamp)
        {
            const __m256i low = _mm256_cmpgt_epi32(zero, i), high = _mm256_cmpgt_epi32(i, maxIndex);
            i = _mm256_blendv_epi8(_mm256_andnot_si256(low, i), maxIndex, high);
            f = _mm256_blendv_epi8(_mm256_andnot_si256(low, f), w256, high);
        }
        index = i;
        weight = f;
    };

    const bool modulate = span.color != 0xFFFFFFFFu;
    const __m256i c16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(span.color)), zero);
    const __m256i force = _mm256_set1_epi32(int(span.force));
    const __m256i alphaMask = _mm256_set1_epi32(int(0xFF000000u));
    alignas(32) int32_t offsets[8];
    for (int i = 0; i < count; i += 8)
    {
        __m256i ix, wx, iy, wy;
        const bool clamp = kClamp || count - i < 8;
        axis(sv, xMax, clamp, ix, wx);
        axis(tv, yMax, clamp, iy, wy);
        sv = _mm256_add_epi32(sv, ds8);
        tv = _mm256_add_epi32(tv, dt8);
        // iy and the pitch are below 2^15, so the 16-bit multiply-add gives iy * pitch.
        _mm256_store_si256(reinterpret_cast<__m256i*>(offsets),
                           _mm256_add_epi32(_mm256_madd_epi16(iy, pitch), ix));
        // Per lane: {wx0 x4, wx1 x4} and {wx2 x4, wx3 x4}; the upper lane holds pixels 4 to 7.
        const __m256i w16 = _mm256_packs_epi32(wx, wy);
        const __m256i wx2 = _mm256_unpacklo_epi16(w16, w16), wy2 = _mm256_unpackhi_epi16(w16, w16);
        auto pairs = [&](int k, __m256i wxk, __m256i wyk)
        {
            auto two = [&](int a, int b, int row)
            {
                return _mm_unpacklo_epi32(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + offsets[a] + row)),
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + offsets[b] + row)));
            };
            const __m256i top =
                _mm256_inserti128_si256(_mm256_castsi128_si256(two(k, k + 1, 0)), two(k + 4, k + 5, 0), 1);
            const __m256i bottom = _mm256_inserti128_si256(_mm256_castsi128_si256(two(k, k + 1, rowStep)),
                                                           two(k + 4, k + 5, rowStep), 1);
            return BilinearPairs16(_mm256_unpacklo_epi8(top, zero), _mm256_unpackhi_epi8(top, zero),
                                   _mm256_unpacklo_epi8(bottom, zero), _mm256_unpackhi_epi8(bottom, zero),
                                   wxk, wyk);
        };
        const __m256i r0 = pairs(0, _mm256_unpacklo_epi32(wx2, wx2), _mm256_unpacklo_epi32(wy2, wy2));
        const __m256i r1 = pairs(2, _mm256_unpackhi_epi32(wx2, wx2), _mm256_unpackhi_epi32(wy2, wy2));
        __m256i eight = _mm256_packus_epi16(r0, r1);
        if (modulate) eight = Modulate8(eight, c16);
        const bool whole = count - i >= 8;
        if ((mode == StepOutput::Normal || mode == StepOutput::Additive) && whole)
        {
            // The row kernels' shortcuts on whole groups: clear pixels leave the target, opaque ones
            // replace it.
            const __m256i alpha = _mm256_and_si256(eight, alphaMask);
            if (AllLanes(_mm256_cmpeq_epi32(alpha, zero))) continue;
            if (mode == StepOutput::Normal && AllLanes(_mm256_cmpeq_epi32(alpha, alphaMask)))
            {
                Store8(out + i, _mm256_or_si256(eight, force));
                continue;
            }
        }
        const bool reads = mode == StepOutput::Normal || mode == StepOutput::Additive;
        if (whole)
            Store8(out + i, BlendEight(mode, eight, reads ? Load8(out + i) : zero, force));
        else
        {
            const __m256i tail = TailMask(count - i);
            MaskStore(out + i, tail, BlendEight(mode, eight, reads ? MaskLoad(out + i, tail) : zero, force));
        }
    }
}

void SampleStep(uint32_t* out, const StepSpan& span)
{
    if (span.linear)
    {
        if (span.clamp)
            SampleStepLoop<true, true>(out, span);
        else
            SampleStepLoop<true, false>(out, span);
    }
    else if (span.clamp)
        SampleStepLoop<false, true>(out, span);
    else
        SampleStepLoop<false, false>(out, span);
}

// Bilinear pixels from column sums, modulated and put into the row in one pass.
template <bool kStep>
void FilterBlendLoop(uint32_t* dst, const int16_t* sums, const int32_t* col, const uint32_t* weight,
                     int count, uint32_t color, StepOutput mode, uint32_t forceBits)
{
    const __m256i zero = _mm256_setzero_si256(), force = _mm256_set1_epi32(int(forceBits));
    const __m256i alphaMask = _mm256_set1_epi32(int(0xFF000000u));
    const bool modulate = color != 0xFFFFFFFFu;
    const __m256i c16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(color)), zero);
    const __m256i w = _mm256_set1_epi32(int(weight[0]));
    const bool reads = mode == StepOutput::Normal || mode == StepOutput::Additive;
    for (int i = 0; i < count; i += 8)
    {
        // The last group reads sums, columns and weights past the row (padded by the caller); its
        // lanes past the row are not stored.
        __m256i eight = kStep ? StepEight(sums + 4 * i, w) : GatherEight(sums, col + i, weight + i);
        if (modulate) eight = Modulate8(eight, c16);
        if (count - i >= 8)
        {
            if (reads)
            {
                const __m256i alpha = _mm256_and_si256(eight, alphaMask);
                if (AllLanes(_mm256_cmpeq_epi32(alpha, zero))) continue;
                if (mode == StepOutput::Normal && AllLanes(_mm256_cmpeq_epi32(alpha, alphaMask)))
                {
                    Store8(dst + i, _mm256_or_si256(eight, force));
                    continue;
                }
            }
            Store8(dst + i, BlendEight(mode, eight, reads ? Load8(dst + i) : zero, force));
        }
        else
        {
            const __m256i tail = TailMask(count - i);
            MaskStore(dst + i, tail, BlendEight(mode, eight, reads ? MaskLoad(dst + i, tail) : zero, force));
        }
    }
}

void FilterBlend(uint32_t* dst, const int16_t* sums, const int32_t* col, const uint32_t* weight, int count,
                 uint32_t color, StepOutput mode, uint32_t force)
{
    if (col)
        FilterBlendLoop<false>(dst, sums, col, weight, count, color, mode, force);
    else
        FilterBlendLoop<true>(dst, sums, col, weight, count, color, mode, force);
}

template <StepOutput kMode, bool kModulate>
void CopyRectLoop(uint32_t* dst, int dstPitch, const uint32_t* src, int srcPitch, int width, int height,
                  uint32_t color, uint32_t forceBits)
{
    const __m256i zero = _mm256_setzero_si256(), force = _mm256_set1_epi32(int(forceBits));
    const __m256i alphaMask = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i c16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(color)), zero);
    const bool reads = kMode != StepOutput::Replace;
    const __m256i tail = TailMask(width & 7);
    for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch)
    {
        int i = 0;
        for (; i + 8 <= width; i += 8)
        {
            __m256i s = Load8(src + i);
            if (kModulate) s = Modulate8(s, c16);
            if (reads)
            {
                const __m256i alpha = _mm256_and_si256(s, alphaMask);
                if (AllLanes(_mm256_cmpeq_epi32(alpha, zero))) continue;
                if (kMode == StepOutput::Normal && AllLanes(_mm256_cmpeq_epi32(alpha, alphaMask)))
                {
                    Store8(dst + i, _mm256_or_si256(s, force));
                    continue;
                }
            }
            Store8(dst + i, BlendEight(kMode, s, reads ? Load8(dst + i) : zero, force));
        }
        if (i < width)
        {
            __m256i s = MaskLoad(src + i, tail);
            if (kModulate) s = Modulate8(s, c16);
            MaskStore(dst + i, tail, BlendEight(kMode, s, reads ? MaskLoad(dst + i, tail) : zero, force));
        }
    }
}

template <StepOutput kMode>
void CopyRectMode(uint32_t* dst, int dstPitch, const uint32_t* src, int srcPitch, int width, int height,
                  uint32_t color, uint32_t force)
{
    if (color == 0xFFFFFFFFu)
        CopyRectLoop<kMode, false>(dst, dstPitch, src, srcPitch, width, height, color, force);
    else
        CopyRectLoop<kMode, true>(dst, dstPitch, src, srcPitch, width, height, color, force);
}

void CopyRect(uint32_t* dst, int dstPitch, const uint32_t* src, int srcPitch, int width, int height,
              uint32_t color, StepOutput mode, uint32_t force)
{
    switch (mode)
    {
    case StepOutput::Normal:
        CopyRectMode<StepOutput::Normal>(dst, dstPitch, src, srcPitch, width, height, color, force);
        break;
    case StepOutput::Additive:
        CopyRectMode<StepOutput::Additive>(dst, dstPitch, src, srcPitch, width, height, color, force);
        break;
    default:
        CopyRectMode<StepOutput::Replace>(dst, dstPitch, src, srcPitch, width, height, color, force);
        break;
    }
}

const RowKernels kAvx2 = {"AVX2",       BlendNormal,      BlendAdditive, ModulateRows, ColumnSums,
                          BlendColumns, BlendColumnsStep, SampleStep,    FilterBlend,  CopyRect};

} // namespace

const RowKernels* Avx2KernelTable()
{
    return &kAvx2;
}
#else
const RowKernels* Avx2KernelTable()
{
    return nullptr;
}
#endif

} // namespace ko::platform::raster
