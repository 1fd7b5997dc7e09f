// The SSE2 row kernels: the fallback on CPUs without AVX2 and the reference for the AVX2 ones.
#include "platform/d3d9/RasterKernels.h"
#include "platform/d3d9/Sse2Pixels.h"

#include <cstring>

namespace ko::platform::raster
{

namespace
{

#if defined(__SSE2__)
using namespace sse2;

// Out of line, so that the row loops keep the layout of their hot paths.
[[gnu::noinline]] void BlendTailNormal(uint32_t* dst, const uint32_t* src, int n, __m128i force)
{
    // Loads the last one to three pixels of src and dst. The force bits are ORed into the target
    // before the blend, so a target without alpha reads as alpha 255, and ORed into the result
    // again so that it stays 255.
    __m128i r = BlendNormal4(LoadTail(src, n), _mm_or_si128(LoadTail(dst, n), force));
    StoreTail(dst, _mm_or_si128(r, force), n);
}
#endif

// Works four pixels a step, with two whole-group shortcuts. If all four source alphas are 255, the
// source is stored with force ORed in. If all four are 0, dst is left as it is. Any other group is
// blended. With SSE2 the tail goes to BlendTailNormal and the scalar loop never runs; without SSE2
// every pixel takes BlendPixel.
void BlendNormal(uint32_t* dst, const uint32_t* src, int n, uint32_t force)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i forceV = _mm_set1_epi32(int(force));
    const __m128i alphaMask = _mm_set1_epi32(int(0xFF000000u));
    for (; i + 4 <= n; i += 4)
    {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i a = _mm_and_si128(s, alphaMask);
        // The 32-bit compares give all-ones lanes, so the byte mask is 0xFFFF only when every one
        // of the four lanes matches.
        int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(a, alphaMask));
        if (opaque == 0xFFFF)
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(s, forceV));
            continue;
        }
        int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128()));
        if (clear == 0xFFFF) continue;
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        // The force bits are ORed into d before the blend, so that a target without alpha takes
        // part with alpha 255.
        __m128i r = BlendNormal4(s, _mm_or_si128(d, forceV));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(r, forceV));
    }
    if (i < n)
    {
        BlendTailNormal(dst + i, src + i, n - i, forceV);
        return;
    }
#endif
    // BlendPixel's last argument is true when the target keeps its alpha, which is the case of
    // force being 0.
    for (; i < n; ++i) dst[i] = BlendPixel(src[i], dst[i], Factor::SrcAlpha, Factor::InvSrcAlpha, force == 0);
}

// Only the all-clear shortcut applies here. An opaque source is still added to the target, not
// copied over it. The force bits are ORed into the result only.
void BlendAdditive(uint32_t* dst, const uint32_t* src, int n, uint32_t force)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i forceV = _mm_set1_epi32(int(force));
    const __m128i alphaMask = _mm_set1_epi32(int(0xFF000000u));
    for (; i + 4 <= n; i += 4)
    {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alphaMask), _mm_setzero_si128()));
        if (clear == 0xFFFF) continue;
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(BlendAdditive4(s, d), forceV));
    }
    if (i < n)
    {
        __m128i r = BlendAdditive4(LoadTail(src + i, n - i), LoadTail(dst + i, n - i));
        StoreTail(dst + i, _mm_or_si128(r, forceV), n - i);
        return;
    }
#endif
    for (; i < n; ++i) dst[i] = BlendPixel(src[i], dst[i], Factor::SrcAlpha, Factor::One, force == 0);
}

// c16 holds color's four channels widened to 16 bits, twice, as Modulate4 takes them. Each group
// is loaded before it is stored, so out may be src, as FilterBlend and CopyRect use it.
void ModulateRows(uint32_t* out, const uint32_t* src, int count, uint32_t color)
{
    int i = 0;
#if defined(__SSE2__)
    __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), _mm_setzero_si128());
    for (; i + 4 <= count; i += 4)
    {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Modulate4(s, c16));
    }
    if (i < count)
    {
        StoreTail(out + i, Modulate4(LoadTail(src + i, count - i), c16), count - i);
        return;
    }
#endif
    for (; i < count; ++i) out[i] = Modulate(src[i], color);
}

// Fills four sums for each texel column. Example: top channel 200, bottom 100, fy 64: 200 * 192 +
// 100 * 64 = 44800, stored as 44800 - 32768 = 12032. In the vector loop, the XOR with 0x8000 is
// that same subtraction taken modulo 2^16.
void ColumnSums(int16_t* sums, const uint32_t* top, const uint32_t* bottom, int count, uint32_t fy)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(short(0x8000));
    const __m128i w0 = _mm_set1_epi16(short(256 - fy)), w1 = _mm_set1_epi16(short(fy));
    // The sums reach 255 * 256, past signed 16 bits but within unsigned: the low halves of the
    // products add up exactly.
    auto sum2 = [&](__m128i t, __m128i b)
    {
        // Each call covers the two pixels in the low eight bytes of t and b, giving eight 16-bit
        // channel sums.
        return _mm_xor_si128(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), w0),
                                           _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), w1)),
                             bias);
    };
    for (; i + 4 <= count; i += 4)
    {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * i), sum2(t, b));
        // The upper two pixels are shifted down eight bytes so that the same two-pixel step serves
        // them.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * i + 8),
                         sum2(_mm_srli_si128(t, 8), _mm_srli_si128(b, 8)));
    }
#endif
    // Handles the last count % 4 texels with SSE2, and every texel without it.
    for (; i < count; ++i)
        for (int c = 0; c < 4; ++c)
        {
            const uint32_t v =
                ((top[i] >> (8 * c)) & 0xFF) * (256 - fy) + ((bottom[i] >> (8 * c)) & 0xFF) * fy;
            sums[4 * i + c] = int16_t(int32_t(v) - 32768);
        }
}

// The scalar horizontal step, exactly as the vector ones.
uint32_t BlendTwoColumns(const int16_t* c, uint32_t weight)
{
    // The low half of the weight is 256 - fx, for column c, and the high half is fx, for column c
    // + 1. Both sums carry the -32768 bias, so adding 1 << 23 (32768 * 256) removes it, and the
    // extra 32768 rounds. Example: fx 0, c0 = 12032 gives (12032 * 256 + 8388608 + 32768) >> 16 =
    // 175.
    const int32_t w0 = int32_t(weight & 0xFFFF), w1 = int32_t(weight >> 16);
    uint32_t out = 0;
    for (int ch = 0; ch < 4; ++ch)
    {
        const int32_t v = c[ch] * w0 + c[4 + ch] * w1 + (1 << 23) + 32768;
        // The shifted value always lies in 0..255 (at most (65280 * 256 + 32768) >> 16 = 255), so
        // it never spills into the next channel.
        out |= uint32_t(v >> 16) << (8 * ch);
    }
    return out;
}

#if defined(__SSE2__)
// One pixel from the eight sums of two neighbouring columns, in 32-bit lanes.
inline __m128i BlendColumnPair(__m128i pair, __m128i weight)
{
    // (c0 ch, c1 ch) pairs, then (c0 - 32768) w0 + (c1 - 32768) w1 + 256 * 32768 + 32768 >> 16.
    const __m128i interleaved = _mm_unpacklo_epi16(pair, _mm_srli_si128(pair, 8));
    // _mm_madd_epi16 multiplies each (c0, c1) channel pair by (w0, w1) and adds them into 32 bits.
    // This matches the weight layout of ColumnWeight.
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(interleaved, weight), _mm_set1_epi32((1 << 23) + 32768));
    return _mm_srli_epi32(sum, 16);
}
#endif

void BlendColumns(uint32_t* out, const int16_t* sums, const int32_t* col, const uint32_t* weight, int count)
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= count; i += 2)
    {
        // col[i] is a column index. The 16-byte load takes its four sums and the four of column
        // col[i] + 1.
        const __m128i a =
            BlendColumnPair(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * col[i])),
                            _mm_set1_epi32(int(weight[i])));
        const __m128i b =
            BlendColumnPair(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * col[i + 1])),
                            _mm_set1_epi32(int(weight[i + 1])));
        // The signed pack and then the unsigned pack narrow the two pixels to bytes. Only the low
        // eight bytes are stored.
        const __m128i px = _mm_packs_epi32(a, b);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(px, px));
    }
#endif
    // Takes the odd last pixel with SSE2, and every pixel without it.
    for (; i < count; ++i) out[i] = BlendTwoColumns(sums + 4 * col[i], weight[i]);
}

void BlendColumnsStep(uint32_t* out, const int16_t* sums, uint32_t weight, int count)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i w = _mm_set1_epi32(int(weight));
    for (; i + 2 <= count; i += 2)
    {
        // Pixel i reads columns i and i + 1, so sums must hold count + 1 columns.
        const __m128i a = BlendColumnPair(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * i)), w);
        const __m128i b =
            BlendColumnPair(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * i + 4)), w);
        const __m128i px = _mm_packs_epi32(a, b);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(px, px));
    }
#endif
    for (; i < count; ++i) out[i] = BlendTwoColumns(sums + 4 * i, weight);
}

#if defined(__SSE2__)
// The four-pixel loop of SampleStepRow. Each pixel reads the 2 x 2 block at (x0, y0) inside the texture
// with weights 0..256: with kClamp, a coordinate left of the block range takes the first texel with
// weight 0 and one right of it the last texel with weight 256. Both give the clamped sample's exact
// sums, so the rounding stays the same. Without kClamp every pixel of the span is inside the range.
inline __m128i BlendFour(StepOutput mode, __m128i src, __m128i dst, __m128i force)
{
    // Normal reads the target with forced alpha. Additive reads it as it is. Replace ignores the
    // target. Write returns the samples untouched, with no force bits.
    switch (mode)
    {
    case StepOutput::Normal:
        return _mm_or_si128(BlendNormal4(src, _mm_or_si128(dst, force)), force);
    case StepOutput::Additive:
        return _mm_or_si128(BlendAdditive4(src, dst), force);
    case StepOutput::Replace:
        return _mm_or_si128(src, force);
    default:
        return src;
    }
}

// Coordinates arrive in 1/65536 texel. Adding 128 and shifting right by 8 rounds them to 1/256
// texel, whose high bits are the texel index and low byte the weight. Example: s = 0x18080 gives
// 385, index 1, weight 129. For point sampling, (385 + 128) & ~255 = 512 gives index 2, weight 0.
// A clamped index above width - 2 becomes width - 2 with weight 256, so the sample is all of the
// last texel.
template <bool kLinear, bool kClamp> void SampleStepLoop(uint32_t* out, const StepSpan& span)
{
    const uint32_t s = span.s, t = span.t, ds = span.ds, dt = span.dt, color = span.color;
    const int count = span.count;
    const StepOutput mode = span.output;
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(128), mask = _mm_set1_epi32(255), w256 = _mm_set1_epi32(256);
    const __m128i snap = _mm_set1_epi32(~255);
    const __m128i xMax = _mm_set1_epi32(span.width - 2), yMax = _mm_set1_epi32(span.height - 2);
    const __m128i pitch = _mm_set1_epi32(span.pitch);
    // Lanes past the span wrap harmlessly: they are clamped inside the texture and not kept.
    __m128i sv = _mm_setr_epi32(int(s), int(s + ds), int(s + 2 * ds), int(s + 3 * ds));
    __m128i tv = _mm_setr_epi32(int(t), int(t + dt), int(t + 2 * dt), int(t + 3 * dt));
    const __m128i ds4 = _mm_set1_epi32(int(4 * ds)), dt4 = _mm_set1_epi32(int(4 * dt));
    const uint32_t* texels = span.texels;
    const int rowStep = span.pitch;

    // Texel index and weight of one axis for four pixels.
    auto axis = [&](__m128i v, __m128i maxIndex, bool clamp, __m128i& index, __m128i& weight)
    {
        __m128i p256 = _mm_srai_epi32(_mm_add_epi32(v, round), 8);
        // Point sampling moves to the nearest texel: half-way up, weight 0.
        if (!kLinear) p256 = _mm_and_si128(_mm_add_epi32(p256, round), snap);
        __m128i i = _mm_srai_epi32(p256, 8), f = _mm_and_si128(p256, mask);
        if (clamp)
        {
            __m128i low = _mm_cmpgt_epi32(zero, i), high = _mm_cmpgt_epi32(i, maxIndex);
            i = _mm_andnot_si128(low, i);
            f = _mm_andnot_si128(low, f);
            i = _mm_or_si128(_mm_andnot_si128(high, i), _mm_and_si128(high, maxIndex));
            f = _mm_or_si128(_mm_andnot_si128(high, f), _mm_and_si128(high, w256));
        }
        index = i;
        weight = f;
    };

    const bool modulate = color != 0xFFFFFFFFu;
    const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), zero);
    const __m128i force = _mm_set1_epi32(int(span.force));
    const __m128i alphaMask = _mm_set1_epi32(int(0xFF000000u));
    for (int i = 0; i < count; i += 4)
    {
        __m128i ix, wx, iy, wy;
        // The last group's lanes past the span are clamped too, so they read inside the texture.
        const bool clamp = kClamp || count - i < 4;
        axis(sv, xMax, clamp, ix, wx);
        axis(tv, yMax, clamp, iy, wy);
        sv = _mm_add_epi32(sv, ds4);
        tv = _mm_add_epi32(tv, dt4);
        // iy and the pitch are below 2^15, so the 16-bit multiply-add gives iy * pitch.
        const __m128i o = _mm_add_epi32(_mm_madd_epi16(iy, pitch), ix);
        const int offsets[4] = {_mm_cvtsi128_si32(o), _mm_cvtsi128_si32(_mm_shuffle_epi32(o, 1)),
                                _mm_cvtsi128_si32(_mm_shuffle_epi32(o, 2)),
                                _mm_cvtsi128_si32(_mm_shuffle_epi32(o, 3))};
        // 16-bit weights of pixel pairs, each pixel's in four lanes: {wx0 x4, wx1 x4}, {wx2 x4, wx3 x4}, ...
        const __m128i w16 = _mm_packs_epi32(wx, wy); // weights are 0..256
        const __m128i wx2 = _mm_unpacklo_epi16(w16, w16), wy2 = _mm_unpackhi_epi16(w16, w16);
        // wxPair[0] holds the horizontal weights of pixels 0 and 1, and wxPair[1] those of pixels
        // 2 and 3. The same holds for wyPair.
        const __m128i wxPair[2] = {_mm_unpacklo_epi32(wx2, wx2), _mm_unpackhi_epi32(wx2, wx2)};
        const __m128i wyPair[2] = {_mm_unpacklo_epi32(wy2, wy2), _mm_unpackhi_epi32(wy2, wy2)};
        __m128i result[2];
        for (int pair = 0; pair < 2; ++pair)
        {
            // Each 8-byte load takes a pixel's texels x0 and x0 + 1. The 32-bit unpack orders them
            // as p0 left, p1 left, p0 right, p1 right, so the byte unpacks hand BilinearPair16 the
            // left and right texels of both pixels, lined up with the pair weights.
            const uint32_t* p0 = texels + offsets[2 * pair];
            const uint32_t* p1 = texels + offsets[2 * pair + 1];
            __m128i top = _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1)));
            __m128i bottom =
                _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0 + rowStep)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1 + rowStep)));
            result[pair] = BilinearPair16(_mm_unpacklo_epi8(top, zero), _mm_unpackhi_epi8(top, zero),
                                          _mm_unpacklo_epi8(bottom, zero), _mm_unpackhi_epi8(bottom, zero),
                                          wxPair[pair], wyPair[pair]);
        }
        // Packs the two pairs' 16-bit channels into four pixels in span order.
        __m128i four = _mm_packus_epi16(result[0], result[1]);
        if (modulate) four = Modulate4(four, c16);
        // Shortcuts are taken on full groups only. A clear group is skipped in both modes. An
        // opaque group replaces the target only in Normal, since Additive still adds it to the
        // target.
        if ((mode == StepOutput::Normal || mode == StepOutput::Additive) && count - i >= 4)
        {
            // The row kernels' shortcuts on whole groups: clear pixels leave the target, opaque ones
            // replace it.
            const __m128i alpha = _mm_and_si128(four, alphaMask);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) continue;
            if (mode == StepOutput::Normal && _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaMask)) == 0xFFFF)
            {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(four, force));
                continue;
            }
        }
        // Write and Replace never read the target, so they pass zero and only Normal and Additive
        // load it.
        if (count - i >= 4)
        {
            __m128i* at = reinterpret_cast<__m128i*>(out + i);
            const __m128i d =
                mode == StepOutput::Write || mode == StepOutput::Replace ? zero : _mm_loadu_si128(at);
            _mm_storeu_si128(at, BlendFour(mode, four, d, force));
        }
        else
        {
            const __m128i d = mode == StepOutput::Write || mode == StepOutput::Replace
                                  ? zero
                                  : LoadTail(out + i, count - i);
            StoreTail(out + i, BlendFour(mode, four, d, force), count - i);
        }
    }
}

// Picks one of four instantiations, so the linear and clamp choices are fixed once per span rather
// than tested in every group.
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
#else
void SampleStep(uint32_t*, const StepSpan&)
{
    // Without SSE2 the rasterizer samples per pixel and never asks for this.
}
#endif

// Works through the row in parts of up to 256 pixels in a stack buffer. In the step form, sums is
// advanced by 4 * i so that pixel i + k reads columns i + k and i + k + 1. The indexed form keeps
// sums whole because col holds absolute column indices. White skips the modulation, which runs in
// place.
void FilterBlend(uint32_t* dst, const int16_t* sums, const int32_t* col, const uint32_t* weight, int count,
                 uint32_t color, StepOutput mode, uint32_t force)
{
    constexpr int kPart = 256;
    uint32_t row[kPart];
    for (int i = 0; i < count; i += kPart)
    {
        const int n = count - i < kPart ? count - i : kPart;
        if (col)
            BlendColumns(row, sums, col + i, weight + i, n);
        else
            BlendColumnsStep(row, sums + 4 * i, weight[0], n);
        if (color != 0xFFFFFFFFu) ModulateRows(row, row, n, color);
        switch (mode)
        {
        case StepOutput::Write:
            // Write copies the samples with no force bits, leaving the alpha exactly as sampled.
            std::memcpy(dst + i, row, size_t(n) * 4);
            break;
        case StepOutput::Replace:
            for (int k = 0; k < n; ++k) dst[i + k] = row[k] | force;
            break;
        case StepOutput::Normal:
            BlendNormal(dst + i, row, n, force);
            break;
        case StepOutput::Additive:
            BlendAdditive(dst + i, row, n, force);
            break;
        }
    }
}

// Each row goes in parts of up to 256 pixels. Only when color is not white are the texels
// modulated into buffer; otherwise src is read directly. Any mode other than Normal or Additive
// copies with force ORed in, so Write and Replace act alike here.
void CopyRect(uint32_t* dst, int dstPitch, const uint32_t* src, int srcPitch, int width, int height,
              uint32_t color, StepOutput mode, uint32_t force)
{
    constexpr int kPart = 256;
    uint32_t buffer[kPart];
    for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch)
        for (int i = 0; i < width; i += kPart)
        {
            const int n = width - i < kPart ? width - i : kPart;
            const uint32_t* row = src + i;
            if (color != 0xFFFFFFFFu)
            {
                ModulateRows(buffer, row, n, color);
                row = buffer;
            }
            if (mode == StepOutput::Normal)
                BlendNormal(dst + i, row, n, force);
            else if (mode == StepOutput::Additive)
                BlendAdditive(dst + i, row, n, force);
            else
                for (int k = 0; k < n; ++k) dst[i + k] = row[k] | force;
        }
}

} // namespace

// The table is a function-local static built on first call. Its entries follow RowKernels' field
// order: name, blendNormal, blendAdditive, modulate, columnSums, blendColumns, blendColumnsStep,
// sampleStep, filterBlend, copyRect.
const RowKernels& FallbackKernels()
{
    static const RowKernels kernels = {"SSE2",      BlendNormal,  BlendAdditive,    ModulateRows,
                                       ColumnSums,  BlendColumns, BlendColumnsStep, SampleStep,
                                       FilterBlend, CopyRect};
    return kernels;
}

} // namespace ko::platform::raster
