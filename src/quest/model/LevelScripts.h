// Runs a script kept in the quest data as a Lua function of the level state "qe_level": the chunk
// "function <name>(<params>)\n<script>\nend" is run, then the function is called. A failed chunk calls
// nothing, so a previous definition of the function never runs in its place.
#pragma once

#include "lua/host/Lua.h"

#include <string>

namespace qe
{

template <class... A>
void RunScriptAsFunction(const char* name, const char* params, const std::string& script, const A&... args)
{
    if (script.empty()) return;
    ko::lua::CLua* lua = ko::lua::CLua::GetLua("qe_level");
    if (!lua) return;
    // The chunk may drop the state; it closes when this call is done with it.
    mluabind::CHost::Pin pin(lua);
    if (!lua->Run(std::string("function ") + name + "(" + params + ")\n" + script + "\nend")) return;
    lua->CallLuaFunction<void>(name, args...);
}

// Calls a function of the level state by name, when the state exists; looked up for every call, as a
// script may drop the state during the one before.
template <class... A> void CallLevelFunction(const char* name, const A&... args)
{
    if (ko::lua::CLua* lua = ko::lua::CLua::GetLua("qe_level")) lua->CallLuaFunction(name, args...);
}

} // namespace qe
