// The debug library stays open to scripts, but not as a way around the binding: it cannot reach a
// holder's metatable, environment or finalizer, the registry, the locals of any C frame, nor a C
// function of the engine (every C function not of Lua's own libraries) or its upvalues and environment
// (where the real metatables, the method bindings and the engine's work live).
#pragma once

#include <lua.hpp>

namespace mluabind::i
{

// Replaces the guarded members of the state's "debug" table, when it has one.
void WrapDebugLibrary(lua_State* L);

} // namespace mluabind::i
