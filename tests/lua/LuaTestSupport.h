// Helpers for scripting-host tests: capture the host's reports and evaluate Lua expressions.
#pragma once

#include "core/log/Log.h"
#include "lua/host/Lua.h"

#include <string>
#include <vector>

namespace ko::lua::test
{

// Collects the texts reported on the "lua" channel at error level while it lives.
class ReportCapture
{
public:
    ReportCapture()
    {
        message::Supress(true);
        CLog::Instance().SetCaptureForTests(
            [this](const std::string& line)
            {
                static const std::string prefix = "[lua][3]: ";
                m_Lines.push_back(line);
                if (line.compare(0, prefix.size(), prefix) == 0)
                    m_Reports.push_back(line.substr(prefix.size()));
            });
    }
    ~ReportCapture() { CLog::Instance().SetCaptureForTests(nullptr); }
    const std::vector<std::string>& Reports() const { return m_Reports; }
    std::string Last() const { return m_Reports.empty() ? std::string() : m_Reports.back(); }
    // Every captured log line, other channels included.
    const std::vector<std::string>& Lines() const { return m_Lines; }
    void Clear()
    {
        m_Reports.clear();
        m_Lines.clear();
    }

private:
    std::vector<std::string> m_Reports;
    std::vector<std::string> m_Lines;
};

// tostring() of a Lua expression, or "<error>" when running it failed.
inline std::string Eval(CLua& lua, const std::string& expression)
{
    if (!lua.Run("__eval_result = tostring((" + expression + "))")) return "<error>";
    lua_State* L = lua.GetState();
    lua_getglobal(L, "__eval_result");
    std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return text;
}

// Leaves a proxy whose finalizer raises, unreachable, with the collector stopped, and a function f.
inline const char* const RaisingFinalizerChunk =
    "collectgarbage('stop') function f(a) called = a end "
    "do local p = newproxy(true) getmetatable(p).__gc = function() error('finalizer fails') end end";
// Calls f with an argument the call makes, the collector restarted so that the first allocation of the call
// (the argument's push) ends a cycle and runs that finalizer.
inline void CallMeetingTheFinalizer(CLua& lua)
{
    lua_gc(lua.GetState(), LUA_GCSETSTEPMUL, 1000000);
    lua_gc(lua.GetState(), LUA_GCRESTART, 0);
    lua.CallLuaFunction("f", std::string("an argument the call makes"));
}

} // namespace ko::lua::test
