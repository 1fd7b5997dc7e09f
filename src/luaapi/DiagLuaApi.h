// The Lua table "ko.diag": log levels, logging and message boxes for scripts.
#pragma once

namespace ko::lua
{
class CLua;
}

namespace ko::luaapi
{
void RegisterDiagLuaApi(ko::lua::CLua& state);
}
