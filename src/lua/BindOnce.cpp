#include "lua/BindOnce.h"

#include "lua/Lua.h"

#include <string>

namespace ko::lua
{

bool MarkBound(CLua& state, const char* part)
{
    // Kept in the state's registry, so it goes with the state and no script can reach it.
    lua_State* L = state.GetState();
    const std::string key = std::string("ko.bound.") + part;
    lua_getfield(L, LUA_REGISTRYINDEX, key.c_str());
    const bool bound = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    if (bound) return false;
    lua_pushboolean(L, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, key.c_str());
    return true;
}

} // namespace ko::lua
