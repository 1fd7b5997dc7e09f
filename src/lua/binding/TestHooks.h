// Hooks for tests only, kept out of the binding's own headers: null in the game, each costs one compare
// where it is met. The test tools reach them, and the state they read, through tests/support/TestHooks.h.
#pragma once

namespace mluabind
{

class CHost;

namespace test_hooks
{

// The native doors into a state. A hook run first at each door (once the door holds what a call through
// it holds), standing for whatever a script run there could do.
enum class Door
{
    // Every protected call from native code (RunProtected): calls by name and the widgets' events,
    // look-ups, collections, the registrations' placements.
    Protected,
    Run,
    LoadScript,
    Compile,
    // A step of the collector's recovery: it runs the finalizers still pending.
    Recovery,
    Finalizer,
    // The state is about to close: whatever its finalizers could do elsewhere. The state itself takes no
    // work by then (a named state has left the registry, its holders read as gone).
    Close,
    Count
};
using CrossingHook = void (*)(CHost* host, Door door);
inline CrossingHook g_CrossingHook = nullptr;

inline void Crossing(CHost* host, Door door)
{
    if (g_CrossingHook) g_CrossingHook(host, door);
}

} // namespace test_hooks
} // namespace mluabind
