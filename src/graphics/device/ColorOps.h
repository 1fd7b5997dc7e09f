// Colour modulation as drawing applies it: the call's colour times the colour on top of the stack.
#pragma once

#include "core/math/Color.h"

namespace ko::graphics
{

// Each channel becomes trunc(a x b / 255.0), clamped to 0..255.
inline Color operator*(const Color& a, const Color& b)
{
    auto mul = [](int x, int y) { return int(double(x) * double(y) / 255.0); };
    Color r(mul(a.red, b.red), mul(a.green, b.green), mul(a.blue, b.blue), mul(a.alpha, b.alpha));
    r.Clamp();
    return r;
}

inline bool IsOpaqueWhite(const Color& c)
{
    return c.red >= 255 && c.green >= 255 && c.blue >= 255 && c.alpha >= 255;
}

} // namespace ko::graphics
