// The native stack budget's door inside the widget tree's own walks. A tree nests up to MaxDepth widgets
// (and a window up to as many child windows), and a level of a load alone takes kilobytes of native
// stack, so a walk started near the floor (by a script's call, a Lua widget's handler) would run off the
// stack with no door on the way. Every walk asks at each level it goes deeper, one compare while there is
// room; below the floor it goes no deeper: what lies below is not loaded, laid out, updated, drawn or given
// the event, and that is said once for each walk. It never raises: a walk the frame loop runs has no Lua call
// around it to catch an error.
#pragma once

#include "lua/binding/memorysafety/MemorySafety.h"

namespace ko::gui
{

class CBaseWidget;

enum class Walk
{
    Load,
    Layout,
    Update,
    Draw,
    Input,
};

// Says that the walk stops at the widget (null for a pure layout box), the first time for that walk; true.
[[gnu::cold]] bool StopWalk(Walk walk, const CBaseWidget* at);

inline bool WalkStopsAt(Walk walk, const CBaseWidget* at)
{
    return mluabind::i::NativeStackLow() && StopWalk(walk, at);
}

} // namespace ko::gui
