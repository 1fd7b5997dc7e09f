// printf-style formatting of a UTF-16 format over typed arguments (ints and UTF-16 texts), for texts
// that scripts format: a conversion reads only an argument of its own kind, so a wrong format can
// never read memory a va_list would have misread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ko
{

struct FormatArg
{
    enum Kind
    {
        Int,
        Text
    };
    FormatArg(int32_t value) : kind(Int), number(value) {}
    FormatArg(const std::u16string& value) : kind(Text), text(&value) {}

    Kind kind;
    int32_t number = 0;
    const std::u16string* text = nullptr;
};

// The result stops at this many units, never inside a surrogate pair.
constexpr std::size_t MaxTypedFormatUnits = 32767;

// Conversions: %s %ls %S (text), %d %i %u %o %x %X %c (int; %c writes the code point), the flags
// "-+ #0", a width, a precision and the length letters h, l, ll (ignored but for h, which keeps 16 bits),
// and %%. Arguments are taken in order, one per conversion; a conversion whose argument is missing or
// of the other kind, or that is not one of these, is written as it stands (its argument is still
// used up). %n writes nothing and uses no argument.
std::u16string FormatTyped(const std::u16string& format, const std::vector<FormatArg>& args);

} // namespace ko
