/*
 * Gives each of the seven register functions to the binder under the step of the same name, so the
 * binder runs them when a state is bound.
 */
#include "luaapi/FrameworkLuaApi.h"

#include "lua/host/Lua.h"
#include "luaapi/CoreLuaApi.h"
#include "luaapi/DiagLuaApi.h"
#include "luaapi/GraphicsLuaApi.h"
#include "luaapi/GuiLuaApi.h"
#include "luaapi/MiscLuaApi.h"
#include "luaapi/ReplayLuaApi.h"
#include "luaapi/SoundLuaApi.h"

namespace ko::luaapi
{

// Each SetBindStep call only stores a function pointer, so this registers nothing by itself.
void InstallFrameworkLuaApi()
{
    using ko::lua::BindStep;
    ko::lua::SetBindStep(BindStep::Core, &RegisterCoreLuaApi);
    ko::lua::SetBindStep(BindStep::Graphics, &RegisterGraphicsLuaApi);
    ko::lua::SetBindStep(BindStep::Misc, &RegisterMiscLuaApi);
    ko::lua::SetBindStep(BindStep::Gui, &RegisterGuiLuaApi);
    ko::lua::SetBindStep(BindStep::Sound, &RegisterSoundLuaApi);
    ko::lua::SetBindStep(BindStep::Replay, &RegisterReplayLuaApi);
    ko::lua::SetBindStep(BindStep::Diag, &RegisterDiagLuaApi);
}

} // namespace ko::luaapi
