// The row kernel in 16-bit lanes, written once over a vector type V (Sse2, Avx2 or Avx512 in the file
// that includes it inside its anonymous namespace, each built for its own instruction set), so a copy
// compiled for one instruction set is never the one another file links to.
//
// A table sum l + c (luma entry plus chroma terms, 13-bit fixed point) is split as 8192 h + low parts:
// the channel is h(luma) + h(chroma) + [low(luma) + low(chroma) >= 8192], a compare in 16 bits. With
// w = 149 y, 9536 y = 64 w, so the luma entry is 8192 (w >> 7) + 64 (w & 127) - c(y) - 152576, where
// c(y) = ceil(12 (y - 16) / 1000) for y >= 16 and -1 below. The chroma entries (v - 128) I + trunc(f
// (v - 128) / 1000) come from 16-bit multiplies the same way; the tests hold every input to the tables.

// Luma: w = 149 y; c(y) + 1 = ((y + 66) x 790 >> 16) + [y >= 16].
constexpr int16_t kLumaW = 149;
constexpr int16_t kCeilAdd = 66;
constexpr uint16_t kCeilScale = 790;
// -16 x 9536, the luma entries' offset, moved into every channel's chroma term: high and low parts.
constexpr int32_t kShift = -152576;
constexpr int16_t kShiftHigh = int16_t(kShift >> 13);
constexpr int16_t kShiftLow = int16_t(kShift & 8191);
// Alpha: ((min(max(a, 16), 235) - 16) x 2 x kAlphaScale16) >> 16.
constexpr uint16_t kAlphaScale16 = 38155;

struct Coefficient16
{
    int16_t integer;   // I: the whole part of the coefficient
    uint16_t fraction; // floor(m f / 1000) = (m x fraction) >> 16 for m in 0..128
};

constexpr Coefficient16 Make16(const Coefficient& k, uint16_t fraction)
{
    return {int16_t(k.thousandths / 1000), fraction};
}
constexpr Coefficient16 kCbBlue16 = Make16(kCbBlue, 62645);
constexpr Coefficient16 kCrRed16 = Make16(kCrRed, 61068);
constexpr Coefficient16 kCbGreen16 = Make16(kCbGreen, 37450);
constexpr Coefficient16 kCrGreen16 = Make16(kCrGreen, 39057);

constexpr bool FractionIsExact(const Coefficient& k, const Coefficient16& c)
{
    for (uint32_t m = 0; m <= 128; ++m)
        if ((m * c.fraction) >> 16 != m * uint32_t(k.thousandths % 1000) / 1000) return false;
    return k.offset == 128 && k.thousandths / 1000 < 32768;
}
static_assert(FractionIsExact(kCbBlue, kCbBlue16) && FractionIsExact(kCrRed, kCrRed16) &&
                  FractionIsExact(kCbGreen, kCbGreen16) && FractionIsExact(kCrGreen, kCrGreen16),
              "the 16-bit fractions give the tables' truncation");
static_assert(kLuma.thousandths == 9535988 && kLuma.offset == 16,
              "the luma split is made for this coefficient");

// A chroma entry as 8192 high + low, low within -128 .. 8318.
template <class V> struct Entry
{
    typename V::T high, low;
};

template <class V> struct Signed
{
    typename V::T n, n8, sign, magnitude;
};

template <class V> KO_YUV_INLINE Signed<V> MakeSigned(typename V::T v)
{
    Signed<V> s;
    s.n = V::Sub(v, V::Set(128));
    s.n8 = V::template Sll<3>(s.n);
    s.sign = V::template Sra<15>(s.n);
    s.magnitude = V::Sub(V::Xor(s.n, s.sign), s.sign);
    return s;
}

template <class V> KO_YUV_INLINE Entry<V> ChromaEntry(const Signed<V>& s, const Coefficient16& k)
{
    const typename V::T q = V::MulHiU(s.magnitude, V::Set(int16_t(k.fraction)));
    Entry<V> e;
    e.high = V::MulHiS(s.n8, V::Set(k.integer));
    e.low = V::Add(V::And(V::MulLo(s.n, V::Set(k.integer)), V::Set(8191)), V::Sub(V::Xor(q, s.sign), s.sign));
    return e;
}

// One channel's chroma term per chroma sample: its high part, and the threshold the luma's low part
// (less one) must pass for the carry.
template <class V> struct Term
{
    typename V::T high, threshold;
};

// high + kShiftHigh and low + kShiftLow, renormalised so that the low part lies in 3 .. 8194: with the
// luma's low part in -2 .. 8127 the sum then lies in 0 .. 16383, one carry at most.
template <class V> KO_YUV_INLINE Term<V> MakeTerm(typename V::T high, typename V::T rawLow)
{
    const typename V::T raw = V::Add(rawLow, V::Set(kShiftLow - 3));
    Term<V> t;
    t.high = V::Add(V::Add(high, V::Set(kShiftHigh)), V::template Sra<13>(raw));
    t.threshold = V::Sub(V::Set(8187), V::And(raw, V::Set(8191)));
    return t;
}

template <class V> struct ChromaTerms
{
    Term<V> blue, green, red;
};

template <class V> KO_YUV_INLINE ChromaTerms<V> Chroma(typename V::T cb, typename V::T cr)
{
    const Signed<V> u = MakeSigned<V>(cb), v = MakeSigned<V>(cr);
    const Entry<V> blue = ChromaEntry<V>(u, kCbBlue16), red = ChromaEntry<V>(v, kCrRed16);
    const Entry<V> greenU = ChromaEntry<V>(u, kCbGreen16), greenV = ChromaEntry<V>(v, kCrGreen16);
    ChromaTerms<V> t;
    t.blue = MakeTerm<V>(blue.high, blue.low);
    t.red = MakeTerm<V>(red.high, red.low);
    t.green = MakeTerm<V>(V::Sub(V::Setzero(), V::Add(greenU.high, greenV.high)),
                          V::Sub(V::Setzero(), V::Add(greenU.low, greenV.low)));
    return t;
}

// Each chroma sample serves two neighbouring pixels: the terms of the first and the second luma vector.
template <class V> KO_YUV_INLINE void Duplicate(const Term<V>& t, Term<V>& first, Term<V>& second)
{
    first.high = V::UnpackLo16(t.high, t.high);
    second.high = V::UnpackHi16(t.high, t.high);
    first.threshold = V::UnpackLo16(t.threshold, t.threshold);
    second.threshold = V::UnpackHi16(t.threshold, t.threshold);
}

template <class V>
KO_YUV_INLINE typename V::T Channel(typename V::T high, typename V::T low, const Term<V>& t)
{
    return V::AddIfGreater(V::Add(high, t.high), low, t.threshold);
}

template <class V> KO_YUV_INLINE typename V::T Alpha(typename V::T a)
{
    const typename V::T clamped = V::Min(V::Max(a, V::Set(16)), V::Set(235));
    return V::MulHiU(V::template Sll<1>(V::Sub(clamped, V::Set(16))), V::Set(int16_t(kAlphaScale16)));
}

// The pixels of one luma vector (V::kLanes16 pixels in V's order) into out.
template <class V>
KO_YUV_INLINE void Pixels(typename V::T y, typename V::T alpha, const Term<V>& blue, const Term<V>& green,
                          const Term<V>& red, uint32_t* out)
{
    const typename V::T w = V::MulLo(y, V::Set(kLumaW));
    const typename V::T high = V::template Srl<7>(w);
    // 64 (w & 127) - c(y) - 1, the low part less one.
    const typename V::T ceil = V::MulHiU(V::Add(y, V::Set(kCeilAdd)), V::Set(int16_t(kCeilScale)));
    const typename V::T low =
        V::Add(V::Sub(V::template Srl<3>(V::template Sll<9>(w)), ceil), V::CmpGt(y, V::Set(15)));
    const typename V::T b = Channel<V>(high, low, blue), g = Channel<V>(high, low, green),
                        r = Channel<V>(high, low, red);
    // The saturating packs clamp to 0..255; the byte interleaves make b, g, r, a pixels.
    const typename V::T bg = V::PackUs(b, g), ra = V::PackUs(r, alpha);
    const typename V::T br = V::UnpackLo8(bg, ra), ga = V::UnpackHi8(bg, ra);
    V::Store(out, V::UnpackLo8(br, ga));
    V::Store(out + V::kLanes16 / 2, V::UnpackHi8(br, ga));
}

// The rows in steps of 2 x V::kLanes16 pixels sharing V::kLanes16 chroma samples.
template <class V, bool Two, bool WithAlpha> KO_YUV_TARGET int Run(const Rows& rows)
{
    constexpr int step = 2 * V::kLanes16;
    const typename V::T opaque = V::Set(255);
    int x = 0;
    for (; x + step <= rows.width; x += step)
    {
        const ChromaTerms<V> c = Chroma<V>(V::LoadChroma(rows.cb + x / 2), V::LoadChroma(rows.cr + x / 2));
        Term<V> blue[2], green[2], red[2];
        Duplicate<V>(c.blue, blue[0], blue[1]);
        Duplicate<V>(c.green, green[0], green[1]);
        Duplicate<V>(c.red, red[0], red[1]);
        for (int row = 0; row < (Two ? 2 : 1); ++row)
        {
            const uint8_t* y = (row ? rows.y1 : rows.y0) + x;
            const uint8_t* a = WithAlpha ? (row ? rows.a1 : rows.a0) + x : nullptr;
            uint32_t* out = (row ? rows.out1 : rows.out0) + x;
            typename V::T y0, y1, a0 = opaque, a1 = opaque;
            V::LoadLuma(y, y0, y1);
            if (WithAlpha)
            {
                V::LoadLuma(a, a0, a1);
                a0 = Alpha<V>(a0);
                a1 = Alpha<V>(a1);
            }
            Pixels<V>(y0, a0, blue[0], green[0], red[0], out);
            Pixels<V>(y1, a1, blue[1], green[1], red[1], out + V::kLanes16);
        }
    }
    return x;
}

template <class V> KO_YUV_TARGET int RunRows(const Rows& rows)
{
    if (rows.y1) return rows.a0 ? Run<V, true, true>(rows) : Run<V, true, false>(rows);
    return rows.a0 ? Run<V, false, true>(rows) : Run<V, false, false>(rows);
}
