// The row kernels of the SSSE3 and AVX2 tables, written once over a vector type V (Ssse3 or Avx2 in the
// file that includes it inside its anonymous namespace, each built for its own instruction set), so a copy
// compiled for one instruction set is never the one another file links to.
//
// V holds V::kPixels pixels of 32 bits. Besides thin wrappers of the instructions, it gives what depends
// on its width: the masks of a row's last 1 .. kPixels - 1 pixels (TailMask, LoadTail, StoreTail), the
// byte patterns repeated in every 128-bit lane (Repeat), the order of the column sums (StoreSums), and
// the horizontal bilinear steps (Gather, Step).

template <class V> using Vec = typename V::T;

// round(x / 255) from x + 128, for x <= 255 * 255 (as Div255Round).
template <class V> KO_RASTER_INLINE Vec<V> Div255FromBiased(Vec<V> xPlus128)
{
    return V::MulHiU16(xPlus128, V::Set16(257));
}

// What a row's groups are put with besides the pixels: force for the shortcuts and the other outputs,
// and the normal blend's rounding pair (biasBack, scale). A multiply-add sum is -128 * 255 off, so
// adding 32768 gives the sum plus half, and the high half of its product with 257 divides by 255. For a
// target without alpha the alpha lanes take 33150 and 32768 instead: the sum is then 510 .. 65535, which
// halves to 255 .. 32767 and packs to 255, so no separate OR of force is needed there.
template <class V> struct Output
{
    Vec<V> force, biasBack, scale;
};

template <class V> KO_RASTER_INLINE Output<V> MakeOutput(uint32_t forceBits)
{
    // Loaded rather than built: small sprites pay this on every call.
    constexpr short kBack = short(32768), kAlphaBack = short(33150 - 65536);
    alignas(16) static const short kBiasBack[2][8] = {
        {kBack, kBack, kBack, kBack, kBack, kBack, kBack, kBack},
        {kBack, kBack, kBack, kAlphaBack, kBack, kBack, kBack, kAlphaBack}};
    alignas(16) static const short kScale[2][8] = {{257, 257, 257, 257, 257, 257, 257, 257},
                                                   {257, 257, 257, kBack, 257, 257, 257, kBack}};
    const int forced = forceBits ? 1 : 0;
    return {V::Set32(forceBits), V::Repeat(_mm_load_si128(reinterpret_cast<const __m128i*>(kBiasBack[forced]))),
            V::Repeat(_mm_load_si128(reinterpret_cast<const __m128i*>(kScale[forced])))};
}

// The (alpha, 255 - alpha) byte pairs of each pixel's channels, for the pixels of UnpackLo8 (lo) and
// UnpackHi8 (hi): one shuffle and one flip each, straight from the pixels, so the multiply-adds wait on
// no more than that.
template <class V> struct Weights
{
    Vec<V> lo, hi;
};

template <class V> KO_RASTER_INLINE Weights<V> NormalWeights(Vec<V> s)
{
    // Pixels 0, 1 of each 128-bit lane (lo) and 2, 3 (hi).
    const Vec<V> alphaLo = V::Repeat(_mm_setr_epi8(3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7));
    const Vec<V> alphaHi =
        V::Repeat(_mm_setr_epi8(11, 11, 11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15));
    const Vec<V> invert = V::Set16(short(0xFF00));
    return {V::Xor(V::Shuffle8(s, alphaLo), invert), V::Xor(V::Shuffle8(s, alphaHi), invert)};
}

// s * a + d * (255 - a) per channel with one multiply-add a channel pair: the pixels biased by -128 fit
// signed bytes, and the sums, -128 * 255 off, fit signed 16 bits without saturating. The destination's
// alpha does not reach the colour channels.
template <class V> KO_RASTER_INLINE Vec<V> BlendNormalPixels(Vec<V> s, Vec<V> d, const Output<V>& out)
{
    const Weights<V> w = NormalWeights<V>(s);
    const Vec<V> bias = V::Set8(char(0x80));
    const Vec<V> sb = V::Xor(s, bias), db = V::Xor(d, bias);
    const Vec<V> lo = V::MulHiU16(V::Add16(V::MulAddUbs(w.lo, V::UnpackLo8(sb, db)), out.biasBack), out.scale);
    const Vec<V> hi = V::MulHiU16(V::Add16(V::MulAddUbs(w.hi, V::UnpackHi8(sb, db)), out.biasBack), out.scale);
    return V::PackUs16(lo, hi);
}

// round(s * m / 255) per channel, m as 16-bit channels (a pixel's in each 64-bit quarter).
template <class V> KO_RASTER_INLINE Vec<V> MulDiv255(Vec<V> s, Vec<V> mLo, Vec<V> mHi)
{
    const Vec<V> zero = V::Zero(), half = V::Set16(128);
    const Vec<V> sl = V::UnpackLo8(s, zero), sh = V::UnpackHi8(s, zero);
    return V::PackUs16(Div255FromBiased<V>(V::Add16(V::MulLo16(sl, mLo), half)),
                       Div255FromBiased<V>(V::Add16(V::MulLo16(sh, mHi), half)));
}

// d + round(s * a / 255), saturated: the same as min(255, round((s * a + d * 255) / 255)).
template <class V> KO_RASTER_INLINE Vec<V> BlendAdditivePixels(Vec<V> s, Vec<V> d)
{
    // Each pixel's alpha in the 16-bit channels of the pixel.
    const Vec<V> lo = V::Repeat(_mm_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1));
    const Vec<V> hi =
        V::Repeat(_mm_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1));
    return V::AddUs8(d, MulDiv255<V>(s, V::Shuffle8(s, lo), V::Shuffle8(s, hi)));
}

template <class V> KO_RASTER_INLINE Vec<V> Color16(uint32_t color)
{
    return V::UnpackLo8(V::Set32(color), V::Zero());
}

template <class V> KO_RASTER_INLINE Vec<V> ModulatePixels(Vec<V> s, Vec<V> c16)
{
    return MulDiv255<V>(s, c16, c16);
}

template <class V> KO_RASTER_INLINE Vec<V> Put(StepOutput mode, Vec<V> src, Vec<V> dst, const Output<V>& out)
{
    switch (mode)
    {
    case StepOutput::Normal:
        return BlendNormalPixels<V>(src, dst, out);
    case StepOutput::Additive:
        return V::Or(BlendAdditivePixels<V>(src, dst), out.force);
    case StepOutput::Replace:
        return V::Or(src, out.force);
    default:
        return src;
    }
}

// Where a whole group of blended pixels needs no arithmetic: all clear leave the target (Skip), all
// opaque replace it (Replace, Normal only). V::Classify tells which a group is, from the alphas that
// V::GatherAlphas collects.
enum class Shortcut
{
    None,
    Skip,
    Replace
};

template <class V> KO_RASTER_INLINE Shortcut ClassifyAlpha(Vec<V> src)
{
    return V::Classify(V::GatherAlphas(src));
}

template <class V> KO_RASTER_INLINE Shortcut Shortcuts(StepOutput mode, Vec<V> src)
{
    const Shortcut shortcut = ClassifyAlpha<V>(src);
    return shortcut == Shortcut::Replace && mode != StepOutput::Normal ? Shortcut::None : shortcut;
}

// One group of pixels into the target at dst as mode says, with the shortcuts on blended groups. The
// test runs only for a group that may be uniform (V::MayBeUniform on its first texel, where the caller
// has one): on mixed alphas it costs as much as a good part of the blend.
template <class V, StepOutput kMode>
KO_RASTER_INLINE void PutGroup(uint32_t* dst, Vec<V> src, const Output<V>& out, bool mayBeUniform = true)
{
    constexpr bool reads = kMode == StepOutput::Normal || kMode == StepOutput::Additive;
    if (reads && __builtin_expect(mayBeUniform, 0))
    {
        const Shortcut shortcut = Shortcuts<V>(kMode, src);
        if (shortcut == Shortcut::Skip) return;
        if (shortcut == Shortcut::Replace)
        {
            V::Store(dst, src); // opaque: force would change nothing
            return;
        }
    }
    V::Store(dst, Put<V>(kMode, src, reads ? V::Load(dst) : V::Zero(), out));
}

// The last 1 .. kPixels - 1 pixels of a row.
template <class V, StepOutput kMode>
KO_RASTER_INLINE void PutTail(uint32_t* dst, Vec<V> src, const Output<V>& out, typename V::Mask tail)
{
    constexpr bool reads = kMode == StepOutput::Normal || kMode == StepOutput::Additive;
    V::StoreTail(dst, tail, Put<V>(kMode, src, reads ? V::LoadTail(dst, tail) : V::Zero(), out));
}

// The groups from index i (counted up to zero, see PutGroups) for as long as they are all clear or all
// opaque; returns the index of the first mixed group, or 0 at the end of the row.
template <class V, StepOutput kMode, bool kModulate>
KO_RASTER_INLINE std::ptrdiff_t PutUniformRun(uint32_t* dstEnd, const uint32_t* srcEnd, std::ptrdiff_t i,
                                              Vec<V> c16)
{
    for (; i < 0; i += V::kPixels)
    {
        Vec<V> s = V::Load(srcEnd + i);
        if (kModulate) s = ModulatePixels<V>(s, c16);
        const Shortcut shortcut = Shortcuts<V>(kMode, s);
        if (shortcut == Shortcut::None) break;
        // Opaque pixels carry the alpha force would set.
        if (shortcut == Shortcut::Replace) V::Store(dstEnd + i, s);
    }
    return i;
}

// The whole groups of a row that ends at dstEnd and srcEnd and starts whole pixels before (a multiple of
// kPixels), modulated by c16 when kModulate. Where a group may be uniform (V::MayBeUniform on its first
// texel), the groups from there on go by the alpha test alone until one is mixed: runs of clear or opaque
// texels cost no look at the next texel, and mixed alphas no vector test.
template <class V, StepOutput kMode, bool kModulate>
KO_RASTER_INLINE void PutGroups(uint32_t* dstEnd, const uint32_t* srcEnd, std::ptrdiff_t whole,
                                const Output<V>& out, Vec<V> c16)
{
    constexpr bool reads = kMode == StepOutput::Normal || kMode == StepOutput::Additive;
    const auto put = [&](std::ptrdiff_t at)
    {
        Vec<V> s = V::Load(srcEnd + at);
        if (kModulate) s = ModulatePixels<V>(s, c16);
        V::Store(dstEnd + at, Put<V>(kMode, s, reads ? V::Load(dstEnd + at) : V::Zero(), out));
    };
    // Counted up to zero from the end: one index steps both rows.
    std::ptrdiff_t i = -whole;
    if constexpr (!V::kPrecheck)
    {
        // Every group takes the test where it costs little beside the blend.
        for (; i < 0; i += V::kPixels)
        {
            Vec<V> s = V::Load(srcEnd + i);
            if (kModulate) s = ModulatePixels<V>(s, c16);
            PutGroup<V, kMode>(dstEnd + i, s, out);
        }
        return;
    }
    while (i < 0)
    {
        // Modulated alphas may be uniform where the texels' are not.
        for (; i < 0; i += V::kPixels)
        {
            if (reads && __builtin_expect(kModulate || V::MayBeUniform(srcEnd + i), 0)) break;
            put(i);
        }
        if (i >= 0) return;
        // The mixed group that ends a run is put without a second look.
        i = PutUniformRun<V, kMode, kModulate>(dstEnd, srcEnd, i, c16);
        if (i >= 0) return;
        put(i);
        i += V::kPixels;
    }
}

template <class V, StepOutput kMode> void BlendRow(uint32_t* dst, const uint32_t* src, int n, uint32_t force)
{
    const Output<V> out = MakeOutput<V>(force);
    const int whole = n - n % V::kPixels;
    PutGroups<V, kMode, false>(dst + whole, src + whole, whole, out, V::Zero());
    if (whole < n)
    {
        const typename V::Mask tail = V::TailMask(n - whole);
        PutTail<V, kMode>(dst + whole, V::LoadTail(src + whole, tail), out, tail);
    }
}

template <class V> void BlendNormalRow(uint32_t* dst, const uint32_t* src, int n, uint32_t force)
{
    BlendRow<V, StepOutput::Normal>(dst, src, n, force);
}

template <class V> void BlendAdditiveRow(uint32_t* dst, const uint32_t* src, int n, uint32_t force)
{
    BlendRow<V, StepOutput::Additive>(dst, src, n, force);
}

template <class V> void ModulateRow(uint32_t* out, const uint32_t* src, int count, uint32_t color)
{
    const Vec<V> c16 = Color16<V>(color);
    int i = 0;
    for (; i + V::kPixels <= count; i += V::kPixels)
        V::Store(out + i, ModulatePixels<V>(V::Load(src + i), c16));
    if (i < count)
    {
        const typename V::Mask tail = V::TailMask(count - i);
        V::StoreTail(out + i, tail, ModulatePixels<V>(V::LoadTail(src + i, tail), c16));
    }
}

// (256 - fy) (t - 128) + fy (b - 128) = sum - 32768 in one unsigned-by-signed multiply-add; a weight of
// 256 does not fit a byte, so fy = 0 takes the top row twice at 128 each.
template <class V>
void ColumnSumsRow(int16_t* sums, const uint32_t* top, const uint32_t* bottom, int count, uint32_t fy)
{
    uint32_t w0 = 256 - fy, w1 = fy;
    if (fy == 0)
    {
        bottom = top;
        w0 = w1 = 128;
    }
    const Vec<V> w = V::Set16(short(w0 | (w1 << 8)));
    const Vec<V> bias = V::Set8(char(0x80));
    int i = 0;
    for (; i + V::kPixels <= count; i += V::kPixels)
    {
        const Vec<V> t = V::Xor(V::Load(top + i), bias);
        const Vec<V> b = V::Xor(V::Load(bottom + i), bias);
        V::StoreSums(sums + 4 * i, V::MulAddUbs(w, V::UnpackLo8(t, b)), V::MulAddUbs(w, V::UnpackHi8(t, b)));
    }
    const __m128i w4 = _mm_set1_epi16(short(w0 | (w1 << 8))), bias4 = _mm_set1_epi8(char(0x80));
    for (; i < count; ++i)
    {
        const __m128i t = _mm_xor_si128(_mm_cvtsi32_si128(int(top[i])), bias4);
        const __m128i b = _mm_xor_si128(_mm_cvtsi32_si128(int(bottom[i])), bias4);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(sums + 4 * i),
                         _mm_maddubs_epi16(w4, _mm_unpacklo_epi8(t, b)));
    }
}

// Column sums (c0 ch, c1 ch) interleaved, as the multiply-add takes them with the weights (w0, w1).
KO_RASTER_INLINE __m128i InterleaveColumns(__m128i pair)
{
    return _mm_shuffle_epi8(pair, _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
}

// The horizontal rounding: (c0 - 32768) w0 + (c1 - 32768) w1 + 256 * 32768 + 32768, upper half.
KO_RASTER_INLINE __m128i FinishColumns(__m128i madd)
{
    return _mm_srli_epi32(_mm_add_epi32(madd, _mm_set1_epi32((1 << 23) + 32768)), 16);
}

// One pixel from the eight sums of columns c and c + 1 at p.
KO_RASTER_INLINE uint32_t BlendOnePixel(const int16_t* p, uint32_t weight)
{
    const __m128i v = InterleaveColumns(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    const __m128i px = FinishColumns(_mm_madd_epi16(v, _mm_set1_epi32(int(weight))));
    const __m128i words = _mm_packs_epi32(px, px);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

template <class V>
void BlendColumnsRow(uint32_t* out, const int16_t* sums, const int32_t* col, const uint32_t* weight,
                     int count)
{
    int i = 0;
    for (; i + V::kPixels <= count; i += V::kPixels) V::Store(out + i, V::Gather(sums, col + i, weight + i));
    for (; i < count; ++i) out[i] = BlendOnePixel(sums + 4 * col[i], weight[i]);
}

template <class V> void BlendColumnsStepRow(uint32_t* out, const int16_t* sums, uint32_t weight, int count)
{
    const Vec<V> w = V::Set32(weight);
    int i = 0;
    for (; i + V::kPixels <= count; i += V::kPixels) V::Store(out + i, V::Step(sums + 4 * i, w));
    for (; i < count; ++i) out[i] = BlendOnePixel(sums + 4 * i, weight);
}

// Bilinear pixels from column sums, modulated and put into the row in one pass.
template <class V, bool kStep, StepOutput kMode>
void FilterBlendLoop(uint32_t* dst, const int16_t* sums, const int32_t* col, const uint32_t* weight,
                     int count, uint32_t color, uint32_t forceBits)
{
    const Output<V> out = MakeOutput<V>(forceBits);
    const bool modulate = color != 0xFFFFFFFFu;
    const Vec<V> c16 = Color16<V>(color);
    const Vec<V> w = V::Set32(weight[0]);
    for (int i = 0; i < count; i += V::kPixels)
    {
        // The last group reads sums, columns and weights past the row (padded by the caller); its
        // lanes past the row are not stored.
        Vec<V> px = kStep ? V::Step(sums + 4 * i, w) : V::Gather(sums, col + i, weight + i);
        if (modulate) px = ModulatePixels<V>(px, c16);
        if (count - i >= V::kPixels)
            PutGroup<V, kMode>(dst + i, px, out, V::MayBeUniform(px));
        else
            PutTail<V, kMode>(dst + i, px, out, V::TailMask(count - i));
    }
}

template <class V, bool kStep>
void FilterBlendStep(uint32_t* dst, const int16_t* sums, const int32_t* col, const uint32_t* weight,
                     int count, uint32_t color, StepOutput mode, uint32_t force)
{
    switch (mode)
    {
    case StepOutput::Normal:
        return FilterBlendLoop<V, kStep, StepOutput::Normal>(dst, sums, col, weight, count, color, force);
    case StepOutput::Additive:
        return FilterBlendLoop<V, kStep, StepOutput::Additive>(dst, sums, col, weight, count, color, force);
    case StepOutput::Replace:
        return FilterBlendLoop<V, kStep, StepOutput::Replace>(dst, sums, col, weight, count, color, force);
    default:
        return FilterBlendLoop<V, kStep, StepOutput::Write>(dst, sums, col, weight, count, color, force);
    }
}

template <class V>
void FilterBlendRow(uint32_t* dst, const int16_t* sums, const int32_t* col, const uint32_t* weight, int count,
                    uint32_t color, StepOutput mode, uint32_t force)
{
    if (col)
        FilterBlendStep<V, false>(dst, sums, col, weight, count, color, mode, force);
    else
        FilterBlendStep<V, true>(dst, sums, col, weight, count, color, mode, force);
}

// The rows of a rectangle whose width has kWhole groups of kPixels (none or some) and kTail pixels more
// (or not): sprites are small, so the row loop tests nothing it could know before.
template <class V, StepOutput kMode, bool kModulate, bool kWhole, bool kTail>
KO_RASTER_INLINE void CopyRectLoop(uint32_t* dst, int dstPitch, const uint32_t* src, int srcPitch, int width,
                                   int height, const Output<V>& out, Vec<V> c16)
{
    const int whole = width - width % V::kPixels;
    const typename V::Mask tail = V::TailMask(width - whole);
    // Rows from their ends at whole.
    dst += whole;
    src += whole;
    for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch)
    {
        if (kWhole) PutGroups<V, kMode, kModulate>(dst, src, whole, out, c16);
        if (kTail)
        {
            Vec<V> s = V::LoadTail(src, tail);
            if (kModulate) s = ModulatePixels<V>(s, c16);
            PutTail<V, kMode>(dst, s, out, tail);
        }
    }
}

template <class V, StepOutput kMode, bool kModulate>
void CopyRectShape(uint32_t* dst, int dstPitch, const uint32_t* src, int srcPitch, int width, int height,
                   uint32_t color, uint32_t forceBits)
{
    if (width <= 0) return;
    const Output<V> out = MakeOutput<V>(forceBits);
    const Vec<V> c16 = Color16<V>(color);
    if (width < V::kPixels)
        CopyRectLoop<V, kMode, kModulate, false, true>(dst, dstPitch, src, srcPitch, width, height, out, c16);
    else if (width % V::kPixels == 0)
        CopyRectLoop<V, kMode, kModulate, true, false>(dst, dstPitch, src, srcPitch, width, height, out, c16);
    else
        CopyRectLoop<V, kMode, kModulate, true, true>(dst, dstPitch, src, srcPitch, width, height, out, c16);
}

template <class V, StepOutput kMode>
void CopyRectMode(uint32_t* dst, int dstPitch, const uint32_t* src, int srcPitch, int width, int height,
                  uint32_t color, uint32_t force)
{
    if (color == 0xFFFFFFFFu)
        CopyRectShape<V, kMode, false>(dst, dstPitch, src, srcPitch, width, height, color, force);
    else
        CopyRectShape<V, kMode, true>(dst, dstPitch, src, srcPitch, width, height, color, force);
}

template <class V>
void CopyRectRows(uint32_t* dst, int dstPitch, const uint32_t* src, int srcPitch, int width, int height,
                  uint32_t color, StepOutput mode, uint32_t force)
{
    switch (mode)
    {
    case StepOutput::Normal:
        CopyRectMode<V, StepOutput::Normal>(dst, dstPitch, src, srcPitch, width, height, color, force);
        break;
    case StepOutput::Additive:
        CopyRectMode<V, StepOutput::Additive>(dst, dstPitch, src, srcPitch, width, height, color, force);
        break;
    default:
        CopyRectMode<V, StepOutput::Replace>(dst, dstPitch, src, srcPitch, width, height, color, force);
        break;
    }
}
