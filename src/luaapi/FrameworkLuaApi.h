// Puts the framework's Lua registrations into the binder's ordered steps, once, before any state is bound.
#pragma once

namespace ko::luaapi
{
void InstallFrameworkLuaApi();
}
