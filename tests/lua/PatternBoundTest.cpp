// The string library's matching functions on a bound state "main", run by tests/lua/patterns/bounded.lua
// against the library's own functions.
#include "LuaTestSupport.h"

#include "lua/binding/memorysafety/MemorySafety.h"

#include <gtest/gtest.h>

#include "support/LuaScripts.h"

namespace
{

// The global "library": find, match, gmatch and gsub as Lua's string library has them, taken from a
// plain state (the same statically linked functions).
void PushLibrary(lua_State* L)
{
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);
    lua_getglobal(plain, "string");
    lua_newtable(L);
    for (const char* name : {"find", "match", "gmatch", "gsub"})
    {
        lua_getfield(plain, -1, name);
        lua_pushcfunction(L, lua_tocfunction(plain, -1));
        lua_setfield(L, -2, name);
        lua_pop(plain, 1);
    }
    lua_setglobal(L, "library");
    lua_close(plain);
}

TEST(PatternBoundTest, MatchesAsTheLibraryUpToTheBoundAndRefusesPastIt)
{
    ko::lua::test::ReportCapture reports;
    ko::test::ScriptReports untaken(reports);
    ko::lua::CLua lua("main", false);
    ko::lua::BindKO(lua);
    lua_State* L = lua.GetState();
    untaken.Install(L);
    PushLibrary(L);
    lua_pushinteger(L, lua_Integer(mluabind::i::PatternRecursionBound));
    lua_setglobal(L, "pattern_bound");
    ASSERT_EQ(ko::test::RunLuaChunk(lua, ko::test::LuaPrelude, "prelude"), "");
    const auto script = ko::test::SourceRoot() / "tests" / "lua" / "patterns" / "bounded.lua";
    EXPECT_EQ(ko::test::RunLuaChunk(lua, ko::test::ReadTextFile(script), "bounded.lua"), "");
    EXPECT_EQ(untaken.Untaken(), "");
}

} // namespace
