#include "core/math/HeldNumbers.h"

#include "core/log/Log.h"
#include "core/log/RefusalWatch.h"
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
std::string PlaceOf(const DataPlace& where)
{
    return where.file.empty() ? where.place : where.file + ": " + where.place;
}
// Where the value stands, for its line; empty when the place was said already. Values are read again at
// every use (a window at each opening, a script's load of its own group): said once for the place,
// whatever its text.
std::string FirstAt(const DataPlace& where, const char* what = "held")
{
    const std::string at = PlaceOf(where);
    return CLog::Instance().IsFirstReport(what, at) ? at : std::string();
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

namespace
{
// The place's line with the text as written and what is said of it, once for the place.
void SayOnce(const DataPlace& where, const std::string& said)
{
    const std::string at = FirstAt(where);
    if (at.empty()) return;
    const std::string shown = ShortForLog(where.text);
    CLog::Instance().Print(where.channel, LogWarning, "%s=\"%s\" %s", at.c_str(), shown.c_str(),
                           said.c_str());
}
} // namespace

void SayNoNumber(const DataPlace& where, const std::string& used)
{
    SayOnce(where, "is no finite number; " + used + " is used");
}

void SayKept(const DataPlace& where, const std::string& why)
{
    SayOnce(where, why + "; it is used as written");
}

void SayRefused(const DataPlace& where, const std::string& why)
{
    const std::string shown = ShortForLog(where.text);
    // A script's call hears it at every load; the log, once for the place.
    RefusalWatch::Keep(PlaceOf(where) + "=\"" + shown + "\" is refused: " + why);
    const std::string at = FirstAt(where, "refused");
    if (at.empty()) return;
    CLog::Instance().Print(where.channel, LogError, "%s=\"%s\" is refused: %s", at.c_str(), shown.c_str(),
                           why.c_str());
}

} // namespace ko::core
