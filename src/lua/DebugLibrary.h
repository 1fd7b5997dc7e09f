// The debug library stays open to scripts, but not as a way around the binding: it cannot reach a
// holder's metatable, environment or finalizer, the registry, the locals of any C frame, nor a C
// function of the engine (every C function not of Lua's own libraries) or its upvalues and environment
// (where the real metatables, the method bindings and the engine's work live).
#pragma once

#include <lua.hpp>

namespace mluabind::i
{

// Pushes a C closure of the binding with n upvalues from the top of the stack. Its environment marks it
// as the binding's, which is how the debug library tells it from a script's or a library's function.
void PushBindingClosure(lua_State* L, lua_CFunction fn, int n);
bool IsBindingFunction(lua_State* L, int index);

// Replaces the guarded members of the state's "debug" table, when it has one.
void WrapDebugLibrary(lua_State* L);

} // namespace mluabind::i
