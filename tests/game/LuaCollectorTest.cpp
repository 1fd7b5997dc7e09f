// The Lua collector in the running game: finalizers that raise and the frames after them, and garbage
// made within one call of a script that holds much of the heap.
#include "DemoFixture.h"
#include "GameFixture.h"

#include "lua/heap/LuaHeap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace ko;
using namespace ko::test;

namespace
{

using LuaCollectorTest = ko::test::GameAppFixture;

// The menu's frame work, added to the demo's scripts: garbage each frame, and a count of the frames whose
// work ran to its end.
const char* const kMenuUpdate = "\nfunction MenuScreen.DoUpdate(window) "
                                "for i = 1, 200 do local t = { i, 'w' .. i } end "
                                "frames = (frames or 0) + 1 end\n";

int Frames()
{
    const std::string frames = EvalIn("main", "frames or 0");
    return frames.empty() || frames == "<error>" ? -1 : std::stoi(frames);
}

// 300 proxies whose finalizers raise, then frames: Lua 5.1 left the collector idle after the first raised
// and the engine told one error a second from its own collector step while the others waited. Now the
// error is told once, the finalizers all run, and the menu's handler runs at every frame.
TEST_F(LuaCollectorTest, RaisingFinalizersAreToldOnceAndTheMenuGoesOnUpdating)
{
    CopyDemo(folder.Path(), "1");
    std::ofstream(folder.Path() + "/scripts/main.lua", std::ios::app) << kMenuUpdate;
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    run.player.Frames(5);
    ASSERT_GT(Frames(), 0);
    lua::CLua* main = lua::CLua::GetLua("main");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(main->Run(std::string(
        "collectgarbage('stop') finalized = 0 "
        "for i = 1, 300 do local p = newproxy(true) "
        "getmetatable(p).__gc = function() finalized = finalized + 1 error('finalizer fails') end end")));
    lua_gc(main->GetState(), LUA_GCRESTART, 0);
    log.Clear();
    int lost = 0;
    for (int frame = 0; frame < 300; ++frame)
    {
        const int before = Frames();
        run.player.Frames(1);
        lost += Frames() == before;
    }
    EXPECT_EQ(log.Count("[lua][3]: [string \"collectgarbage('stop') finalized"), 1u);
    EXPECT_EQ(EvalIn("main", "finalized"), "300");
    EXPECT_LE(lost, 1);
}

// A script holding 6 MiB of the game's 10 MiB heap makes 40 MiB of garbage within one call, where the
// frame's pacing cannot help: the collector still runs before the heap's end, and the game goes on.
TEST_F(LuaCollectorTest, GarbageMadeWithinOneCallLeavesTheGameRunning)
{
    CopyDemo(folder.Path(), "1");
    std::ofstream(folder.Path() + "/scripts/main.lua", std::ios::app) << kMenuUpdate;
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    lua::CLua* main = lua::CLua::GetLua("main");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(
        main->Run(std::string("held = {} function hold() for i = 1, 1000 do "
                              "held[#held + 1] = { #held, s = string.rep('x', 100) .. #held } end end")));
    const lua::LuaHeap& heap = lua::LuaHeap::Global();
    ASSERT_EQ(heap.Capacity(), 10u * 1024 * 1024);
    while (heap.BytesInUse() < 6u * 1024 * 1024)
    {
        main->CallLuaFunction("hold");
        lua_gc(main->GetState(), LUA_GCCOLLECT, 0);
    }
    run.player.Frames(2);
    const int before = Frames();
    ASSERT_TRUE(main->Run(std::string("local made = 0 while made < 40 * 2^20 do "
                                      "local t = { made, string.rep('y', 300) .. made, { made } } "
                                      "made = made + 500 end")));
    run.player.Frames(10);
    EXPECT_EQ(Frames(), before + 10);
    EXPECT_LT(heap.BytesInUse(), heap.Capacity());
}

} // namespace
