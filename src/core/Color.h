// A colour as four signed 16-bit channels (meaningful range 0 to 255); the default is opaque white.
#pragma once

#include <cstdint>

namespace ko::graphics
{

struct Color
{
    int16_t red = 255;
    int16_t green = 255;
    int16_t blue = 255;
    int16_t alpha = 255;

    Color() = default;
    Color(int16_t r, int16_t g, int16_t b, int16_t a) : red(r), green(g), blue(b), alpha(a) {}

    bool operator==(const Color& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const Color& o) const { return !(*this == o); }
};

} // namespace ko::graphics
