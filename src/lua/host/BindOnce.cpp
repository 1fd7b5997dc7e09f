// The per-state record of which binders have run.
#include "lua/host/BindOnce.h"

#include "lua/host/Lua.h"

#include <string>

namespace ko::lua
{

bool MarkBound(CLua& state, const char* part)
{
    // Kept in the state's registry, so it goes with the state and no script can reach it.
    // Protected: the key's string may start a collection step whose finalizers raise. A mark cut short
    // so is no answer: asked once more after the collector's recovery.
    const std::string key = std::string("ko.bound.") + part;
    bool marked = false;
    bool answered = false;
    for (int attempt = 0; attempt < 2 && !answered; ++attempt)
        state.RunProtected(
            [&](lua_State* L)
            {
                lua_getfield(L, LUA_REGISTRYINDEX, key.c_str());
                if (!lua_toboolean(L, -1))
                {
                    lua_pushboolean(L, 1);
                    lua_setfield(L, LUA_REGISTRYINDEX, key.c_str());
                    marked = true;
                }
                answered = true;
            });
    return marked;
}

} // namespace ko::lua
