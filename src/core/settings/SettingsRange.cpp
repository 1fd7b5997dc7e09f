#include "core/settings/SettingsRange.h"

#include "core/math/HeldNumbers.h"
#include "core/settings/Settings.h"
#include "core/text/NumberText.h"
#include "core/text/String.h"

#include <cmath>
#include <limits>

namespace ko::core
{
namespace
{
// "<element> \"<id>\" <name>": where a value stands in its file.
std::string PlaceOf(const CSettingsGroup& group, const StringA88& name)
{
    std::string place = group.GetId().c_str();
    const std::string& id = group.GetValue(StringA88("id"));
    if (!id.empty()) place += " \"" + ShortForLog(id) + "\"";
    return place + " " + name.c_str();
}

// The value when it is in range; else the one the rule holds it to, said with its file, its place and its
// text (the group's value when none is given).
float Held(const CSettingsGroup& group, const StringA88& name, float read, float low, float high,
           float fallback, const std::string* text = nullptr)
{
    return HeldFromData(read, HeldRange{low, high}, fallback,
                        [&]
                        {
                            DataPlace where = PlaceInSettings("core", group, name);
                            if (text) where.text = *text;
                            return where;
                        });
}
} // namespace

DataPlace PlaceInSettings(const char* channel, const CSettingsGroup& group, const StringA88& name)
{
    return DataPlace{channel, CSettings::FileOf(group), PlaceOf(group, name), group.GetValue(name)};
}

float HoldGroupValue(const CSettingsGroup& group, const StringA88& name, float value, float low, float high,
                     float fallback, const std::string& text)
{
    return Held(group, name, value, low, high, fallback, &text);
}

void ReadFloatInRange(const CSettingsGroup& group, const StringA88& name, float& value, float low, float high)
{
    // NaN stays when the value is absent, or when its text is no number, which the read has said.
    float read = std::numeric_limits<float>::quiet_NaN();
    group.ReadFloat(name, read);
    if (std::isnan(read)) return;
    value = Held(group, name, read, low, high, value);
}

void ReadPointInRange(const CSettingsGroup& group, const StringA88& name, misc::Vector<float>& value,
                      float low, float high)
{
    if (!group.IsValue(name)) return;
    // A coordinate that is no finite number, or not given at all, stays NaN: it keeps value's own and is
    // said (0 would pass as a number: a scale of nothing).
    float xy[2] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
    const std::string& text = group.GetValue(name);
    ReadLeadingFloats(text, xy, 2);
    const misc::Vector<float> read(xy[0], xy[1]);
    value.x = Held(group, name, read.x, low, high, value.x, &text);
    value.y = Held(group, name, read.y, low, high, value.y, &text);
}

} // namespace ko::core
