#include "gui/WalkDoor.h"

#include "core/log/Log.h"
#include "gui/BaseWidget.h"

namespace ko::gui
{

namespace
{
bool g_Said[5] = {};
}

bool StopWalk(Walk walk, const CBaseWidget* at)
{
    static const char* const names[] = {"loading", "layout", "update", "drawing", "input"};
    const int k = static_cast<int>(walk);
    if (g_Said[k]) return true;
    g_Said[k] = true;
    CLog::Instance().Print("gui", LogError,
                           "native stack exhausted: the widget tree's %s goes no deeper than \"%s\"; what "
                           "lies below is left out",
                           names[k], at ? at->GetId().c_str() : "(a layout box)");
    return true;
}

void ResetWalkStopsForTests()
{
    for (bool& said : g_Said) said = false;
}

} // namespace ko::gui
