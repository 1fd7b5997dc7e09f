// Running Lua test scripts: the prelude every script sees (check, check_eq, expect_report), a
// take_reports() global over a report capture, and a chunk runner that names errors with a traceback.
#pragma once

#include "lua/host/Lua.h"
#include "lua/LuaTestSupport.h"

#include "support/SourceTree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ko::test
{

// One push under a trap: a finalizer that arms itself again at every run calls action() at its k-th run,
// the collector running a whole cycle (one finalizer) at every allocation. Gives push's pcall results
// and whether the action ran.
inline const char* const LuaAllocationTrap = R"(
local function push_trapped(k, push, action)
    local runs, fired, done = 0, false, false
    local function arm()
        local proxy = newproxy(true)
        getmetatable(proxy).__gc = function()
            if done then return end
            arm()
            runs = runs + 1
            if runs == k then
                fired = true
                action()
            end
        end
    end
    local pause = collectgarbage('setpause', 0)
    local stepmul = collectgarbage('setstepmul', 0)
    -- A cycle ended under these settings leaves the collector due at the next allocation.
    collectgarbage('step')
    arm()
    local ok, result = pcall(push)
    done = true
    collectgarbage('setpause', pause)
    collectgarbage('setstepmul', stepmul)
    return ok, result, fired
end
)";

inline const std::string LuaPrelude = std::string(LuaAllocationTrap) + R"(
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
-- Runs push() in a protected call with a finalizer that calls action() at its k-th run, the collector
-- running a whole cycle (one finalizer) at every allocation: for k = 1, 2, ... after prepare(), until
-- push() ends before the k-th run. check_one(ok, result, fired) looks at each outcome; gives the last k.
function at_every_allocation(prepare, push, action, check_one)
    for k = 1, 100 do
        prepare()
        -- Once unwatched, so what a first call makes for good (a kept method value) is made already and
        -- every run meets the same allocations.
        pcall(push)
        collectgarbage() collectgarbage()
        local ok, result, fired = push_trapped(k, push, action)
        check_one(ok, result, fired)
        result = nil
        collectgarbage() collectgarbage()
        if not fired then return k end
    end
    error('the push never ended before the finalizer ran')
end
)";

// The reports a script has not taken yet, and take_reports() handing them to it.
class ScriptReports
{
public:
    explicit ScriptReports(lua::test::ReportCapture& capture) : m_Capture(capture) {}
    void Install(lua_State* L)
    {
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, &Take, 1);
        lua_setglobal(L, "take_reports");
    }
    // The reports nobody took, one a line.
    std::string Untaken() const
    {
        std::string text;
        for (std::size_t k = m_Taken; k < m_Capture.Reports().size(); ++k)
            text += m_Capture.Reports()[k] + "\n";
        return text;
    }

private:
    static int Take(lua_State* L)
    {
        auto* self = static_cast<ScriptReports*>(lua_touserdata(L, lua_upvalueindex(1)));
        lua_newtable(L);
        const auto& reports = self->m_Capture.Reports();
        for (std::size_t k = self->m_Taken; k < reports.size(); ++k)
        {
            lua_pushstring(L, reports[k].c_str());
            lua_rawseti(L, -2, static_cast<int>(k - self->m_Taken + 1));
        }
        self->m_Taken = reports.size();
        return 1;
    }
    lua::test::ReportCapture& m_Capture;
    std::size_t m_Taken = 0;
};

inline int LuaTraceback(lua_State* L)
{
    luaL_dostring(L, "return debug.traceback");
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 2);
    lua_call(L, 2, 1);
    return 1;
}

// Loads and runs one chunk as the state's scripts run: with the host on the current-host stack.
// "" on success, else the error with its traceback.
inline std::string RunLuaChunk(lua::CLua& lua, const std::string& code, const std::string& name)
{
    lua_State* L = lua.GetState();
    lua_pushcfunction(L, &LuaTraceback);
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

// The ".lua" files directly in folder, sorted.
inline std::vector<std::string> LuaScriptsIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".lua") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string ReadTextFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A test name made of a script's file name.
inline std::string ScriptTestName(const std::string& file)
{
    std::string name = std::filesystem::path(file).stem().string();
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

} // namespace ko::test
