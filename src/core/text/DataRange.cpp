#include "core/text/DataRange.h"

#include "core/log/Log.h"
#include "core/text/String.h"

#include <cmath>

namespace ko::core
{

float HoldInRange(float value, float low, float high, float fallback, const char* channel,
                  const std::string& file, const std::string& place, const std::string& text)
{
    if (value >= low && value <= high) return value;
    const float used = std::isnan(value) ? fallback : value < low ? low : high;
    const std::string where = file.empty() ? place : file + ": " + place;
    const std::string shown = ShortForLog(text);
    // Read again at every use (a window's effect at each opening): said once.
    if (CLog::Instance().IsFirstReport("out of range " + where + "=" + shown))
        CLog::Instance().Print(channel, LogWarning, "%s=\"%s\" is not within %g..%g; %g is used",
                               where.c_str(), shown.c_str(), double(low), double(high), double(used));
    return used;
}

} // namespace ko::core
