// The Lua table "kominigames": the mini-game widget and its pointer class, and "g_MainLua", the state
// named "qe_level" as it is when read. Binding a state twice adds nothing.
#pragma once

#include "quest/luaapi/LevelBinding.h"

namespace ko::lua
{
class CLua;
}

namespace kominigames
{

void BindMiniGames(ko::lua::CLua& lua);

// The level start's binding after the quest engine: this table. The game installs it
// (qe::SetLevelBinding) and keeps it while levels may start.
class CMiniGamesLevelBinding : public qe::ILevelBinding
{
public:
    void BindLevel(ko::lua::CLua& lua) override { BindMiniGames(lua); }
};

} // namespace kominigames
