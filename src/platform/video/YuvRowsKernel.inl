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
    int16_t integer;  // I: the whole part of the coefficient
    int16_t fraction; // floor(n f / 1000) = (8 n x fraction) >> 16 for n in -128..127
};

constexpr Coefficient16 Make16(const Coefficient& k, int16_t fraction)
{
    return {int16_t(k.thousandths / 1000), fraction};
}
constexpr Coefficient16 kCbBlue16 = Make16(kCbBlue, 7831);
constexpr Coefficient16 kCrRed16 = Make16(kCrRed, 7634);
constexpr Coefficient16 kCbGreen16 = Make16(kCbGreen, 4682);
constexpr Coefficient16 kCrGreen16 = Make16(kCrGreen, 4883);

constexpr int32_t FloorShift16(int32_t v)
{
    return v >= 0 ? v >> 16 : -((-v + 65535) >> 16);
}
constexpr int32_t FloorDiv1000(int32_t v)
{
    return v >= 0 ? v / 1000 : -((-v + 999) / 1000);
}
// Also: n f is a multiple of 1000 only for n = 0, so the truncation is the floor plus [n < 0].
constexpr bool FractionIsExact(const Coefficient& k, const Coefficient16& c)
{
    const int32_t f = k.thousandths % 1000;
    for (int32_t n = -128; n < 128; ++n)
    {
        if (FloorShift16(8 * n * c.fraction) != FloorDiv1000(n * f)) return false;
        if (n != 0 && n * f % 1000 == 0) return false;
    }
    return k.offset == 128 && k.thousandths / 1000 < 32768;
}
static_assert(FractionIsExact(kCbBlue, kCbBlue16) && FractionIsExact(kCrRed, kCrRed16) &&
                  FractionIsExact(kCbGreen, kCbGreen16) && FractionIsExact(kCrGreen, kCrGreen16),
              "the 16-bit fractions give the tables' truncation");
// Blue and red take one chroma sample each, so their term's high part, floor((e + kTermShift) / 8192)
// with e the table entry, is one multiply: ((8 n + offset) x scale >> 16) + bias, the constants found by
// search and checked here for every n. The threshold needs the sum only below 8192, so it comes from
// the entry's low 16 bits: (kThresholdBase - e) & 8191 = 8187 - ((e + kTermShift) mod 8192), as that
// remainder never exceeds 8187 for these two.
constexpr int32_t kTermShift = kShift - 3;
constexpr int16_t kThresholdBase = int16_t((8187 - kTermShift) & 8191);
struct High16
{
    int16_t scale, offset, bias;
};
constexpr High16 kBlueHigh{16532, -8137, 2034};
constexpr High16 kRedHigh{13075, -8098, 1597};

constexpr int32_t FloorDiv8192(int32_t v)
{
    return v >= 0 ? v / 8192 : -((-v + 8191) / 8192);
}
constexpr bool HighIsExact(const Coefficient& k, const High16& h)
{
    for (int32_t n = -128; n < 128; ++n)
    {
        const int32_t e = int32_t(int64_t(n) * k.thousandths / 1000);
        const int32_t arg = 8 * n + h.offset;
        if (arg < -32768 || arg > 32767) return false;
        if (FloorShift16(arg * h.scale) + h.bias != FloorDiv8192(e + kTermShift)) return false;
        if (e + kTermShift - 8192 * FloorDiv8192(e + kTermShift) > 8187) return false;
    }
    return true;
}
static_assert(HighIsExact(kCbBlue, kBlueHigh) && HighIsExact(kCrRed, kRedHigh),
              "one multiply gives the blue and red terms' high parts");
static_assert(kLuma.thousandths == 9535988 && kLuma.offset == 16,
              "the luma split is made for this coefficient");

template <class V> struct CoefficientV
{
    typename V::T integer, fraction;
};

template <class V> struct SingleV
{
    typename V::T integer, fraction, scale, offset, bias;
};

// The kernel's constants. The optimiser is kept from seeing their values, so that under register
// pressure the loop reads them from memory (an operand of the instruction) rather than rebuilding each
// in three instructions.
template <class V> struct Constants
{
    typename V::T lumaW, ceilAdd, ceilScale, c15, c16, c128, c235, c255, ones, lumaW512, alphaScale, low13,
        threshold, shiftLow, shiftHigh;
    typename V::T thresholdBase;
    SingleV<V> cbBlue, crRed;
    CoefficientV<V> cbGreen, crGreen;
};

template <class V> CoefficientV<V> MakeCoefficient(const Coefficient16& c)
{
    return {V::Set(c.integer), V::Set(c.fraction)};
}

template <class V> SingleV<V> MakeSingle(const Coefficient16& c, const High16& h)
{
    return {V::Set(c.integer), V::Set(c.fraction), V::Set(h.scale), V::Set(h.offset), V::Set(h.bias)};
}

template <class V> void MakeConstants(Constants<V>& k)
{
    k.lumaW = V::Set(kLumaW);
    k.lumaW512 = V::Set(int16_t(kLumaW * 512));
    k.ceilAdd = V::Set(kCeilAdd);
    k.ceilScale = V::Set(int16_t(kCeilScale));
    k.c15 = V::Set(15);
    k.c16 = V::Set(16);
    k.c128 = V::Set(128);
    k.c235 = V::Set(235);
    k.c255 = V::Set(255);
    k.ones = V::Set(-1);
    k.alphaScale = V::Set(int16_t(kAlphaScale16));
    k.low13 = V::Set(8191);
    k.threshold = V::Set(8187);
    k.shiftLow = V::Set(kShiftLow - 3);
    k.shiftHigh = V::Set(kShiftHigh);
    k.thresholdBase = V::Set(kThresholdBase);
    k.cbBlue = MakeSingle<V>(kCbBlue16, kBlueHigh);
    k.crRed = MakeSingle<V>(kCrRed16, kRedHigh);
    k.cbGreen = MakeCoefficient<V>(kCbGreen16);
    k.crGreen = MakeCoefficient<V>(kCrGreen16);
    __asm__("" : "+m"(k));
}

// Made on the first call rather than on each pair of rows.
template <class V> const Constants<V>& TheConstants()
{
    static const Constants<V> constants = []
    {
        Constants<V> k;
        MakeConstants<V>(k);
        return k;
    }();
    return constants;
}

// A chroma sample less 128, times 8, and -1 where negative.
template <class V> struct Signed
{
    typename V::T n, n8, sign;
};

template <class V> KO_YUV_INLINE Signed<V> MakeSigned(const Constants<V>& k, typename V::T v)
{
    Signed<V> s;
    s.n = V::Sub(v, k.c128);
    s.n8 = V::template Sll<3>(s.n);
    s.sign = V::template Sra<15>(s.n);
    return s;
}

// A chroma entry is 8192 high + low - [n < 0], low within -128 .. 8318.
template <class V> struct Entry
{
    typename V::T high, low;
};

template <class V>
KO_YUV_INLINE Entry<V> ChromaEntry(const Constants<V>& k, const Signed<V>& s, const CoefficientV<V>& c)
{
    Entry<V> e;
    e.high = V::MulHiS(s.n8, c.integer);
    e.low = V::Add(V::And(V::MulLo(s.n, c.integer), k.low13), V::MulHiS(s.n8, c.fraction));
    return e;
}

// One channel's chroma term per chroma sample: its high part, and the threshold the luma's low part
// (less one) must pass for the carry.
template <class V> struct Term
{
    typename V::T high, threshold;
};

// Green, less both entries: kShiftHigh - high and low + kShiftLow, renormalised so that the low part
// lies in 3 .. 8194: with the luma's low part in -2 .. 8127 the sum then lies in 0 .. 16383, one carry
// at most.
template <class V>
KO_YUV_INLINE Term<V> GreenTerm(const Constants<V>& k, typename V::T high, typename V::T rawLow)
{
    const typename V::T raw = V::Add(rawLow, k.shiftLow);
    Term<V> t;
    t.high = V::Add(V::Sub(k.shiftHigh, high), V::template Sra<13>(raw));
    t.threshold = V::Sub(k.threshold, V::And(raw, k.low13));
    return t;
}

template <class V>
KO_YUV_INLINE Term<V> SingleTerm(const Constants<V>& k, const Signed<V>& s, const SingleV<V>& c)
{
    // The entry's low 16 bits less [n < 0]: n I + floor(n f / 1000).
    const typename V::T low = V::Add(V::MulLo(s.n, c.integer), V::MulHiS(s.n8, c.fraction));
    Term<V> t;
    t.high = V::Add(V::MulHiS(V::Add(s.n8, c.offset), c.scale), c.bias);
    t.threshold = V::And(V::Add(V::Sub(k.thresholdBase, low), s.sign), k.low13);
    return t;
}

template <class V> struct ChromaTerms
{
    Term<V> blue, green, red;
};

template <class V>
KO_YUV_INLINE ChromaTerms<V> Chroma(const Constants<V>& k, typename V::T cb, typename V::T cr)
{
    const Signed<V> u = MakeSigned<V>(k, cb), v = MakeSigned<V>(k, cr);
    const Entry<V> greenU = ChromaEntry<V>(k, u, k.cbGreen), greenV = ChromaEntry<V>(k, v, k.crGreen);
    ChromaTerms<V> t;
    t.blue = SingleTerm<V>(k, u, k.cbBlue);
    t.red = SingleTerm<V>(k, v, k.crRed);
    t.green = GreenTerm<V>(k, V::Add(greenU.high, greenV.high),
                           V::Sub(V::Add(u.sign, v.sign), V::Add(greenU.low, greenV.low)));
    return t;
}

// A luma vector's high and low parts.
template <class V> struct Luma
{
    typename V::T high, low;
};

template <class V> KO_YUV_INLINE Luma<V> MakeLuma(const Constants<V>& k, typename V::T y)
{
    const typename V::T w = V::MulLo(y, k.lumaW);
    // 64 (w & 127) - c(y) - 1, the low part less one.
    const typename V::T ceil = V::MulHiU(V::Add(y, k.ceilAdd), k.ceilScale);
    Luma<V> l;
    l.high = V::template Srl<7>(w);
    l.low = V::Add(V::Sub(V::template Srl<3>(V::MulLo(y, k.lumaW512)), ceil), V::CmpGt(y, k.c15));
    return l;
}

template <class V> KO_YUV_INLINE typename V::T Channel(const Luma<V>& l, const Term<V>& t)
{
    return V::AddIfGreater(V::Add(l.high, t.high), l.low, t.threshold);
}

template <class V> KO_YUV_INLINE typename V::T Alpha(const Constants<V>& k, typename V::T a)
{
    const typename V::T clamped = V::Min(V::Max(a, k.c16), k.c235);
    return V::MulHiU(V::template Sll<1>(V::Sub(clamped, k.c16)), k.alphaScale);
}

// One row's step: 2 x V::kLanes16 pixels, loaded as bytes and split into the even pixels (low bytes)
// and the odd ones (high bytes), so that lane i of either takes the terms of chroma lane i as they are.
// Each channel's even and odd results pack into bytes in that order; the interleaves then put the
// pixels back in order: the group of four pixels each 128-bit part of the vector took from the loaded
// bytes, the Nth of its four groups going out by Store<N>.
template <class V, bool WithAlpha>
KO_YUV_INLINE void Row(const Constants<V>& k, const ChromaTerms<V>& c, const uint8_t* y, const uint8_t* a,
                       uint32_t* out)
{
    using T = typename V::T;
    const T bytes = V::LoadLuma(y);
    const Luma<V> even = MakeLuma<V>(k, V::And(bytes, k.c255)),
                  odd = MakeLuma<V>(k, V::template Srl<8>(bytes));
    const T b = V::PackUs(Channel<V>(even, c.blue), Channel<V>(odd, c.blue));
    const T g = V::PackUs(Channel<V>(even, c.green), Channel<V>(odd, c.green));
    const T r = V::PackUs(Channel<V>(even, c.red), Channel<V>(odd, c.red));
    T alpha = k.ones;
    if (WithAlpha)
    {
        const T as = V::LoadLuma(a);
        alpha = V::PackUs(Alpha<V>(k, V::And(as, k.c255)), Alpha<V>(k, V::template Srl<8>(as)));
    }
    const T bgEven = V::UnpackLo8(b, g), bgOdd = V::UnpackHi8(b, g);
    const T raEven = V::UnpackLo8(r, alpha), raOdd = V::UnpackHi8(r, alpha);
    const T even0 = V::UnpackLo16(bgEven, raEven), even1 = V::UnpackHi16(bgEven, raEven);
    const T odd0 = V::UnpackLo16(bgOdd, raOdd), odd1 = V::UnpackHi16(bgOdd, raOdd);
    V::template Store<0>(out, V::UnpackLo32(even0, odd0));
    V::template Store<1>(out, V::UnpackHi32(even0, odd0));
    V::template Store<2>(out, V::UnpackLo32(even1, odd1));
    V::template Store<3>(out, V::UnpackHi32(even1, odd1));
}

// The rows in steps of 2 x V::kLanes16 pixels sharing V::kLanes16 chroma samples.
template <class V, bool Two, bool WithAlpha> KO_YUV_TARGET int Run(const Rows& rows)
{
    constexpr int step = 2 * V::kLanes16;
    // Local copies: the stores could otherwise alias the row pointers and force reloads each step.
    const Rows r = rows;
    const Constants<V>& k = TheConstants<V>();
    int x = 0;
    for (; x + step <= r.width; x += step)
    {
        const ChromaTerms<V> c = Chroma<V>(k, V::LoadChroma(r.cb + x / 2), V::LoadChroma(r.cr + x / 2));
        Row<V, WithAlpha>(k, c, r.y0 + x, WithAlpha ? r.a0 + x : nullptr, r.out0 + x);
        if (Two) Row<V, WithAlpha>(k, c, r.y1 + x, WithAlpha ? r.a1 + x : nullptr, r.out1 + x);
    }
    return x;
}

template <class V> KO_YUV_TARGET int RunRows(const Rows& rows)
{
    if (rows.y1) return rows.a0 ? Run<V, true, true>(rows) : Run<V, true, false>(rows);
    return rows.a0 ? Run<V, false, true>(rows) : Run<V, false, false>(rows);
}
