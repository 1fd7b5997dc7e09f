/*
 * Tests the diagnostic and replay Lua tables bound into a fresh state: log level constants, log
 * and message box output as captured report lines, and the recorder and player singletons started
 * and stopped from scripts. Each test gets a new state from SetUp. TearDown drops the state first,
 * then turns message suppression back on and resets both singletons, so no test inherits a running
 * recorder or player.
 */
#include "core/replay/Playback.h"
#include "core/replay/Record.h"
#include "luaapi/DiagLuaApi.h"
#include "luaapi/ReplayLuaApi.h"
#include "lua/LuaTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using ko::lua::CLua;
using ko::lua::test::Eval;
using ko::lua::test::ReportCapture;

namespace
{
class DiagReplayLuaApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lua = std::make_unique<CLua>("", false);
        ko::luaapi::RegisterDiagLuaApi(*lua);
        ko::luaapi::RegisterReplayLuaApi(*lua);
    }
    void TearDown() override
    {
        lua.reset();
        // MessageBoxesFromScripts turns suppression off from a script, so it is set again here for
        // the tests that follow.
        message::Supress(true);
        ko::replay::CRecord::Instance().ResetForTests();
        ko::replay::CPlayback::Instance().ResetForTests();
    }
    // Declared before lua, so it is in place before the state exists and is destroyed after it.
    ReportCapture capture;
    std::unique_ptr<CLua> lua;
};

// Matches whole lines only; a line that merely contains the text does not count.
bool HasLine(const ReportCapture& c, const std::string& line)
{
    for (const std::string& l : c.Lines())
        if (l == line) return true;
    return false;
}
} // namespace

TEST_F(DiagReplayLuaApiTest, LevelsAndLogging)
{
    struct Case
    {
        const char* expression;
        const char* expected;
    } cases[] = {{"ko.diag.LogTrace", "0"},
                 {"ko.diag.LogInfo", "1"},
                 {"ko.diag.LogWarning", "2"},
                 {"ko.diag.LogError", "3"}};
    for (const Case& c : cases) EXPECT_EQ(Eval(*lua, c.expression), c.expected) << c.expression;

    // The % markers come out unchanged in the expected line, so the text is logged as given and
    // not used as a format.
    ASSERT_TRUE(lua->Run("ko.diag.LogA('game', ko.diag.LogWarning, '50% done %s %d')"));
    EXPECT_TRUE(HasLine(capture, "[game][2]: 50% done %s %d"));
    // The decimal escapes are the UTF-8 bytes of an accented e, expected back byte for byte.
    ASSERT_TRUE(lua->Run("ko.diag.LogW('game', 1, 'caf\\195\\169')"));
    EXPECT_TRUE(HasLine(capture, "[game][1]: caf\xc3\xa9"));
}

TEST_F(DiagReplayLuaApiTest, MessageBoxesFromScripts)
{
    ASSERT_TRUE(lua->Run("ko.diag.message.ShowA('Title', 'Body')"));
    EXPECT_TRUE(HasLine(capture, "[message][1]: caption: Title\nmessage: Body"));
    // With one argument the expected caption is "Message".
    ASSERT_TRUE(lua->Run("ko.diag.message.ShowA('Only text')"));
    EXPECT_TRUE(HasLine(capture, "[message][1]: caption: Message\nmessage: Only text"));
    ASSERT_TRUE(lua->Run("ko.diag.message.ShowW('Only wide')"));
    EXPECT_TRUE(HasLine(capture, "[message][1]: caption: Message\nmessage: Only wide"));
    ASSERT_TRUE(lua->Run("ko.diag.message.Supress(false)"));
    EXPECT_FALSE(message::IsSupressed());
}

TEST_F(DiagReplayLuaApiTest, RecorderAndPlayerThroughTheirSingletons)
{
    EXPECT_EQ(Eval(*lua, "ko.replay.g_Record.Instance().IsRecording()"), "false");
    ASSERT_TRUE(lua->Run("ko.replay.g_Record.Instance().Start()"));
    EXPECT_TRUE(ko::replay::CRecord::Instance().IsRecording());
    EXPECT_EQ(Eval(*lua, "ko.replay.g_Record.Instance().IsRecording()"), "true");
    ASSERT_TRUE(lua->Run("ko.replay.g_Record.Instance().Stop()"));
    EXPECT_FALSE(ko::replay::CRecord::Instance().IsRecording());

    EXPECT_EQ(Eval(*lua, "ko.replay.g_Playback.Instance().IsPlaying()"), "false");
    ASSERT_TRUE(lua->Run("ko.replay.g_Playback.Instance().Start()"));
    EXPECT_TRUE(ko::replay::CPlayback::Instance().IsPlaying());
    ASSERT_TRUE(lua->Run("ko.replay.g_Playback.Instance().Stop()"));
    EXPECT_FALSE(ko::replay::CPlayback::Instance().IsPlaying());
    // The singletons belong to the engine: collecting the script's handles must not destroy them.
    lua_gc(lua->GetState(), LUA_GCCOLLECT, 0);
    EXPECT_FALSE(ko::replay::CPlayback::Instance().IsPlaying());
}
