/*
 * Formats floats and ints as attribute text in one shared 256-byte buffer, defined here for every
 * formatter; FormatBool returns fixed literals instead.
 */
#include "core/xml/XmlValueFormat.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace ko::misc
{
namespace detail
{
// Shared by every formatter (see the header).
char g_FormatBuffer[256];
} // namespace detail

int FloatPrecision(float x)
{
    // For 2.5 the scaled fraction is 500, giving 3 decimals ("2.500"); for -4.0 it is 0, giving
    // "-4".
    const float fraction = (x - std::trunc(x)) * 1000.0f;
    return fraction == 0.0f ? 0 : 3;
}

const char* FormatFloat(float value)
{
    std::snprintf(detail::g_FormatBuffer, sizeof(detail::g_FormatBuffer), "%.*f", FloatPrecision(value),
                  static_cast<double>(value));
    return detail::g_FormatBuffer;
}

const char* FormatInt(int value)
{
    std::snprintf(detail::g_FormatBuffer, sizeof(detail::g_FormatBuffer), "%d", value);
    return detail::g_FormatBuffer;
}

const char* FormatBool(bool value)
{
    return value ? "true" : "false";
}

} // namespace ko::misc
