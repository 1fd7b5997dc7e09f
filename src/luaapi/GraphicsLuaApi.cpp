#include "luaapi/GraphicsLuaApi.h"

#include "graphics/render/Renderer.h"
#include "lua/Declare.h"
#include "lua/Lua.h"

namespace ko::luaapi
{

void RegisterGraphicsLuaApi(ko::lua::CLua& state)
{
    using namespace mluabind;
    state.BeginRegistration();
    state.RegisterNamespace(DeclareNamespace("ko").AddNamespace(
        DeclareNamespace("graphics").AddClass(Class<graphics::CRenderer>("CRenderer"))));
    state.EndRegistration();
}

} // namespace ko::luaapi
