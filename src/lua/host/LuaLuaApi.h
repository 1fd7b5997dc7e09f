// The table ko.lua: the class CLua (Lua states made and driven from scripts), CLua.GetLua and BindKO.
#pragma once

namespace ko
{
namespace lua
{

class CLua;

// Declares ko.lua on the state inside a registration bracket of its own; BindKO's fourth step.
void RegisterLuaLuaApi(CLua& state);

} // namespace lua
} // namespace ko
