// The GUI harness's application with the framework and the game bound into the state "main", as the game
// binds them, the game's state singletons reset and a saves folder of its own.
#pragma once

#include "GameStateFixture.h"

#include "game/luaapi/GameLuaApi.h"
#include "lua/host/Lua.h"
#include "luaapi/FrameworkLuaApi.h"
#include "quest/luaapi/QuestLuaApi.h"
#include "support/GuiHarness.h"
#include "support/LuaScripts.h"

#include <memory>

namespace ko::test
{

class GameLuaTest : public GuiAppTest
{
protected:
    void SetUp() override
    {
        GuiAppTest::SetUp();
        if (HasFatalFailure()) return;
        ResetGame();
        saves = m_Folder / "saves";
        game::CProfileManager::Instance().SetSavesFolder(W(saves));
        game::CGameOptions::Instance().SetFolder(W(saves));
        luaapi::InstallFrameworkLuaApi();
        m_Lua = std::make_unique<lua::CLua>("main", false);
        lua::BindKO(*m_Lua);
        game::BindGame(*m_Lua);
        qe::BindQuestEngine(*m_Lua);
    }
    void TearDown() override
    {
        m_App->SetMainWindow(core::MainWindowPtr());
        Manager().Clear();
        m_Lua.reset();
        ResetGame();
        GuiAppTest::TearDown();
    }
    static void ResetGame()
    {
        game::CProfileManager::ResetForTests();
        game::CGameOptions::ResetForTests();
        game::CTrackManager::ResetForTests();
        game::CBackgroundSounds::ResetForTests();
        game::CRecordTable::ResetForTests();
    }
    // Runs a chunk with the test prelude; "" when it ran through.
    std::string Run(const std::string& chunk, const std::string& name = "chunk")
    {
        return RunLuaChunk(*m_Lua, std::string(LuaPrelude) + chunk, name);
    }

    std::unique_ptr<lua::CLua> m_Lua;
    std::string saves;
};

} // namespace ko::test
