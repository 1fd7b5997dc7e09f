// The table "std" every bound state gets: numeric functions beside Lua's own, the shared
// pseudo-random generator, and the classes std.string and std.wstring with their iterators.
#pragma once

#include "lua/binding/Host.h"

namespace ko
{
namespace lua
{

// Declares "std" on the registering host; call it inside a registration bracket. Always true.
bool BindStd(mluabind::CHost& host);

// Points math.random and math.randomseed at the process's one generator, which std.rand, std.srand
// and native code share, so a fixed seed gives the same sequence everywhere.
void UseSharedRandom(lua_State* L);

} // namespace lua
} // namespace ko
