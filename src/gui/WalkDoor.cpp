/*
 * StopWalk reports a stopped walk once per walk kind and always answers true, so WalkStopsAt can
 * join it to the stack check with &&.
 */
#include "gui/WalkDoor.h"

#include "core/log/Log.h"
#include "gui/BaseWidget.h"

namespace ko::gui
{

namespace
{
// By Walk.
const char* const g_Names[] = {"loading", "layout", "update", "drawing", "input"};
// One flag per name; ResetWalkStopsForTests clears them all so each walk logs again.
bool g_Said[sizeof g_Names / sizeof *g_Names] = {};
} // namespace

bool StopWalk(Walk walk, const CBaseWidget* at)
{
    const int k = static_cast<int>(walk);
    if (g_Said[k]) return true;
    g_Said[k] = true;
    CLog::Instance().Print("gui", LogError,
                           "native stack exhausted: the widget tree's %s goes no deeper than \"%s\"; what "
                           "lies below is left out",
                           g_Names[k], at ? at->GetId().c_str() : "(a layout box)");
    return true;
}

// A test hook (declared in tests/support/TestHooks.h): each walk says it again.
void ResetWalkStopsForTests()
{
    for (bool& said : g_Said) said = false;
}

} // namespace ko::gui
