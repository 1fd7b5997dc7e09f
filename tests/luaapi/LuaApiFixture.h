// The GUI harness's application with the framework's Lua API bound into the state "main", as the game
// binds it, for the API tables' tests, listings and sweeps.
#pragma once

#include "support/GuiHarness.h"

#include "lua/host/Lua.h"
#include "luaapi/FrameworkLuaApi.h"

#include <memory>

namespace ko::test
{

class LuaApiTest : public GuiAppTest
{
protected:
    void SetUp() override
    {
        GuiAppTest::SetUp();
        if (HasFatalFailure()) return;
        luaapi::InstallFrameworkLuaApi();
        m_Lua = std::make_unique<lua::CLua>("main", false);
        lua::BindKO(*m_Lua);
    }
    void TearDown() override
    {
        m_App->SetMainWindow(core::MainWindowPtr());
        Manager().Clear();
        m_Lua.reset();
        GuiAppTest::TearDown();
    }

    std::unique_ptr<lua::CLua> m_Lua;
};

} // namespace ko::test
