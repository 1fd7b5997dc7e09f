// The SSSE3 row kernels, eight pixels a step in two registers: for CPUs without AVX2, the byte shuffles and
// the unsigned-by-signed multiply-add take the place of SSE2's word shuffles and separate multiplies. This
// file alone is built with -mssse3 and runs only where the CPU has it, so it includes no header with
// inline code of its own. The row loops are RasterKernelsWide.inl's; triangle spans go by the SSE2 kernel.
#include "platform/d3d9/RasterKernels.h"

#include <tmmintrin.h>

#include <cstddef>
#include <cstdint>

namespace ko::platform::raster
{

#if defined(__SSSE3__)
namespace
{

#define KO_RASTER_INLINE inline __attribute__((always_inline))

// The shared loops first: they name the vector type only as their parameter.
#include "platform/d3d9/RasterKernelsWide.inl"

// Eight pixels a step in two registers: one test of the eight alphas and one loop step serve both.
struct Pair
{
    __m128i lo, hi;
};

// An operation on both registers (a macro: the intrinsics are not functions to pass around).
#define KO_BOTH(name, op)                                                                                    \
    static Pair name(Pair a, Pair b)                                                                         \
    {                                                                                                        \
        return {op(a.lo, b.lo), op(a.hi, b.hi)};                                                             \
    }

// The last 1 to 3 pixels of four. Register moves only: a copy loop here becomes a library call that
// spills the caller's registers.
KO_RASTER_INLINE __m128i LoadFew(const uint32_t* p, int n)
{
    if (n == 1) return _mm_cvtsi32_si128(int(p[0]));
    const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return n == 2 ? two : _mm_unpacklo_epi64(two, _mm_cvtsi32_si128(int(p[2])));
}
KO_RASTER_INLINE void StoreFew(uint32_t* p, int n, __m128i v)
{
    if (n == 1)
    {
        p[0] = uint32_t(_mm_cvtsi128_si32(v));
        return;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    if (n == 3) p[2] = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, 2)));
}

// Four pixels from the column sums at col[0..3] and the next columns, with their weights.
KO_RASTER_INLINE __m128i GatherFour(const int16_t* sums, const int32_t* col, const uint32_t* weight)
{
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight));
    const auto one = [&](int32_t c, __m128i wk)
    {
        const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * c));
        return FinishColumns(_mm_madd_epi16(InterleaveColumns(pair), wk));
    };
    const __m128i p0 = one(col[0], _mm_shuffle_epi32(w, 0x00)), p1 = one(col[1], _mm_shuffle_epi32(w, 0x55));
    const __m128i p2 = one(col[2], _mm_shuffle_epi32(w, 0xAA)), p3 = one(col[3], _mm_shuffle_epi32(w, 0xFF));
    return _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
}

// Four pixels from the column sums at p (columns 0 .. 4), one weight for all: the 16-bit unpacks pair
// each column with the next.
KO_RASTER_INLINE __m128i StepFour(const int16_t* p, __m128i w)
{
    const auto load = [p](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)); };
    const __m128i a0 = load(0), b0 = load(4), a1 = load(8), b1 = load(12);
    const __m128i p01 = _mm_packs_epi32(FinishColumns(_mm_madd_epi16(_mm_unpacklo_epi16(a0, b0), w)),
                                        FinishColumns(_mm_madd_epi16(_mm_unpackhi_epi16(a0, b0), w)));
    const __m128i p23 = _mm_packs_epi32(FinishColumns(_mm_madd_epi16(_mm_unpacklo_epi16(a1, b1), w)),
                                        FinishColumns(_mm_madd_epi16(_mm_unpackhi_epi16(a1, b1), w)));
    return _mm_packus_epi16(p01, p23);
}

struct Ssse3
{
    using T = Pair;
    using Mask = int; // the number of pixels, 1 to 7
    static constexpr int kPixels = 8;
    static T Load(const void* p)
    {
        const __m128i* at = static_cast<const __m128i*>(p);
        return {_mm_loadu_si128(at), _mm_loadu_si128(at + 1)};
    }
    static void Store(void* p, T v)
    {
        __m128i* at = static_cast<__m128i*>(p);
        _mm_storeu_si128(at, v.lo);
        _mm_storeu_si128(at + 1, v.hi);
    }
    static Mask TailMask(int n) { return n; }
    static T LoadTail(const uint32_t* p, Mask n)
    {
        if (n < 4) return {LoadFew(p, n), _mm_setzero_si128()};
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                n == 4 ? _mm_setzero_si128() : LoadFew(p + 4, n - 4)};
    }
    static void StoreTail(uint32_t* p, Mask n, T v)
    {
        if (n < 4) return StoreFew(p, n, v.lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v.lo);
        if (n > 4) StoreFew(p + 4, n - 4, v.hi);
    }
    static T Repeat(__m128i v) { return {v, v}; }
    static T Zero() { return Repeat(_mm_setzero_si128()); }
    static T Set8(char v) { return Repeat(_mm_set1_epi8(v)); }
    static T Set16(short v) { return Repeat(_mm_set1_epi16(v)); }
    static T Set32(uint32_t v) { return Repeat(_mm_set1_epi32(int(v))); }
    KO_BOTH(And, _mm_and_si128)
    KO_BOTH(Or, _mm_or_si128)
    KO_BOTH(Xor, _mm_xor_si128)
    KO_BOTH(Add16, _mm_add_epi16)
    KO_BOTH(AddUs8, _mm_adds_epu8)
    KO_BOTH(MulLo16, _mm_mullo_epi16)
    KO_BOTH(MulHiU16, _mm_mulhi_epu16)
    KO_BOTH(MulAddUbs, _mm_maddubs_epi16)
    KO_BOTH(PackUs16, _mm_packus_epi16)
    KO_BOTH(UnpackLo8, _mm_unpacklo_epi8)
    KO_BOTH(UnpackHi8, _mm_unpackhi_epi8)
    KO_BOTH(Shuffle8, _mm_shuffle_epi8)
    // The eight alphas in the low half of one register, tested in a general register.
    static __m128i GatherAlphas(T s)
    {
        constexpr char no = -1;
        const __m128i first = _mm_setr_epi8(3, 7, 11, 15, no, no, no, no, no, no, no, no, no, no, no, no);
        const __m128i second = _mm_setr_epi8(no, no, no, no, 3, 7, 11, 15, no, no, no, no, no, no, no, no);
        return _mm_or_si128(_mm_shuffle_epi8(s.lo, first), _mm_shuffle_epi8(s.hi, second));
    }
    static Shortcut Classify(__m128i alphas)
    {
        // 0 when all are opaque, 1 when all are clear: one compare tells the common case.
        const uint64_t next = uint64_t(_mm_cvtsi128_si64(alphas)) + 1;
        return next > 1 ? Shortcut::None : next == 0 ? Shortcut::Replace : Shortcut::Skip;
    }
    // Whether the group at p may be all clear or all opaque, from its first alpha: one byte compare in
    // a general register, where the full test would take vector operations from every group.
    static constexpr bool kPrecheck = true;
    static bool MayBeUniform(const uint32_t* p) { return uint8_t((p[0] >> 24) + 1) <= 1; }
    // The same look for pixels computed in registers, at the first one.
    static bool MayBeUniform(T s) { return uint8_t((uint32_t(_mm_cvtsi128_si32(s.lo)) >> 24) + 1) <= 1; }
    // The multiply-adds of pixels 0, 1 | 4, 5 (lo) and 2, 3 | 6, 7 (hi).
    static void StoreSums(int16_t* p, T lo, T hi)
    {
        Store(p, {lo.lo, hi.lo});
        Store(p + 16, {lo.hi, hi.hi});
    }
    static T Gather(const int16_t* sums, const int32_t* col, const uint32_t* weight)
    {
        return {GatherFour(sums, col, weight), GatherFour(sums, col + 4, weight + 4)};
    }
    static T Step(const int16_t* p, T w) { return {StepFour(p, w.lo), StepFour(p + 16, w.lo)}; }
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
