/*
 * Reads the window effects' settings from the application's settings tree: the "gui_effect"
 * entries below "Effects" and the group "Constants/up_down_effects". Each lookup starts from
 * RootChild, which gives null when there is no application, so the effects can be built without
 * one. Every number read is held to the bounds declared beside kMaxEffectTime, and a value that is
 * no number falls back as set by the caller. The up-down constants are one process-wide instance
 * whose two negative times mark "not yet read", filled by the effects' constructors on first use.
 */
#include "game/effects/EffectSettings.h"

#include "core/app/Application.h"
#include "core/math/Color.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsRange.h"
#include "core/text/NumberText.h"
#include "core/text/String.h"
#include "core/time/TimeManager.h"

#include <limits>

namespace game
{

using ko::core::CSettingsGroup;

namespace
{
// Null when no application instance exists; callers then treat the settings as absent.
const CSettingsGroup* RootChild(const char* name)
{
    ko::core::CApplication* app = ko::core::CApplication::Instance();
    return app ? app->GetSettings().GetChildRef(ko::StringA88(name)) : nullptr;
}

const CSettingsGroup& UpDownGroup()
{
    const CSettingsGroup* constants = RootChild("Constants");
    // Without "Constants" the reads below go to the shared empty group, so they find nothing.
    return constants ? constants->GetChild(ko::StringA88("up_down_effects")) : CSettingsGroup::Empty();
}

// NaN is passed to HoldGroupValue as "no number", which makes it return the given fallback.
constexpr float kNoNumber = std::numeric_limits<float>::quiet_NaN();
} // namespace

float EffectNow()
{
    return float(ko::core::CTimeManager::Instance().GetTime());
}

EffectTimes ReadEffectTimes(const CSettingsGroup& entry)
{
    EffectTimes t;
    ko::core::ReadFloatInRange(entry, ko::StringA88("time"), t.time, 0, kMaxEffectTime);
    // Read after "time" because its bound depends on it, keeping the sum within kMaxEffectTime:
    // time 7000 leaves shift at most 3000.
    ko::core::ReadFloatInRange(entry, ko::StringA88("shift_time"), t.shift, 0, kMaxEffectTime - t.time);
    return t;
}

void ReadEffectEndScale(const CSettingsGroup& entry, ko::misc::FloatVector& scale)
{
    const ko::StringA88 name("end_scale");
    if (!entry.IsValue(name)) return;
    const std::string& text = entry.GetValue(name);
    // A coordinate below 0, held to 0, would leave the window at nothing for good: it takes the effect's
    // own scale, as one that is no number or not given at all does.
    float xy[2] = {kNoNumber, kNoNumber};
    // xy starts as NaN, so a coordinate the text lacks keeps the effect's own scale: "0.5" with
    // own (1, 1) gives (0.5, 1).
    ko::core::ReadLeadingFloats(text, xy, 2);
    // A copy is needed because scale is both the fallback and the output, and scale.x is
    // overwritten first.
    const ko::misc::FloatVector own = scale;
    scale.x =
        ko::core::HoldGroupValue(entry, name, xy[0] < 0 ? kNoNumber : xy[0], 0, kMaxEffectScale, own.x, text);
    scale.y =
        ko::core::HoldGroupValue(entry, name, xy[1] < 0 ? kNoNumber : xy[1], 0, kMaxEffectScale, own.y, text);
}

ko::graphics::Color ReadEffectColor(const CSettingsGroup& entry, const char* name)
{
    ko::graphics::Color color(0, 0, 0, 0);
    const std::string& text = entry.GetValue(ko::StringA88(name));
    // An absent or empty key returns all channels 0 without any report.
    if (text.empty()) return color;
    // A text that is no colour would be read as some colour from its front ("#" and a word: opaque white
    // over the whole screen): it gives the colour of an absent key. Channels past 0..255 are held.
    long long argb[4];
    // The bool tells whether the text is a colour; argb comes in alpha, red, green, blue order,
    // matching channels.
    const bool colour = ko::graphics::ReadColorText(text, true, argb);
    int16_t* channels[] = {&color.alpha, &color.red, &color.green, &color.blue};
    // Each channel is held to 0..255 with 0 as the fallback, so 300 becomes 255 and a text that is
    // no colour gives 0 in all four.
    for (int i = 0; i < 4; ++i)
        *channels[i] = int16_t(ko::core::HoldGroupValue(
            entry, ko::StringA88(name), colour ? float(argb[i]) : kNoNumber, 0, 255, 0, text));
    return color;
}

const CSettingsGroup* FindEffectEntry(const char* name)
{
    const CSettingsGroup* effects = RootChild("Effects");
    return effects
               ? effects->GetChildByAttributeRef(ko::StringA88("gui_effect"), ko::StringA88("id"), name, true)
               : nullptr;
}

UpDownConstants& UpDownConstants::Get()
{
    // A function-local static: one instance per process, built on the first call.
    static UpDownConstants constants;
    return constants;
}

void UpDownConstants::LoadDropConstants()
{
    // A non-negative dropTime means the group was already read; its range 0..kMaxEffectTime keeps
    // any read value non-negative. The other three drop constants are read together with it.
    if (dropTime >= 0) return;
    const CSettingsGroup& group = UpDownGroup();
    ko::core::ReadFloatInRange(group, ko::StringA88("drop_time"), dropTime, 0, kMaxEffectTime);
    ko::core::ReadFloatInRange(group, ko::StringA88("sin_time"), sinTime, 0, kMaxEffectTime);
    ko::core::ReadFloatInRange(group, ko::StringA88("sin_height"), sinHeight, -kMaxEffectReach,
                               kMaxEffectReach);
    ko::core::ReadFloatInRange(group, ko::StringA88("sin_koef"), sinKoef, -kMaxEffectFactor,
                               kMaxEffectFactor);
}

void UpDownConstants::LoadGoUpTime()
{
    // Same guard as the drop time: goUpTime starts at -1 and any read value is at least 0.
    if (goUpTime >= 0) return;
    ko::core::ReadFloatInRange(UpDownGroup(), ko::StringA88("go_up_time"), goUpTime, 0, kMaxEffectTime);
}

void UpDownConstants::ResetForTests()
{
    // Assigning a fresh instance restores the negative times, so the next Load call reads the
    // group again.
    Get() = UpDownConstants();
}

} // namespace game
