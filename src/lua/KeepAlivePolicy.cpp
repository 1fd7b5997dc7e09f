#include "lua/Declare.h"
#include "lua/DispatchShared.h"

namespace mluabind
{
namespace i
{

// The arguments of a constructor or free function stand at 1, 2, ... and the result on top. The
// argument joins the anchors of the result's environment (see the dispatcher's anchors).
int KeepAlivePolicy::AfterCall(CHost*, lua_State* L, ObjectHolder*, bool, int results)
{
    const int top = lua_gettop(L);
    if (results != 1 || m_Index < 1 || m_Index >= top || !ToHolder(L, top) || lua_isnil(L, m_Index))
        return results;
    Anchor(L, top, m_Index);
    return results;
}

void Anchor(lua_State* L, int holder, int value)
{
    const int top = lua_gettop(L);
    if (holder < 0 && holder > LUA_REGISTRYINDEX) holder = top + holder + 1;
    if (value < 0 && value > LUA_REGISTRYINDEX) value = top + value + 1;
    lua_getfenv(L, holder);
    const bool own = lua_istable(L, -1) && !lua_rawequal(L, -1, LUA_REGISTRYINDEX) &&
                     !lua_rawequal(L, -1, LUA_GLOBALSINDEX);
    if (!own)
    {
        lua_pop(L, 1);
        lua_createtable(L, 1, 0);
        lua_pushvalue(L, -1);
        lua_setfenv(L, holder);
    }
    lua_pushvalue(L, value);
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    lua_pop(L, 1);
}

} // namespace i

i::GenericMethodPolicy* MakeKeepAlivePolicy(int index)
{
    return i::Make<i::KeepAlivePolicy>(index);
}

} // namespace mluabind
