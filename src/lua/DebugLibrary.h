// The debug library stays open to scripts, but not as a way around the binding: it cannot reach a
// holder's metatable, environment or finalizer, the registry, nor the upvalues and locals of the
// binding's C functions (where the real metatables and the method bindings live).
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
