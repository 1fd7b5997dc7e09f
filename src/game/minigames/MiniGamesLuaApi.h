// The Lua table "kominigames": the mini-game widget and its pointer class, and "g_MainLua", the state
// named "qe_level" as it is when read. Binding a state twice adds nothing.
#pragma once

namespace ko::lua
{
class CLua;
}

namespace kominigames
{

void BindMiniGames(ko::lua::CLua& lua);

} // namespace kominigames
