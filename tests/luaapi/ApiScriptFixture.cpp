/*
 * Fixture that builds a bound Lua state "main" on a GUI test, adds helper globals and runs scripts
 * from tests/lua/api, turning any Lua error into a string. SetUp resets the clip loader, installs
 * and binds the framework API, exposes take_reports and the renderer, then runs the prelude, and a
 * failing prelude fails the setup. TearDown runs a full collection, destroys the state, then
 * resets the loader and the scratch folder before the GUI teardown. m_Taken is shared by
 * take_reports and UntakenReports, so each report line is handed out at most once.
 */
#include "ApiScriptFixture.h"

#include "anim/Clip.h"
#include "anim/ClipsLoader.h"
#include "core/files/GamePack.h"
#include "core/log/Log.h"

#include <cstring>
#include "luaapi/FrameworkLuaApi.h"
#include "support/SourceTree.h"

#include <fstream>
#include <sstream>

namespace ko::test
{
namespace
{
// check and check_eq raise at level 2, so the error points at the script's line rather than the
// helper. expect_report drains old reports first and packs fn's results with their count, so
// trailing nils survive the unpack.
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

const char* const ReportPrefix = "[lua][3]: ";

// Message handler for lua_pcall: calls debug.traceback(message, 2), so the error text gains a
// stack trace that starts above the handler itself.
int Traceback(lua_State* L)
{
    luaL_dostring(L, "return debug.traceback");
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 2);
    lua_call(L, 2, 1);
    return 1;
}
} // namespace

void ApiScriptTest::SetUp()
{
    GuiTest::SetUp();
    if (HasFatalFailure()) return;
    message::Supress(true);
    misc::anim::CClipsLoader::ResetForTests();
    misc::anim::CClip::SetLoadHiddenObjects(true);
    luaapi::InstallFrameworkLuaApi();
    m_Lua = std::make_unique<lua::CLua>("main", false);
    lua::BindKO(*m_Lua);
    lua_State* L = m_Lua->GetState();
    // The fixture pointer is the closure's upvalue. Each call returns a table of the report texts
    // logged since m_Taken, with the prefix cut off, and moves m_Taken past non-report lines too.
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(
        L,
        [](lua_State* L) -> int
        {
            auto* self = static_cast<ApiScriptTest*>(lua_touserdata(L, lua_upvalueindex(1)));
            lua_newtable(L);
            int k = 0;
            for (; self->m_Taken < self->m_Log.size(); ++self->m_Taken)
            {
                const std::string& line = self->m_Log[self->m_Taken];
                const auto at = line.find(ReportPrefix);
                if (at == std::string::npos) continue;
                const std::string text = line.substr(at + std::strlen(ReportPrefix));
                lua_pushlstring(L, text.data(), text.size());
                lua_rawseti(L, -2, ++k);
            }
            return 1;
        },
        1);
    lua_setglobal(L, "take_reports");
    mluabind::i::Ret<graphics::CRenderer*>::Push(m_Lua.get(), L, m_Renderer.get());
    lua_setglobal(L, "renderer");
    ASSERT_EQ(RunChunk(Prelude, "prelude"), "");
}

void ApiScriptTest::TearDown()
{
    if (m_Lua) lua_gc(m_Lua->GetState(), LUA_GCCOLLECT, 0);
    m_Lua.reset();
    misc::anim::CClipsLoader::ResetForTests();
    m_ClipFolder.reset();
    GuiTest::TearDown();
}

void ApiScriptTest::LoadClips(const std::string& body)
{
    if (!m_ClipFolder) m_ClipFolder = std::make_unique<ScratchFolder>("api_clips");
    const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<clips>" + body + "</clips>\n";
    m_ClipFolder->Write("properties/clips.xml", std::vector<uint8_t>(xml.begin(), xml.end()));
    core::CGamePack::ResetForTests();
    ASSERT_TRUE(misc::anim::CClipsLoader::Instance().Load());
}

std::string ApiScriptTest::RunChunk(const std::string& code, const std::string& name)
{
    lua_State* L = m_Lua->GetState();
    // The traceback handler sits below the chunk. After a load error both are popped, and after
    // the call the whole stack is cleared.
    lua_pushcfunction(L, &Traceback);
    if (luaL_loadbuffer(L, code.data(), code.size(), ("@" + name).c_str()) != 0)
    {
        std::string error = lua_tostring(L, -1);
        lua_pop(L, 2);
        return error;
    }
    mluabind::CHost::PushCurrentHost(m_Lua.get());
    const int status = lua_pcall(L, 0, 0, -2);
    mluabind::CHost::PopCurrentHost();
    // A non-string error object gives "(no text)" rather than a null string.
    std::string error = status == 0 ? "" : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no text)");
    lua_settop(L, 0);
    return error;
}

std::string ApiScriptTest::RunScript(const std::string& name)
{
    std::ifstream file(SourceRoot() / "tests" / "lua" / "api" / name, std::ios::binary);
    if (!file) return "missing script " + name;
    std::stringstream code;
    code << file.rdbuf();
    return RunChunk(code.str(), name);
}

std::string ApiScriptTest::UntakenReports()
{
    std::string out;
    // Advances m_Taken as take_reports does, so only reports the script left untaken are returned,
    // each as its full log line.
    for (; m_Taken < m_Log.size(); ++m_Taken)
        if (m_Log[m_Taken].find(ReportPrefix) != std::string::npos) out += m_Log[m_Taken] + "\n";
    return out;
}

} // namespace ko::test
