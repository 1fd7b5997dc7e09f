// The registration of the table ko.lua.
#include "lua/host/LuaLuaApi.h"

#include "lua/binding/Declare.h"
#include "lua/host/Lua.h"

using namespace mluabind;

namespace ko
{
namespace lua
{

namespace
{
// A null path is skipped without loading, and the script gets nothing back from CLua::LoadScript's
// bool.
void LoadScript(CLua& state, const char* path)
{
    if (path) state.LoadScript(path);
}
// A null folder is skipped; otherwise every .lua file directly inside it loads into this state.
void LoadLuaScripts(CLua& state, const char* folder)
{
    if (folder) state.LoadLuaScripts(folder);
}
// Declared under the same script name "Run" as RunWide; the binding chooses by the argument's
// type.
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

// Second and later bindings of a state are refused and reported once by BindKO.
void Bind(CLua& state)
{
    BindKO(state);
}

} // namespace

// Uses its own registration bracket so it can run as a separate BindKO step.
void RegisterLuaLuaApi(CLua& state)
{
    state.BeginRegistration();
    // GetLua lives in a nested namespace named CLua, next to the class of that name.
    state.RegisterNamespace(DeclareNamespace("ko").AddNamespace(
        DeclareNamespace("lua")
            .AddClass(Class<CLua>("CLua")
                          .Constructor<const std::string&, bool>()
                          .Method("LoadScript", &LoadScript)
                          .Method("LoadLuaScripts", &LoadLuaScripts)
                          .Method("Run", &Run)
                          .Method("Run", &RunWide)
                          .Method("CheckFileChanges", &CheckFileChanges)
                          .Method("GetId", &GetId))
            .AddNamespace(DeclareNamespace("CLua").AddFunction(Function("GetLua", &GetLua)))
            .AddFunction(Function("BindKO", &Bind))));
    state.EndRegistration();
}

} // namespace lua
} // namespace ko
