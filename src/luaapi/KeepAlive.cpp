#include "luaapi/KeepAlive.h"

#include "graphics/images/Texture.h"
#include "lua/DispatchShared.h"

namespace ko::luaapi
{
namespace
{
const char KeptKey = 0;
const char KeeperMetaKey = 0;

// A keeper is a userdata holding one reference: the state's. Its collection (at the latest the state's
// close) lets the texture go, unless an image still shows it.
int ReleaseKept(lua_State* L)
{
    auto* slot = static_cast<const graphics::CTexture**>(lua_touserdata(L, 1));
    if (slot && *slot)
    {
        const graphics::CTexture* texture = *slot;
        *slot = nullptr;
        texture->Release();
    }
    return 0;
}

void PushKeeperMeta(lua_State* L)
{
    mluabind::i::PushTableAt(L, LUA_REGISTRYINDEX, &KeeperMetaKey);
    lua_getfield(L, -1, "__gc");
    const bool made = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (made) return;
    lua_pushcfunction(L, &ReleaseKept);
    lua_setfield(L, -2, "__gc");
    lua_pushboolean(L, 0); // out of a script's reach
    lua_setfield(L, -2, "__metatable");
}

class CountedWhileStateLivesPolicy : public mluabind::i::GenericMethodPolicy
{
public:
    int AfterCall(mluabind::CHost*, lua_State* L, mluabind::i::ObjectHolder*, bool, int results) override
    {
        mluabind::i::ObjectHolder* holder = results == 1 ? mluabind::i::ToHolder(L, -1) : nullptr;
        if (!holder || !holder->owned) return results;
        auto* texture = static_cast<graphics::CTexture*>(holder->object);
        texture->MakeCounted();
        // The holder no longer frees it: the reference below does, with the state at the latest.
        holder->owned = 0;

        mluabind::i::PushTableAt(L, LUA_REGISTRYINDEX, &KeptKey);
        auto* slot = static_cast<const graphics::CTexture**>(lua_newuserdata(L, sizeof(graphics::CTexture*)));
        *slot = texture;
        PushKeeperMeta(L);
        lua_setmetatable(L, -2);
        lua_rawseti(L, -2, int(lua_objlen(L, -2)) + 1);
        lua_pop(L, 1);
        return results;
    }
};
} // namespace

mluabind::i::GenericMethodPolicy* CountedWhileStateLives()
{
    return mluabind::i::Make<CountedWhileStateLivesPolicy>();
}

} // namespace ko::luaapi
