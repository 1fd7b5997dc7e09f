/*
 * Holds a data file's value to low..high through HeldFromData, passing a lambda that builds the
 * DataPlace from the channel, file, place and text.
 */
#include "core/text/DataRange.h"

#include "core/math/HeldNumbers.h"

namespace ko::core
{

float HoldInRange(float value, float low, float high, float fallback, const char* channel,
                  const std::string& file, const std::string& place, const std::string& text)
{
    return HeldFromData(value, HeldRange{low, high}, fallback,
                        [&] {
                            return DataPlace{channel, file, place, text};
                        });
}

} // namespace ko::core
