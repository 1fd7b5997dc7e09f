#include "luaapi/KeepAlive.h"

namespace ko::luaapi
{
namespace
{
const char KeptKey = 0;

class KeepWhileStateLivesPolicy : public mluabind::i::GenericMethodPolicy
{
public:
    int AfterCall(mluabind::CHost*, lua_State* L, mluabind::i::ObjectHolder*, bool, int results) override
    {
        if (results != 1 || !mluabind::i::ToHolder(L, -1)) return results;
        lua_pushlightuserdata(L, const_cast<char*>(&KeptKey));
        lua_rawget(L, LUA_REGISTRYINDEX);
        if (!lua_istable(L, -1))
        {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlightuserdata(L, const_cast<char*>(&KeptKey));
            lua_pushvalue(L, -2);
            lua_rawset(L, LUA_REGISTRYINDEX);
        }
        lua_pushvalue(L, -2);
        lua_rawseti(L, -2, int(lua_objlen(L, -2)) + 1);
        lua_pop(L, 1);
        return results;
    }
};
} // namespace

mluabind::i::GenericMethodPolicy* KeepWhileStateLives()
{
    return mluabind::i::Make<KeepWhileStateLivesPolicy>();
}

} // namespace ko::luaapi
