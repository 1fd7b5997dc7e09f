// Reading the counts, times, sizes and scales of a settings group held to the range the engine honours.
#pragma once

#include "core/math/HeldNumbers.h"
#include "core/math/Vector.h"
#include "core/settings/SettingsGroup.h"

namespace ko::core
{

// A Read held to low..high (each coordinate of a point) by the one rule (core/math/HeldNumbers.h): a value
// outside gives the nearer bound, one that is no number leaves value as it was; either is said once for
// each file and place, naming the file.
void ReadFloatInRange(const CSettingsGroup& group, const StringA88& name, float& value, float low,
                      float high);
void ReadPointInRange(const CSettingsGroup& group, const StringA88& name, misc::Vector<float>& value,
                      float low, float high);
// A value already read from the group's name (text as written) held by the same rule: fallback for NaN.
float HoldGroupValue(const CSettingsGroup& group, const StringA88& name, float value, float low, float high,
                     float fallback, const std::string& text);

// Where the group's value of that name stands, for a line about it: its file, its element and id, and
// the text as written.
DataPlace PlaceInSettings(const char* channel, const CSettingsGroup& group, const StringA88& name);

} // namespace ko::core
