// The Lua table "ko.sound": empty, since scripts reach sound through ko.core.CAudioManager; it exists so
// scripts that look for it find it.
#pragma once

namespace ko::lua
{
class CLua;
}

namespace ko::luaapi
{
void RegisterSoundLuaApi(ko::lua::CLua& state);
}
