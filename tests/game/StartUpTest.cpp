// The game's entry and start-up: the run mode chosen from the command line, the start-up's steps and
// log lines in their order, the scripts' start-up and close calls, the standard streams' redirection.
#include "game/App.h"
#include "game/EntryPoint.h"

#include "GameFixture.h"
#include "lua/LuaTestSupport.h"
#include "gui/WidgetFactory.h"
#include "platform/win32/ShellPlatform.h"
#include "platform/win32/Win32Constants.h"
#include "quest/image/QuestData.h"
#include "quest/luaapi/LevelBinding.h"
#include "support/FileDamage.h"
#include "support/SdlTestShells.h"
#include "support/SourceTree.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>
#include <signal.h>
#include <fcntl.h>

using namespace ko;
using namespace ko::platform;

namespace
{

// ---- run modes -------------------------------------------------------------------------------------

struct RunModeCase
{
    std::vector<std::string> arguments;
    game::RunMode mode;
};

TEST(RunModeTest, OptionsAreFoundAnywhereInTheJoinedArgumentsCreateDumpsFirst)
{
    const RunModeCase cases[] = {
        {{"game"}, game::RunMode::Game},
        {{}, game::RunMode::Game},
        {{"game", "--create-dumps"}, game::RunMode::CreateDumps},
        {{"game", "--dump-textures"}, game::RunMode::DumpTextures},
        {{"game", "--dump-textures", "--create-dumps"}, game::RunMode::CreateDumps},
        {{"game", "x--dump-texturesy"}, game::RunMode::DumpTextures},
        {{"game", "record", "a--create-dumps.rpl"}, game::RunMode::CreateDumps},
        // Joined by blanks, so options never form across two arguments...
        {{"game", "--create", "-dumps"}, game::RunMode::Game},
        // ...but one argument holding a blank counts as it stands.
        {{"game", "a --dump-textures"}, game::RunMode::DumpTextures},
        // The program's own name is not searched.
        {{"/opt/--create-dumps/game"}, game::RunMode::Game},
        {{"game", "--Create-Dumps"}, game::RunMode::Game},
    };
    for (const RunModeCase& c : cases)
    {
        std::string line;
        for (const std::string& a : c.arguments) line += "[" + a + "]";
        EXPECT_EQ(game::ChooseRunMode(c.arguments), c.mode) << line;
    }
}

// ---- start-up --------------------------------------------------------------------------------------

// Each script call the start-up makes is noted in the log (channel "script"), among the start-up's own
// lines.
const char kNotingMain[] = R"(
ko.diag.LogA('script', 0, 'main.lua runs')
function Init(app) ko.diag.LogA('script', 0, 'Init ' .. tostring(app ~= nil)) end
function Run() ko.diag.LogA('script', 0, 'Run') end
quest = { OnClose = function() ko.diag.LogA('script', 0, 'quest.OnClose') end }
)";

class GameStartTest : public ko::test::GameAppFixture
{
protected:
    void SetUp() override
    {
        GameAppFixture::SetUp();
        CLog::Instance().SetCaptureForTests(
            [this](const std::string& line)
            {
                if (line.rfind("[app][0]: CApp::Init()", 0) == 0 || line.rfind("[script]", 0) == 0)
                    noted.push_back(line.substr(line.find(": ") + 2));
                lines.push_back(line);
            });
    }
    void TearDown() override
    {
        CLog::Instance().SetCaptureForTests(nullptr);
        GameAppFixture::TearDown();
    }

    bool Logged(const std::string& text) const
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    size_t CountNoted(const std::string& text) const { return std::count(noted.begin(), noted.end(), text); }

    std::vector<std::string> noted; // the start-up's lines and the scripts' notes
    std::vector<std::string> lines; // every line
};

TEST_F(GameStartTest, StartUpRunsItsStepsInOrder)
{
    WriteGameXml("company=\"Maker\" product=\"Quest\"");
    folder.Write("scripts/init.lua", "ko.diag.LogA('script', 0, 'init.lua runs')\n"
                                     "function ShoudDisableSaves() ko.diag.LogA('script', 0, "
                                     "'ShoudDisableSaves') return false end\n");
    folder.Write("scripts/main.lua", kNotingMain);
    game::CApp app;
    ASSERT_TRUE(app.Init());
    const std::vector<std::string> expected = {
        "CApp::Init(): GetSettings().LoadXml(L\"properties/constants.xml\");",
        "CApp::Init(): done",
        "CApp::Init(): GetSettings().LoadXml(L\"properties/effects.xml\");",
        "CApp::Init(): done",
        "CApp::Init(): GetSettings().LoadXml(L\"properties/guitemplates.xml\");",
        "CApp::Init(): done",
        "CApp::Init(): GetSettings().LoadXml(L\"properties/gui.xml\");",
        "CApp::Init(): done",
        "CApp::Init(): Bind lua",
        "CApp::Init(): done",
        "init.lua runs",
        "ShoudDisableSaves",
        "CApp::Init(): load script main.lua and run it",
        "main.lua runs",
        "Init true",
        "CApp::Init(): done",
        "CApp::Init(): done", // the declarations
    };
    EXPECT_EQ(noted, expected);
    EXPECT_FALSE(app.AreSavesDisabled());

    // The loading window's hand-over runs the scripts' "Run"; the close runs "quest.OnClose".
    noted.clear();
    app.StartGame();
    platform->SendMessage(core::CStandaloneApplicationWindows::Instance()->GetHWND(), WM_CLOSE);
    EXPECT_EQ(noted, (std::vector<std::string>{"Run", "quest.OnClose"}));
    app.DoShutdown();

    // The saves folder is the player's alone.
    struct stat st;
    ASSERT_EQ(stat((folder.Path() + "/data/Maker/Quest/saves").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// "ShoudDisableSaves" of "init.lua" (absent: saves stay on) decides whether the close reaches the
// scripts; with saves off the game opens in a 1024 x 768 window.
TEST_F(GameStartTest, InitScriptMayDisableSaves)
{
    struct Case
    {
        const char* name;
        const char* init; // nullptr: no "init.lua"
        bool disabled;
    } cases[] = {
        {"Disabled", "function ShoudDisableSaves() return true end", true},
        {"Enabled", "function ShoudDisableSaves() return false end", false},
        {"NoInitScript", nullptr, false},
        {"NoFunction", "x = 1", false},
        {"FailingCall", "function ShoudDisableSaves() error('no') end", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        noted.clear();
        WriteGameXml("product=\"Quest\"");
        std::filesystem::remove(folder / "scripts/init.lua");
        if (c.init) folder.Write("scripts/init.lua", c.init);
        folder.Write("scripts/main.lua", kNotingMain);
        game::CApp app;
        ASSERT_TRUE(app.Init());
        EXPECT_EQ(app.AreSavesDisabled(), c.disabled);
        misc::IntRect client;
        core::CStandaloneApplicationWindows::Instance()->GetClientRect(client);
        EXPECT_EQ(client.width, 1024);
        EXPECT_EQ(client.height, 768);
        platform->SendMessage(core::CStandaloneApplicationWindows::Instance()->GetHWND(), WM_CLOSE);
        EXPECT_EQ(CountNoted("quest.OnClose"), c.disabled ? 0u : 1u);
        app.DoShutdown();
    }
}

// Each run notes the saved state it found, then saves a profile and full screen for the next run. With
// saves disabled nothing saved is read (a 1024 x 768 window whatever the options say) and the quest data
// is not loaded.
TEST_F(GameStartTest, SavedStateIsLoadedUnlessSavesAreDisabled)
{
    WriteGameXml("product=\"Quest\"");
    std::filesystem::create_directories(folder / "properties");
    std::filesystem::copy_file(ko::test::DemoFolder() / "properties/quest.xml",
                               folder / "properties/quest.xml");
    // A game with levels ships the quest engine's script its levels run.
    folder.Write("scripts/game_engine/quest.lua", "quest = {}\n");
    folder.Write("scripts/main.lua", R"(
function Init(app)
  local profiles = game.g_ProfileManager.Instance()
  local options = game.g_GameOptions.Instance()
  ko.diag.LogA('script', 0, 'profiles ' .. profiles.EnumProfiles() .. ' full ' ..
               tostring(options.GetFullScreenMode()))
  if profiles.EnumProfiles() == 0 then profiles.CreateProfile('Ann', true) profiles.Save() end
  options.SetFullScreenMode(true)
  options.Save()
end
)");
    struct Case
    {
        const char* name;
        bool disabled;
        const char* found; // what Init found
        bool fullScreen;
    } cases[] = {
        {"FirstRun", false, "profiles 0 full false", false},
        {"SecondRun", false, "profiles 1 full true", true},
        {"SavesDisabled", true, "profiles 0 full false", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        noted.clear();
        std::filesystem::remove(folder / "scripts/init.lua");
        if (c.disabled) folder.Write("scripts/init.lua", "function ShoudDisableSaves() return true end");
        game::CApp app;
        ASSERT_TRUE(app.Init());
        EXPECT_EQ(CountNoted(c.found), 1u);
        EXPECT_EQ(app.GetRenderer().IsFullscreen(), c.fullScreen);
        if (!c.fullScreen)
        {
            misc::IntRect client;
            core::CStandaloneApplicationWindows::Instance()->GetClientRect(client);
            EXPECT_EQ(client.width, 1024);
            EXPECT_EQ(client.height, 768);
        }
        EXPECT_EQ(qe::CQuestData::Instance().GetData() != nullptr, !c.disabled);
        app.DoShutdown();
    }
}

// The scripts' threads are resumed once a frame, after the file watch.
TEST_F(GameStartTest, EachFrameResumesTheScriptThreads)
{
    WriteGameXml("product=\"Quest\"");
    folder.Write("scripts/main.lua", "resumed = 0\nfunction ManageThreads() resumed = resumed + 1 end\n");
    game::CApp app;
    ASSERT_TRUE(app.Init());
    core::CFrameLimiter::Instance().SetFps(0);
    qe::CLuaThreadManager::Instance().SetLua(*lua::CLua::GetLua("main"));
    for (int i = 0; i < 3; ++i)
    {
        clock.Advance(20);
        app.Tick();
    }
    EXPECT_EQ(lua::test::Eval(*lua::CLua::GetLua("main"), "resumed"), "3");
    app.DoShutdown();
}

// The game's widget types and the level states' mini-game table are known once the application exists.
TEST_F(GameStartTest, TheApplicationRegistersTheGameWidgetsAndTheLevelBinding)
{
    game::CApp app;
    for (const char* type : {"scene_widget", "objects_box_widget", "alpha_image_widget", "minigame_widget"})
        EXPECT_TRUE(gui::WidgetFactory::Instance().IsRegistered(StringA88(type))) << type;
    lua::CLua level("level_binding_test", false);
    qe::GetLevelBinding().BindLevel(level);
    EXPECT_EQ(lua::test::Eval(level, "type(kominigames)"), "table");
}

// A refused framework start (here the window class cannot be registered) loads no settings and runs no
// script; the run still shuts down, and ends with a failure.
TEST_F(GameStartTest, RefusedStartRunsNoModeAndEndsWithAFailure)
{
    WriteGameXml("product=\"Quest\"");
    folder.Write("scripts/main.lua", kNotingMain);
    prepareShell = [](CHeadlessShellPlatform& shell) { shell.SetFailing("RegisterClass", true); };
    EXPECT_NE(game::RunApplication({"game", "--create-dumps"}), 0);
    EXPECT_TRUE(noted.empty());
    EXPECT_FALSE(Logged("dumps written"));
    EXPECT_FALSE(std::filesystem::exists(folder / "properties/resources.bindump"));
}

// The game run in a child process, as a launcher or a script starts it, its standard error into a file;
// prepare runs in the child first.
pid_t ForkGame(const std::string& errors, const std::function<void()>& prepare = nullptr,
               const std::vector<std::string>& arguments = {"game"})
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child != 0) return child;
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(99);
    if (prepare) prepare();
    _exit(game::RunApplication(arguments));
}

// The child's exit status, or -1 when it has not ended after polls of 50 ms (a bound only a stalled run
// reaches; it is then killed).
int ExitStatusOf(pid_t child, int polls = 1200)
{
    if (child < 0) return -1;
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < polls && ended == 0; ++i)
        if ((ended = waitpid(child, &status, WNOHANG)) == 0) usleep(50000);
    if (ended == 0)
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A child's SDL on the display-less driver, without sound or a session bus.
void UseOffscreenSdl()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
}

// A launcher, a script or a package test sees a failed start as a failure: a start that ends at once, a
// loop stopped because the scripts opened no window, a refused framework start. Only a game that ran and
// ended as it asked exits with 0.
TEST_F(GameStartTest, AFailedStartExitsWithAFailure)
{
    struct Case
    {
        const char* name;
        const char* main;
        bool refused; // the window class cannot be registered
        int status;
    } cases[] = {
        {"InitFails", "function Init(app) error('the data is gone') end\n", false, 1},
        {"RunOpensNoWindow", "function Init(app) end\nfunction Run() end\n", false, 1},
        {"RefusedStart", kNotingMain, true, 1},
        {"EndsAsAsked", "function Init(app) end\nfunction Run() ko.core.g_Application.Stop() end\n", false,
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        WriteGameXml("product=\"Quest\"");
        folder.Write("scripts/main.lua", c.main);
        prepareShell = [&c](CHeadlessShellPlatform& shell) { shell.SetFailing("RegisterClass", c.refused); };
        EXPECT_EQ(ExitStatusOf(ForkGame(folder / "stderr.txt")), c.status)
            << ko::test::ReadWholeFile(folder / "stderr.txt");
    }
}

// A dumps run that cannot write a cache it built (a folder stands in its place) ends with a failure that
// names the cache on standard error and in the log; the other caches are still written. A cache that was
// read, not built, is not written again, and a run with nothing left to write ends with 0.
TEST_F(GameStartTest, ADumpsRunThatCannotWriteACacheFailsNamingIt)
{
    struct Case
    {
        const char* name;
        const char* option;
        const char* blocked; // made a folder; null: none
        int status;
    } cases[] = {
        {"TexturesBlocked", "--dump-textures", "properties/resources.bindump", 1},
        {"SoundsBlocked", "--create-dumps", "properties/sounds.bindump", 1},
        {"NothingBlocked", "--create-dumps", nullptr, 0},
        // The caches the case before wrote are read now: nothing is built, nothing written.
        {"CachesRead", "--create-dumps", nullptr, 0},
    };
    WriteGameXml("company=\"Maker\" product=\"Quest\"");
    folder.Write("scripts/main.lua", "function Init(app) end\n");
    folder.Write("properties/resources.xml", "<?xml version=\"1.0\"?>\n<resources/>\n");
    folder.Write("properties/sounds.xml", "<?xml version=\"1.0\"?>\n<sounds/>\n");
    const char* caches[] = {"properties/resources.bindump", "properties/sounds.bindump"};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        if (c.blocked)
        {
            for (const char* cache : caches) std::filesystem::remove_all(folder / cache);
            std::filesystem::create_directories(folder / c.blocked);
        }
        EXPECT_EQ(ExitStatusOf(ForkGame(folder / "stderr.txt", nullptr, {"game", c.option})), c.status);
        const std::string errors = ko::test::ReadWholeFile(folder / "stderr.txt");
        const std::string log = ko::test::ReadWholeFile(folder / "data/Maker/Quest/log.kolog");
        if (!c.blocked)
        {
            EXPECT_EQ(errors.find("cannot be written"), std::string::npos) << errors;
            EXPECT_NE(log.find("[game][1]: dumps written"), std::string::npos) << log;
            continue;
        }
        const std::string said = std::string("The dumps cannot be written: ") + c.blocked + ".";
        EXPECT_NE(errors.find(said), std::string::npos) << errors;
        EXPECT_NE(log.find("[game][3]: " + said), std::string::npos) << log;
        for (const char* cache : caches)
            if (std::string(cache) != c.blocked && c.option == std::string("--create-dumps"))
            {
                EXPECT_TRUE(std::filesystem::is_regular_file(folder / cache)) << cache;
            }
        std::filesystem::remove_all(folder / c.blocked);
    }
}

// The start names the error of the step that ended it, with one full stop, not an error said earlier and
// let go (here "init.lua" without "ShoudDisableSaves", which leaves saves on).
TEST_F(GameStartTest, AFailedStartSaysTheErrorThatEndedIt)
{
    struct Case
    {
        const char* name;
        const char* main;
        const char* said;
    } cases[] = {
        {"InitRaises", "local screens = {}\n\nfunction Init(app)\n  error('the data is gone.')\nend\n",
         "The game cannot start: [string \"scripts/main.lua\"]:4: the data is gone."},
        {"MainRaises", "local screens = {}\nerror('main.lua broke')\n",
         "The game cannot start: [string \"scripts/main.lua\"]:2: main.lua broke."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        lines.clear();
        WriteGameXml("product=\"Quest\"");
        folder.Write("scripts/init.lua", "local settings = {}\n");
        folder.Write("scripts/main.lua", c.main);
        game::CApp app;
        EXPECT_FALSE(app.Init());
        EXPECT_TRUE(Logged("can't find function ShoudDisableSaves")); // said, and let go
        EXPECT_TRUE(Logged(std::string("[app][3]: ") + c.said));
        const std::vector<std::string>& journal = platform->GetJournal();
        EXPECT_NE(std::find(journal.begin(), journal.end(), std::string("MessageBox(Error,") + c.said + ")"),
                  journal.end());
        app.DoShutdown();
    }
}

// A players' store that is there but cannot be read ends the start, naming the file and the reason, and
// stays as it was: a game that played on would show no players and save over the ones the store holds.
TEST_F(GameStartTest, AStoreThatCannotBeReadEndsTheStartAndStaysAsItWas)
{
    WriteGameXml("product=\"Quest\"");
    folder.Write("scripts/main.lua", R"(
function Init(app)
  local profiles = game.g_ProfileManager.Instance()
  if profiles.EnumProfiles() == 0 then profiles.CreateProfile('Ann', true) profiles.Save() end
end
)");
    std::string store;
    {
        game::CApp app;
        ASSERT_TRUE(app.Init());
        store = WideToUtf8(app.GetAppDataFolder()) + "/saves/saves.xml";
        app.DoShutdown();
    }
    const std::string document = ko::test::ReadWholeFile(store);
    ASSERT_NE(document.find("name=\"Ann\""), std::string::npos);
    std::filesystem::rename(store, store + ".kept");
    std::filesystem::create_symlink("saves.xml", store);
    Reset();
    lines.clear();
    {
        game::CApp app;
        EXPECT_FALSE(app.Init());
        EXPECT_TRUE(
            Logged("The game cannot start: the players' saves cannot be read: " + store +
                   " cannot be read (Too many levels of symbolic links); they are left as they are."));
        app.DoShutdown();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(store));
    std::filesystem::remove(store);
    std::filesystem::rename(store + ".kept", store);
    EXPECT_EQ(ko::test::ReadWholeFile(store), document);
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(store).parent_path()))
        EXPECT_EQ(entry.path().filename().string().rfind("corrupt-", 0), std::string::npos) << entry.path();
}

// A font's files that cannot be used (an image cut short or damaged, a description that is no XML or
// declares no character) end the start with the file named, rather than leaving the game without a word on
// its menus: the start reads the description and decodes the image as it checks the font.
TEST_F(GameStartTest, AFontFileThatCannotBeUsedEndsTheStartNamingIt)
{
    namespace fs = std::filesystem;
    const auto write = [](const fs::path& file, const std::string& text)
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << text; };
    struct Case
    {
        const char* name;
        const char* file; // damaged, and named
        std::function<void(const fs::path&)> damage;
    } cases[] = {
        {"Intact", nullptr, nullptr},
        {"ImageCutTo1000Bytes", "fonts/default.png", [](const fs::path& f) { fs::resize_file(f, 1000); }},
        {"ImageCutTo10000Bytes", "fonts/default.png", [](const fs::path& f) { fs::resize_file(f, 10000); }},
        {"ImageBitsFlipped", "fonts/default.png",
         [](const fs::path& f) { ko::test::Damage(f, ko::test::FileDamage::BitsFlipped); }},
        {"DescriptionLinkedToASystemFile", "fonts/default.xml",
         [](const fs::path& f) { ko::test::Damage(f, ko::test::FileDamage::LinkedAway); }},
        {"DescriptionNested100000Deep", "fonts/default.xml",
         [&](const fs::path& f)
         {
             std::string deep = "<?xml version=\"1.0\"?>\n<Font>";
             for (int i = 0; i < 100000; ++i) deep += "<a>";
             for (int i = 0; i < 100000; ++i) deep += "</a>";
             write(f, deep + "</Font>\n");
         }},
        // One bit of the root's "<": the document holds no element, so no character.
        {"DescriptionBitFlippedInItsRoot", "fonts/default.xml",
         [&](const fs::path& f)
         {
             std::string text = ko::test::ReadWholeFile(f);
             text[text.find("<Font")] ^= 0x24;
             write(f, text);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        lines.clear();
        for (const auto& entry : fs::directory_iterator(folder.Path())) fs::remove_all(entry.path());
        fs::copy(ko::test::DemoFolder(), folder.Path(), fs::copy_options::recursive);
        folder.Write("scripts/main.lua", kNotingMain);
        fs::remove(folder / "scripts/init.lua");
        if (c.damage) c.damage(folder / c.file);
        game::CApp app;
        EXPECT_EQ(app.Init(), c.file == nullptr);
        std::string failure;
        for (const std::string& line : lines)
            if (line.rfind("[app][3]: The game cannot start: ", 0) == 0) failure = line;
        if (c.file)
        {
            EXPECT_NE(failure.find(c.file), std::string::npos) << failure;
        }
        EXPECT_EQ(failure.empty(), c.file == nullptr) << failure;
        app.DoShutdown();
    }
}

// A game with levels (it ships the quest engine's script) needs its quest: with no quest and no quest
// image, or either that cannot be used, the start ends naming the file, as the first level would find
// nothing to start. With saves disabled the start asks for no quest file (the scripts load it, or build
// their levels themselves). A game without the script starts without a quest.
TEST_F(GameStartTest, AGameWithLevelsEndsTheStartWithoutItsQuest)
{
    namespace fs = std::filesystem;
    const std::string quest = ko::test::ReadWholeFile(ko::test::DemoFolder() / "properties/quest.xml");
    struct Case
    {
        const char* name;
        bool levels;      // the quest engine's script is there
        bool disabled;    // saves disabled
        const char* xml;  // properties/quest.xml; null: none
        bool image;       // a quest image written from the demo's quest
        const char* said; // in the line that ends the start; null: it starts
    } cases[] = {
        {"whole", true, false, quest.c_str(), false, nullptr},
        {"only its image", true, false, nullptr, true, nullptr},
        {"neither", true, false, nullptr, false,
         "properties/quest.xml is missing, and there is no game.pack, nor is there properties/quest.bindump"},
        {"empty", true, false, "", false, "properties/quest.xml cannot be read whole"},
        {"cut between two levels", true, false,
         "<?xml version=\"1.0\"?>\n<quest><level id=\"a\" s1=\"\" s2=\"\"/>", false,
         "properties/quest.xml cannot be read whole"},
        {"no level", true, false, "<?xml version=\"1.0\"?>\n<quest/>", false,
         "properties/quest.xml holds no level"},
        {"damaged beside its image", true, false, "", true, nullptr},
        {"neither, saves disabled", true, true, nullptr, false, nullptr},
        {"empty, saves disabled", true, true, "", false, nullptr},
        {"neither, no levels", false, false, nullptr, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        lines.clear();
        fs::remove_all(folder / "properties");
        fs::remove_all(folder / "scripts");
        WriteGameXml("product=\"Quest\"");
        folder.Write("scripts/main.lua", kNotingMain);
        if (c.levels) folder.Write("scripts/game_engine/quest.lua", "quest = {}\n");
        if (c.disabled) folder.Write("scripts/init.lua", "function ShoudDisableSaves() return true end");
        if (c.image)
        {
            folder.Write("properties/quest.xml", quest);
            qe::CQuestData::Instance().Load();
            ASSERT_TRUE(qe::CQuestData::Instance().SaveDump());
            Reset();
            fs::remove(folder / "properties/quest.xml");
        }
        if (c.xml) folder.Write("properties/quest.xml", c.xml);
        game::CApp app;
        EXPECT_EQ(app.Init(), c.said == nullptr);
        std::string failure;
        for (const std::string& line : lines)
            if (line.rfind("[app][3]: The game cannot start: ", 0) == 0) failure = line;
        if (c.said)
        {
            EXPECT_NE(failure.find(c.said), std::string::npos) << failure;
        }
        EXPECT_EQ(failure.empty(), c.said == nullptr) << failure;
        // Saves disabled: the quest is the scripts' to load.
        if (c.disabled)
        {
            EXPECT_EQ(qe::CQuestData::Instance().GetData(), nullptr);
        }
        else if (c.levels && !c.said)
        {
            EXPECT_NE(qe::CQuestData::Instance().GetData(), nullptr);
        }
        app.DoShutdown();
    }
}

// A game with saves disabled whose scripts build their levels themselves starts without quest data and
// runs its level; a script asking the quest for a level is told, once, that there is none.
TEST_F(GameStartTest, SavesDisabledStartsWithoutQuestDataAndSaysItWhenALevelIsAskedFor)
{
    WriteGameXml("product=\"Quest\"");
    folder.Write("scripts/init.lua", "function ShoudDisableSaves() return true end");
    folder.Write("scripts/game_engine/quest.lua", R"(
quest = {}
function quest.StartLevel(window, level, id)
    ko.diag.LogA('script', 0, 'level ' .. level.GetId().c_str() .. ' runs')
    return 1
end
)");
    folder.Write("scripts/main.lua", R"(
function Init(app) end
function Run()
    local state = ko.lua.CLua('qe_level', false)
    ko.lua.BindKO(state)
    local level = qe.CLevel()
    level.SetId(ko.StringA88('built'))
    qe.StartLevel(state, nil, level, ko.StringA88('built'), nil, '', '', '', false)
    for i = 1, 2 do
        local asked = qe.g_QuestData.Instance().CreateLevel('first')
        ko.diag.LogA('script', 0, 'asked ' .. tostring(asked))
    end
end
)");
    game::CApp app;
    ASSERT_TRUE(app.Init());
    EXPECT_FALSE(Logged("The game cannot start"));
    EXPECT_FALSE(Logged("[quest]"));
    noted.clear();
    app.StartGame();
    EXPECT_EQ(noted, (std::vector<std::string>{"level built runs", "asked nil", "asked nil"}));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l)
                            {
                                return l == "[quest][3]: the level \"first\" cannot be made: there is no "
                                            "properties/quest.bindump, and properties/quest.xml is missing";
                            }),
              1);
    app.DoShutdown();
}

// A game whose files are in its pack finds nothing once the pack is gone or empty: the pack is named once,
// beside the lines of the files missed. A game run from loose files needs no pack, but an empty one beside
// them is named too.
TEST_F(GameStartTest, AMissingOrEmptyPackIsNamed)
{
    struct Case
    {
        const char* name;
        bool emptyPack;
        bool gameXml;
        const char* line; // null: no line names the pack
    };
    const Case cases[] = {
        {"missing", false, false, "game.pack is missing and the game's folder has no game.xml"},
        {"empty", true, false, "game.pack is empty and the game's folder has no game.xml"},
        {"loose files", false, true, nullptr},
        {"empty beside loose files", true, true, "game.pack is empty: only the game's loose files are read"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        std::filesystem::remove(folder / "game.pack");
        std::filesystem::remove(folder / "game.xml");
        if (c.emptyPack) folder.Write("game.pack", "");
        if (c.gameXml) WriteGameXml("product=\"Quest\"");
        ko::test::LogCapture log;
        {
            game::CApp app;
            app.Init();
            app.DoShutdown();
        }
        EXPECT_EQ(log.Count("game.pack"), c.line ? 1u : 0u);
        if (c.line)
        {
            EXPECT_EQ(log.Count(c.line), 1u);
        }
    }
}

// The ordinary run opens the loading window (here without logos or clips, so it hands over at once) and
// runs the loop until the scripts stop the game.
TEST_F(GameStartTest, OrdinaryRunLoopsUntilStopped)
{
    WriteGameXml("product=\"Quest\"");
    folder.Write("scripts/main.lua", std::string(kNotingMain) + "function Run() ko.diag.LogA('script', 0, "
                                                                "'Run') ko.core.g_Application.Stop() end\n");
    EXPECT_EQ(game::RunApplication({"game"}), 0);
    EXPECT_EQ(CountNoted("Init true"), 1u);
    EXPECT_EQ(CountNoted("Run"), 1u);
    EXPECT_EQ(CountNoted("quest.OnClose"), 1u);
}

// The dumps run writes every cache the demo's declarations give and ends without a loop; the next start
// reads the caches.
TEST_F(GameStartTest, CreateDumpsWritesEveryCacheAndTheNextStartReadsThem)
{
    std::filesystem::copy(ko::test::DemoFolder(), folder.Path(), std::filesystem::copy_options::recursive);
    folder.Write("scripts/main.lua", kNotingMain);
    std::filesystem::remove(folder / "scripts/init.lua");
    const char* caches[] = {"properties/resources.bindump", "properties/sounds.bindump",
                            "properties/clips.bindump",     "properties/particles.bindump",
                            "strings.xml.bin_utf16le",      "fonts/default.xml.bindump",
                            "properties/quest.bindump"};
    for (const char* cache : caches) std::filesystem::remove(folder / cache);
    EXPECT_EQ(game::RunApplication({"game", "--create-dumps"}), 0);
    EXPECT_EQ(CountNoted("Init true"), 1u);
    EXPECT_EQ(CountNoted("Run"), 0u);
    EXPECT_FALSE(Logged("loading..."));
    for (const char* cache : caches) EXPECT_TRUE(std::filesystem::is_regular_file(folder / cache)) << cache;

    // The second start: the declarations come from the caches alone.
    Reset();
    for (const char* xml : {"properties/resources.xml", "properties/sounds.xml", "properties/clips.xml",
                            "properties/particle.xml", "fonts/default.xml", "properties/quest.xml"})
        std::filesystem::remove(folder / xml);
    std::filesystem::remove_all(folder / "clips");
    game::CApp app;
    ASSERT_TRUE(app.Init());
    EXPECT_FALSE(graphics::CParticlesLoader::Instance().IsOwned());
    EXPECT_FALSE(misc::anim::CClipsLoader::Instance().IsCompiled());
    EXPECT_NE(qe::CQuestData::Instance().GetData(), nullptr);
    EXPECT_FALSE(qe::CQuestData::Instance().IsOwned());
    EXPECT_NE(core::CFontManager::Instance().GetItem("default"), nullptr);
    EXPECT_NE(core::CTextureManager::Instance().GetItem("attic_background"), nullptr);
    EXPECT_NE(core::CAudioManager::Instance().FindSoundType("wind"), nullptr);
    app.DoShutdown();
}

// With saves disabled the start leaves the quest to the scripts; the dumps run writes its image all the
// same, and fails when the quest cannot be made.
TEST_F(GameStartTest, CreateDumpsWritesTheQuestImageWithSavesDisabled)
{
    std::filesystem::copy(ko::test::DemoFolder(), folder.Path(), std::filesystem::copy_options::recursive);
    folder.Write("scripts/main.lua", kNotingMain);
    folder.Write("scripts/init.lua", "function ShoudDisableSaves() return true end");
    std::filesystem::remove(folder / "properties/quest.bindump");
    EXPECT_EQ(game::RunApplication({"game", "--create-dumps"}), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "properties/quest.bindump"));
    EXPECT_TRUE(Logged("[game][1]: dumps written"));

    Reset();
    lines.clear();
    std::filesystem::remove(folder / "properties/quest.bindump");
    folder.Write("properties/quest.xml", "<?xml version=\"1.0\"?>\n<quest><level id=\"a\"/>");
    EXPECT_EQ(game::RunApplication({"game", "--create-dumps"}), 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "properties/quest.bindump"));
    EXPECT_TRUE(Logged("[game][3]: The dumps cannot be written: properties/quest.bindump."));
}

// The texture cache alone.
TEST_F(GameStartTest, DumpTexturesWritesTheTextureCacheOnly)
{
    std::filesystem::copy(ko::test::DemoFolder(), folder.Path(), std::filesystem::copy_options::recursive);
    folder.Write("scripts/main.lua", kNotingMain);
    std::filesystem::remove(folder / "properties/resources.bindump");
    std::filesystem::remove(folder / "properties/sounds.bindump");
    EXPECT_EQ(game::RunApplication({"game", "--dump-textures"}), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "properties/resources.bindump"));
    EXPECT_FALSE(std::filesystem::exists(folder / "properties/sounds.bindump"));
    EXPECT_EQ(CountNoted("Run"), 0u);
}

// ---- the standard streams --------------------------------------------------------------------------

// The identity of what a descriptor refers to.
std::pair<dev_t, ino_t> Identity(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? std::make_pair(st.st_dev, st.st_ino) : std::make_pair(dev_t(0), ino_t(0));
}

// From debug level 2 on, what the game prints goes to "vx4_stdout.txt" and "vx4_stderr.txt" (the
// player's alone) while it runs; the streams come back when it ends.
TEST_F(GameStartTest, DebuggingSendsTheStandardStreamsToFiles)
{
    for (unsigned debug : {1u, 2u})
    {
        SCOPED_TRACE(debug);
        Reset();
        std::filesystem::remove(folder / "vx4_stdout.txt");
        std::filesystem::remove(folder / "vx4_stderr.txt");
        WriteGameXml("product=\"Quest\" debug=\"" + std::to_string(debug) + "\"");
        folder.Write("scripts/main.lua", "print('printed by main.lua') io.stderr:write('an error line')");
        const auto out = Identity(STDOUT_FILENO), err = Identity(STDERR_FILENO);
        {
            game::CApp app;
            ASSERT_TRUE(app.Init());
            EXPECT_EQ(Identity(STDOUT_FILENO) == out, debug < 2);
            app.DoShutdown();
        }
        EXPECT_EQ(Identity(STDOUT_FILENO), out);
        EXPECT_EQ(Identity(STDERR_FILENO), err);
        if (debug < 2)
        {
            EXPECT_FALSE(std::filesystem::exists(folder / "vx4_stdout.txt"));
            continue;
        }
        EXPECT_EQ(ko::test::ReadWholeFile(folder / "vx4_stdout.txt"), "printed by main.lua\n");
        EXPECT_EQ(ko::test::ReadWholeFile(folder / "vx4_stderr.txt"), "an error line");
        struct stat st;
        ASSERT_EQ(stat((folder / "vx4_stdout.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

// A name that cannot be opened as a new file (a folder, a planted link) keeps that stream as it is,
// logged; the other stream is still redirected.
TEST_F(GameStartTest, StreamsThatCannotBeRedirectedStay)
{
    WriteGameXml("product=\"Quest\" debug=\"2\"");
    folder.Write("outside.txt", "keep");
    std::filesystem::create_symlink(folder / "outside.txt", folder / "vx4_stdout.txt");
    std::filesystem::create_directory(folder / "vx4_stderr.txt");
    const auto out = Identity(STDOUT_FILENO), err = Identity(STDERR_FILENO);
    {
        game::CApp app;
        ASSERT_TRUE(app.Init());
        EXPECT_EQ(Identity(STDOUT_FILENO), out);
        EXPECT_EQ(Identity(STDERR_FILENO), err);
        app.DoShutdown();
    }
    EXPECT_EQ(ko::test::ReadWholeFile(folder / "outside.txt"), "keep");
    EXPECT_TRUE(Logged("cannot open vx4_stdout.txt"));
    EXPECT_TRUE(Logged("cannot open vx4_stderr.txt"));
}

// A box the window system cannot show (SDL's box answers -1, as on an X server without the fonts it needs):
// the failure is logged beside the message, which is on standard error and in the log, and the run fails.
TEST_F(GameStartTest, ABoxThatCannotBeShownIsLoggedBesideItsMessage)
{
    WriteGameXml("company=\"Maker\" product=\"Quest\"");
    folder.Write("scripts/main.lua", "function Init(app) error('the data is gone') end\n");
    const std::string runtime = folder.Path();
    const int status =
        ExitStatusOf(ForkGame(folder / "stderr.txt",
                              [runtime]
                              {
                                  UseOffscreenSdl();
                                  ko::platform::SetShellPlatformFactoryForTests(
                                      [runtime]
                                      {
                                          auto shell = std::make_unique<ko::test::NoBoxShell>();
                                          shell->SetRuntimeFolder(runtime);
                                          return std::unique_ptr<CShellPlatform>(std::move(shell));
                                      });
                              }));
    EXPECT_EQ(status, 1);
    const std::string said = "The game cannot start: [string \"scripts/main.lua\"]:1: the data is gone.";
    const std::string log = ko::test::ReadWholeFile(folder / "data/Maker/Quest/log.kolog");
    const size_t message = log.find("[message][1]: caption: Error\nmessage: " + said + "\n");
    ASSERT_NE(message, std::string::npos) << log;
    EXPECT_NE(log.find("[message][3]: the box \"Error\" cannot be shown: Couldn't find any fonts for the "
                       "message box\n",
                       message),
              std::string::npos)
        << log;
    EXPECT_NE(ko::test::ReadWholeFile(folder / "stderr.txt").find(said), std::string::npos);
}

// A second start beside a running game hands over: it asks the running one to come to the front and
// ends with 0, saying so on standard error and not in the running one's log, while the first plays on
// until SIGTERM ends it. Both run on the real SDL shell, as a player's do, their lock and its socket in
// the test's own folder.
TEST_F(GameStartTest, ASecondStartHandsOverWith0WhileTheFirstPlaysOn)
{
    WriteGameXml("company=\"Maker\" product=\"Quest\"");
    // Run opens a window of its own, so only the signal ends the loop.
    folder.Write("scripts/main.lua",
                 "function Init(app) end\n"
                 "function Run() ko.diag.LogA('script', 3, 'the loop runs')\n"
                 "  ko.core.g_Application.SetMainWindow(ko.gui.CBaseWindowPtrT(ko.gui.CWindow())) end\n");
    const std::string runtime = folder.Path();
    const auto onSdl = [runtime]
    {
        UseOffscreenSdl();
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ko::platform::SetShellPlatformFactoryForTests(nullptr);
    };
    const std::string log = folder / "data/Maker/Quest/log.kolog";
    const pid_t first = ForkGame(folder / "first.txt", onSdl);
    ASSERT_GE(first, 0);
    // Bounds that only a stalled run reaches.
    auto runs = [&] { return ko::test::ReadWholeFile(log).find("the loop runs") != std::string::npos; };
    for (int i = 0; i < 1200 && !runs(); ++i) usleep(50000);
    EXPECT_TRUE(runs()) << "the first run did not reach its loop";
    const std::string before = ko::test::ReadWholeFile(log);

    EXPECT_EQ(ExitStatusOf(ForkGame(folder / "second.txt", onSdl)), 0);
    const std::string said = ko::test::ReadWholeFile(folder / "second.txt");
    EXPECT_NE(said.find("The game is already running; it was asked to come to the front.\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("cannot start"), std::string::npos) << said;
    EXPECT_EQ(ko::test::ReadWholeFile(log).substr(0, before.size()), before);
    EXPECT_EQ(ko::test::ReadWholeFile(log).find("already running"), std::string::npos);

    int status = 0;
    EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first run ended";
    kill(first, SIGTERM);
    EXPECT_EQ(ExitStatusOf(first, 600), 0);
}

// A company name of 50 MB is refused like any unsafe name: the defaults name the data folder, the start
// does not stall on the name, nothing repeats it on standard error, and SIGTERM (through the window
// system's quit) ends the run cleanly. The run is a child on the real SDL shell, as a player's is.
TEST_F(GameStartTest, AHugeCompanyTakesTheDefaultsAndTheRunEndsOnSigterm)
{
    WriteGameXml("company=\"" + std::string(50 << 20, 'c') + "\" product=\"Quest\"");
    // Run opens a window of its own, so only the signal ends the loop.
    folder.Write("scripts/main.lua",
                 "function Init(app) end\n"
                 "function Run() ko.diag.LogA('script', 3, 'the loop runs')\n"
                 "  ko.core.g_Application.SetMainWindow(ko.gui.CBaseWindowPtrT(ko.gui.CWindow())) end\n");
    const std::string errors = folder / "stderr.txt";
    const std::string data = folder / "data/Vintrel Peldrum/Quest";
    const pid_t child = ForkGame(errors,
                                 []
                                 {
                                     UseOffscreenSdl();
                                     ko::platform::SetShellPlatformFactoryForTests(nullptr);
                                 });
    ASSERT_GE(child, 0);
    // Bounds that only a stalled run reaches.
    auto runs = [&]
    { return ko::test::ReadWholeFile(data + "/log.kolog").find("the loop runs") != std::string::npos; };
    for (int i = 0; i < 1200 && !runs(); ++i) usleep(50000);
    EXPECT_TRUE(runs()) << "the run did not reach its loop";
    kill(child, SIGTERM);
    const int status = ExitStatusOf(child, 600);
    EXPECT_NE(status, -1) << "SIGTERM did not end the run";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::filesystem::is_directory(data));
    // The refusal comes before the log opens: it is on standard error, the name cut short.
    const std::string early = ko::test::ReadWholeFile(errors);
    EXPECT_NE(early.find("is not a plain folder name; \"Vintrel Peldrum\" used"), std::string::npos) << early;
    EXPECT_LT(early.size(), 4096u);
    EXPECT_LT(ko::test::ReadWholeFile(data + "/log.kolog").size(), 1u << 20);
    EXPECT_EQ(ko::test::ReadWholeFile(data + "/log.kolog").find("cannot start"), std::string::npos);
}

} // namespace
