#include "luaapi/ReportOnce.h"

#include "core/time/TimeManager.h"
#include "lua/Host.h"

namespace ko::luaapi
{
namespace
{
// The registry table of the members already reported in a state.
const char ReportedKey = 0;
} // namespace

void ReportOnce(const char* member, const char* text)
{
    mluabind::CHost* host = mluabind::CHost::CurrentHost();
    if (!host) return;
    lua_State* L = host->GetState();
    lua_pushlightuserdata(L, const_cast<char*>(&ReportedKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, const_cast<char*>(&ReportedKey));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_getfield(L, -1, member);
    const bool reported = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    if (!reported)
    {
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, member);
    }
    lua_pop(L, 1);
    if (!reported) host->ReportError("%s: %s", member, text);
}

bool HasRenderer(const graphics::CRenderer* renderer, const char* member)
{
    if (renderer) return true;
    ReportOnce(member, "no renderer given (nil), nothing is drawn");
    return false;
}

namespace
{
template <class T> T* LiveOrNoneOf(T* object, const char* member, const char* text)
{
    if (!object || core::CTimeManager::Instance().IsAlive(object)) return object;
    ReportOnce(member, text);
    return nullptr;
}
} // namespace

core::CTimer* LiveOrNone(core::CTimer* timer, const char* member)
{
    return LiveOrNoneOf(timer, member, "the timer was removed, none is used");
}

core::CGroupTimer* LiveOrNone(core::CGroupTimer* group, const char* member)
{
    return LiveOrNoneOf(group, member, "the timer group was removed, none is used");
}

} // namespace ko::luaapi
