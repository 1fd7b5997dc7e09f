#include "luaapi/FrameworkLuaApi.h"

#include "lua/Lua.h"
#include "luaapi/DiagLuaApi.h"
#include "luaapi/ReplayLuaApi.h"

namespace ko::luaapi
{

void InstallFrameworkLuaApi()
{
    using ko::lua::BindStep;
    ko::lua::SetBindStep(BindStep::Replay, &RegisterReplayLuaApi);
    ko::lua::SetBindStep(BindStep::Diag, &RegisterDiagLuaApi);
}

} // namespace ko::luaapi
