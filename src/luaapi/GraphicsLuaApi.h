// The Lua table "ko.graphics", begun with the renderer's class, which window drawing handlers receive.
#pragma once

namespace ko::lua
{
class CLua;
}

namespace ko::luaapi
{
void RegisterGraphicsLuaApi(ko::lua::CLua& state);
}
