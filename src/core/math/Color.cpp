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

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One integer of C syntax (sign, then 0x hexadecimal, 0 octal or decimal) at the front of text, which it
// leaves after the number; false when there is none or it does not fit 33 bits.
bool TakeInteger(std::string_view& text, long long& value)
{
    size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    int base = 10;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
    {
        base = 16;
        i += 2;
    }
    else if (i < text.size() && text[i] == '0')
        base = 8;
    const size_t first = i;
    long long v = 0;
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : 99;
        if (digit >= base) break;
        v = v * base + digit;
        if (v > 0x1FFFFFFFFll) return false;
    }
    if (i == first) return false;
    value = negative ? -v : v;
    text.remove_prefix(i);
    return true;
}

void SkipBlanks(std::string_view& text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
}
} // namespace

bool ReadColorText(std::string_view text, bool hashForm, long long (&argb)[4])
{
    SkipBlanks(text);
    long long read[4] = {255, 255, 255, 255};
    if (hashForm && !text.empty() && text.front() == '#')
    {
        text.remove_prefix(1);
        for (int i = 0; i < 4; ++i)
        {
            SkipBlanks(text);
            if (text.empty()) break;
            if (!TakeInteger(text, read[i]) || read[i] < -0x80000000ll || read[i] > 0x7FFFFFFFll)
                return false;
        }
    }
    else
    {
        // Decimal only: a leading 0 is no octal here, and the packed value may be written either way.
        long long v = 0;
        const bool negative = !text.empty() && text.front() == '-';
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
        size_t digits = 0;
        for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits)
            if ((v = v * 10 + (text[digits] - '0')) > 0xFFFFFFFFll) return false;
        if (digits == 0) return false;
        text.remove_prefix(digits);
        if (negative) v = -v;
        if (v < -0x80000000ll) return false;
        const uint32_t packed = static_cast<uint32_t>(v);
        read[0] = packed >> 24;
        read[1] = (packed >> 16) & 0xFF;
        read[2] = (packed >> 8) & 0xFF;
        read[3] = packed & 0xFF;
    }
    SkipBlanks(text);
    if (!text.empty()) return false;
    for (int i = 0; i < 4; ++i) argb[i] = read[i];
    return true;
}

} // namespace graphics
} // namespace ko
