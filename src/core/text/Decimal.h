// The one reader of decimal numbers in data texts: integers read the way the C library's atoi reads
// them, floats the way atof reads decimal text, but locale-free and held at the bounds of the target
// type instead of overflowing.
#pragma once

namespace ko
{

// Blanks, an optional sign, then the digits up to the first other character; 0 when there are none.
// Values past the int range give INT_MAX or INT_MIN.
int ParseDecimal(const char* begin, const char* end);

// Blanks, then an optional sign, digits with an optional '.' and fraction, and an optional exponent,
// up to the first other character; 0 when there are no digits. Only decimal text is read (no
// "inf", "nan" or hexadecimal spellings), and values past the float range give +-FLT_MAX, so the result
// is always finite. stop, when given, gets the first character not read (begin when nothing was).
float ParseDecimalFloat(const char* begin, const char* end, const char** stop = nullptr);

// Up to count numbers, each after optional blanks, the way "%f %f ..." scans them: reading stops at the
// first text that is not a number. Returns how many were read; the rest of out is left as it was.
int ParseDecimalFloats(const char* begin, const char* end, float* out, int count);

} // namespace ko
