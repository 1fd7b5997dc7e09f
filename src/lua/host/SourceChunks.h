// Scripts run Lua source only. A precompiled chunk goes straight to Lua's undumper, whose checks were never
// meant to stop crafted code, so every loader a script or the engine uses refuses one before Lua sees it;
// native code (a shared object opened by package.loadlib or require) is refused before it is opened.
#pragma once

#include <lua.hpp>

#include <cstddef>

namespace mluabind::i
{

// luaL_loadbuffer for source only: a chunk that starts with the bytecode signature leaves an error
// message and gives LUA_ERRSYNTAX.
int LoadSourceBuffer(lua_State* L, const char* bytes, std::size_t size, const char* chunkName);

// Replaces loadstring, load, loadfile, dofile and require's searcher of Lua files with ones that load
// source only, and package.loadlib and require's searchers of C libraries with ones that refuse (a state
// without a base or package library keeps what it has).
void FenceChunkLoaders(lua_State* L);

} // namespace mluabind::i
