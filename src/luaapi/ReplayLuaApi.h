// The Lua table "ko.replay": the input recorder and player for scripts.
#pragma once

namespace ko::lua
{
class CLua;
}

namespace ko::luaapi
{
void RegisterReplayLuaApi(ko::lua::CLua& state);
}
