#include "luaapi/SoundLuaApi.h"

#include "lua/host/Lua.h"

namespace ko::luaapi
{
namespace
{
// Declarations only make the tables on the paths of what they place, and this table places nothing.
void MakeSoundTable(lua_State* L)
{
    lua_getglobal(L, "ko");
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "ko");
    }
    lua_getfield(L, -1, "sound");
    if (!lua_istable(L, -1))
    {
        lua_newtable(L);
        lua_setfield(L, -3, "sound");
    }
}
} // namespace

void RegisterSoundLuaApi(ko::lua::CLua& state)
{
    state.BeginRegistration();
    // A script's __newindex on the globals may raise: reported, and binding goes on without the table.
    state.RunProtected(&MakeSoundTable);
    state.EndRegistration();
}

} // namespace ko::luaapi
