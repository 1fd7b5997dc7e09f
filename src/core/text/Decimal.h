// The one reader of decimal integers in data texts: read the way the C library's atoi reads them, but
// locale-free and held at the bounds of a signed 32-bit int instead of overflowing.
#pragma once

namespace ko
{

// Blanks, an optional sign, then the digits up to the first other character; 0 when there are none.
// Values past the int range give INT_MAX or INT_MIN.
int ParseDecimal(const char* begin, const char* end);

} // namespace ko
