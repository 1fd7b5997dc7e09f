/*
 * Reads a signed decimal int from a bounded character range, clamping rather than overflowing.
 */
#include "core/text/Decimal.h"

#include <climits>

namespace ko
{

int ParseDecimal(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')) ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    long long v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
    {
        v = v * 10 + (*p - '0');
        // Capped at INT_MAX + 1 so "-2147483648" negates to INT_MIN exactly; a positive value at
        // the cap is cut back to INT_MAX below.
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<int>(v);
}

} // namespace ko
