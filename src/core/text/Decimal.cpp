#include "core/text/Decimal.h"

#include <cfloat>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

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
    if (stop) *stop = begin;
    const char* p = begin;
    while (p < end && IsBlank(*p)) ++p;
    const char* number = p;
    if (p < end && (*p == '-' || *p == '+')) ++p;
    bool digits = false;
    for (; p < end && IsDigit(*p); ++p) digits = true;
    if (p < end && *p == '.')
        for (++p; p < end && IsDigit(*p); ++p) digits = true;
    if (!digits) return 0.0f;
    if (p < end && (*p == 'e' || *p == 'E'))
    {
        const char* q = p + 1;
        if (q < end && (*q == '-' || *q == '+')) ++q;
        if (q < end && IsDigit(*q))
        {
            while (q < end && IsDigit(*q)) ++q;
            p = q;
        }
    }
    if (stop) *stop = p;

    // The scanned text alone goes to the C library, in the "C" locale, so nothing else is read.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string text(number, p);
    const double v = strtod_l(text.c_str(), nullptr, c);
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(v);
}

int ParseDecimalFloats(const char* begin, const char* end, float* out, int count)
{
    int n = 0;
    for (const char* p = begin; n < count; ++n)
    {
        const char* stop = p;
        const float v = ParseDecimalFloat(p, end, &stop);
        if (stop == p) break;
        out[n] = v;
        p = stop;
    }
    return n;
}

} // namespace ko
