// The promise: whatever a script does through Lua's own libraries, it reaches no freed or foreign memory
// and cannot crash the process. The binding's own doors keep it through the ownership model
// (Ownership.h); the doors of Lua's libraries that could break it are fenced here, one unit each:
//   DebugLibrary.cpp     the debug library reaches no native object's insides, no registry, no C function
//                        of the engine and no C frame, and retypes nothing made by native code
//   SourceOnly.cpp       every loader takes Lua source only: no precompiled chunk, no native code
//   BoundedPatterns.cpp  the string library's matcher recurses only so deep
// Scripts stay trusted with files and processes (io, os), as in any Lua host.
#pragma once

#include <lua.hpp>

#include <cstddef>

namespace mluabind::i
{

// The debug library stays open to scripts, but not as a way around the binding: it cannot reach a
// holder's metatable, environment or finalizer, the registry, the locals of any frame but a Lua
// function's, nor a C function of the engine (every C function not of Lua's own libraries) or its
// upvalues (where the real metatables, the method bindings and the engine's work live), nor any C
// function's environment; and it retypes no object made by native code (holders, Lua's files,
// LuaFileSystem's objects): their metatables and environments stay, and no other value takes theirs.
// Replaces the guarded members of the state's "debug" table, when it has one.
void WrapDebugLibrary(lua_State* L);

// A precompiled chunk goes straight to Lua's undumper, whose checks were never meant to stop crafted
// code, so every loader a script or the engine uses refuses one before Lua sees it; native code (a
// shared object opened by package.loadlib or require) is refused before it is opened.
// luaL_loadbuffer for source only: a chunk that starts with the bytecode signature leaves an error
// message and gives LUA_ERRSYNTAX.
int LoadSourceBuffer(lua_State* L, const char* bytes, std::size_t size, const char* chunkName);
// Replaces loadstring, load, loadfile, dofile and require's searcher of Lua files with ones that load
// source only, and package.loadlib and require's searchers of C libraries with ones that refuse (a state
// without a base or package library keeps what it has).
void FenceChunkLoaders(lua_State* L);

// Lua 5.1's pattern matcher recurses once per repetition or capture with no depth limit, so a long
// enough pattern overflows the native stack. The string functions that match refuse such a pattern.
// The most items that recurse (?, *, +, -, parentheses, %b, %f) a pattern may hold: far beyond any
// written pattern, and about 100 KiB of native stack at worst.
constexpr std::size_t PatternRecursionBound = 1000;
// The items of the pattern, up to its first zero byte (where the matcher stops), that may recurse. An
// upper bound on the matcher's depth: characters inside a set count too.
std::size_t PatternRecursionItems(const char* pattern);
// Replaces string.find, match, gmatch and gsub (also reached as methods of strings) with ones that refuse
// a pattern past the bound and otherwise are the library's own.
void BoundPatterns(lua_State* L);

} // namespace mluabind::i
