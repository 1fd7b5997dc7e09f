// The AVX2 row kernels, eight pixels a step. This file alone is built with -mavx2 and runs only where the
// CPU has it, so it includes no header with inline code of its own (such a function compiled here could
// be the copy the linker keeps for everyone); the tails are masked vector steps, not per-pixel rules.
// The row loops are RasterKernelsWide.inl's; the triangle span loop is this file's own.
#include "platform/d3d9/RasterKernels.h"

#include <immintrin.h>

#include <cstddef>

namespace ko::platform::raster
{

#if defined(__AVX2__)
namespace
{

#define KO_RASTER_INLINE inline __attribute__((always_inline))

// The shared loops first: they name the vector type only as their parameter.
#include "platform/d3d9/RasterKernelsWide.inl"

struct Avx2
{
    using T = __m256i;
    using Mask = __m256i;
    static constexpr int kPixels = 8;
    static T Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    static void Store(void* p, T v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    // Lanes 0 .. n - 1 of eight, for the last 1 to 7 pixels of a row.
    static Mask TailMask(int n)
    {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    static T LoadTail(const uint32_t* p, Mask m)
    {
        return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), m);
    }
    static void StoreTail(uint32_t* p, Mask m, T v)
    {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(p), m, v);
    }
    static T Repeat(__m128i v) { return _mm256_broadcastsi128_si256(v); }
    static T Zero() { return _mm256_setzero_si256(); }
    static T Set8(char v) { return _mm256_set1_epi8(v); }
    static T Set16(short v) { return _mm256_set1_epi16(v); }
    static T Set32(uint32_t v) { return _mm256_set1_epi32(int(v)); }
    static T And(T a, T b) { return _mm256_and_si256(a, b); }
    static T Or(T a, T b) { return _mm256_or_si256(a, b); }
    static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
    static T Add16(T a, T b) { return _mm256_add_epi16(a, b); }
    static T AddUs8(T a, T b) { return _mm256_adds_epu8(a, b); }
    static T MulLo16(T a, T b) { return _mm256_mullo_epi16(a, b); }
    static T MulHiU16(T a, T b) { return _mm256_mulhi_epu16(a, b); }
    static T MulAddUbs(T a, T b) { return _mm256_maddubs_epi16(a, b); }
    static T PackUs16(T a, T b) { return _mm256_packus_epi16(a, b); }
    static T UnpackLo8(T a, T b) { return _mm256_unpacklo_epi8(a, b); }
    static T UnpackHi8(T a, T b) { return _mm256_unpackhi_epi8(a, b); }
    static T Shuffle8(T a, T pattern) { return _mm256_shuffle_epi8(a, pattern); }
    static bool AllEqual32(T a, T b) { return _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, b)) == -1; }
    // The alphas are the pixels themselves here: the tests and shuffles read them in place.
    static T GatherAlphas(T s) { return s; }
    static Shortcut Classify(T s)
    {
        const T alphaMask = Set32(0xFF000000u), alpha = And(s, alphaMask);
        return AllEqual32(alpha, Zero())      ? Shortcut::Skip
               : AllEqual32(alpha, alphaMask) ? Shortcut::Replace
                                              : Shortcut::None;
    }
    // Every group takes the test here: it costs little beside the blend of eight pixels.
    static constexpr bool kPrecheck = false;
    static bool MayBeUniform(const uint32_t*) { return true; }
    static bool MayBeUniform(T) { return true; }
    // The multiply-adds of pixels 0, 1 | 4, 5 (lo) and 2, 3 | 6, 7 (hi), put in order.
    static void StoreSums(int16_t* p, T lo, T hi)
    {
        Store(p, _mm256_permute2x128_si256(lo, hi, 0x20));
        Store(p + 16, _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    static T Finish(T madd)
    {
        return _mm256_srli_epi32(_mm256_add_epi32(madd, _mm256_set1_epi32((1 << 23) + 32768)), 16);
    }
    // Pixels k and k + 4 from the column sums at col[k] and col[k + 4], with weights from w8 (one a pixel).
    template <int k> static T GatherTwo(const int16_t* sums, const int32_t* col, T w8)
    {
        const T interleave = Repeat(_mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
        const T v = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * col[k]))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * col[k + 4])), 1);
        // An in-lane broadcast: weight k in the low lane, k + 4 in the high one.
        const T w = _mm256_shuffle_epi32(w8, k * 0x55);
        return Finish(_mm256_madd_epi16(_mm256_shuffle_epi8(v, interleave), w));
    }
    // Eight pixels from the column sums at col[0..7] and the next columns, with their weights. Pixels k
    // and k + 4 share a register, so the packs leave the eight in order.
    static T Gather(const int16_t* sums, const int32_t* col, const uint32_t* weight)
    {
        const T w8 = Load(weight);
        return _mm256_packus_epi16(
            _mm256_packs_epi32(GatherTwo<0>(sums, col, w8), GatherTwo<1>(sums, col, w8)),
            _mm256_packs_epi32(GatherTwo<2>(sums, col, w8), GatherTwo<3>(sums, col, w8)));
    }
    // Eight pixels from the column sums at p (columns 0 .. 8), one weight for all.
    static T Step(const int16_t* p, T w)
    {
        // Columns 0 .. 3 beside 1 .. 4: the 16-bit unpacks pair each column with the next, giving pixels
        // 0, 2 (lo) and 1, 3 (hi).
        const T a0 = Load(p), b0 = Load(p + 4), a1 = Load(p + 16), b1 = Load(p + 20);
        const T p0 = _mm256_packs_epi32(Finish(_mm256_madd_epi16(_mm256_unpacklo_epi16(a0, b0), w)),
                                        Finish(_mm256_madd_epi16(_mm256_unpackhi_epi16(a0, b0), w)));
        const T p1 = _mm256_packs_epi32(Finish(_mm256_madd_epi16(_mm256_unpacklo_epi16(a1, b1), w)),
                                        Finish(_mm256_madd_epi16(_mm256_unpackhi_epi16(a1, b1), w)));
        // Pixels 0, 1, 4, 5 | 2, 3, 6, 7: put the pairs in order.
        return _mm256_permute4x64_epi64(_mm256_packus_epi16(p0, p1), _MM_SHUFFLE(3, 1, 2, 0));
    }
};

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
    const __m256i c16 = Color16<Avx2>(span.color);
    const Output<Avx2> put = MakeOutput<Avx2>(span.force);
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
        if (modulate) eight = ModulatePixels<Avx2>(eight, c16);
        const bool reads = mode == StepOutput::Normal || mode == StepOutput::Additive;
        if (count - i >= 8)
        {
            const Shortcut shortcut = reads ? Shortcuts<Avx2>(mode, eight) : Shortcut::None;
            if (shortcut == Shortcut::Skip) continue;
            Avx2::Store(out + i, shortcut == Shortcut::Replace
                                     ? _mm256_or_si256(eight, put.force)
                                     : Put<Avx2>(mode, eight, reads ? Avx2::Load(out + i) : zero, put));
        }
        else
        {
            const __m256i tail = Avx2::TailMask(count - i);
            Avx2::StoreTail(out + i, tail,
                            Put<Avx2>(mode, eight, reads ? Avx2::LoadTail(out + i, tail) : zero, put));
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

const RowKernels kAvx2 = {"AVX2",
                          BlendNormalRow<Avx2>,
                          BlendAdditiveRow<Avx2>,
                          ModulateRow<Avx2>,
                          ColumnSumsRow<Avx2>,
                          BlendColumnsRow<Avx2>,
                          BlendColumnsStepRow<Avx2>,
                          SampleStep,
                          FilterBlendRow<Avx2>,
                          CopyRectRows<Avx2>};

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
