// Runs every tests/lua/*.lua script in a fresh bound state "main". A script fails on any Lua error and
// on any report of the host it did not take with take_reports().
#include "LuaTestSupport.h"
#include "ScriptFixture.h"

#include "core/math/Random.h"

#include <gtest/gtest.h>

#include "support/SourceTree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using ko::lua::CLua;
using ko::lua::test::ReportCapture;

namespace
{

namespace fs = std::filesystem;

const char* const Prelude = R"(
function check(cond, message)
    if not cond then error(message or 'check failed', 2) end
end
function check_eq(actual, expected, message)
    if actual ~= expected then
        error(string.format('%s: expected %s, got %s', message or 'check_eq', tostring(expected),
                            tostring(actual)), 2)
    end
end
-- Runs fn and checks that it made exactly one report containing text; gives fn's results.
function expect_report(text, fn, ...)
    take_reports()
    local results = { n = 0 }
    local function keep(...) results = { n = select('#', ...), ... } end
    keep(fn(...))
    local reports = take_reports()
    if #reports ~= 1 or not string.find(reports[1], text, 1, true) then
        error(string.format('expected one report with "%s", got %d: %s', text, #reports,
                            table.concat(reports, ' | ')), 2)
    end
    return unpack(results, 1, results.n)
end
)";

fs::path ScriptFolder()
{
    return ko::test::SourceRoot() / "tests" / "lua";
}

std::vector<std::string> Scripts()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(ScriptFolder()))
        if (entry.path().extension() == ".lua") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

ReportCapture* g_Reports = nullptr;
std::size_t g_Taken = 0;

int TakeReports(lua_State* L)
{
    lua_newtable(L);
    const auto& reports = g_Reports->Reports();
    for (std::size_t k = g_Taken; k < reports.size(); ++k)
    {
        lua_pushstring(L, reports[k].c_str());
        lua_rawseti(L, -2, static_cast<int>(k - g_Taken + 1));
    }
    g_Taken = reports.size();
    return 1;
}

int Traceback(lua_State* L)
{
    luaL_dostring(L, "return debug.traceback");
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 2);
    lua_call(L, 2, 1);
    return 1;
}

// Loads and runs one chunk as the state's scripts run: with the host on the current-host stack.
std::string RunChunk(CLua& lua, const std::string& code, const std::string& name)
{
    lua_State* L = lua.GetState();
    lua_pushcfunction(L, &Traceback);
    if (luaL_loadbuffer(L, code.data(), code.size(), ("@" + name).c_str()) != 0)
    {
        std::string error = lua_tostring(L, -1);
        lua_pop(L, 2);
        return error;
    }
    mluabind::CHost::PushCurrentHost(&lua);
    const int status = lua_pcall(L, 0, 0, -2);
    mluabind::CHost::PopCurrentHost();
    std::string error = status == 0 ? "" : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no text)");
    lua_settop(L, 0);
    return error;
}

class LuaScriptTest : public ::testing::TestWithParam<std::string>
{
};

TEST_P(LuaScriptTest, Runs)
{
    ReportCapture reports;
    g_Reports = &reports;
    g_Taken = 0;
    ko::misc::ResetRandomForTests();
    scriptfix::Item::alive = scriptfix::Item::deleted = 0;
    {
        CLua lua("main", false);
        ko::lua::BindKO(lua);
        scriptfix::Bind(lua);
        lua_register(lua.GetState(), "take_reports", &TakeReports);
        ASSERT_EQ(RunChunk(lua, Prelude, "prelude"), "");

        std::ifstream file(ScriptFolder() / GetParam(), std::ios::binary);
        ASSERT_TRUE(file) << GetParam();
        std::stringstream code;
        code << file.rdbuf();
        EXPECT_EQ(RunChunk(lua, code.str(), GetParam()), "");
        lua_gc(lua.GetState(), LUA_GCCOLLECT, 0);
    }
    std::string unexpected;
    for (std::size_t k = g_Taken; k < reports.Reports().size(); ++k)
        unexpected += reports.Reports()[k] + "\n";
    EXPECT_EQ(unexpected, "") << "reports the script did not take";
    // Closing the state released every item the script made.
    EXPECT_EQ(scriptfix::Item::alive, 0);
    g_Reports = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Scripts, LuaScriptTest, ::testing::ValuesIn(Scripts()),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         {
                             std::string name = fs::path(info.param).stem().string();
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

} // namespace
