// Runs every tests/lua/*.lua script in a fresh bound state "main". A script fails on any Lua error and
// on any report of the host it did not take with take_reports().
#include "LuaTestSupport.h"
#include "ScriptFixture.h"

#include "core/math/Random.h"

#include <gtest/gtest.h>

#include "support/LuaScripts.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using ko::lua::CLua;
using ko::lua::test::ReportCapture;

namespace
{

namespace fs = std::filesystem;

fs::path ScriptFolder()
{
    return ko::test::SourceRoot() / "tests" / "lua";
}

class LuaScriptTest : public ::testing::TestWithParam<std::string>
{
};

TEST_P(LuaScriptTest, Runs)
{
    ReportCapture reports;
    ko::test::ScriptReports untaken(reports);
    ko::misc::ResetRandomForTests();
    scriptfix::Item::alive = scriptfix::Item::deleted = 0;
    {
        CLua lua("main", false);
        ko::lua::BindKO(lua);
        scriptfix::Bind(lua);
        untaken.Install(lua.GetState());
        ASSERT_EQ(ko::test::RunLuaChunk(lua, ko::test::LuaPrelude, "prelude"), "");
        EXPECT_EQ(ko::test::RunLuaChunk(lua, ko::test::ReadTextFile(ScriptFolder() / GetParam()), GetParam()),
                  "");
        lua_gc(lua.GetState(), LUA_GCCOLLECT, 0);
    }
    EXPECT_EQ(untaken.Untaken(), "") << "reports the script did not take";
    // Closing the state released every item the script made.
    EXPECT_EQ(scriptfix::Item::alive, 0);
}

INSTANTIATE_TEST_SUITE_P(Scripts, LuaScriptTest, ::testing::ValuesIn(ko::test::LuaScriptsIn(ScriptFolder())),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         { return ko::test::ScriptTestName(info.param); });

} // namespace
