// Numbers at the start of a text from a data file, read the way the C library's atoi and atof read them
// (leading blanks, an optional sign, then the longest number; no number at all gives 0) but independent
// of the locale and clamped to the target type instead of overflowing.
#pragma once

#include <cstdint>
#include <string_view>

namespace ko
{
namespace core
{

// Beyond the 32-bit range the value stops at INT32_MIN or INT32_MAX.
int32_t ReadLeadingInt32(std::string_view text);

// False, with value untouched, when the number is not finite as a float ("inf", "nan" or a value
// beyond the float range), so the caller keeps its default.
bool ReadLeadingFloat(std::string_view text, float& value);

// True when the text, after blanks and a sign, starts with a number, finite or not ("abc" and "" do not).
bool StartsWithNumber(std::string_view text);

// Up to count numbers, each after optional blanks, the way "%f %f ..." scans them: reading stops at the
// first text that is no number. A number that is not finite as a float leaves its place in out as it
// was. Returns how many numbers were read.
int ReadLeadingFloats(std::string_view text, float* out, int count);

} // namespace core
} // namespace ko
