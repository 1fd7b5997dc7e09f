#include "core/math/HeldNumbers.h"

#include "core/log/Log.h"
#include "core/text/String.h"

#include <algorithm>
#include <cmath>

namespace ko::core
{

float Held(float value, const HeldRange& range, float fallback)
{
    if (std::isnan(value)) return fallback;
    return std::clamp(value, range.low, range.high);
}

int32_t Held(int32_t value, int32_t low, int32_t high)
{
    return std::clamp(value, low, high);
}

namespace
{
// Where the value stands, for its line; empty when the place was said already. Values are read again at
// every use (a window at each opening, a script's load of its own group): said once for the place,
// whatever its text.
std::string FirstAt(const DataPlace& where)
{
    const std::string at = where.file.empty() ? where.place : where.file + ": " + where.place;
    return CLog::Instance().IsFirstReport("held", at) ? at : std::string();
}
} // namespace

float SayHeld(float value, const HeldRange& range, float fallback, const DataPlace& where)
{
    const float used = Held(value, range, fallback);
    const std::string at = FirstAt(where);
    if (at.empty()) return used;
    const std::string shown = ShortForLog(where.text);
    CLog::Instance().Print(where.channel, LogWarning, "%s=\"%s\" is not within %g..%g; %g is used",
                           at.c_str(), shown.c_str(), double(range.low), double(range.high), double(used));
    return used;
}

void SayNoNumber(const DataPlace& where, const std::string& used)
{
    const std::string at = FirstAt(where);
    if (at.empty()) return;
    const std::string shown = ShortForLog(where.text);
    CLog::Instance().Print(where.channel, LogWarning, "%s=\"%s\" is no finite number; %s is used", at.c_str(),
                           shown.c_str(), used.c_str());
}

} // namespace ko::core
