#include "BindingFixture.h"
#include "LuaTestSupport.h"
#include "support/TempFolder.h"

#include "core/files/GamePack.h"
#include "lua/binding/Declare.h"
#include "lua/heap/LuaHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using ko::lua::CLua;
using ko::lua::test::Eval;
using ko::lua::test::ReportCapture;

namespace
{

bool HasLine(const ReportCapture& c, const std::string& text)
{
    return std::any_of(c.Lines().begin(), c.Lines().end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

TEST(LuaStateTest, NamedStatesAreFoundByName)
{
    auto first = std::make_unique<CLua>("alpha", false);
    EXPECT_EQ(CLua::GetLua("alpha"), first.get());
    EXPECT_EQ(first->GetId(), "alpha");
    EXPECT_EQ(CLua::GetLua("beta"), nullptr);
    {
        // A newer state under a taken name answers to it; when it goes, the older one answers again.
        CLua second("alpha", false);
        EXPECT_EQ(CLua::GetLua("alpha"), &second);
    }
    EXPECT_EQ(CLua::GetLua("alpha"), first.get());
    {
        // The older one going first leaves the name to the newer.
        auto third = std::make_unique<CLua>("alpha", false);
        first.reset();
        EXPECT_EQ(CLua::GetLua("alpha"), third.get());
    }
    EXPECT_EQ(CLua::GetLua("alpha"), nullptr);
    CLua unnamed("", false);
    EXPECT_EQ(CLua::GetLua(""), nullptr);
}

TEST(LuaStateTest, RunReportsErrorsAndKeepsTheStackClean)
{
    ReportCapture reports;
    CLua lua("", false);
    EXPECT_TRUE(lua.Run(std::string("x = 1 + 1 return 1, 2, 3")));
    EXPECT_TRUE(lua.Run(u"y = 'w\u00e9'"));
    EXPECT_EQ(Eval(lua, "x .. y"), "2w\xc3\xa9");
    EXPECT_TRUE(reports.Reports().empty());

    EXPECT_FALSE(lua.Run(std::string("x = = 1")));
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_NE(reports.Last().find("unexpected symbol near '='"), std::string::npos) << reports.Last();
    EXPECT_TRUE(HasLine(reports, "caption: Lua Error"));

    reports.Clear();
    EXPECT_FALSE(lua.Run(std::string("error('plain %s text')")));
    EXPECT_EQ(reports.Last(), "[string \"error('plain %s text')\"]:1: plain %s text"); // never a format

    reports.Clear();
    EXPECT_FALSE(lua.Run(std::string("error({})"))); // no text form: no report
    EXPECT_FALSE(lua.Run(std::string("error(12)")));
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Last(), "[string \"error(12)\"]:1: 12");
    EXPECT_EQ(lua_gettop(lua.GetState()), 0);
}

TEST(LuaStateTest, StandardLibrariesAndFileSystemAreOpen)
{
    CLua lua("", false);
    EXPECT_EQ(Eval(lua, "type(string.format) .. type(lfs.currentdir) .. type(io.open) .. type(os.time)"),
              "functionfunctionfunctionfunction");
}

TEST(LuaStateTest, ScriptsLoadFromTheDataFolder)
{
    ko::test::TempFolder dir;
    dir.Write("scripts/a.lua", "loaded = (loaded or '') .. 'a'");
    dir.Write("scripts/b.lua", "loaded = (loaded or '') .. 'b'");
    dir.Write("scripts/notes.txt", "loaded = 'wrong'");
    dir.Write("scripts/sub/c.lua", "loaded = 'sub'");
    dir.Write("scripts/bad.lua", "this is not lua");
    dir.Write("scripts/fails.lua", "error('boom')");
    ko::test::ScopedCurrentDir cd(dir.Path());
    ko::core::CGamePack::ResetForTests();
    ReportCapture reports;
    {
        CLua lua("", false);
        EXPECT_TRUE(lua.LoadScript("scripts/a.lua"));
        EXPECT_FALSE(lua.LoadScript("scripts/missing.lua"));
        EXPECT_TRUE(reports.Reports().empty() && !HasLine(reports, "[message]")); // skipped silently
        EXPECT_FALSE(lua.LoadScript("scripts/bad.lua"));
        EXPECT_TRUE(HasLine(reports, "failed to load lua file: scripts/bad.lua (LUA_ERRSYNTAX)"));
        EXPECT_FALSE(lua.LoadScript("scripts/fails.lua"));
        EXPECT_EQ(reports.Last(), "[string \"scripts/fails.lua\"]:1: boom");

        CLua all("", false);
        reports.Clear();
        all.LoadLuaScripts("scripts/");
        EXPECT_EQ(Eval(all, "loaded"), "ab"); // not the text file, not the sub-folder
        EXPECT_TRUE(HasLine(reports, "scripts/bad.lua (LUA_ERRSYNTAX)"));
        EXPECT_EQ(lua_gettop(all.GetState()), 0);
    }
    ko::core::CGamePack::ResetForTests();
}

TEST(LuaStateTest, GameScriptsLoadFromSourceOnly)
{
    // Bytecode of this very build is the only kind Lua would take, and scripts can write files: a
    // precompiled chunk in the game's folder is refused like one a script hands over, and the rest load.
    std::string dumped;
    {
        CLua maker("", false);
        ASSERT_TRUE(maker.Run(std::string("dumped = string.dump(function() loaded = 'binary' end)")));
        lua_getglobal(maker.GetState(), "dumped");
        std::size_t size = 0;
        const char* bytes = lua_tolstring(maker.GetState(), -1, &size);
        ASSERT_TRUE(bytes && size > 4);
        dumped.assign(bytes, size);
    }
    ko::test::TempFolder dir;
    dir.Write("scripts/a.lua", "loaded = (loaded or '') .. 'a'");
    dir.Write("scripts/b.luac", dumped);
    dir.Write("scripts/c.lua", "loaded = (loaded or '') .. 'c'");
    ko::test::ScopedCurrentDir cd(dir.Path());
    ko::core::CGamePack::ResetForTests();
    ReportCapture reports;
    {
        CLua lua("", false);
        EXPECT_FALSE(lua.LoadScript("scripts/b.luac"));
        EXPECT_TRUE(HasLine(reports, "failed to load lua file: scripts/b.luac (LUA_ERRSYNTAX)"));
        EXPECT_EQ(reports.Last(), "[string \"scripts/b.luac\"]: cannot load a precompiled chunk: scripts are "
                                  "loaded from Lua source only");
        reports.Clear();
        lua.LoadLuaScripts("scripts/");
        EXPECT_EQ(Eval(lua, "loaded"), "ac");
        EXPECT_EQ(reports.Reports().size(), 1u);
        reports.Clear();
        EXPECT_FALSE(lua.Run(dumped));
        EXPECT_NE(reports.Last().find("cannot load a precompiled chunk"), std::string::npos)
            << reports.Last();
        EXPECT_EQ(Eval(lua, "loaded"), "ac");
        EXPECT_EQ(lua_gettop(lua.GetState()), 0);
    }
    ko::core::CGamePack::ResetForTests();
}

TEST(LuaStateTest, GarbageStepRunsAtMostOncePerSecondOfApplicationTime)
{
    bindfix::Life::Reset();
    CLua::ResetGarbageStepForTests();
    CLua lua("gc_state", false);
    bindfix::Bind(lua);
    lua_gc(lua.GetState(), LUA_GCSTOP, 0);
    ASSERT_TRUE(lua.Run(std::string("do local t = {} for i = 1, 50 do t[i] = Base(i) end end")));
    EXPECT_EQ(bindfix::Life::alive, 50);
    for (int k = 0; k < 500; ++k) CLua::CollectGarbageStep(1000); // never more than 1000 ms after 0
    EXPECT_EQ(bindfix::Life::alive, 50);
    int32_t now = 1000;
    for (int k = 0; k < 2000 && bindfix::Life::alive > 0; ++k)
    {
        now += 1001;
        CLua::CollectGarbageStep(now);
        CLua::CollectGarbageStep(now + 1000); // within the same second: nothing
    }
    EXPECT_EQ(bindfix::Life::alive, 0);
}

// Counts the closes of the states that carry a sentinel: its finalizer runs when the state closes.
int g_ClosedStates = 0;
int CountClose(lua_State*)
{
    ++g_ClosedStates;
    return 0;
}
void PlantCloseSentinel(CLua& state, lua_CFunction finalizer = &CountClose)
{
    lua_State* L = state.GetState();
    lua_newuserdata(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L, finalizer);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, "close_sentinel");
}

// "main" makes the level state; the level's code (a coroutine as script threads run) asks "main" to
// drop it and goes on running. The name and life token go at once, the close after the outermost call.
TEST(LuaStateTest, AStateDroppedDuringACallIntoItClosesWhenTheCallReturns)
{
    struct Case
    {
        const char* name;
        const char* levelCode; // runs in "drop_level"; drop() asks "main" to let the state go
        bool byCall;           // entered through CallLuaFunction("Enter"), else through Run
    };
    const Case cases[] = {
        {"plain call", "function Enter() drop() after = (ko.lua.CLua.GetLua('drop_level') == nil) end", true},
        {"from a coroutine",
         "function Enter() local co = coroutine.create(function() drop() coroutine.yield() "
         "after = (ko.lua.CLua.GetLua('drop_level') == nil) end) "
         "coroutine.resume(co) coroutine.resume(co) end",
         true},
        {"through Run", "function Enter() drop() after = true end", false},
        {"error after the drop", "function Enter() drop() error('late') end", true},
    };
    ReportCapture reports;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_ClosedStates = 0;
        CLua main("main", false);
        ko::lua::BindKO(main);
        ASSERT_TRUE(main.Run(std::string("g_Level = ko.lua.CLua('drop_level', false)")));
        CLua* level = CLua::GetLua("drop_level");
        ASSERT_NE(level, nullptr);
        ko::lua::BindKO(*level);
        PlantCloseSentinel(*level);
        ko::misc::CLifeHandle<CLua> life(level);
        ASSERT_TRUE(
            level->Run(std::string("function drop() ko.lua.CLua.GetLua('main').Run(std.string('g_Level = nil "
                                   "collectgarbage() collectgarbage()')) "
                                   "end")));
        ASSERT_TRUE(level->Run(std::string(c.levelCode)));
        if (c.byCall)
            level->CallLuaFunction("Enter");
        else
            level->Run(std::string("Enter()"));
        EXPECT_TRUE(life.Expired());
        EXPECT_EQ(CLua::GetLua("drop_level"), nullptr);
        EXPECT_EQ(g_ClosedStates, 1);
        // A new state may take the name at once; the old one's late close leaves it alone.
        CLua again("drop_level", false);
        EXPECT_EQ(CLua::GetLua("drop_level"), &again);
    }
}

TEST(LuaStateTest, AStateDroppedWhileIdleClosesAtOnce)
{
    g_ClosedStates = 0;
    CLua main("main", false);
    ko::lua::BindKO(main);
    ASSERT_TRUE(main.Run(std::string("g_Level = ko.lua.CLua('idle_level', false)")));
    PlantCloseSentinel(*CLua::GetLua("idle_level"));
    ASSERT_TRUE(main.Run(std::string("g_Level = nil collectgarbage() collectgarbage()")));
    EXPECT_EQ(CLua::GetLua("idle_level"), nullptr);
    EXPECT_EQ(g_ClosedStates, 1);
}

// Native code pins a state for the whole of its use: dropped meanwhile, the state reads as closing at
// once (no name, no life, no function to find) yet stays open until the last pin goes.
TEST(LuaStateTest, APinnedStateClosesWithItsLastPin)
{
    g_ClosedStates = 0;
    CLua main("main", false);
    ko::lua::BindKO(main);
    ASSERT_TRUE(main.Run(std::string("g_Level = ko.lua.CLua('pinned_level', false)")));
    CLua* level = CLua::GetLua("pinned_level");
    ASSERT_NE(level, nullptr);
    PlantCloseSentinel(*level);
    ASSERT_TRUE(level->Run(std::string("function f() end")));
    const ko::misc::CLifeHandle<CLua> life(level);
    {
        const mluabind::CHost::Pin outer(level);
        {
            const mluabind::CHost::Pin inner(level);
            EXPECT_TRUE(level->IsExist("f"));
            ASSERT_TRUE(main.Run(std::string("g_Level = nil collectgarbage() collectgarbage()")));
            EXPECT_TRUE(life.Expired());
            EXPECT_EQ(CLua::GetLua("pinned_level"), nullptr);
            EXPECT_TRUE(level->CloseAsked());
            EXPECT_FALSE(level->IsExist("f"));
            EXPECT_EQ(level->Pins(), 2);
        }
        EXPECT_EQ(g_ClosedStates, 0);
        EXPECT_TRUE(level->Run(std::string("x = 1"))); // still open for the pin's holder
    }
    EXPECT_EQ(g_ClosedStates, 1);
}

// A state closed by its last pin may be pinned again by native code its finalizers run; that pin's end
// must not close it a second time.
TEST(LuaStateTest, APinTakenWhileALatePinnedStateClosesDoesNotCloseItAgain)
{
    g_ClosedStates = 0;
    CLua main("main", false);
    ko::lua::BindKO(main);
    ASSERT_TRUE(main.Run(std::string("g_Level = ko.lua.CLua('repinned_level', false)")));
    CLua* level = CLua::GetLua("repinned_level");
    ASSERT_NE(level, nullptr);
    PlantCloseSentinel(*level,
                       [](lua_State* state) -> int
                       {
                           const mluabind::CHost::Pin pin(mluabind::CHost::FromState(state));
                           return CountClose(state);
                       });
    {
        const mluabind::CHost::Pin pin(level);
        ASSERT_TRUE(main.Run(std::string("g_Level = nil collectgarbage() collectgarbage()")));
        EXPECT_TRUE(level->CloseAsked());
        EXPECT_EQ(g_ClosedStates, 0);
    }
    EXPECT_EQ(g_ClosedStates, 1);
}

// A finalizer run by the garbage step may drop another state that the step has still to visit.
TEST(LuaStateTest, GarbageStepSurvivesAStateDroppedByAFinalizer)
{
    CLua::ResetGarbageStepForTests();
    g_ClosedStates = 0;
    {
        CLua main("gc_a", false);
        ko::lua::BindKO(main);
        ASSERT_TRUE(main.Run(std::string("g_Other = ko.lua.CLua('gc_b', false) "
                                         "g_Other = nil")));
        PlantCloseSentinel(*CLua::GetLua("gc_b"));
        for (int32_t now = 2000; now < 400000 && g_ClosedStates == 0; now += 1001)
            CLua::CollectGarbageStep(now);
        EXPECT_EQ(g_ClosedStates, 1);
        EXPECT_EQ(CLua::GetLua("gc_b"), nullptr);
    }
}

// An error raised by a finalizer in a step the engine drives (the frame's collector step, the
// collection an allocation starts while a native call pushes its arguments) is reported as a script
// error; the state goes on.
TEST(LuaStateTest, AnErrorInAFinalizerIsReportedWhereverTheCollectorRunsIt)
{
    struct Case
    {
        const char* name;
        // Leaves a proxy whose finalizer raises, unreachable, and pacing that makes one step a cycle.
        const char* setUp;
        void (*drive)(CLua& lua);
    };
    const Case cases[] = {
        {"the frame's collector step",
         "do local p = newproxy(true) getmetatable(p).__gc = function() error('finalizer fails') end end "
         "collectgarbage('setstepmul', 1000000)",
         [](CLua&)
         {
             for (int32_t now = 2000; now < 20000; now += 1001) CLua::CollectGarbageStep(now);
         }},
        // Restarted in the drive, so the first allocation of the call steps (the script's own end would).
        {"a native call's arguments", ko::lua::test::RaisingFinalizerChunk,
         &ko::lua::test::CallMeetingTheFinalizer},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CLua::ResetGarbageStepForTests();
        ReportCapture reports;
        CLua lua("gc_errors", false);
        ASSERT_TRUE(lua.Run(std::string(c.setUp))) << reports.Last();
        c.drive(lua);
        EXPECT_TRUE(HasLine(reports, "finalizer fails"));
        ASSERT_TRUE(lua.Run(std::string("still = 1")));
        EXPECT_EQ(Eval(lua, "still"), "1");
    }
}

std::size_t CountReports(const ReportCapture& c, const std::string& text)
{
    return std::count_if(c.Reports().begin(), c.Reports().end(),
                         [&](const std::string& r) { return r.find(text) != std::string::npos; });
}

const char* const kRaisingProxies =
    "finalized = 0 "
    "for i = 1, 300 do local p = newproxy(true) "
    "getmetatable(p).__gc = function() finalized = finalized + 1 error('finalizer fails') end end ";

// 300 finalizers that raise, then frames of work. Lua 5.1 leaves the collector idle after a finalizer
// raised, and each one still pending raised in the next code to allocate: one report a second from the
// frame's collector step, and a frame's work lost whenever one raised in it. Now the error is told once,
// every finalizer runs within the frame that met the first, and the frames' work goes on.
TEST(LuaStateTest, RaisingFinalizersAreToldOnceAndTheFramesGoOn)
{
    struct Case
    {
        const char* name;
        int stepMul;      // set after the proxies are made
        bool stepFirst;   // the frame's collector step before its call
        const char* work; // the frame's call
    };
    const Case cases[] = {
        // The work makes garbage: the collector meets the finalizers inside it.
        {"met in the frame's call", 200, false,
         "function work() done = done + 1 for i = 1, 200 do local t = { i, 'x' .. i } end end"},
        // The frame's collector step meets them first (one step a cycle).
        {"met in the collector's step", 1000000, true, "function work() done = done + 1 end"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CLua::ResetGarbageStepForTests();
        ReportCapture reports;
        CLua lua("gc_raising", false);
        ASSERT_TRUE(lua.Run(std::string("done = 0 ") + c.work));
        ASSERT_TRUE(lua.Run(std::string("collectgarbage('stop') ") + kRaisingProxies));
        lua_gc(lua.GetState(), LUA_GCSETSTEPMUL, c.stepMul);
        lua_gc(lua.GetState(), LUA_GCRESTART, 0);
        // Read raw: nothing allocates between the frames.
        auto done = [&]
        {
            lua_getglobal(lua.GetState(), "done");
            const int n = int(lua_tointeger(lua.GetState(), -1));
            lua_pop(lua.GetState(), 1);
            return n;
        };
        int lost = 0;
        int32_t now = 2000;
        for (int frame = 1; frame <= 150; ++frame)
        {
            now += 20;
            const int before = done();
            if (c.stepFirst) CLua::CollectGarbageStep(now);
            lua.CallLuaFunction("work");
            if (!c.stepFirst) CLua::CollectGarbageStep(now);
            lost += done() == before;
        }
        EXPECT_EQ(CountReports(reports, "finalizer fails"), 1u);
        EXPECT_LE(lost, 1);
        EXPECT_EQ(Eval(lua, "finalized"), "300");
    }
}

// The look-up the engine makes before calling a handler allocates the name's strings, and the collection
// step that may start runs finalizers: one that raises is reported, and the function is still found (a
// finalizer's error taken for a missing function would never call the handler again).
TEST(LuaStateTest, IsExistRunsProtected)
{
    struct Case
    {
        const char* name;
        bool exists;
    };
    const Case cases[] = {{"plain", true}, {"Table.Inherited", true}, {"Table.Missing", false}};
    ReportCapture reports;
    CLua lua("is_exist", false);
    ASSERT_TRUE(lua.Run(std::string("function plain() end "
                                    "Table = setmetatable({}, { __index = { Inherited = plain } })")));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        reports.Clear();
        ASSERT_TRUE(lua.Run(std::string("collectgarbage('stop') ") + kRaisingProxies));
        // The next allocation's check runs a whole cycle, finalizers included.
        lua_gc(lua.GetState(), LUA_GCSETSTEPMUL, 0);
        lua_gc(lua.GetState(), LUA_GCRESTART, 0);
        EXPECT_EQ(lua.IsExist(c.name), c.exists);
        EXPECT_EQ(CountReports(reports, "finalizer fails"), 1u);
        EXPECT_EQ(Eval(lua, "finalized"), "300");
        lua_gc(lua.GetState(), LUA_GCSETSTEPMUL, 200);
    }
}

// The pacing of a nearly full heap reaches a state made after it began, at the next frame; once the heap
// has room again the defaults come back, and then a script's own settings stand.
TEST(LuaStateTest, EveryNamedStateIsPacedWhileTheHeapIsFull)
{
    CLua::ResetGarbageStepForTests();
    auto pacing = [](CLua& state)
    {
        lua_State* L = state.GetState();
        const int pause = lua_gc(L, LUA_GCSETPAUSE, 0);
        lua_gc(L, LUA_GCSETPAUSE, pause);
        const int stepMul = lua_gc(L, LUA_GCSETSTEPMUL, 0);
        lua_gc(L, LUA_GCSETSTEPMUL, stepMul);
        return std::make_pair(pause, stepMul);
    };
    const ko::lua::LuaHeap& heap = ko::lua::LuaHeap::Global();
    CLua main("main", false);
    lua_gc(main.GetState(), LUA_GCCOLLECT, 0);
    // Three quarters of the heap held, where the pacing is at its fastest and stays the same from frame
    // to frame.
    ASSERT_TRUE(main.Run(std::string("held = {} function hold() for i = 1, 16 do "
                                     "held[#held + 1] = string.rep('x', 4000) .. #held end end")));
    while (heap.BytesInUse() < heap.Capacity() * 3 / 4) main.CallLuaFunction("hold");
    CLua::CollectGarbageStep(16);
    const std::pair<int, int> paced = pacing(main);
    EXPECT_LT(paced.first, 200);
    EXPECT_GT(paced.second, 200);

    CLua level("qe_level", false);
    EXPECT_EQ(pacing(level), std::make_pair(200, 200));
    CLua::CollectGarbageStep(32);
    EXPECT_EQ(pacing(level), paced);
    EXPECT_EQ(pacing(main), paced);

    ASSERT_TRUE(main.Run(std::string("held = nil collectgarbage()")));
    CLua::CollectGarbageStep(48);
    EXPECT_EQ(pacing(main), std::make_pair(200, 200));
    EXPECT_EQ(pacing(level), std::make_pair(200, 200));
    ASSERT_TRUE(level.Run(std::string("collectgarbage('setpause', 150)")));
    CLua::CollectGarbageStep(64);
    EXPECT_EQ(pacing(level).first, 150);
}

// With 7 MiB of a 10 MiB heap held in small tables (as a game's state is) and some 25 KB of garbage a
// frame, the collector keeps pace frame after frame: the process goes on (it ends only when what is
// held fills the heap). Lua's own pacing let the heap reach its end within a few hundred frames.
TEST(LuaHeapPacingDeathTest, HeldMemoryAndGarbageNeverExhaustTheHeap)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            mluabind::CHost::SetHeapSize(10 * 1024 * 1024);
            CLua::ResetGarbageStepForTests();
            CLua lua("main", false);
            lua.Run(std::string(
                "held = {} "
                "function hold(n) for i = 1, n do held[#held + 1] = { i, s = string.rep('x', 100) .. #held } "
                "end end "
                "function churn() n = (n or 0) + 1 "
                "for i = 1, 60 do local t = { i, string.rep('y', 200) .. n .. '/' .. i } end end"));
            int32_t now = 0;
            auto frame = [&](const char* function)
            {
                now += 16;
                lua.CallLuaFunction(function, 260);
                CLua::CollectGarbageStep(now);
            };
            for (int k = 0; k < 72; ++k) frame("hold");
            lua_gc(lua.GetState(), LUA_GCCOLLECT, 0);
            const std::size_t held = ko::lua::LuaHeap::Global().BytesInUse();
            std::fprintf(stderr, "held %zu bytes\n", held);
            if (held < 7u * 1024 * 1024) std::exit(2);
            for (int k = 0; k < 10000; ++k) frame("churn");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// 6 MiB held and 40 MiB of garbage made within one call, where the frame's pacing cannot help: the
// collector runs before the heap's end all the same, and the game goes on.
TEST(LuaHeapPacingDeathTest, GarbageMadeWithinOneCallNeverExhaustsTheHeap)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CLog::Instance().SetCaptureForTests([](const std::string& line)
                                                { std::fprintf(stderr, "%s\n", line.c_str()); });
            mluabind::CHost::SetHeapSize(10 * 1024 * 1024);
            CLua::ResetGarbageStepForTests();
            CLua lua("main", false);
            lua.Run(std::string(
                "held = {} "
                "function hold() for i = 1, 1000 do "
                "held[#held + 1] = { #held, s = string.rep('x', 100) .. #held } end end "
                "function churn(bytes) local made = 0 while made < bytes do "
                "local t = { made, string.rep('y', 300) .. made, { made } } made = made + 500 end "
                "churned = true end"));
            const ko::lua::LuaHeap& heap = ko::lua::LuaHeap::Global();
            while (heap.BytesInUse() < 6u * 1024 * 1024)
            {
                lua.CallLuaFunction("hold");
                lua_gc(lua.GetState(), LUA_GCCOLLECT, 0);
            }
            std::fprintf(stderr, "held %zu bytes\n", heap.BytesInUse());
            CLua::CollectGarbageStep(16);
            lua.CallLuaFunction("churn", 40 * 1024 * 1024);
            if (ko::lua::test::Eval(lua, "churned") != "true") std::exit(3);
            CLua::CollectGarbageStep(32);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
