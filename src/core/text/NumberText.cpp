#include "core/text/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace ko
{
namespace core
{
namespace
{

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips the blanks and the sign; true for a minus.
bool SkipToDigits(std::string_view& text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    text.remove_prefix(i);
    return negative;
}

// Whether an out-of-range number is too small (an exponent below zero) rather than too large.
bool IsUnderflow(std::string_view number)
{
    for (size_t i = 0; i + 1 < number.size(); ++i)
        if ((number[i] == 'e' || number[i] == 'E') && number[i + 1] == '-') return true;
    return false;
}

} // namespace

int32_t ReadLeadingInt32(std::string_view text)
{
    const bool negative = SkipToDigits(text);
    int64_t value = 0;
    const int64_t limit = negative ? -int64_t(std::numeric_limits<int32_t>::min())
                                   : int64_t(std::numeric_limits<int32_t>::max());
    for (char c : text)
    {
        if (c < '0' || c > '9') break;
        if (value < limit) value = std::min<int64_t>(value * 10 + (c - '0'), limit);
    }
    return static_cast<int32_t>(negative ? -value : value);
}

namespace
{

enum class FloatText
{
    None,
    Finite,
    NotFinite
};

// The number at the start of text, and how many characters it took (its blanks and sign too).
FloatText ScanLeadingFloat(std::string_view text, float& value, size_t& used)
{
    const char* const start = text.data();
    const bool negative = SkipToDigits(text);
    double number = 0;
    // from_chars would take a second sign, which the C reading stops at.
    if (!text.empty() && text[0] == '-') text = std::string_view();
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc::invalid_argument) return FloatText::None;
    used = size_t(end - start);
    if (error == std::errc::result_out_of_range)
    {
        if (!IsUnderflow(std::string_view(text.data(), size_t(end - text.data()))))
            return FloatText::NotFinite;
        number = 0;
    }
    if (!std::isfinite(number) || std::fabs(number) > double(std::numeric_limits<float>::max()))
        return FloatText::NotFinite;
    value = static_cast<float>(negative ? -number : number);
    return FloatText::Finite;
}

} // namespace

bool ReadLeadingFloat(std::string_view text, float& value)
{
    size_t used = 0;
    float number = 0;
    switch (ScanLeadingFloat(text, number, used))
    {
    case FloatText::None:
        value = 0;
        return true;
    case FloatText::Finite:
        value = number;
        return true;
    default:
        return false;
    }
}

bool StartsWithNumber(std::string_view text)
{
    float number = 0;
    size_t used = 0;
    return ScanLeadingFloat(text, number, used) != FloatText::None;
}

int ReadLeadingFloats(std::string_view text, float* out, int count)
{
    int n = 0;
    for (; n < count; ++n)
    {
        size_t used = 0;
        const FloatText read = ScanLeadingFloat(text, out[n], used);
        if (read == FloatText::None) break;
        text.remove_prefix(used);
    }
    return n;
}

} // namespace core
} // namespace ko
