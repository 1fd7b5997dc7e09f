#include "core/text/Decimal.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cstddef>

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
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<int>(v);
}

} // namespace ko

namespace ko
{

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

float ParseDecimalFloat(const char* begin, const char* end, const char** stop)
{
    const char* p = begin;
    while (p < end && IsBlank(*p)) ++p;
    const char* start = p;
    if (p < end && (*p == '-' || *p == '+')) ++p;
    const char* digits = p;
    while (p < end && IsDigit(*p)) ++p;
    size_t count = size_t(p - digits);
    if (p < end && *p == '.')
    {
        ++p;
        const char* fraction = p;
        while (p < end && IsDigit(*p)) ++p;
        count += size_t(p - fraction);
    }
    if (count == 0)
    {
        if (stop) *stop = begin;
        return 0.0f;
    }
    // An exponent counts only with at least one digit after its sign.
    if (p < end && (*p == 'e' || *p == 'E'))
    {
        const char* e = p + 1;
        if (e < end && (*e == '-' || *e == '+')) ++e;
        if (e < end && IsDigit(*e))
        {
            p = e;
            while (p < end && IsDigit(*p)) ++p;
        }
    }
    if (stop) *stop = p;
    // from_chars reads no leading '+' and never consults the locale.
    const char* text = *start == '+' ? start + 1 : start;
    double value = 0.0;
    const auto result = std::from_chars(text, p, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Past a double's range: the decimal magnitude (where the first significant digit sits, moved
        // by the exponent) tells an overflow from an underflow.
        long magnitude = 0;
        bool seenDigit = false;
        const char* q = digits;
        for (; q < p && IsDigit(*q); ++q)
        {
            if (seenDigit || *q != '0')
            {
                seenDigit = true;
                ++magnitude;
            }
        }
        if (q < p && *q == '.')
        {
            for (++q; q < p && IsDigit(*q) && !seenDigit; ++q)
            {
                if (*q == '0')
                    --magnitude;
                else
                    seenDigit = true;
            }
        }
        while (q < p && *q != 'e' && *q != 'E') ++q;
        if (q < p) magnitude += ParseDecimal(q + 1, p);
        const bool negative = *start == '-';
        if (magnitude <= 0) return negative ? -0.0f : 0.0f;
        return negative ? -FLT_MAX : FLT_MAX;
    }
    if (value > FLT_MAX) return FLT_MAX;
    if (value < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(value);
}

int ParseDecimalFloats(const char* begin, const char* end, float* out, int count)
{
    int read = 0;
    const char* p = begin;
    for (; read < count; ++read)
    {
        const char* stop = p;
        const float v = ParseDecimalFloat(p, end, &stop);
        if (stop == p) break;
        out[read] = v;
        p = stop;
    }
    return read;
}

} // namespace ko
