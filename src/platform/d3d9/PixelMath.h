// The arithmetic rules of the software device, each defined once here: 8-bit products and blends
// round to nearest, texel coordinates and filter weights are in 1/256 texel, positions snap to
// 1/256 pixel. Fast paths must give the same bytes as these functions (tests compare them).
#pragma once

#include <cmath>
#include <cstdint>

namespace ko::platform::raster
{

constexpr int kSubPixelBits = 8;
constexpr int kSubPixelScale = 1 << kSubPixelBits;

// round(x / 255) for 0 <= x <= 2 * 255 * 255; x / 255 is never exactly half-way since 255 is odd.
inline uint32_t Div255Round(uint32_t x)
{
    return (x + 127) / 255;
}

// round(a * b / 255) for 8-bit a and b.
inline uint32_t Mul8(uint32_t a, uint32_t b)
{
    return Div255Round(a * b);
}

inline uint32_t ChanA(uint32_t c)
{
    return c >> 24;
}
inline uint32_t ChanR(uint32_t c)
{
    return (c >> 16) & 0xFF;
}
inline uint32_t ChanG(uint32_t c)
{
    return (c >> 8) & 0xFF;
}
inline uint32_t ChanB(uint32_t c)
{
    return c & 0xFF;
}
inline uint32_t PackArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// MODULATE of two ARGB colours, per channel round(a * b / 255).
inline uint32_t Modulate(uint32_t x, uint32_t y)
{
    return PackArgb(Mul8(ChanA(x), ChanA(y)), Mul8(ChanR(x), ChanR(y)), Mul8(ChanG(x), ChanG(y)),
                    Mul8(ChanB(x), ChanB(y)));
}

// Blend factors as 0..255 weights; the blend is min(255, round((s * fs + d * fd) / 255)) per channel.
enum class Factor : uint8_t
{
    Zero,
    One,
    SrcAlpha,
    InvSrcAlpha,
    DestAlpha,
    InvDestAlpha
};

inline uint32_t FactorWeight(Factor f, uint32_t srcA, uint32_t dstA)
{
    switch (f)
    {
    case Factor::Zero:
        return 0;
    case Factor::One:
        return 255;
    case Factor::SrcAlpha:
        return srcA;
    case Factor::InvSrcAlpha:
        return 255 - srcA;
    case Factor::DestAlpha:
        return dstA;
    case Factor::InvDestAlpha:
        return 255 - dstA;
    }
    return 255;
}

inline uint32_t BlendChannel(uint32_t s, uint32_t fs, uint32_t d, uint32_t fd)
{
    uint32_t v = Div255Round(s * fs + d * fd);
    return v > 255 ? 255 : v;
}

// The reference blend of one pixel. A target without alpha (X8R8G8B8) reads as alpha 255 and keeps 255.
inline uint32_t BlendPixel(uint32_t src, uint32_t dst, Factor srcF, Factor dstF, bool targetHasAlpha)
{
    uint32_t sa = ChanA(src);
    uint32_t da = targetHasAlpha ? ChanA(dst) : 255;
    uint32_t fs = FactorWeight(srcF, sa, da);
    uint32_t fd = FactorWeight(dstF, sa, da);
    uint32_t a = targetHasAlpha ? BlendChannel(sa, fs, da, fd) : 255;
    return PackArgb(a, BlendChannel(ChanR(src), fs, ChanR(dst), fd),
                    BlendChannel(ChanG(src), fs, ChanG(dst), fd),
                    BlendChannel(ChanB(src), fs, ChanB(dst), fd));
}

// Snaps a window coordinate to the 1/256 pixel grid, rounding half-way values up.
inline int64_t SnapCoordinate(float v)
{
    return static_cast<int64_t>(std::floor(double(v) * kSubPixelScale + 0.5));
}

// Bilinear sample of four texels with weights fx, fy in 1/256: each channel is
// round((c00 (256-fx)(256-fy) + c10 fx (256-fy) + c01 (256-fx) fy + c11 fx fy) / 65536), half-way up.
inline uint32_t Bilinear(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx, uint32_t fy)
{
    uint32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        uint32_t v = ((c00 >> shift) & 0xFF) * w00 + ((c10 >> shift) & 0xFF) * w10 +
                     ((c01 >> shift) & 0xFF) * w01 + ((c11 >> shift) & 0xFF) * w11;
        out |= ((v + 32768) >> 16) << shift;
    }
    return out;
}

} // namespace ko::platform::raster
