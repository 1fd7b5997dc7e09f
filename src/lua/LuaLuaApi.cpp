#include "lua/LuaLuaApi.h"

#include "lua/Declare.h"
#include "lua/Lua.h"

#include <memory>

using namespace mluabind;

namespace ko
{
namespace lua
{

namespace
{
void LoadScript(CLua& state, const char* path)
{
    if (path) state.LoadScript(path);
}
void LoadLuaScripts(CLua& state, const char* folder)
{
    if (folder) state.LoadLuaScripts(folder);
}
bool Run(CLua& state, const std::string& chunk)
{
    return state.Run(chunk);
}
bool RunWide(CLua& state, const std::u16string& chunk)
{
    return state.Run(chunk);
}
void CheckFileChanges(CLua& state)
{
    state.CheckFileChanges();
}
const std::string& GetId(const CLua& state)
{
    return state.GetId();
}
CLua* GetLua(const std::string& name)
{
    return CLua::GetLua(name);
}

void Bind(CLua& state)
{
    BindKO(state);
}

// The state GetLua found stays open while the script holds it, also when its owner lets it go: the
// view carries a call on it (the close waits for the last call), ended when the view is collected.
// A state that native code deletes goes all the same; the hold then ends without touching it.
class HoldStatePolicy : public mluabind::i::GenericMethodPolicy
{
public:
    int AfterCall(CHost* host, lua_State* L, mluabind::i::ObjectHolder*, bool, int results) override
    {
        const int top = lua_gettop(L);
        mluabind::i::ObjectHolder* view = results == 1 ? mluabind::i::ToHolder(L, top) : nullptr;
        CLua* found = view ? static_cast<CLua*>(view->object) : nullptr;
        // A state's view of itself needs no hold: no script of it runs once it is let go.
        if (!found || static_cast<CHost*>(found) == host) return results;
        new (lua_newuserdata(L, sizeof(Hold))) Hold(*found);
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, &EndHold);
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
        mluabind::i::Anchor(L, top, -1);
        lua_pop(L, 1);
        return results;
    }
    void Note(std::string& out) const override { out += " hold"; }

private:
    struct Hold
    {
        explicit Hold(CLua& state) : object(state.GetObjectToken()) { new (call) CHost::ActiveCall(&state); }
        std::weak_ptr<const void> object;
        alignas(CHost::ActiveCall) unsigned char call[sizeof(CHost::ActiveCall)];
    };
    static int EndHold(lua_State* L)
    {
        Hold* hold = static_cast<Hold*>(lua_touserdata(L, 1));
        if (!hold->object.expired()) reinterpret_cast<CHost::ActiveCall*>(hold->call)->~ActiveCall();
        hold->~Hold();
        return 0;
    }
};
} // namespace

void RegisterLuaLuaApi(CLua& state)
{
    state.BeginRegistration();
    state.RegisterNamespace(
        DeclareNamespace("ko").AddNamespace(DeclareNamespace("lua")
                                                .AddClass(Class<CLua>("CLua")
                                                              .Constructor<const std::string&, bool>()
                                                              .Method("LoadScript", &LoadScript)
                                                              .Method("LoadLuaScripts", &LoadLuaScripts)
                                                              .Method("Run", &Run)
                                                              .Method("Run", &RunWide)
                                                              .Method("CheckFileChanges", &CheckFileChanges)
                                                              .Method("GetId", &GetId))
                                                .AddNamespace(DeclareNamespace("CLua").AddFunction(Function(
                                                    "GetLua", &GetLua, mluabind::i::Make<HoldStatePolicy>())))
                                                .AddFunction(Function("BindKO", &Bind))));
    state.EndRegistration();
}

} // namespace lua
} // namespace ko
