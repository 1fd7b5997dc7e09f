// The table ko.lua: the class CLua (Lua states made and driven from scripts), CLua.GetLua and BindKO.
#pragma once

namespace ko
{
namespace lua
{

class CLua;

// Declares ko.lua on the state inside a registration bracket of its own; BindKO's fourth step.
void RegisterLuaLuaApi(CLua& state);

// A state is closing: the views of it that other states took with CLua.GetLua read as gone (empty) from
// now on, and the views this state took are forgotten.
void ForgetStateViews(CLua& closing);

} // namespace lua
} // namespace ko
