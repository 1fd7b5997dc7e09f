// The debug library stays open to scripts, but not as a way around the binding: it cannot reach a
// holder's metatable, environment or finalizer, the registry, the locals of any frame but a Lua
// function's, nor a C function of the engine (every C function not of Lua's own libraries) or its
// upvalues (where the real metatables, the method bindings and the engine's work live), nor any C
// function's environment; and it retypes no object made by native code (holders, Lua's files,
// LuaFileSystem's objects): their metatables and environments stay, and no other value takes theirs.
#pragma once

#include <lua.hpp>

namespace mluabind::i
{

// Replaces the guarded members of the state's "debug" table, when it has one.
void WrapDebugLibrary(lua_State* L);

} // namespace mluabind::i
