/*
 * Keeps one process-wide map from window handle to sink, created on first use. Registering null
 * removes the handle, and looking up an unknown handle returns null.
 */
#include "platform/d3d9/PresentSink.h"

#include <map>

namespace ko::platform
{

namespace
{
std::map<WindowHandle, IPresentSink*>& Sinks()
{
    static std::map<WindowHandle, IPresentSink*> sinks;
    return sinks;
}
} // namespace

void RegisterPresentSink(WindowHandle window, IPresentSink* sink)
{
    // A later registration for the same handle replaces the earlier sink.
    if (sink)
        Sinks()[window] = sink;
    else
        Sinks().erase(window);
}

void UnregisterPresentSink(WindowHandle window)
{
    Sinks().erase(window);
}

IPresentSink* FindPresentSink(WindowHandle window)
{
    auto it = Sinks().find(window);
    return it == Sinks().end() ? nullptr : it->second;
}

} // namespace ko::platform
