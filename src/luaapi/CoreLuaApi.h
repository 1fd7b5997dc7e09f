// The Lua table "ko.core": the application object, the texture, font and audio managers, the settings
// tree and the timers, and the globals g_Application and g_KOPlatform.
#pragma once

namespace ko::lua
{
class CLua;
}

namespace ko::luaapi
{
void RegisterCoreLuaApi(ko::lua::CLua& state);
}
