// The promise: whatever a script does through Lua's own libraries, it reaches no freed or foreign memory
// and cannot crash the process. The binding's own doors keep it through the ownership model
// (Ownership.h); the doors of Lua's libraries that could break it are fenced here, one unit each:
//   DebugLibrary.cpp     the debug library reaches no native object's insides, no registry, no C function
//                        of the engine and no C frame, and retypes nothing made by native code
//   SourceOnly.cpp       every loader takes Lua source only: no precompiled chunk, no native code
//   BoundedPatterns.cpp  the string library's matcher recurses only so deep
//   NativeStack.cpp      native recursion through Lua, across states too, ends in a Lua error before
//                        the thread's native stack does
// Scripts stay trusted with files and processes (io, os), as in any Lua host.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstdint>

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

// Lua counts at most 200 nested C calls in each state (LUAI_MAXCCALLS of Lua 5.1; an error handler may
// nest 25 more), but not across states, and a state may call into another (CLua.Run) up to
// CHost::MaxNesting deep: chained through states, Lua's own nesting would overflow any stack. So every
// native entry that can recurse is a door that checks the native stack left on its thread against one
// margin, and below it raises an ordinary Lua error, "native stack exhausted": each call from native code
// into a state (RunProtected's entry, Run, LoadScript, Compile), gsub and its replacement, and a state's
// close, whose finalizers start Lua's count anew (below the floor it waits, CHost::Dispose). The walks of
// the widget tree are doors of their own kind: below the floor they go no deeper (gui/WalkDoor.h).
//
// The margin is the deepest native stack a path between two doors can take, worked out from a bound, not
// from the shapes tried: Lua's count times the costliest level a finalizer can nest in with no door between
// (a finalizer restarts the collector and calls a function whose collection check runs the next finalizer
// inside that function's frame; Lua's own buffer-holding functions, an 8 KiB luaL_Buffer each, make the
// costliest, LuaCallLevel), and on top the deepest native path the engine's code can take, from the
// compiler's call graph: every recursion of the engine is listed with its bound (a door at each level, a
// depth limit or a bound in the structure) in tools/callgraph/recursions.txt, and the check there adds the
// frames along the deepest path, walks nested inside each other counted together. CI runs it on the tests'
// build and says the figures; tests/luaapi/NativeStackBudgetTest.cpp measures the paths it can drive and
// holds them below the margin.
// The main thread's stack is 8 MiB by default and smaller under a player's lower `ulimit -s`, so the game
// runs on a thread of its own whose stack it sets: NativeStackWanted, the margin and 12 MiB for the
// scripts' own nesting (game/main.cpp), whatever the shell's limit. The whole run is on that thread: SDL is
// started, the window made and its events pumped there; the first thread only waits and returns the run's
// status. SIGINT and SIGTERM, whichever thread takes them, are passed on by SDL as a quit the game
// thread's next pump reads. Where no such thread can be made, the game runs on the first thread, with its
// own floor. A thread whose stack is no bigger than the margin cannot hold what runs between two doors:
// its floor lies above its stack, and every door refuses. The check is one compare at every door and at
// every level of a walk that goes deeper.
constexpr std::size_t NativeStackMargin = std::size_t(4) << 20;
// A level of Lua's nesting at its costliest (measured: 9.4 KiB; Lua is not built here, so its frames are
// not in the call graph).
constexpr std::size_t LuaCallLevel = 10240;
constexpr std::size_t NativeStackWanted = NativeStackMargin + (std::size_t(12) << 20);
// This thread's lowest stack address plus the margin; UINTPTR_MAX until the thread's first check, 0
// where its bounds are unknown (then nothing is refused).
inline thread_local std::uintptr_t t_NativeStackFloor = UINTPTR_MAX;
// Finds and keeps this thread's floor (pthread_getattr_np: the main thread's from its stack limit).
[[gnu::cold]] std::uintptr_t FindNativeStackFloor();
// The one check every door makes: a compare of the stack pointer (the real stack's, also where ASan keeps
// locals on its fake stack) with the thread's floor. Read as it is, so the function asking keeps no frame
// pointer for it: a widget's update, asked at every level, costs nothing more.
inline bool NativeStackLow()
{
#if defined(__x86_64__)
    std::uintptr_t here;
    asm("mov %%rsp, %0" : "=r"(here));
#else
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#endif
    return __builtin_expect(here < t_NativeStackFloor, 0) && here < FindNativeStackFloor();
}
// A door inside a C function or a protected call: raises "native stack exhausted" on L when low.
int RaiseNativeStackExhausted(lua_State* L);
inline void CheckNativeStack(lua_State* L)
{
    if (NativeStackLow()) RaiseNativeStackExhausted(L);
}
// A door for native code outside any protected call: 0, or LUA_ERRRUN with the error on L's stack, as a
// failed lua_pcall leaves it.
int NativeStackDoor(lua_State* L);

// Lua 5.1's pattern matcher recurses once per repetition or capture with no depth limit, so a long
// enough pattern overflows the native stack. The string functions that match refuse such a pattern: the
// cheap first fence, before the native stack budget. The most items that recurse (?, *, +, -,
// parentheses, %b, %f) a pattern may hold: far beyond any written pattern, and about 100 KiB of native
// stack at worst for one call (a chain of calls, a gsub's replacement calling gsub, meets the budget).
constexpr std::size_t PatternRecursionBound = 1000;
// The items of the pattern, up to its first zero byte (where the matcher stops), that may recurse. An
// upper bound on the matcher's depth: characters inside a set count too.
std::size_t PatternRecursionItems(const char* pattern);
// Replaces string.find, match, gmatch and gsub (also reached as methods of strings, and gfind, where it is
// gmatch's old name) with ones that refuse a pattern past the bound (and gsub a call below the native
// stack budget), and otherwise are the library's own.
void BoundPatterns(lua_State* L);

} // namespace mluabind::i
