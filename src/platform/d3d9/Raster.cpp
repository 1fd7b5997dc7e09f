#include "platform/d3d9/Raster.h"
#include "platform/d3d9/RasterKernels.h"
#include "platform/d3d9/Sse2Pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace ko::platform::raster
{

namespace
{

constexpr int kChunk = 256;
// Positions beyond this many pixels are cut away before snapping, so edge products stay in 64 bits.
constexpr double kGuardBand = double(1 << 20);

int64_t FloorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
int64_t CeilDiv(int64_t a, int64_t b)
{
    return -FloorDiv(-a, b);
}

// floor(v) for |v| < 2^62 without the library call: truncation is exact there, one less when it rose.
inline int64_t FloorToInt(double v)
{
    const int64_t truncated = static_cast<int64_t>(v);
    return double(truncated) > v ? truncated - 1 : truncated;
}

// SnapCoordinate() for positions within the guard band, where the products stay far below 2^62.
inline int64_t SnapInBand(float v)
{
    return FloorToInt(double(v) * kSubPixelScale + 0.5);
}

int64_t ToFixed(double v)
{
    // Texel coordinates far outside the texture clamp anyway; keep the conversion defined.
    if (!(v > -1e15)) v = -1e15;
    if (v > 1e15) v = 1e15;
    return FloorToInt(v * 256.0 + 0.5);
}

// Point sampling: a coordinate in 1/256 texel moved to its nearest texel, half-way up. Multiplied
// back rather than shifted, since coordinates left of the texture are negative.
int64_t NearestTexel(int64_t s256)
{
    return ((s256 + 128) >> 8) * 256;
}

// ---------------------------------------------------------------------------------------------
// Texture stages

bool IsStandardModulate(const PipelineState& state)
{
    const StageSetup& s = state.stages[0];
    auto pair = [](Arg a, Arg b)
    {
        bool aTex = a == Arg::Texture, bTex = b == Arg::Texture;
        bool aCol = a == Arg::Diffuse || a == Arg::Current, bCol = b == Arg::Diffuse || b == Arg::Current;
        return (aTex && bCol) || (bTex && aCol);
    };
    return s.colorOp == Op::Modulate && s.alphaOp == Op::Modulate && pair(s.colorArg1, s.colorArg2) &&
           pair(s.alphaArg1, s.alphaArg2) && state.stages[1].colorOp == Op::Disable;
}

uint32_t ApplyOp(Op op, uint32_t a1, uint32_t a2)
{
    switch (op)
    {
    case Op::SelectArg1:
        return a1;
    case Op::SelectArg2:
        return a2;
    case Op::Modulate:
        return Modulate(a1, a2);
    default:
        return a1;
    }
}

uint32_t Combine(const PipelineState& state, uint32_t diffuse, const uint32_t texel[2])
{
    uint32_t current = diffuse;
    for (int i = 0; i < 2; ++i)
    {
        const StageSetup& st = state.stages[i];
        if (st.colorOp == Op::Disable) break;
        auto arg = [&](Arg a) {
            return a == Arg::Texture ? texel[i] : a == Arg::Diffuse ? diffuse : current;
        };
        uint32_t rgb = ApplyOp(st.colorOp, arg(st.colorArg1), arg(st.colorArg2)) & 0x00FFFFFFu;
        uint32_t alpha = st.alphaOp == Op::Disable
                             ? current & 0xFF000000u
                             : ApplyOp(st.alphaOp, arg(st.alphaArg1), arg(st.alphaArg2)) & 0xFF000000u;
        current = alpha | rgb;
    }
    return current;
}

inline uint32_t Texel(const TextureView& t, int64_t x, int64_t y)
{
    return t.pixels[y * t.pitch + x];
}

inline int64_t ClampIndex(int64_t i, int size)
{
    return i < 0 ? 0 : i >= size ? size - 1 : i;
}

inline uint32_t SampleLinear(const TextureView& t, int64_t s256, int64_t t256)
{
    int64_t ix = s256 >> 8, iy = t256 >> 8;
    uint32_t fx = uint32_t(s256 & 255), fy = uint32_t(t256 & 255);
    int64_t x0 = ClampIndex(ix, t.width), y0 = ClampIndex(iy, t.height);
    if (fx == 0 && fy == 0) return Texel(t, x0, y0);
    int64_t x1 = ClampIndex(ix + 1, t.width), y1 = ClampIndex(iy + 1, t.height);
    return Bilinear(Texel(t, x0, y0), Texel(t, x1, y0), Texel(t, x0, y1), Texel(t, x1, y1), fx, fy);
}

inline uint32_t SamplePoint(const TextureView& t, int64_t s256, int64_t t256)
{
    return Texel(t, ClampIndex((s256 + 128) >> 8, t.width), ClampIndex((t256 + 128) >> 8, t.height));
}

// Bilinear samples at arbitrary texel offsets, exactly as Bilinear(); pixel i blends the texels at
// o00[i] (left, top), o10[i] (right, top), o01[i] and o11[i] with weights fx[i] and fy[i].
void BilinearGather(uint32_t* out, const uint32_t* texels, const int32_t* o00, const int32_t* o10,
                    const int32_t* o01, const int32_t* o11, const uint8_t* fx, const uint8_t* fy, int count);

#if defined(__SSE2__)
using namespace sse2;
#endif

// Texture samples stepped along spans by the row kernels (SampleStepRow): what stays the same for every
// span of a triangle is checked and filled in once, each span then only checks its own ends.
class CSpanStepper
{
public:
    CSpanStepper(const TextureView& tex, bool linear, int64_t ds, int64_t dt, uint32_t color, StepOutput mode,
                 bool hasAlpha)
        : m_Kernels(Kernels()), m_DS(ds), m_DT(dt)
    {
        constexpr int kMaxSide = 32767; // texel rows times pitch go through 16-bit multiplies
        m_Usable = tex.width >= 2 && tex.height >= 2 && tex.width <= kMaxSide && tex.height <= kMaxSide &&
                   tex.pitch <= kMaxSide && std::llabs(ds) < kLimit && std::llabs(dt) < kLimit;
        m_Span.texels = tex.pixels;
        m_Span.width = tex.width;
        m_Span.height = tex.height;
        m_Span.pitch = tex.pitch;
        m_Span.ds = uint32_t(ds);
        m_Span.dt = uint32_t(dt);
        m_Span.color = color;
        m_Span.output = mode;
        m_Span.linear = linear;
        m_Span.force = hasAlpha ? 0 : 0xFF000000u;
    }

    // The span of count pixels from (s, t) in 1/65536 texel; false, writing nothing, where the kernels do
    // not take it.
    bool Run(uint32_t* out, int64_t s, int64_t t, int count)
    {
        if (count <= 0) return true;
        if (!m_Usable) return false;
        const int64_t sLast = s + int64_t(count - 1) * m_DS, tLast = t + int64_t(count - 1) * m_DT;
        if (std::llabs(s) >= kLimit || std::llabs(t) >= kLimit || std::llabs(sLast) >= kLimit ||
            std::llabs(tLast) >= kLimit)
            return false;
        // Filled in place: a copy made field by field and read back whole stalls on every span.
        m_Span.s = uint32_t(s);
        m_Span.t = uint32_t(t);
        m_Span.count = count;
        m_Span.clamp = !Inside(s, sLast, m_Span.width) || !Inside(t, tLast, m_Span.height);
        m_Kernels.sampleStep(out, m_Span);
        return true;
    }

private:
    // In 32-bit lanes: every position of the span, its first and last, lies within 2^30 (positions are
    // linear, so the ones between do too).
    static constexpr int64_t kLimit = int64_t(1) << 30;

    int64_t Index(int64_t v) const
    {
        const int64_t p256 = (v + 128) >> 8;
        return m_Span.linear ? p256 >> 8 : (p256 + 128) >> 8;
    }
    // Texel indices grow or shrink steadily along the span, so when both ends need no clamp no pixel does.
    bool Inside(int64_t a, int64_t b, int size) const
    {
        const int64_t ia = Index(a), ib = Index(b);
        return std::min(ia, ib) >= 0 && std::max(ia, ib) <= size - 2;
    }

    const RowKernels& m_Kernels;
    StepSpan m_Span;
    int64_t m_DS, m_DT;
    bool m_Usable = false;
};

// ---------------------------------------------------------------------------------------------
// Triangle set-up

struct FloatVertex
{
    double x, y, u, v;
    double c[4]; // a, r, g, b
};

FloatVertex ToFloatVertex(const TLVertex& v)
{
    FloatVertex f;
    f.x = v.x;
    f.y = v.y;
    f.u = v.u;
    f.v = v.v;
    f.c[0] = ChanA(v.diffuse);
    f.c[1] = ChanR(v.diffuse);
    f.c[2] = ChanG(v.diffuse);
    f.c[3] = ChanB(v.diffuse);
    return f;
}

bool Finite(const TLVertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Draws spans of one triangle; attributes are planes over pixel centres.
class CTriangleShader
{
public:
    CTriangleShader(const Target& target, const PipelineState& state, BlendKind kind)
        : m_Target(target), m_State(state), m_Kind(kind), m_Standard(IsStandardModulate(state))
    {
    }

    void Draw(const FloatVertex* p[3], bool sameColor, uint32_t color);

private:
    struct Plane
    {
        double base = 0, dx = 0, dy = 0;
        double At(double x, double y) const { return base + dx * x + dy * y; }
    };

    void ShadeSpan(int py, int x, int n, uint32_t* out) const;
    void SampleSpan(const TextureView& tex, bool linear, int stage, int py, int x, int n, uint32_t color,
                    uint32_t* out) const;
    static int64_t Fixed16(double v);
    // Texel position of the span's first pixel and its step, in 1/65536 texel; false when too far out to
    // step.
    bool SpanStart(int stage, int py, int x, int64_t& s, int64_t& t, int64_t& ds, int64_t& dt) const;

    const Target& m_Target;
    const PipelineState& m_State;
    BlendKind m_Kind;
    bool m_Standard;
    bool m_SameColor = true;
    uint32_t m_Color = 0;
    Plane m_Color4[4];
    Plane m_S[2], m_T[2];
    int64_t m_DS[2] = {0, 0}, m_DT[2] = {0, 0}; // the planes' steps along a row, in 1/65536 texel
    bool m_Linear[2] = {true, true};
};

void CTriangleShader::Draw(const FloatVertex* p[3], bool sameColor, uint32_t color)
{
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i)
    {
        X[i] = SnapInBand(float(p[i]->x));
        Y[i] = SnapInBand(float(p[i]->y));
    }
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return;
    int order[3] = {0, 1, 2};
    if (area < 0)
    {
        std::swap(order[1], order[2]);
        area = -area;
    }
    int64_t x[3], y[3];
    const FloatVertex* v[3];
    for (int i = 0; i < 3; ++i)
    {
        x[i] = X[order[i]];
        y[i] = Y[order[i]];
        v[i] = p[order[i]];
    }

    int64_t minX = std::min({x[0], x[1], x[2]}), maxX = std::max({x[0], x[1], x[2]});
    int64_t minY = std::min({y[0], y[1], y[2]}), maxY = std::max({y[0], y[1], y[2]});
    int64_t pyBegin = std::max<int64_t>(CeilDiv(minY, kSubPixelScale), 0);
    int64_t pyEnd = std::min<int64_t>(FloorDiv(maxY, kSubPixelScale), m_Target.height - 1);
    int64_t pxBegin = std::max<int64_t>(CeilDiv(minX, kSubPixelScale), 0);
    int64_t pxEnd = std::min<int64_t>(FloorDiv(maxX, kSubPixelScale), m_Target.width - 1);
    if (pyBegin > pyEnd || pxBegin > pxEnd) return;

    // Attribute planes from the snapped positions, in pixel units.
    double fx[3], fy[3];
    for (int i = 0; i < 3; ++i)
    {
        fx[i] = double(x[i]) / kSubPixelScale;
        fy[i] = double(y[i]) / kSubPixelScale;
    }
    double det = (fx[1] - fx[0]) * (fy[2] - fy[0]) - (fx[2] - fx[0]) * (fy[1] - fy[0]);
    auto plane = [&](double a0, double a1, double a2)
    {
        Plane pl;
        pl.dx = ((a1 - a0) * (fy[2] - fy[0]) - (a2 - a0) * (fy[1] - fy[0])) / det;
        pl.dy = ((a2 - a0) * (fx[1] - fx[0]) - (a1 - a0) * (fx[2] - fx[0])) / det;
        pl.base = a0 - pl.dx * fx[0] - pl.dy * fy[0];
        return pl;
    };
    m_SameColor = sameColor;
    m_Color = color;
    if (!sameColor)
        for (int c = 0; c < 4; ++c) m_Color4[c] = plane(v[0]->c[c], v[1]->c[c], v[2]->c[c]);
    for (int stage = 0; stage < 2; ++stage)
    {
        const TextureView* tex = m_State.stages[stage].texture;
        if (!tex) continue;
        m_S[stage] =
            plane(v[0]->u * tex->width - 0.5, v[1]->u * tex->width - 0.5, v[2]->u * tex->width - 0.5);
        m_T[stage] =
            plane(v[0]->v * tex->height - 0.5, v[1]->v * tex->height - 0.5, v[2]->v * tex->height - 0.5);
        m_DS[stage] = Fixed16(m_S[stage].dx);
        m_DT[stage] = Fixed16(m_T[stage].dx);
        double texelsPerPixel = std::fabs(m_S[stage].dx * m_T[stage].dy - m_S[stage].dy * m_T[stage].dx);
        m_Linear[stage] =
            texelsPerPixel > 1.0 ? m_State.stages[stage].linearMin : m_State.stages[stage].linearMag;
    }

    // Edge functions E(px, py) = dx * (py*256 - ya) - dy * (px*256 - xa); a pixel is inside when every
    // E >= bias, where bias is 0 on top and left edges and 1 elsewhere.
    // Along a row E(px) = c0 + k * px with k = -dy * 256, so the row's first pixel inside an edge with
    // k > 0 is ceil((bias - c0) / k) = -floor((c0 - bias) / k), and the last one inside an edge with
    // k < 0 is floor((c0 - bias) / -k). c0 grows by dx * 256 a row: the quotient q and remainder r of
    // (c0 - bias) / |k| step by whole divisions made once, so rows need no division.
    struct Edge
    {
        int64_t dx, dy, xa, ya, bias;
        int64_t den = 0, q = 0, r = 0, qStep = 0, rStep = 0;
        int64_t C0(int64_t py) const { return dx * (py * kSubPixelScale - ya) + dy * xa; }
    } edges[3];
    for (int i = 0; i < 3; ++i)
    {
        int a = i, b = (i + 1) % 3;
        Edge& e = edges[i];
        e.dx = x[b] - x[a];
        e.dy = y[b] - y[a];
        e.xa = x[a];
        e.ya = y[a];
        bool topLeft = e.dy < 0 || (e.dy == 0 && e.dx > 0);
        e.bias = topLeft ? 0 : 1;
        if (e.dy == 0) continue;
        e.den = std::llabs(e.dy) * kSubPixelScale;
        const int64_t n = e.C0(pyBegin) - e.bias, step = e.dx * kSubPixelScale;
        e.q = FloorDiv(n, e.den);
        e.r = n - e.q * e.den;
        e.qStep = FloorDiv(step, e.den);
        e.rStep = step - e.qStep * e.den;
    }

    const bool fused =
        m_Standard && m_SameColor && m_State.stages[0].texture != nullptr && m_Kind != BlendKind::Generic;
    // The usual sprite: sampled, modulated and blended in one pass over the target row.
    std::optional<CSpanStepper> stepper;
    if (fused)
        stepper.emplace(*m_State.stages[0].texture, m_Linear[0], m_DS[0], m_DT[0], m_Color,
                        m_Kind == BlendKind::Replace  ? StepOutput::Replace
                        : m_Kind == BlendKind::Normal ? StepOutput::Normal
                                                      : StepOutput::Additive,
                        m_Target.hasAlpha);
    uint32_t buffer[kChunk];
    for (int64_t py = pyBegin; py <= pyEnd; ++py)
    {
        int64_t lo = pxBegin, hi = pxEnd;
        for (Edge& e : edges)
        {
            if (e.dy < 0) // k > 0
                lo = std::max(lo, -e.q);
            else if (e.dy > 0) // k < 0
                hi = std::min(hi, e.q);
            else if (e.C0(py) < e.bias)
                hi = lo - 1;
            if (e.dy != 0)
            {
                e.q += e.qStep;
                e.r += e.rStep;
                if (e.r >= e.den)
                {
                    e.r -= e.den;
                    ++e.q;
                }
            }
        }
        for (int64_t px = lo; px <= hi; px += kChunk)
        {
            int n = int(std::min<int64_t>(kChunk, hi - px + 1));
            uint32_t* dst = m_Target.pixels + py * m_Target.pitch + px;
            // The stepper's limits lie inside SpanStart's, so it takes exactly the spans SpanStart and
            // SampleStepBlendRow would.
            if (stepper && stepper->Run(dst, Fixed16(m_S[0].At(double(px), double(py))),
                                        Fixed16(m_T[0].At(double(px), double(py))), n))
                continue;
            ShadeSpan(int(py), int(px), n, buffer);
            BlendRow(dst, buffer, n, m_Kind, m_State, m_Target.hasAlpha);
        }
    }
}

// Texel positions step across the span in 1/65536 texel from the position at its first pixel, then
// round to 1/256 texel as everywhere else; spans are at most kChunk pixels, so the steps add up to
// less than 1/256 texel.
int64_t CTriangleShader::Fixed16(double v)
{
    v = std::max(-1e12, std::min(1e12, v));
    return FloorToInt(v * 65536.0 + 0.5);
}

bool CTriangleShader::SpanStart(int stage, int py, int x, int64_t& s, int64_t& t, int64_t& ds,
                                int64_t& dt) const
{
    s = Fixed16(m_S[stage].At(x, py));
    t = Fixed16(m_T[stage].At(x, py));
    ds = m_DS[stage];
    dt = m_DT[stage];
    // A span of steps this large could run past 64 bits (coordinates billions of texels out); those
    // spans take every pixel's position from the plane instead.
    constexpr int64_t kStepLimit = int64_t(1) << 47;
    return std::llabs(s) < kStepLimit && std::llabs(t) < kStepLimit && std::llabs(ds) < kStepLimit &&
           std::llabs(dt) < kStepLimit;
}

void CTriangleShader::SampleSpan(const TextureView& tex, bool linear, int stage, int py, int x, int n,
                                 uint32_t color, uint32_t* out) const
{
    auto fixed16 = Fixed16;
    int64_t s, t, ds, dt;
    const bool stepped = SpanStart(stage, py, x, s, t, ds, dt);
    if (stepped && SampleStepRow(out, tex, linear, s, t, ds, dt, n, color)) return;
    int32_t o00[kChunk], o10[kChunk], o01[kChunk], o11[kChunk];
    uint8_t fx[kChunk], fy[kChunk];
    for (int i = 0; i < n; ++i)
    {
        if (i > 0 && stepped)
        {
            s += ds;
            t += dt;
        }
        else if (i > 0)
        {
            s = fixed16(m_S[stage].At(x + i, py));
            t = fixed16(m_T[stage].At(x + i, py));
        }
        int64_t s256 = (s + 128) >> 8, t256 = (t + 128) >> 8;
        if (!linear)
        {
            s256 = NearestTexel(s256);
            t256 = NearestTexel(t256);
        }
        const int64_t ix = s256 >> 8, iy = t256 >> 8;
        const int64_t x0 = ClampIndex(ix, tex.width), x1 = ClampIndex(ix + 1, tex.width);
        const int64_t y0 = ClampIndex(iy, tex.height) * tex.pitch,
                      y1 = ClampIndex(iy + 1, tex.height) * tex.pitch;
        o00[i] = int32_t(y0 + x0);
        o10[i] = int32_t(y0 + x1);
        o01[i] = int32_t(y1 + x0);
        o11[i] = int32_t(y1 + x1);
        fx[i] = uint8_t(s256 & 255);
        fy[i] = uint8_t(t256 & 255);
    }
    BilinearGather(out, tex.pixels, o00, o10, o01, o11, fx, fy, n);
    if (color != 0xFFFFFFFFu) ModulateRow(out, out, n, color);
}

void CTriangleShader::ShadeSpan(int py, int x, int n, uint32_t* out) const
{
    const TextureView* tex0 = m_State.stages[0].texture;
    if (m_Standard && m_SameColor && tex0)
    {
        SampleSpan(*tex0, m_Linear[0], 0, py, x, n, m_Color, out);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        double px = x + i;
        uint32_t diffuse = m_Color;
        if (!m_SameColor)
        {
            uint32_t ch[4];
            for (int c = 0; c < 4; ++c)
            {
                double value = std::floor(m_Color4[c].At(px, py) + 0.5);
                ch[c] = value <= 0 ? 0 : value >= 255 ? 255 : uint32_t(value);
            }
            diffuse = PackArgb(ch[0], ch[1], ch[2], ch[3]);
        }
        uint32_t texel[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
        for (int stage = 0; stage < 2; ++stage)
        {
            const TextureView* tex = m_State.stages[stage].texture;
            if (!tex) continue;
            if (stage == 1 && m_State.stages[1].colorOp == Op::Disable) break;
            int64_t s256 = ToFixed(m_S[stage].At(px, py)), t256 = ToFixed(m_T[stage].At(px, py));
            texel[stage] = m_Linear[stage] ? SampleLinear(*tex, s256, t256) : SamplePoint(*tex, s256, t256);
        }
        out[i] = m_Standard ? Modulate(texel[0], diffuse) : Combine(m_State, diffuse, texel);
    }
}

// Cuts a polygon to the guard band so snapped positions and edge products stay small.
int ClipToGuardBand(const FloatVertex* in, int count, FloatVertex* out)
{
    FloatVertex bufA[16], bufB[16];
    std::copy(in, in + count, bufA);
    FloatVertex* src = bufA;
    FloatVertex* dst = bufB;
    for (int side = 0; side < 4; ++side)
    {
        auto value = [side](const FloatVertex& v)
        {
            switch (side)
            {
            case 0:
                return v.x + kGuardBand;
            case 1:
                return kGuardBand - v.x;
            case 2:
                return v.y + kGuardBand;
            default:
                return kGuardBand - v.y;
            }
        };
        int n = 0;
        for (int i = 0; i < count; ++i)
        {
            const FloatVertex& cur = src[i];
            const FloatVertex& prev = src[(i + count - 1) % count];
            double dc = value(cur), dp = value(prev);
            if ((dc >= 0) != (dp >= 0))
            {
                // From the point inside, whose value is small: starting at a far one (1e30) loses
                // the crossing in rounding. The crossing lies on the band's edge exactly.
                const bool curInside = dc >= 0;
                const FloatVertex& in = curInside ? cur : prev;
                const FloatVertex& out = curInside ? prev : cur;
                const double din = curInside ? dc : dp, dout = curInside ? dp : dc;
                double t = din / (din - dout);
                FloatVertex m;
                m.x = in.x + (out.x - in.x) * t;
                m.y = in.y + (out.y - in.y) * t;
                m.u = in.u + (out.u - in.u) * t;
                m.v = in.v + (out.v - in.v) * t;
                for (int c = 0; c < 4; ++c) m.c[c] = in.c[c] + (out.c[c] - in.c[c]) * t;
                if (side < 2)
                    m.x = side == 0 ? -kGuardBand : kGuardBand;
                else
                    m.y = side == 2 ? -kGuardBand : kGuardBand;
                dst[n++] = m;
            }
            if (dc >= 0) dst[n++] = cur;
        }
        count = n;
        std::swap(src, dst);
        if (count < 3) return 0;
    }
    std::copy(src, src + count, out);
    return count;
}

// ---------------------------------------------------------------------------------------------
// Axis-aligned quads: two triangles that together cover exactly an axis-parallel rectangle, with u
// depending only on x and v only on y. Their pixels are the rectangle's [left, right) x [top, bottom)
// centres, the same set the two triangles give under the fill rule.

struct QuadScratch
{
    std::vector<int32_t> column;
    std::vector<uint32_t> weight;
    std::vector<int16_t> sums;
    std::vector<uint32_t> row;
};

QuadScratch& Scratch()
{
    thread_local QuadScratch scratch;
    return scratch;
}

// Texel coordinate, in 1/256 texel, of the pixel centre p along one axis of a quad whose edges snap to
// start and start + span (1/256 pixel) and carry the coordinates from and to:
// floor((from + (p * 256 - start) / span * (to - from)) * size - 0.5) * 256 + 0.5). Every column takes
// it, so the divide becomes a multiply by the reciprocal, and floor() a truncation; the result is kept
// only when it lies clearly away from the floor's steps by more than the two forms can differ, otherwise
// the exact form decides. Either way the value is the exact one.
class CTexelAxis
{
public:
    CTexelAxis(int64_t start, int64_t span, float from, float to, int size)
        : m_Start(start), m_Span(double(span)), m_Inverse(1.0 / double(span)), m_From(from),
          m_Delta(double(to) - from), m_Size(size)
    {
        // Rounding of the quotient (two ulps at most, the quotient being in [0, 1] at the centres inside)
        // and of each later step, bounded far above by this share of the largest magnitude.
        const double magnitude = (std::fabs(m_From) + std::fabs(m_Delta) + 1.0) * size * 256.0 + 1.0;
        m_Slack = magnitude * std::ldexp(1.0, -44);
        m_Fast = magnitude < 1e13;
    }

    int64_t At(int64_t p) const
    {
        bool clear;
        return At(p, clear);
    }

    // clear tells that the value lies away from the floor's steps by more than the slack: the true
    // (unrounded) coordinate is then at least that far from them too.
    int64_t At(int64_t p, bool& clear) const
    {
        const double offset = double(p * kSubPixelScale - m_Start);
        if (m_Fast)
        {
            const double scaled = ((m_From + (offset * m_Inverse) * m_Delta) * m_Size - 0.5) * 256.0 + 0.5;
            const int64_t floored = FloorToInt(scaled);
            const double fraction = scaled - double(floored);
            clear = fraction > m_Slack && fraction < 1.0 - m_Slack;
            if (clear) return floored;
        }
        clear = false;
        return ToFixed((m_From + (offset / m_Span) * m_Delta) * m_Size - 0.5);
    }

private:
    int64_t m_Start;
    double m_Span, m_Inverse, m_From, m_Delta, m_Slack = 0;
    int m_Size;
    bool m_Fast = false;
};

void ReplaceRow(uint32_t* dst, const uint32_t* src, int count, uint32_t)
{
    std::memmove(dst, src, size_t(count) * 4);
}
void ReplaceRowOpaque(uint32_t* dst, const uint32_t* src, int count, uint32_t force)
{
    for (int i = 0; i < count; ++i) dst[i] = src[i] | force;
}

// The row blend of one quad, chosen once for all its rows.
class CRowBlend
{
public:
    CRowBlend(const Target& target, const PipelineState& state, BlendKind kind, const RowKernels& kernels)
        : m_State(state), m_Kind(kind), m_HasAlpha(target.hasAlpha),
          m_Force(target.hasAlpha ? 0 : 0xFF000000u)
    {
        switch (kind)
        {
        case BlendKind::Replace:
            m_Row = target.hasAlpha ? ReplaceRow : ReplaceRowOpaque;
            break;
        case BlendKind::Normal:
            m_Row = kernels.blendNormal;
            break;
        case BlendKind::Additive:
            m_Row = kernels.blendAdditive;
            break;
        case BlendKind::Generic:
            break;
        }
    }

    void operator()(uint32_t* dst, const uint32_t* src, int count) const
    {
        if (m_Row)
            m_Row(dst, src, count, m_Force);
        else
            BlendRow(dst, src, count, m_Kind, m_State, m_HasAlpha);
    }

private:
    void (*m_Row)(uint32_t*, const uint32_t*, int, uint32_t) = nullptr;
    const PipelineState& m_State;
    BlendKind m_Kind;
    bool m_HasAlpha;
    uint32_t m_Force;
};

// What every axis-aligned quad of one draw shares, worked out once per draw rather than once per quad.
struct QuadContext
{
    QuadContext(const Target& t, const PipelineState& s, BlendKind k)
        : target(t), state(s), kind(k), standard(IsStandardModulate(s)),
          usable(standard || s.stages[0].colorOp == Op::Disable),
          tex(standard ? s.stages[0].texture : nullptr), kernels(Kernels()), blend(t, s, k, kernels),
          output(k == BlendKind::Replace  ? StepOutput::Replace
                 : k == BlendKind::Normal ? StepOutput::Normal
                                          : StepOutput::Additive),
          force(t.hasAlpha ? 0 : 0xFF000000u)
    {
    }

    const Target& target;
    const PipelineState& state;
    BlendKind kind;
    bool standard;
    bool usable;            // the stages are ones the quad path draws
    const TextureView* tex; // null: untextured, or the stage passes the diffuse colour through
    const RowKernels& kernels;
    CRowBlend blend;
    StepOutput output;
    uint32_t force;
};

// A quad's snapped edges (1/256 pixel), the texture coordinates at them and its one colour.
struct AxisQuad
{
    int64_t L, R, T, B;
    float uL, uR, vT, vB;
    uint32_t color;
};

inline bool SameCorner(const TLVertex& a, const TLVertex& b)
{
    return a.x == b.x && a.y == b.y && a.u == b.u && a.v == b.v && a.diffuse == b.diffuse;
}

// The order the renderer sends a rectangle in: corners 0, 1, 2 and then 2, 1, 3 again, where 0 and 2
// share x and u, 1 and 3 share x and u, 0 and 1 share y and v, 2 and 3 share y and v. Compared as floats,
// which snapping cannot tell apart either, so one look at the six vertices settles it; anything else goes
// to MatchAnyQuad. Accepts exactly what MatchAnyQuad would accept for these vertices, with the same edges
// and coordinates.
bool MatchRendererQuad(const TLVertex* v, AxisQuad& q)
{
    const TLVertex &a = v[0], &b = v[1], &c = v[2], &d = v[5];
    if (!SameCorner(v[3], c) || !SameCorner(v[4], b)) return false;
    if (a.x != c.x || b.x != d.x || a.y != b.y || c.y != d.y || a.u != c.u || b.u != d.u || a.v != b.v ||
        c.v != d.v || a.diffuse != b.diffuse || a.diffuse != c.diffuse || a.diffuse != d.diffuse)
        return false;
    // Also false for NaN and infinities.
    if (!(std::fabs(a.x) <= kGuardBand && std::fabs(b.x) <= kGuardBand && std::fabs(a.y) <= kGuardBand &&
          std::fabs(c.y) <= kGuardBand))
        return false;
    const int64_t xa = SnapInBand(a.x), xb = SnapInBand(b.x), ya = SnapInBand(a.y), yc = SnapInBand(c.y);
    if (xa == xb || ya == yc) return false;
    const bool aLeft = xa < xb, aTop = ya < yc;
    q.L = aLeft ? xa : xb;
    q.R = aLeft ? xb : xa;
    q.uL = aLeft ? a.u : b.u;
    q.uR = aLeft ? b.u : a.u;
    q.T = aTop ? ya : yc;
    q.B = aTop ? yc : ya;
    q.vT = aTop ? a.v : c.v;
    q.vB = aTop ? c.v : a.v;
    q.color = a.diffuse;
    return true;
}

// Any two triangles that cover exactly an axis-parallel rectangle, with u depending only on x and v only
// on y, judged on the snapped positions.
bool MatchAnyQuad(const TLVertex* v, AxisQuad& q)
{
    int64_t X[6], Y[6];
    for (int i = 0; i < 6; ++i)
    {
        if (!Finite(v[i]) || std::fabs(v[i].x) > kGuardBand || std::fabs(v[i].y) > kGuardBand) return false;
        if (v[i].diffuse != v[0].diffuse) return false;
        X[i] = SnapInBand(v[i].x);
        Y[i] = SnapInBand(v[i].y);
    }
    int64_t L = *std::min_element(X, X + 6), R = *std::max_element(X, X + 6);
    int64_t T = *std::min_element(Y, Y + 6), B = *std::max_element(Y, Y + 6);
    if (L == R || T == B) return false;
    // Corner masks: bit (2 * isBottom + isRight).
    int maskA = 0, maskB = 0;
    float uL = 0, uR = 0, vT = 0, vB = 0;
    bool seenL = false, seenR = false, seenT = false, seenB = false;
    for (int i = 0; i < 6; ++i)
    {
        bool right = X[i] == R, bottom = Y[i] == B;
        if ((X[i] != L && !right) || (Y[i] != T && !bottom)) return false;
        int bit = 1 << (2 * int(bottom) + int(right));
        int& mask = i < 3 ? maskA : maskB;
        if (mask & bit) return false;
        mask |= bit;
        float& u = right ? uR : uL;
        bool& seenU = right ? seenR : seenL;
        if (seenU && u != v[i].u) return false;
        u = v[i].u;
        seenU = true;
        float& vv = bottom ? vB : vT;
        bool& seenV = bottom ? seenB : seenT;
        if (seenV && vv != v[i].v) return false;
        vv = v[i].v;
        seenV = true;
    }
    int missingA = 15 & ~maskA, missingB = 15 & ~maskB;
    // Each triangle misses one corner and the two missing corners are opposite (1-8 or 2-4).
    if (!((missingA == 1 && missingB == 8) || (missingA == 8 && missingB == 1) ||
          (missingA == 2 && missingB == 4) || (missingA == 4 && missingB == 2)))
        return false;
    q = AxisQuad{L, R, T, B, uL, uR, vT, vB, v[0].diffuse};
    return true;
}

bool MatchQuad(const QuadContext& ctx, const TLVertex* v, AxisQuad& q)
{
    return ctx.usable && (MatchRendererQuad(v, q) || MatchAnyQuad(v, q));
}

// Small quads touch a line or two on each of a few rows spread over the target: ask for all of them at
// once, so the misses overlap instead of coming one row at a time.
void PrefetchQuadRows(const Target& target, const AxisQuad& q)
{
    const int64_t xBegin = std::max<int64_t>(CeilDiv(q.L, kSubPixelScale), 0);
    const int64_t xEnd = std::min<int64_t>(CeilDiv(q.R, kSubPixelScale), target.width);
    const int64_t yBegin = std::max<int64_t>(CeilDiv(q.T, kSubPixelScale), 0);
    const int64_t yEnd = std::min<int64_t>(CeilDiv(q.B, kSubPixelScale), target.height);
    if (xBegin >= xEnd || xEnd - xBegin > 64 || yEnd - yBegin > 64) return;
    for (int64_t py = yBegin; py < yEnd; ++py)
    {
        const uint32_t* first = target.pixels + py * target.pitch + xBegin;
        __builtin_prefetch(first, 1);
        __builtin_prefetch(first + (xEnd - xBegin) - 1, 1);
    }
    // The compiler counts prefetches as no effect at all and would drop every call of a function that
    // does nothing else: this empty statement is an effect it keeps.
    __asm__ volatile("");
}

// prefetched: the quad's target rows were asked for already.
void DrawAxisQuad(const QuadContext& ctx, const AxisQuad& q, bool prefetched)
{
    const Target& target = ctx.target;
    const PipelineState& state = ctx.state;
    const BlendKind kind = ctx.kind;
    const int64_t L = q.L, R = q.R, T = q.T, B = q.B;
    const float uL = q.uL, uR = q.uR, vT = q.vT, vB = q.vB;
    int64_t xBegin = std::max<int64_t>(CeilDiv(L, kSubPixelScale), 0);
    int64_t xEnd = std::min<int64_t>(CeilDiv(R, kSubPixelScale), target.width);
    int64_t yBegin = std::max<int64_t>(CeilDiv(T, kSubPixelScale), 0);
    int64_t yEnd = std::min<int64_t>(CeilDiv(B, kSubPixelScale), target.height);
    if (xBegin >= xEnd || yBegin >= yEnd) return;
    int width = int(xEnd - xBegin);
    const uint32_t color = q.color;

    if (!prefetched) PrefetchQuadRows(target, q);
    const RowKernels& kernels = ctx.kernels;
    const CRowBlend& blend = ctx.blend;
    const TextureView* tex = ctx.tex;
    QuadScratch& scratch = Scratch();
    auto rowBuffer = [&scratch, width]
    {
        if (scratch.row.size() < size_t(width)) scratch.row.resize(width);
        return scratch.row.data();
    };
    if (!tex)
    {
        uint32_t* row = rowBuffer();
        // Untextured, or the stage passes the diffuse colour through.
        std::fill(row, row + width, color);
        for (int64_t py = yBegin; py < yEnd; ++py)
            blend(target.pixels + py * target.pitch + xBegin, row, width);
        return;
    }

    // Texel coordinates of the pixel centres, in 1/256 texel.
    const double spanX = double(R - L), spanY = double(B - T);
    const CTexelAxis sAxis(L, R - L, uL, uR, tex->width), tAxis(T, B - T, vT, vB, tex->height);
    // The footprint decides between the two filters only when they differ.
    bool linear = state.stages[0].linearMag;
    if (state.stages[0].linearMin != linear)
    {
        const double texelsPerPixel = std::fabs((double(uR) - uL) * tex->width / (spanX / kSubPixelScale) *
                                                (double(vB) - vT) * tex->height / (spanY / kSubPixelScale));
        if (texelsPerPixel > 1.0) linear = state.stages[0].linearMin;
    }
    bool white = color == 0xFFFFFFFFu;

    // 1:1 copies: every centre falls on a texel centre, one texel per pixel, inside the texture.
    bool s0Clear = false, sLastClear = false;
    int64_t s0 = sAxis.At(xBegin, s0Clear), sLast = sAxis.At(xEnd - 1, sLastClear), t0 = tAxis.At(yBegin),
            tLast = tAxis.At(yEnd - 1);
    bool oneToOne = (s0 & 255) == 0 && (t0 & 255) == 0 && sLast - s0 == int64_t(width - 1) * 256 &&
                    tLast - t0 == (yEnd - 1 - yBegin) * 256 && (s0 >> 8) >= 0 && (sLast >> 8) < tex->width &&
                    (t0 >> 8) >= 0 && (tLast >> 8) < tex->height;
    // The coordinates are linear in the pixel position, so when both ends land exactly on the texel grid
    // every pixel between lands there too: its rounding error lies between the two end ones.
    if (oneToOne && kind != BlendKind::Generic)
    {
        kernels.copyRect(target.pixels + yBegin * target.pitch + xBegin, target.pitch,
                         tex->pixels + (t0 >> 8) * tex->pitch + (s0 >> 8), tex->pitch, width,
                         int(yEnd - yBegin), color, ctx.output, ctx.force);
        return;
    }
    uint32_t* row = rowBuffer();
    if (oneToOne)
    {
        const uint32_t* texRow = tex->pixels + (t0 >> 8) * tex->pitch + (s0 >> 8);
        for (int64_t py = yBegin; py < yEnd; ++py, texRow += tex->pitch)
        {
            const uint32_t* src = texRow;
            if (!white)
            {
                kernels.modulate(row, texRow, width, color);
                src = row;
            }
            blend(target.pixels + py * target.pitch + xBegin, src, width);
        }
        return;
    }

    // Scaled or at a sub-pixel offset: each row filters the texel columns it needs vertically (column
    // sums), then each pixel blends two neighbouring columns. Columns are counted from one left of the
    // texture: a coordinate left of -1 or right of the last texel reads the same clamped texels as -1 or the
    // last one, so indices stay within width + 2 columns however far out the coordinates go.
    // Padded for the fused row kernel, which reads whole groups of eight.
    if (scratch.column.size() < size_t(width) + 8)
    {
        scratch.column.resize(size_t(width) + 8);
        scratch.weight.resize(size_t(width) + 8);
    }
    int32_t* column = scratch.column.data();
    uint32_t* weight = scratch.weight.data();
    int32_t lowest = tex->width, highest = 0;
    // A whole texel a pixel between end columns that both lie clear of the grid's steps: the true
    // coordinate is linear in the column, so its fraction in between lies between the two end ones, clear
    // of the steps as well, and every column takes the first one's value plus whole texels. No column is
    // clamped when both ends are not.
    const bool wholeStep = linear && s0Clear && sLastClear && sLast - s0 == int64_t(width - 1) * 256 &&
                           (s0 >> 8) >= -1 && (sLast >> 8) <= tex->width - 1;
    for (int i = 0; wholeStep && i < width; ++i)
    {
        column[i] = int32_t(s0 >> 8) + 1 + i;
        weight[i] = ColumnWeight(uint32_t(s0 & 255));
    }
    if (wholeStep)
    {
        lowest = column[0];
        highest = column[width - 1];
    }
    for (int i = 0; !wholeStep && i < width; ++i)
    {
        int64_t s = sAxis.At(xBegin + i);
        if (!linear) s = NearestTexel(s);
        const int32_t c = int32_t(std::clamp<int64_t>(s >> 8, -1, tex->width - 1)) + 1;
        column[i] = c;
        weight[i] = ColumnWeight(uint32_t(s & 255));
        lowest = std::min(lowest, c);
        highest = std::max(highest, c);
    }
    // Columns lowest .. highest + 1 of the extended row; the sums start at lowest.
    bool step = true;
    for (int i = 0; i < width; ++i)
    {
        column[i] -= lowest;
        step = step && column[i] == column[0] + i && weight[i] == weight[0];
    }
    for (int i = width; i < width + 8; ++i)
    {
        column[i] = 0;
        weight[i] = 0;
    }
    const int sumColumns = highest + 2 - lowest;
    if (scratch.sums.size() < size_t(sumColumns + 8) * 4) scratch.sums.resize(size_t(sumColumns + 8) * 4);
    int16_t* sums = scratch.sums.data();
    // Texels of the extended columns lowest .. highest + 1 that lie inside the texture.
    const int texFirst = std::max(lowest - 1, 0), texLast = std::min(highest, tex->width - 1);
    int16_t* inside = sums + 4 * (texFirst + 1 - lowest);
    int16_t* lastInside = sums + 4 * (texLast + 1 - lowest);
    const bool leftEdge = lowest == 0, rightEdge = highest + 1 == tex->width + 1;
    const StepOutput output = ctx.output;
    const uint32_t force = ctx.force;
    for (int64_t py = yBegin; py < yEnd; ++py)
    {
        int64_t t = tAxis.At(py);
        if (!linear) t = NearestTexel(t);
        const uint32_t* r0 = tex->pixels + ClampIndex(t >> 8, tex->height) * tex->pitch;
        const uint32_t* r1 = tex->pixels + ClampIndex((t >> 8) + 1, tex->height) * tex->pitch;
        kernels.columnSums(inside, r0 + texFirst, r1 + texFirst, texLast - texFirst + 1, uint32_t(t & 255));
        if (leftEdge) std::memcpy(sums, inside, 8);
        if (rightEdge) std::memcpy(lastInside + 4, lastInside, 8);
        uint32_t* dst = target.pixels + py * target.pitch + xBegin;
        // The whole-pixel step in one pass; gathered columns measure faster through the row buffer.
        if (kind != BlendKind::Generic && step)
        {
            kernels.filterBlend(dst, step ? sums + 4 * column[0] : sums, step ? nullptr : column, weight,
                                width, color, output, force);
            continue;
        }
        if (step)
            kernels.blendColumnsStep(row, sums + 4 * column[0], weight[0], width);
        else
            kernels.blendColumns(row, sums, column, weight, width);
        if (!white) kernels.modulate(row, row, width, color);
        blend(dst, row, width);
    }
}

void DrawOneTriangle(const Target& target, const PipelineState& state, BlendKind kind, const TLVertex* v)
{
    for (int i = 0; i < 3; ++i)
        if (!Finite(v[i])) return;
    FloatVertex fv[3] = {ToFloatVertex(v[0]), ToFloatVertex(v[1]), ToFloatVertex(v[2])};
    bool sameColor = v[0].diffuse == v[1].diffuse && v[0].diffuse == v[2].diffuse;
    CTriangleShader shader(target, state, kind);
    bool inside = true;
    for (const FloatVertex& f : fv)
        inside = inside && std::fabs(f.x) <= kGuardBand && std::fabs(f.y) <= kGuardBand;
    if (inside)
    {
        const FloatVertex* p[3] = {&fv[0], &fv[1], &fv[2]};
        shader.Draw(p, sameColor, v[0].diffuse);
        return;
    }
    FloatVertex clipped[16];
    int n = ClipToGuardBand(fv, 3, clipped);
    for (int k = 1; k + 1 < n; ++k)
    {
        const FloatVertex* p[3] = {&clipped[0], &clipped[k], &clipped[k + 1]};
        shader.Draw(p, sameColor, v[0].diffuse);
    }
}

} // namespace

BlendKind ClassifyBlend(const PipelineState& state)
{
    if (!state.blendEnable || (state.srcFactor == Factor::One && state.dstFactor == Factor::Zero))
        return BlendKind::Replace;
    if (state.srcFactor == Factor::SrcAlpha && state.dstFactor == Factor::InvSrcAlpha)
        return BlendKind::Normal;
    if (state.srcFactor == Factor::SrcAlpha && state.dstFactor == Factor::One) return BlendKind::Additive;
    return BlendKind::Generic;
}

void BlendRow(uint32_t* dst, const uint32_t* src, int count, BlendKind kind, const PipelineState& state,
              bool targetHasAlpha)
{
    switch (kind)
    {
    case BlendKind::Replace:
        if (targetHasAlpha)
            std::memmove(dst, src, size_t(count) * 4);
        else
            for (int i = 0; i < count; ++i) dst[i] = src[i] | 0xFF000000u;
        break;
    case BlendKind::Normal:
        Kernels().blendNormal(dst, src, count, targetHasAlpha ? 0 : 0xFF000000u);
        break;
    case BlendKind::Additive:
        Kernels().blendAdditive(dst, src, count, targetHasAlpha ? 0 : 0xFF000000u);
        break;
    case BlendKind::Generic:
        for (int i = 0; i < count; ++i)
            dst[i] = BlendPixel(src[i], dst[i], state.srcFactor, state.dstFactor, targetHasAlpha);
        break;
    }
}

void ModulateRow(uint32_t* out, const uint32_t* src, int count, uint32_t color)
{
    Kernels().modulate(out, src, count, color);
}

void BilinearRow(uint32_t* out, const uint32_t* top, const uint32_t* bottom, const int32_t* x0,
                 const int32_t* x1, const uint8_t* fx, uint32_t fy, int count)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i wy1 = _mm_set1_epi16(short(fy));
    for (; i + 2 <= count; i += 2)
    {
        __m128i wx = _mm_unpacklo_epi64(_mm_set1_epi16(short(fx[i])), _mm_set1_epi16(short(fx[i + 1])));
        __m128i a = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(top[x0[i + 1]]), int(top[x0[i]])), zero);
        __m128i b = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(top[x1[i + 1]]), int(top[x1[i]])), zero);
        __m128i c = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(bottom[x0[i + 1]]), int(bottom[x0[i]])), zero);
        __m128i d = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(bottom[x1[i + 1]]), int(bottom[x1[i]])), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), BilinearPair(a, b, c, d, wx, wy1));
    }
#endif
    for (; i < count; ++i) out[i] = Bilinear(top[x0[i]], top[x1[i]], bottom[x0[i]], bottom[x1[i]], fx[i], fy);
}

#if defined(__SSE2__)
namespace
{
bool SampleStep(uint32_t* out, const TextureView& tex, bool linear, int64_t s, int64_t t, int64_t ds,
                int64_t dt, int count, uint32_t color, StepOutput mode, bool hasAlpha)
{
    return CSpanStepper(tex, linear, ds, dt, color, mode, hasAlpha).Run(out, s, t, count);
}
} // namespace
#endif

bool SampleStepRow(uint32_t* out, const TextureView& tex, bool linear, int64_t s, int64_t t, int64_t ds,
                   int64_t dt, int count, uint32_t color)
{
#if defined(__SSE2__)
    return SampleStep(out, tex, linear, s, t, ds, dt, count, color, StepOutput::Write, true);
#else
    (void)out, (void)tex, (void)linear, (void)s, (void)t, (void)ds, (void)dt, (void)count, (void)color;
    return false;
#endif
}

bool SampleStepBlendRow(uint32_t* dst, const TextureView& tex, bool linear, int64_t s, int64_t t, int64_t ds,
                        int64_t dt, int count, uint32_t color, BlendKind kind, bool targetHasAlpha)
{
#if defined(__SSE2__)
    const StepOutput mode = kind == BlendKind::Replace  ? StepOutput::Replace
                            : kind == BlendKind::Normal ? StepOutput::Normal
                                                        : StepOutput::Additive;
    if (kind == BlendKind::Generic) return false;
    return SampleStep(dst, tex, linear, s, t, ds, dt, count, color, mode, targetHasAlpha);
#else
    (void)dst, (void)tex, (void)linear, (void)s, (void)t, (void)ds, (void)dt, (void)count, (void)color,
        (void)kind, (void)targetHasAlpha;
    return false;
#endif
}

namespace
{
void BilinearGather(uint32_t* out, const uint32_t* texels, const int32_t* o00, const int32_t* o10,
                    const int32_t* o01, const int32_t* o11, const uint8_t* fx, const uint8_t* fy, int count)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 2 <= count; i += 2)
    {
        __m128i wx = _mm_unpacklo_epi64(_mm_set1_epi16(short(fx[i])), _mm_set1_epi16(short(fx[i + 1])));
        __m128i wy1 = _mm_unpacklo_epi64(_mm_set1_epi16(short(fy[i])), _mm_set1_epi16(short(fy[i + 1])));
        __m128i a =
            _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(texels[o00[i + 1]]), int(texels[o00[i]])), zero);
        __m128i b =
            _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(texels[o10[i + 1]]), int(texels[o10[i]])), zero);
        __m128i c =
            _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(texels[o01[i + 1]]), int(texels[o01[i]])), zero);
        __m128i d =
            _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(texels[o11[i + 1]]), int(texels[o11[i]])), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), BilinearPair(a, b, c, d, wx, wy1));
    }
#endif
    for (; i < count; ++i)
        out[i] = Bilinear(texels[o00[i]], texels[o10[i]], texels[o01[i]], texels[o11[i]], fx[i], fy[i]);
}
} // namespace

void DrawTriangleList(const Target& target, const PipelineState& state, const TLVertex* vertices,
                      size_t vertexCount)
{
    if (!target.pixels || target.width <= 0 || target.height <= 0) return;
    BlendKind kind = ClassifyBlend(state);
    const QuadContext quads(target, state, kind);
    // A quad is matched one ahead of its drawing and its target rows asked for then, so that their misses
    // overlap the drawing of the quad before it.
    AxisQuad quad, ahead;
    size_t aheadAt = vertexCount;
    size_t i = 0;
    while (i + 3 <= vertexCount)
    {
        const bool known = aheadAt == i;
        if (known) quad = ahead;
        if (known || (i + 6 <= vertexCount && MatchQuad(quads, vertices + i, quad)))
        {
            if (i + 12 <= vertexCount && MatchQuad(quads, vertices + i + 6, ahead))
            {
                aheadAt = i + 6;
                PrefetchQuadRows(target, ahead);
            }
            DrawAxisQuad(quads, quad, known);
            i += 6;
            continue;
        }
        DrawOneTriangle(target, state, kind, vertices + i);
        i += 3;
    }
}

void DrawLineList(const Target& target, const PipelineState& state, const TLVertex* vertices,
                  size_t vertexCount)
{
    if (!target.pixels || target.width <= 0 || target.height <= 0) return;
    BlendKind kind = ClassifyBlend(state);
    bool standard = IsStandardModulate(state);
    for (size_t i = 0; i + 2 <= vertexCount; i += 2)
    {
        const TLVertex& a = vertices[i];
        const TLVertex& b = vertices[i + 1];
        if (!Finite(a) || !Finite(b)) continue;
        // Snapped end points; the line lights one pixel per step of its major axis, at the centres
        // from the start (included) to the end (excluded), on the nearest row or column.
        // Snapped in double: far-away end points must not go through an integer conversion.
        auto snap = [](float v) { return std::floor(double(v) * kSubPixelScale + 0.5) / kSubPixelScale; };
        double ax = snap(a.x), ay = snap(a.y), bx = snap(b.x), by = snap(b.y);
        double dx = bx - ax, dy = by - ay;
        bool xMajor = std::fabs(dx) >= std::fabs(dy);
        double major0 = xMajor ? ax : ay, dMajor = xMajor ? dx : dy;
        if (dMajor == 0) continue;
        int limit = xMajor ? target.width : target.height;
        // Centres c with start <= c < end along the direction of travel, cut to the target.
        double endValue = major0 + dMajor;
        double lo = dMajor > 0 ? std::ceil(major0) : std::floor(endValue) + 1;
        double hi = dMajor > 0 ? std::ceil(endValue) - 1 : std::floor(major0);
        lo = std::max(lo, 0.0);
        hi = std::min(hi, double(limit - 1));
        for (double c = lo; c <= hi; c += 1)
        {
            double t = (c - major0) / dMajor;
            double minor = xMajor ? ay + dy * t : ax + dx * t;
            double m = std::floor(minor + 0.5);
            if (!(m >= 0 && m < (xMajor ? target.height : target.width))) continue;
            int px = int(xMajor ? c : m), py = int(xMajor ? m : c);
            uint32_t diffuse = a.diffuse;
            if (a.diffuse != b.diffuse)
            {
                uint32_t ch = 0;
                for (int shift = 0; shift < 32; shift += 8)
                {
                    double ca = (a.diffuse >> shift) & 0xFF, cb = (b.diffuse >> shift) & 0xFF;
                    ch |= uint32_t(std::floor(ca + (cb - ca) * t + 0.5)) << shift;
                }
                diffuse = ch;
            }
            uint32_t texel[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
            for (int stage = 0; stage < 2; ++stage)
            {
                const TextureView* tex = state.stages[stage].texture;
                if (!tex) continue;
                double u = a.u + (double(b.u) - a.u) * t, v = a.v + (double(b.v) - a.v) * t;
                int64_t s256 = ToFixed(u * tex->width - 0.5), t256 = ToFixed(v * tex->height - 0.5);
                texel[stage] = state.stages[stage].linearMag ? SampleLinear(*tex, s256, t256)
                                                             : SamplePoint(*tex, s256, t256);
            }
            uint32_t src = standard ? Modulate(texel[0], diffuse) : Combine(state, diffuse, texel);
            BlendRow(target.pixels + size_t(py) * target.pitch + px, &src, 1, kind, state, target.hasAlpha);
        }
    }
}

void FillRect(const Target& target, int x1, int y1, int x2, int y2, uint32_t color)
{
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, target.width);
    y2 = std::min(y2, target.height);
    // Empty, inverted or wholly outside: nothing to fill (and no row span to run backwards).
    if (x1 >= x2 || y1 >= y2) return;
    if (!target.hasAlpha) color |= 0xFF000000u;
    for (int y = y1; y < y2; ++y)
        std::fill(target.pixels + size_t(y) * target.pitch + x1,
                  target.pixels + size_t(y) * target.pitch + x2, color);
}

} // namespace ko::platform::raster
