#include "core/math/Color.h"

#include <cctype>
#include <cstdlib>

namespace ko
{
namespace graphics
{

void Color::InitARGB(int a, int r, int g, int b)
{
    *this = Color(r, g, b, a);
}

void Color::InitFromARGB(uint32_t packed)
{
    red = static_cast<int16_t>((packed >> 16) & 0xFF);
    green = static_cast<int16_t>((packed >> 8) & 0xFF);
    blue = static_cast<int16_t>(packed & 0xFF);
    alpha = static_cast<int16_t>((packed >> 24) & 0xFF);
}

uint32_t Color::ToARGB() const
{
    return (static_cast<uint32_t>(alpha & 0xFF) << 24) | (static_cast<uint32_t>(red & 0xFF) << 16) |
           (static_cast<uint32_t>(green & 0xFF) << 8) | static_cast<uint32_t>(blue & 0xFF);
}

void Color::Clamp()
{
    int16_t* channels[] = {&red, &green, &blue, &alpha};
    for (int16_t* c : channels)
    {
        if (*c < 0) *c = 0;
        if (*c > 255) *c = 255;
    }
}

Color ParseColor(const char* text)
{
    if (!text || !*text) return Color(0, 0, 0, 0);
    if (*text == '#')
    {
        // Alpha first, as in the packed form; a short list leaves the rest opaque white.
        int16_t values[4] = {255, 255, 255, 255};
        const char* p = text + 1;
        for (int i = 0; i < 4; ++i)
        {
            char* end = nullptr;
            long v = std::strtol(p, &end, 0);
            if (end == p) break;
            values[i] = static_cast<int16_t>(v);
            p = end;
        }
        return Color(values[1], values[2], values[3], values[0]);
    }
    // Read wide so both the signed form we write and an unsigned 0xAARRGGBB in decimal are understood.
    long long v = std::strtoll(text, nullptr, 10);
    Color c;
    c.InitFromARGB(static_cast<uint32_t>(v));
    return c;
}

} // namespace graphics
} // namespace ko
