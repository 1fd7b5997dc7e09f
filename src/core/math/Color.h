// RGBA colour of four signed 16-bit channels (meaningful range 0..255), opaque white by default; packs
// to 0xAARRGGBB.
#pragma once

#include <cstdint>
#include <string_view>

namespace ko
{
namespace graphics
{

struct Color
{
    int16_t red;
    int16_t green;
    int16_t blue;
    int16_t alpha;

    Color() : red(255), green(255), blue(255), alpha(255) {}
    Color(int r, int g, int b, int a)
        : red(static_cast<int16_t>(r)), green(static_cast<int16_t>(g)), blue(static_cast<int16_t>(b)),
          alpha(static_cast<int16_t>(a))
    {
    }

    void InitARGB(int a, int r, int g, int b);
    void InitFromARGB(uint32_t packed);
    // Each channel contributes its low eight bits, so an unclamped channel never spills into another.
    uint32_t ToARGB() const;
    void Clamp();

    bool operator==(const Color& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const Color& o) const { return !(*this == o); }
};

// Settings text: empty gives all channels 0; "#a r g b" reads up to four integers (C integer syntax),
// missing ones stay 255; anything else is the packed value in decimal, signed or unsigned.
Color ParseColor(const char* text);

// A colour's text read whole, for data whose damage must be said rather than drawn: the packed value in
// decimal (signed or unsigned 32-bit, blanks around it) or, when hashForm is set, "#a r g b" as ParseColor
// reads it. argb gets alpha, red, green and blue; those of the "#" form as written, for the caller to hold
// to 0..255. False, argb untouched, for a text that is no colour: words, "nan", a number with more after
// it, a packed value beyond 32 bits, a channel beyond 32 bits.
bool ReadColorText(std::string_view text, bool hashForm, long long (&argb)[4]);
// The attribute text form is FormatColor (core/XmlValueFormat.h), beside the other value formatters.

} // namespace graphics
} // namespace ko
