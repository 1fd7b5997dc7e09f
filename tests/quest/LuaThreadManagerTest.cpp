// The script-thread pump: "ManageThreads" once a frame in the state the scripts gave it, with the state
// and its timer group allowed to go at any moment, and a missing pump function reported once per state.
#include "quest/threads/LuaThreadManager.h"

#include "core/time/TimeManager.h"
#include "lua/host/Lua.h"
#include "lua/LuaTestSupport.h"
#include "support/ManualClock.h"
#include "support/SourceTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace qe::test
{
namespace
{

using ko::lua::CLua;
using ko::lua::test::Eval;
using ko::lua::test::ReportCapture;

// Loads the fixture's thread machinery into a state.
void LoadThreads(CLua& lua)
{
    const std::string text =
        ko::test::ReadWholeFile((ko::test::FixturesFolder() / "quest/quest.lua").string());
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(lua.Run(text));
}

class LuaThreadManagerTest : public ::testing::Test
{
protected:
    LuaThreadManagerTest() { CLuaThreadManager::ResetForTests(); }
    ~LuaThreadManagerTest() override { CLuaThreadManager::ResetForTests(); }
    CLuaThreadManager& Manager() { return CLuaThreadManager::Instance(); }
    ReportCapture m_Reports;
};

TEST_F(LuaThreadManagerTest, ManageThreadsResumesTheScriptsThreadsOncePerFrame)
{
    CLua level("qe_level", false);
    LoadThreads(level);
    ASSERT_TRUE(level.Run(std::string("function job(self) for i = 1, 3 do table.insert(log, self .. i) "
                                      "coroutine.yield() end end "
                                      "CreateScript('job', 'a') CreateScript('job', 'b')")));
    EXPECT_EQ(Eval(level, "table.concat(log, ' ')"), "a1 b1"); // once at once
    Manager().ManageThreads();                                 // no state yet: nothing
    EXPECT_EQ(Eval(level, "#log"), "2");
    Manager().SetLua(level);
    EXPECT_EQ(Manager().GetLua(), &level);
    for (int frame = 0; frame < 4; ++frame) Manager().ManageThreads();
    EXPECT_EQ(Eval(level, "table.concat(log, ' ')"), "a1 b1 a2 b2 a3 b3");
    EXPECT_EQ(Eval(level, "#threads"), "0");
    Manager().Clear();
    EXPECT_EQ(Manager().GetLua(), nullptr);
    EXPECT_TRUE(m_Reports.Reports().empty());
}

TEST_F(LuaThreadManagerTest, AMissingPumpIsReportedOncePerState)
{
    CLua first("first", false), second("second", false);
    Manager().SetLua(first);
    for (int frame = 0; frame < 10; ++frame) Manager().ManageThreads();
    ASSERT_EQ(m_Reports.Reports().size(), 1u);
    EXPECT_NE(m_Reports.Last().find("can't find function ManageThreads"), std::string::npos);
    // Once the scripts define it, it runs every frame.
    ASSERT_TRUE(first.Run(std::string("frames = 0 function ManageThreads() frames = frames + 1 end")));
    for (int frame = 0; frame < 3; ++frame) Manager().ManageThreads();
    EXPECT_EQ(Eval(first, "frames"), "3");
    // Another state without it is reported once in its turn.
    Manager().SetLua(second);
    for (int frame = 0; frame < 10; ++frame) Manager().ManageThreads();
    EXPECT_EQ(m_Reports.Reports().size(), 2u);
    // An error inside the pump is the script's own, reported each time it happens.
    ASSERT_TRUE(second.Run(std::string("function ManageThreads() error('broken pump') end")));
    Manager().ManageThreads();
    EXPECT_EQ(m_Reports.Reports().size(), 3u);
    EXPECT_NE(m_Reports.Last().find("broken pump"), std::string::npos);
}

TEST_F(LuaThreadManagerTest, AStateDestroyedByItsOwnerIsForgotten)
{
    {
        CLua level("qe_level", false);
        LoadThreads(level);
        Manager().SetLua(level);
        Manager().ManageThreads();
    }
    EXPECT_EQ(Manager().GetLua(), nullptr);
    Manager().ManageThreads();
    EXPECT_TRUE(m_Reports.Reports().empty());
}

// The level state is the scripts' own: a coroutine in it may ask "main" to drop it. The name and the
// manager's hold go at once; the state closes when the pump's call returns.
TEST_F(LuaThreadManagerTest, TheLevelStateDroppedFromItsOwnCoroutine)
{
    CLua main("main", false);
    ko::lua::BindKO(main);
    ASSERT_TRUE(main.Run(std::string("g_Level = ko.lua.CLua('qe_level', false) ko.lua.BindKO(g_Level)")));
    CLua* level = CLua::GetLua("qe_level");
    ASSERT_NE(level, nullptr);
    LoadThreads(*level);
    Manager().SetLua(*level);
    ASSERT_TRUE(level->Run(std::string(
        "function leave() coroutine.yield() "
        "ko.lua.CLua.GetLua('main').Run(std.string('g_Level = nil collectgarbage() collectgarbage()')) "
        "table.insert(log, 'still running') coroutine.yield() end "
        "CreateScript('leave')")));
    Manager().ManageThreads();
    EXPECT_EQ(CLua::GetLua("qe_level"), nullptr);
    EXPECT_EQ(Manager().GetLua(), nullptr);
    for (int frame = 0; frame < 3; ++frame) Manager().ManageThreads();
    EXPECT_TRUE(m_Reports.Reports().empty());
}

TEST_F(LuaThreadManagerTest, TheElapsedTimeIsTheGroupsWhileItLives)
{
    ko::test::ManualClock clock(1000);
    ko::core::CTimeManager::ResetForTests();
    ko::core::CTimeManager& time = ko::core::CTimeManager::Instance();
    time.Update();
    EXPECT_EQ(Manager().GetElapsedTime(), 0.0f);
    ko::core::CGroupTimer* group = time.AttachGroupTimer("scripts");
    Manager().SetTimer(group);
    clock.Advance(250);
    time.Update();
    EXPECT_EQ(Manager().GetElapsedTime(), float(group->GetTime()));
    EXPECT_GT(Manager().GetElapsedTime(), 0.0f);

    // The scripts remove the group; a new one may take its place in memory, never its identity.
    time.RemoveGroupTimer(group);
    EXPECT_EQ(Manager().GetTimer(), nullptr);
    EXPECT_EQ(Manager().GetElapsedTime(), 0.0f);
    ko::core::CGroupTimer* again = time.AttachGroupTimer("scripts");
    clock.Advance(100);
    time.Update();
    if (again == group)
    {
        EXPECT_EQ(Manager().GetElapsedTime(), 0.0f);
    }
    Manager().SetTimer(nullptr);
    EXPECT_EQ(Manager().GetElapsedTime(), 0.0f);
    ko::core::CTimeManager::ResetForTests();
}

TEST_F(LuaThreadManagerTest, ErrorShowsALuaErrorBox)
{
    Manager().Error("thread failed");
    ASSERT_FALSE(m_Reports.Lines().empty());
    EXPECT_EQ(m_Reports.Lines().back(), "[message][1]: caption: Lua Error\nmessage: thread failed");
}

} // namespace
} // namespace qe::test
