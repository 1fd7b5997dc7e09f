// What the game's window effects read: the application time, their entries in the settings group
// "Effects" and the process-wide constants of the drop and go-up effects.
#pragma once

#include "core/math/Color.h"
#include "core/math/Vector.h"

namespace ko::core
{
class CSettingsGroup;
}

namespace game
{

// The time manager's current time, ms.
float EffectNow();

// What the game's data may ask of an effect: its time and delay together at most ten seconds (a window
// takes no input while it opens, so a longer one leaves the game unusable), scales from 0 (nothing) to
// ten times the window, bounces within the virtual screen's width, and a bounce's frequency factor within
// a thousand either way (its step stays finite). Values outside are held to these and said once, naming
// their file.
constexpr float kMaxEffectTime = 10000.0f;
constexpr float kMaxEffectScale = 10.0f;
constexpr float kMaxEffectReach = 1024.0f;
constexpr float kMaxEffectFactor = 1000.0f;

// An entry's "time" and "shift_time", ms (0 when absent), held as said.
struct EffectTimes
{
    float time = 0;
    float shift = 0;
};
EffectTimes ReadEffectTimes(const ko::core::CSettingsGroup& entry);

// An entry's "end_scale", held to 0..kMaxEffectScale as said above, but for a coordinate below 0 (and one
// that is no number), which keeps scale's own: the bound would leave the window invisible for good.
void ReadEffectEndScale(const ko::core::CSettingsGroup& entry, ko::misc::FloatVector& scale);

// An entry's colour: "#a r g b" or the packed value (absent or empty: all channels 0). A text that is no
// colour gives all channels 0, and channels past 0..255 are held to it, each said once naming the file.
ko::graphics::Color ReadEffectColor(const ko::core::CSettingsGroup& entry, const char* name);

// The first "gui_effect" below the group "Effects" whose "id" is name; null when there is none.
const ko::core::CSettingsGroup* FindEffectEntry(const char* name);

// The constants of "Constants/up_down_effects": each is read, when present, by the first effect that
// needs it while it still holds its start value (negative for the two times).
struct UpDownConstants
{
    float dropTime = -900.0f; // D
    float sinTime = 2070.0f;  // S
    float sinHeight = 18.0f;  // A
    float sinKoef = 5.0f;     // K
    float goUpTime = -1.0f;   // G

    static UpDownConstants& Get();
    void LoadDropConstants();
    void LoadGoUpTime();
    // Tests only: back to the start values.
    static void ResetForTests();
};

} // namespace game
