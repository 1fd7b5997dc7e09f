#include "lua/LuaLuaApi.h"

#include "lua/Declare.h"
#include "lua/DispatchShared.h"
#include "lua/Lua.h"

#include <algorithm>
#include <vector>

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

// The views of states that scripts took with GetLua. A script does not own the state it names, and the
// state may close while the view lives (a level's state, a state another script made): each view is
// kept in a weak set of its own state's registry, per viewed state, and is emptied when that state
// closes, so it reads as gone instead of reaching the freed state.
const char g_ViewsKey = 0;

// The states holding such views, so a closing state finds them.
std::vector<CLua*>& Viewers()
{
    static auto* viewers = new std::vector<CLua*>();
    return *viewers;
}

// Pushes the weak set of views of state in L's registry, made when make is set; else nil when none.
void PushViewSet(lua_State* L, const CLua* state, bool make)
{
    if (make)
    {
        i::PushTableAt(L, LUA_REGISTRYINDEX, &g_ViewsKey);
        i::PushTableAt(L, -1, state, "k");
        lua_remove(L, -2);
        return;
    }
    lua_pushlightuserdata(L, const_cast<char*>(&g_ViewsKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) return; // nil, or what a script could never have put there
    lua_pushlightuserdata(L, const_cast<CLua*>(state));
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

class StateViewPolicy : public i::GenericMethodPolicy
{
public:
    int AfterCall(CHost* host, lua_State* L, i::ObjectHolder*, bool, int results) override
    {
        i::ObjectHolder* view = results == 1 ? i::ToHolder(L, -1) : nullptr;
        auto* viewer = dynamic_cast<CLua*>(host);
        if (!view || !view->object || !viewer) return results;
        if (std::find(Viewers().begin(), Viewers().end(), viewer) == Viewers().end())
            Viewers().push_back(viewer);
        PushViewSet(L, static_cast<CLua*>(view->object), true);
        lua_pushvalue(L, -2);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
        lua_pop(L, 1);
        return results;
    }
    void Note(std::string& out) const override { out += " gone-on-close"; }
};
void Bind(CLua& state)
{
    BindKO(state);
}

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
                                                .AddNamespace(DeclareNamespace("CLua").AddFunction(
                                                    Function("GetLua", &GetLua, i::Make<StateViewPolicy>())))
                                                .AddFunction(Function("BindKO", &Bind))));
    state.EndRegistration();
}

void ForgetStateViews(CLua& closing)
{
    std::vector<CLua*>& viewers = Viewers();
    viewers.erase(std::remove(viewers.begin(), viewers.end(), &closing), viewers.end());
    for (CLua* viewer : viewers)
    {
        lua_State* L = viewer->GetState();
        if (!L || !lua_checkstack(L, 8)) continue;
        PushViewSet(L, &closing, false);
        if (lua_istable(L, -1))
            for (lua_pushnil(L); lua_next(L, -2) != 0; lua_pop(L, 1))
                if (i::ObjectHolder* view = i::ToHolder(L, -2); view && view->object == &closing)
                    view->object = nullptr;
        lua_pop(L, 1);
        // The set itself goes too: a later state at the same address starts with no views.
        lua_pushlightuserdata(L, const_cast<char*>(&g_ViewsKey));
        lua_rawget(L, LUA_REGISTRYINDEX);
        if (lua_istable(L, -1))
        {
            lua_pushlightuserdata(L, &closing);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }
}

} // namespace lua
} // namespace ko
