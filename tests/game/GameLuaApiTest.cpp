// The game's Lua table: its manifest both ways, the split between BindGame and "__QEBindGame", the sweep
// with hostile arguments, the clip helpers, and the scripts of tests/lua/game.
#include "GameLuaFixture.h"

#include "ApiManifest.h"
#include "ApiSweep.h"

#include "anim/Clip.h"
#include "anim/ClipsLoader.h"
#include "core/files/GamePack.h"
#include "core/math/Random.h"
#include "game/luaapi/ClipFunctions.h"
#include "game/luaapi/GameLuaApi.h"
#include "quest/luaapi/QuestLuaApi.h"
#include "lua/binding/ApiListing.h"
#include "lua/LuaTestSupport.h"

#include <algorithm>

namespace ko::test
{
namespace
{

// Compares the main state's "game" table with its stored manifest, where an empty diff means they
// match. It also checks that __QEBindGame is listed among the globals with its full signature, so
// a change to its parameters fails too. Last, it calls BindGame a second time and expects the
// table to stay equal to the manifest.
TEST_F(GameLuaTest, TheGameTableEqualsItsManifest)
{
    const std::string diff = CompareWithManifest(*m_Lua, "game");
    EXPECT_EQ(diff, "");
    // The current listing is printed only when the comparison fails and KO_PRINT_LISTINGS is set,
    // so passing runs stay quiet.
    if (!diff.empty() && std::getenv("KO_PRINT_LISTINGS"))
        for (const std::string& line : ManifestListing(*m_Lua, "game"))
            std::printf("LISTING %s\n", line.c_str());
    const std::vector<std::string> globals = lua::ListApi(*m_Lua, "_G");
    EXPECT_NE(std::find(globals.begin(), globals.end(), "function __QEBindGame(CLua&)"), globals.end());
    // Binding again adds nothing.
    game::BindGame(*m_Lua);
    EXPECT_EQ(CompareWithManifest(*m_Lua, "game"), "");
}

// Builds a second state "qe_level" with only the framework bound, then runs __QEBindGame on it
// twice. The checks show what that state gets: enum values, the free functions and some singletons
// such as g_ProfileManager. It does not get g_GameOptions, CRecordTable, CharToInt or the options'
// Save.
TEST_F(GameLuaTest, QEBindGameGivesAFurtherStateTheClassesAndTheFreeFunctionsOnly)
{
    ASSERT_EQ(Run(R"(
        level = ko.lua.CLua('qe_level', false)
        ko.lua.BindKO(level)
        __QEBindGame(level)
        __QEBindGame(level)
    )"),
              "");
    lua::CLua* level = lua::CLua::GetLua("qe_level");
    ASSERT_NE(level, nullptr);
    // The volumes are set out of range from C++. The Lua getters return 150 for 150.75 and -3 for
    // -3.5, so the values come through cut toward zero rather than rounded down or clamped.
    game::CGameOptions::Instance().SetSoundVolume(150.75f);
    game::CGameOptions::Instance().SetMusicVolume(-3.5f);
    EXPECT_EQ(RunLuaChunk(*level, std::string(LuaPrelude) + R"(
        check_eq(game.CGameOptions.DificultyLevelHard, 1)
        check_eq(game.CGameOptions.DificultyLevelNoirmal, 0)
        check_eq(game.g_GameOptions, nil)
        check_eq(game.CRecordTable, nil)
        check_eq(game.CharToInt, nil)
        check_eq(game.CGameOptions.Save, nil)
        check_eq(game.CApp.StatePlayback, 2)
        check_eq(game.GetSoundVolume(), 150)
        check_eq(game.GetMusicVolume(), -3)
        game.SetDificultyLevel(1)
        check_eq(game.GetDificultyLevel(), 1)
        check(game.g_ProfileManager.Instance() ~= nil)
        check(game.g_BackgroundSounds.Instance() ~= nil)
        check(game.IsValidProfileName(' a '))
        -- The scripts' effects: a scale-in puts the widget on its centre at once; nil and numbers that
        -- are not finite add nothing and raise nothing.
        local w = ko.gui.CTreeWidget()
        w.SetOffset(40, 40)
        local zero, one = ko.misc.FloatVector(0, 0), ko.misc.FloatVector(1, 1)
        game.AddEffectToWidget(w, 100, zero, zero, one)
        check_eq(w.GetOffset().X, 0)
        game.AddEffectToWidget(nil, 100, zero, zero, one)
        game.AddEffectToWidget(w, 0/0, zero, zero, one)
        game.AddRemoveEffectToWidget(nil, 0)
        game.AddRemoveEffectToWidget(w, 1/0)
        game.AddRemoveEffectToWidget(w, 0)
    )",
                          "level"),
              "");
    // The SetDificultyLevel(1) call made in the level state changed the same C++ options singleton
    // the main state uses.
    EXPECT_EQ(game::CGameOptions::Instance().GetDificultyLevel(), 1);
    // The level state's listing holds each member once.
    const std::vector<std::string> listing = lua::ListApi(*level, "game");
    // Sorting puts equal entries next to each other, so adjacent_find returning end() proves no
    // member was added twice by the double bind.
    std::vector<std::string> sorted = listing;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    // The main state takes the free functions too, and keeps its whole options class.
    ASSERT_EQ(Run("__QEBindGame(ko.lua.CLua.GetLua('main'))"), "");
    // After __QEBindGame the main state still has the full options class, including Save, and it
    // sees the difficulty set from the level state.
    ASSERT_EQ(Run("check(game.g_GameOptions.Instance().Save ~= nil); check_eq(game.GetDificultyLevel(), 1)"),
              "");
    // Drops the last Lua reference to the level state's wrapper and collects it while the main
    // state still exists.
    ASSERT_EQ(Run("level = nil; collectgarbage()"), "");
}

// Calls that would change the screen of the session.
const std::vector<std::string> Deny = {"ApplyOptionsChanges",
                                       "RestoreOptions",
                                       "RestoreResolution",
                                       "SetCurrentProfile",
                                       "CreateProfile",
                                       "ChangeScreenMode",
                                       "Stop",
                                       "Shutdown",
                                       "MessageBox",
                                       "MessageBoxW",
                                       "LimitFPS",
                                       "CLua.*"};

// A Lua chunk that returns a table from class name to a function that builds an instance for the
// sweep to call members on. RecordsIteratorT and RecordInfo clear the record table first, so each
// sample starts from the same empty table.
const char* const Samples = R"(
return {
    CProfileManager = function() return game.g_ProfileManager.Instance() end,
    CGameOptions = function() return game.g_GameOptions.Instance() end,
    CRecordTable = function() return game.g_RecordTable.Instance() end,
    CTrackManager = function() return game.g_TrackManager.Instance() end,
    CBackgroundSounds = function() return game.g_BackgroundSounds.Instance() end,
    CProfileAchievementsStats = function() return game.CProfile().GetAchievementsStats() end,
    RecordsIteratorT = function()
        game.g_RecordTable.Instance().Clear()
        return game.g_RecordTable.Instance().GetRecords()
    end,
    RecordInfo = function()
        game.g_RecordTable.Instance().Clear()
        return game.g_RecordTable.Instance().GetRecords().Get()
    end,
    CClip = function() return ko.misc.anim.CClip() end,
    CRenderer = function() return ko.core.g_Application.GetRenderer() end,
}
)";

// Binds the free functions into main first so that the sweep over "game" reaches them as well.
TEST_F(GameLuaTest, SweepCallsEveryMemberWithHostileArguments)
{
    ASSERT_EQ(Run("__QEBindGame(ko.lua.CLua.GetLua('main'))"), "");
    SweepOptions options;
    options.deny = Deny;
    options.samples = Samples;
    options.stale = {CommonStaleSamples()};
    // The sweep's second state gets the quest engine bound and then the game.
    options.bindSecond = [](lua::CLua& second)
    {
        qe::BindQuestEngine(second);
        game::BindGame(second);
    };
    const SweepResult result = SweepTable(*m_Lua, "game", options);
    std::string problems;
    for (const std::string& p : result.problems) problems += p + "\n";
    // Every counted or engine-owned class is pushed while a finalizer frees its object.
    std::string unfreed;
    for (const std::string& c : result.unfreed) unfreed += c + " ";
    EXPECT_EQ(unfreed, "") << "game";
    EXPECT_EQ(problems, "");
    // The lower bounds on calls and crossed guard against a sweep that silently did almost
    // nothing.
    EXPECT_GT(result.calls, 100);
    EXPECT_GT(result.crossed, 0);
    // A full collection at the end runs the finalizers of objects the sweep pushed while this test
    // is still active.
    lua_gc(m_Lua->GetState(), LUA_GCCOLLECT, 0);
}

// Clears the loaded clips before and after each case. It also drops the game pack before the base
// teardown, because LoadClips reloads the pack from the test folder.
class GameClipTest : public GameLuaTest
{
protected:
    void SetUp() override
    {
        GameLuaTest::SetUp();
        misc::anim::CClipsLoader::ResetForTests();
    }
    void TearDown() override
    {
        misc::anim::CClipsLoader::ResetForTests();
        core::CGamePack::ResetForTests();
        GameLuaTest::TearDown();
    }
    // Writes properties/clips.xml in the test folder and enters that folder only for this scope.
    // It resets the pack so the loader reads the newly written file rather than an earlier one.
    void LoadClips(const std::string& body)
    {
        m_Folder.Write("properties/clips.xml",
                       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<clips>" + body + "</clips>\n");
        ScopedCurrentDir here(m_Folder.Path());
        core::CGamePack::ResetForTests();
        ASSERT_TRUE(misc::anim::CClipsLoader::Instance().Load());
    }
};

// Builds one keyframe at time t and position "0 0" with c="-1" when shown and "0" when hidden. For
// example, Kp(300, true) gives <kp t="300" p="0 0" c="-1"/>.
std::string Kp(int t, bool shown)
{
    return "<kp t=\"" + std::to_string(t) + "\" p=\"0 0\" c=\"" + (shown ? "-1" : "0") + "\"/>";
}

// In "talk" the text object is shown over 0–200, 300–500 and 700–900. Each row gives a clip time
// and the expected results searching forward and backward; at 250 the next phrase is at 300.
// "mute" never shows its text, and "none" has no object with the step name, so both give -1.
TEST_F(GameClipTest, PhraseTimesFollowTheTextObjectsVisibleStretches)
{
    // Phrases start at 0, 300 and 700; the text is hidden between them.
    LoadClips("<Clip id=\"talk\" w=\"100\" h=\"40\"><image id=\"first\"/><text id=\"__show_steps_object\">" +
              Kp(0, true) + Kp(200, false) + Kp(300, true) + Kp(500, false) + Kp(700, true) + Kp(900, false) +
              "</text></Clip><Clip id=\"mute\" w=\"10\" h=\"10\"><text id=\"__show_steps_object\">" +
              Kp(0, false) + Kp(100, false) +
              "</text></Clip><Clip id=\"none\" w=\"10\" h=\"10\"><text id=\"other\">" + Kp(0, true) +
              "</text></Clip>");
    misc::anim::CClip talk;
    ASSERT_TRUE(talk.Load("talk"));
    struct Row
    {
        int time;
        int next;
        int previous;
    };
    for (const Row& r :
         {Row{0, 300, -1}, Row{250, 300, -1}, Row{300, 700, 0}, Row{650, 700, 0}, Row{700, -1, -1}})
    {
        talk.SetTime(r.time);
        EXPECT_EQ(game::GetNextClipPhraseTime(talk, false), r.next) << r.time;
        EXPECT_EQ(game::GetNextClipPhraseTime(talk, true), r.previous) << r.time;
    }
    misc::anim::CClip mute, none;
    ASSERT_TRUE(mute.Load("mute"));
    ASSERT_TRUE(none.Load("none"));
    EXPECT_EQ(game::GetNextClipPhraseTime(mute, false), -1);
    EXPECT_EQ(game::GetNextClipPhraseTime(none, false), -1);
    // From Lua, the clip by reference.
    ASSERT_EQ(Run("local c = ko.misc.anim.CClip(); c.Load('talk'); check_eq(game.GetNextClipPhraseTime(c, "
                  "false), 300)"),
              "");
}

// The 101×51 box drawn at (-40, -20) covers x from -40 to 60 and y from -20 to 30. So (0, 0) and
// (10, 10) lie inside it, while (70, 10) is right of it and (10, 40) is below it. Both of those
// must match the far corner (1000, 700).
TEST_F(GameClipTest, ABorderedClipFillsTheScreenAroundItAndNilsAreReportedOnce)
{
    LoadClips("<Clip id=\"box\" w=\"101\" h=\"51\"></Clip>");
    misc::anim::CClip box;
    ASSERT_TRUE(box.Load("box"));
    // Partly off the left and top edges: the fills cover the right and the bottom only.
    ASSERT_TRUE(Renderer().BeginScene());
    game::RenderBorderedClip(Renderer(), box, -40, -20, graphics::Color(10, 200, 30, 255));
    Renderer().EndScene();
    // Mapped 1:1 onto the window: inside the clip's rectangle nothing was drawn, outside it the colour.
    EXPECT_EQ(Px(10, 10), Px(0, 0)) << "the clip area";
    EXPECT_NE(Px(70, 10), Px(10, 10));
    EXPECT_EQ(Px(70, 10), Px(1000, 700));
    EXPECT_EQ(Px(10, 40), Px(1000, 700));

    lua::test::ReportCapture reports;
    ASSERT_EQ(Run("__QEBindGame(ko.lua.CLua.GetLua('main'))"), "");
    ASSERT_EQ(Run(R"(
        local c = ko.misc.anim.CClip()
        for i = 1, 3 do
            game.misc.RenderBorderedClip(nil, c, 0, 0, ko.graphics.Color(1, 2, 3, 4))
            game.misc.RenderBorderedClip(ko.core.g_Application.GetRenderer(), nil, 0, 0, ko.graphics.Color(1, 2, 3, 4))
        end
    )"),
              "");
    // Three loop passes over two nil call sites yield exactly two reports, so each site reports
    // once and is not repeated.
    EXPECT_EQ(reports.Reports().size(), 2u);
}

std::filesystem::path GameScriptFolder()
{
    return SourceRoot() / "tests" / "lua" / "game";
}

class GameScriptTest : public GameLuaTest, public ::testing::WithParamInterface<std::string>
{
};

// Runs one script from tests/lua/game with fresh random numbers and the fixture's saves path in
// the global saves_folder. After the run it does a full collection so late reports are raised. It
// then requires that the script took every report that was captured.
TEST_P(GameScriptTest, Runs)
{
    lua::test::ReportCapture reports;
    ScriptReports untaken(reports);
    misc::ResetRandomForTests();
    untaken.Install(m_Lua->GetState());
    lua_pushstring(m_Lua->GetState(), saves.c_str());
    lua_setglobal(m_Lua->GetState(), "saves_folder");
    EXPECT_EQ(Run(ReadTextFile(GameScriptFolder() / GetParam()), GetParam()), "");
    lua_gc(m_Lua->GetState(), LUA_GCCOLLECT, 0);
    EXPECT_EQ(untaken.Untaken(), "") << "reports the script did not take";
}

// Creates one test case for each script found in the folder, named by ScriptTestName.
INSTANTIATE_TEST_SUITE_P(Scripts, GameScriptTest, ::testing::ValuesIn(LuaScriptsIn(GameScriptFolder())),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         { return ScriptTestName(info.param); });

} // namespace
} // namespace ko::test
