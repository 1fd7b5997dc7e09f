// Every Lua API table against its manifest, the sweep over each table, and the API scripts of
// tests/lua/api run in the bound state "main" of the GUI harness's application.
#include "ApiManifest.h"
#include "ApiSweep.h"
#include "LuaApiFixture.h"

#include "core/math/Random.h"
#include "lua/binding/ApiListing.h"
#include "support/LuaScripts.h"

namespace ko::test
{
namespace
{

// The game's tables and the quest engine's (with the mini-games beside it) are bound and checked by the
// game's tests.
bool IsGameTable(const std::string& table)
{
    for (const char* name : {"game", "qe", "kominigames"})
        if (table == name || table.rfind(std::string(name) + ".", 0) == 0) return true;
    return false;
}

TEST(ManifestDiff, NamesMissingUnexpectedAndMovedLines)
{
    const std::vector<std::string> expected = {"table t", "class A", "method A.f()", "method A.g()",
                                               "const X = 1"};
    const std::vector<std::string> actual = {"table t", "class A", "method A.g()", "method A.f()",
                                             "const Y = 2"};
    const std::string diff = DiffListings(expected, actual);
    EXPECT_NE(diff.find("missing: const X = 1\n"), std::string::npos) << diff;
    EXPECT_NE(diff.find("unexpected: const Y = 2\n"), std::string::npos) << diff;
    EXPECT_NE(diff.find("moved: method A."), std::string::npos) << diff;
    EXPECT_EQ(diff.find("class A"), std::string::npos) << diff;
    EXPECT_EQ(DiffListings(expected, expected), "");
}

// Every view a table hands out carries its reason in the manifest, one of the closed list; a mark on a
// line that is no view (mended since) is stale.
TEST(ManifestViews, EachViewNeedsItsMarkAndNoMarkOutlivesItsView)
{
    const std::vector<std::string> views = {"method A.Ref() -> const B&", "method A.Ptr() -> B*"};
    const std::string self = "view: into the object itself, which the view keeps alive";
    const std::string snapshot =
        "view: an element of the iterator's own snapshot, which the view keeps alive";
    struct Case
    {
        std::vector<ManifestLine> manifest;
        std::string report;
    } cases[] = {
        {{{"method A.Ref() -> const B&", self}, {"method A.Ptr() -> B*", snapshot}}, ""},
        {{{"method A.Ref() -> const B&", "safety: a copy of old; " + self}, {"method A.Ptr() -> B*", self}},
         ""},
        {{{"method A.Ref() -> const B&", ""}, {"method A.Ptr() -> B*", "nil when absent"}},
         "unmarked view: method A.Ptr() -> B*\nunmarked view: method A.Ref() -> const B&\n"},
        {{{"method A.Ref() -> const B&", self},
          {"method A.Ptr() -> B*", self},
          {"method A.Copy() -> B", self}},
         "stale view mark: method A.Copy() -> B\n"},
        {{{"method A.Ref() -> const B&", self}, {"method A.Ptr() -> B*", "view: A's part, trust me"}},
         "view reason not in the list: method A.Ptr() -> B*\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckViewMarks(views, c.manifest), c.report);
    // The same line twice (two overloads that list alike) needs the mark on each.
    EXPECT_EQ(CheckViewMarks({"m -> X&", "m -> X&"}, {{"m -> X&", self}, {"m -> X&", ""}}),
              "unmarked view: m -> X&\n");
}

TEST_F(LuaApiTest, EveryTableEqualsItsManifest)
{
    const std::vector<std::string> tables = ManifestTables();
    ASSERT_FALSE(tables.empty());
    for (const std::string& table : tables)
    {
        if (IsGameTable(table)) continue;
        EXPECT_FALSE(lua::ListApi(*m_Lua, table).empty()) << "no table " << table;
        const std::string diff = CompareWithManifest(*m_Lua, table);
        EXPECT_EQ(diff, "") << "table " << table;
        if (!diff.empty() && std::getenv("KO_PRINT_LISTINGS"))
            for (const std::string& line : ManifestListing(*m_Lua, table))
                std::printf("LISTING %s\n", line.c_str());
    }
}

// Bound again, the state keeps one declaration of each member (a second one would make every overloaded
// call ambiguous), and the second binding is said once.
TEST_F(LuaApiTest, ASecondBindingChangesNoTable)
{
    lua::test::ReportCapture reports;
    lua::BindKO(*m_Lua);
    lua::BindKO(*m_Lua);
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_NE(reports.Last().find("bound already"), std::string::npos) << reports.Last();
    for (const std::string& table : ManifestTables())
    {
        if (IsGameTable(table)) continue;
        EXPECT_EQ(CompareWithManifest(*m_Lua, table), "") << "table " << table;
    }
}

// Calls that would act on the machine or the session itself: files, the clipboard, the screen mode,
// the current folder, stopping the application and message boxes.
const std::vector<std::string> Deny = {"Compress",
                                       "Uncompress",
                                       "SaveToFile",
                                       "CalcFileCRC",
                                       "SetNamedFullAccess",
                                       "SetCurrentDirectory",
                                       "LoadXmlDirect",
                                       "WriteWindowsClipboardAsText",
                                       "ReadWindowsClipboardAsText",
                                       "ChangeScreenMode",
                                       "Stop",
                                       "Shutdown",
                                       "MessageBox",
                                       "MessageBoxW",
                                       "LimitFPS",
                                       "Load",
                                       "CFileWatcher.*",
                                       "BindKO",
                                       "ShowA",
                                       "ShowW",
                                       "Supress",
                                       "CRecord.*",
                                       "CPlayback.*",
                                       "CLua.*",
                                       "SetMainWindow"};

const char* const Samples = R"(
local samples = {
    CApplication = function() return ko.core.g_Application end,
    CTextureManager = function() return ko.core.g_Application.GetTextureManager() end,
    CFontManager = function() return ko.core.g_Application.GetFontManager() end,
    CAudioManager = function() return ko.core.g_Application.GetAudioManager() end,
    CTimeManager = function() return ko.core.g_Application.GetTimeManager() end,
    CSettingsGroup = function() return ko.core.CSettingsGroup('sample') end,
    SettingsGroupPtrT = function() return ko.core.SettingsGroupPtrT(ko.core.CSettingsGroup('owned')) end,
    CGroupTimer = function()
        return ko.core.g_Application.GetTimeManager().AttachGroupTimer('sweep', nil)
    end,
    CTimer = function() return ko.core.g_Application.GetTimeManager().AttachTimer(nil) end,
    CTimerWrapper = function()
        return ko.core.CTimerWrapper(ko.core.g_Application.GetTimeManager().AttachTimer(nil))
    end,
    CGroupTimerWrapper = function()
        return ko.core.CGroupTimerWrapper(ko.core.g_Application.GetTimeManager().AttachGroupTimer('w', nil))
    end,
    CXmlElement = function()
        return ko.misc.CXmlElement(ko.misc.CXmlWriter(), 'e')
    end,
    CStringTable = function() return ko.misc.g_StringTable.Instance() end,
    CLua = function() return ko.lua.CLua('', false) end,
}
-- Fixed strings with a text in them, so the searches have something to walk.
for _, name in ipairs({ 'StringA24', 'StringA32', 'StringA40', 'StringA56', 'StringA88', 'StringA120',
                        'StringW28', 'StringW60', 'StringW124' }) do
    samples[name] = function() return ko[name]('attic_room') end
end
for _, s in ipairs({ 'string', 'wstring' }) do
    for _, kind in ipairs({ 'iterator', 'const_iterator', 'reverse_iterator', 'const_reverse_iterator' }) do
        local make = function()
            local text = std[s]('abc')
            if string.find(kind, 'const') then text = __const(text) end
            return string.find(kind, 'reverse') and text.rbegin() or text.begin()
        end
        samples[s .. '.' .. kind] = make
        samples['std.' .. s .. '.' .. kind] = make
    end
end
return samples
)";

TEST_F(LuaApiTest, SweepCallsEveryMemberWithHostileArguments)
{
    int crossed = 0;
    int freed = 0;
    int texts = 0;
    for (const std::string& table : ManifestTables())
    {
        // ko.gui needs the GUI scripts' fixture for its samples (GuiScriptsTest.cpp).
        if (table == "ko" + std::string(".gui") || table == "ko.graphics") continue;
        if (IsGameTable(table)) continue;
        SweepOptions options;
        options.deny = Deny;
        options.samples = Samples;
        options.stale = {CommonStaleSamples()};
        const SweepResult result = SweepTable(*m_Lua, table, options);
        std::string problems;
        for (const std::string& p : result.problems) problems += p + "\n";
        // Every counted or engine-owned class is pushed while a finalizer frees its object.
        std::string unfreed;
        for (const std::string& c : result.unfreed) unfreed += c + " ";
        EXPECT_EQ(unfreed, "") << table;
        EXPECT_EQ(problems, "") << "table " << table;
        EXPECT_TRUE(result.calls > 0 || table == "ko.sound") << "table " << table;
        crossed += result.crossed;
        freed += result.freed;
        texts += result.texts;
        lua_gc(m_Lua->GetState(), LUA_GCCOLLECT, 0);
    }
    EXPECT_GT(crossed, 20) << "views pushed into a second state";
    EXPECT_GE(freed, 5) << "settings groups, timers, timer groups, states";
    // std.string's and std.wstring's texts, fixed strings, ids and names: each changed and let go during
    // its push.
    EXPECT_GE(texts, 50) << "members returning a text by pointer or by reference";
}

std::filesystem::path ApiScriptFolder()
{
    return SourceRoot() / "tests" / "lua" / "api";
}

class ApiScriptTest : public LuaApiTest, public ::testing::WithParamInterface<std::string>
{
};

TEST_P(ApiScriptTest, Runs)
{
    lua::test::ReportCapture reports;
    ScriptReports untaken(reports);
    misc::ResetRandomForTests();
    untaken.Install(m_Lua->GetState());
    ASSERT_EQ(RunLuaChunk(*m_Lua, LuaPrelude, "prelude"), "");
    // The script's folder, for fixtures it writes and reads.
    lua_pushstring(m_Lua->GetState(), m_Folder.Path().c_str());
    lua_setglobal(m_Lua->GetState(), "test_folder");
    // A raw pointer, as native code may hand one to a script: nothing a script may read or write through.
    static char rawBytes[16];
    lua_pushlightuserdata(m_Lua->GetState(), rawBytes);
    lua_setglobal(m_Lua->GetState(), "test_raw_pointer");
    EXPECT_EQ(RunLuaChunk(*m_Lua, ReadTextFile(ApiScriptFolder() / GetParam()), GetParam()), "");
    lua_gc(m_Lua->GetState(), LUA_GCCOLLECT, 0);
    EXPECT_EQ(untaken.Untaken(), "") << "reports the script did not take";
}

INSTANTIATE_TEST_SUITE_P(Scripts, ApiScriptTest, ::testing::ValuesIn(LuaScriptsIn(ApiScriptFolder())),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         { return ScriptTestName(info.param); });

} // namespace
} // namespace ko::test
