// The value formatters for the engine's value types; they share the formatters' one buffer.
#include <cstdint>
#include <cstdio>

#include "core/xml/XmlValueFormat.h"

namespace ko::misc
{
namespace detail
{
extern char g_FormatBuffer[256];
} // namespace detail

const char* FormatVector(const Vector<float>& value)
{
    std::snprintf(detail::g_FormatBuffer, sizeof(detail::g_FormatBuffer), "%.*f %.*f",
                  FloatPrecision(value.x), static_cast<double>(value.x), FloatPrecision(value.y),
                  static_cast<double>(value.y));
    return detail::g_FormatBuffer;
}

const char* FormatColor(const ko::graphics::Color& value)
{
    std::snprintf(detail::g_FormatBuffer, sizeof(detail::g_FormatBuffer), "%d",
                  static_cast<int32_t>(value.ToARGB()));
    return detail::g_FormatBuffer;
}

} // namespace ko::misc
