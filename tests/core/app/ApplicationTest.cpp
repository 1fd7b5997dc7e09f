/*
 * Drives CApplication through a headless Win32 shell and recording fakes, checking activation
 * pauses, screen-mode sizes, identity from game.xml, start-up logging, frame order, shutdown and
 * replay of recorded input. The ApplicationTest fixture resets the process-wide singletons before
 * and after each test, points the data home and current directory into a temporary folder, and
 * captures every log line. MakeApp writes game.xml, builds a TestApp, hands it the recording
 * renderer, widget manager and services, then wraps a CHeadlessShellPlatform in a shell. Tests
 * read what happened from the shared Journal, the platform's own journal and the captured log
 * lines. Each parameterised suite lists its cases as rows, named after their first field.
 */
#include "core/app/Application.h"

#include "core/app/FrameLimiter.h"
#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/replay/Playback.h"
#include "core/replay/Record.h"
#include "core/app/StandaloneApplicationWindows.h"
#include "core/text/StringTable.h"
#include "core/time/TimeManager.h"
#include "platform/win32/Win32Constants.h"
#include "platform/win32/headless/HeadlessShellPlatform.h"
#include "support/AppFakes.h"
#include "support/ManualClock.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>
#include <fcntl.h>

using namespace ko;
using namespace ko::core;
using namespace ko::platform;
using ko::test::Journal;

namespace
{

// The document element is the group "settings" of the settings root.
std::string GameXml(const std::string& attributes)
{
    // Attributes are spliced in raw, so callers quote their own values; an empty string gives a
    // bare settings element with no attributes at all.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings " + attributes + "/>\n";
}
// The identity most tests rely on: the data folder becomes "Test Co/Tester" below the data home,
// and the window title comes straight from window_title.
const std::string kGameXml =
    GameXml("company=\"Test Co\" product=\"Tester\" version=\"102\" window_title=\"Test Window\"");

// Journals each application callback and counts updates, so tests can check both the order of
// calls and stop the loop at a chosen update.
class TestApp : public CApplication
{
public:
    explicit TestApp(Journal& journal) : m_Journal(journal)
    {
        // Every sleep the loop asks for is journalled instead of taken, so inactive frames run at
        // once and show up as a "Sleep(...)" line.
        SetSleepForTests([this](uint32_t ms) { m_Journal.Add(ko::test::Fmt("Sleep(%g)", ms)); });
    }
    // Sets the state directly, without Load, so a test can start from loading (1), loading
    // inactive (2) or running (3) as the InactiveFrameTest rows name them.
    void SetState(int state) { m_State = state; }

    void OnActivate(bool active) override { m_Journal.Add(ko::test::Fmt("OnActivate(%g)", active)); }
    void OnClose() override { m_Journal.Add("OnClose"); }
    void OnUpdate() override
    {
        m_Journal.Add("OnUpdate");
        ++updates;
        // shutdownAtUpdate stays -1 unless a test sets it, and updates counts up from 1, so by
        // default no shutdown is ever requested here.
        if (updates == shutdownAtUpdate) RequestShutdown();
        // Keeps a broken loop from hanging the test run.
        if (updates == 1000) Stop();
    }
    // Returning false refuses the change; RefusedScreenModeReportsFalseAndResumesTime uses this to
    // check that no window is made.
    bool OnChangeScreenMode(bool fs, bool b32, unsigned w, unsigned h) override { return allowScreenMode; }

    int updates = 0;
    int shutdownAtUpdate = -1;
    bool allowScreenMode = true;

private:
    Journal& m_Journal;
};

// Every test builds the app itself through MakeApp or MakeRunningApp, so each one chooses its own
// game.xml and screen mode.
class ApplicationTest : public ::testing::Test
{
protected:
    // The member order matters: folder is built first so xdg and cwd can use its path, making the
    // data home <folder>/data, which is why data folders below read as folder + "/data/" +
    // company/product.
    ApplicationTest()
        : xdg("XDG_DATA_HOME", (folder.Path() + "/data").c_str()), cwd(folder.Path()), clock(1000.0)
    {
    }

    void SetUp() override
    {
        // The log, playback, recorder, string table, game pack and time manager outlive each
        // TestApp, so without this reset one test's state would leak into the next.
        ResetSingletons();
        // Installed after the reset, because ResetSingletons ends by clearing the capture.
        CLog::Instance().SetCaptureForTests([this](const std::string& line) { logLines.push_back(line); });
    }

    void TearDown() override
    {
        // The app goes before the shell, since the app was handed the shell only as a raw pointer
        // through SetSystemIntegration.
        app.reset();
        shell.reset();
        ResetSingletons();
    }

    static void ResetSingletons()
    {
        CFrameLimiter::Instance().SetFps(0);
        replay::CPlayback::Instance().ResetForTests();
        replay::CRecord::Instance().ResetForTests();
        misc::CStringTable::ResetForTests();
        CGamePack::ResetForTests();
        CTimeManager::ResetForTests();
        CLog::Instance().ResetForTests();
        CLog::Instance().SetCaptureForTests(nullptr);
    }

    // Builds the application on a game.xml, with a headless shell and recording services.
    void MakeApp(const std::string& gameXml = kGameXml)
    {
        // game.xml must be on disk before TestApp is built: the tests below show the constructor
        // alone reading it and opening the log.
        folder.Write("game.xml", gameXml);
        app.reset(new TestApp(journal));
        auto r = std::make_unique<ko::test::RecordingRenderer>(journal);
        // A raw view is kept before ownership moves into the app; it stays usable until app is
        // reset.
        renderer = r.get();
        app->SetRenderer(std::move(r));
        auto w = std::make_unique<ko::test::RecordingWidgetManager>(journal);
        widgets = w.get();
        app->SetWidgetManager(std::move(w));
        app->SetServices(services.All());

        std::unique_ptr<CHeadlessShellPlatform> p(new CHeadlessShellPlatform());
        p->SetRuntimeFolder(folder.Path());
        // The shell takes ownership of the platform; the raw view lets tests send messages, set
        // DPI and work area, and read the platform's journal.
        platform = p.get();
        shell.reset(new CStandaloneApplicationWindows(false, std::move(p)));
        app->SetSystemIntegration(shell.get());
    }

    // Started and with a window of the given kind, journals cleared.
    void MakeRunningApp(bool fullscreen)
    {
        MakeApp();
        // Two listed modes so the 1024 x 768, 32-bit request made just below is found in the list.
        renderer->modes = {{800, 600, true}, {1024, 768, true}};
        ASSERT_TRUE(app->Init());
        ASSERT_TRUE(app->ChangeScreenMode(fullscreen, true, 1024, 768));
        // Both journals are cleared so only what the test itself causes is counted.
        journal.Clear();
        platform->ClearJournal();
    }

    void Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        // Goes to the shell's window through the headless platform; tests read the effects right
        // after the call returns.
        platform->SendMessage(shell->GetHWND(), message, wParam, lParam);
    }

    // Puts the system cursor on a point of the client area.
    void SetCursorClientPos(int x, int y)
    {
        misc::IntVector p(x, y);
        // Converting through the shell keeps the point relative to the client area wherever the
        // headless window sits on screen.
        shell->ClientToScreen(p);
        platform->SetCursorScreenPos(p.x, p.y);
    }

    // The root time group is what activation, minimising and screen-mode changes pause and resume
    // in these tests.
    bool TimePaused() { return CTimeManager::Instance().GetRootGroup()->IsPaused(); }

    bool Logged(const std::string& text) const
    {
        // A substring match over every captured line, so a test can look for a message without its
        // channel and level prefix.
        return std::any_of(logLines.begin(), logLines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    // Declared first so it is built before xdg and cwd, whose constructors use its path, and
    // destroyed after them.
    ko::test::TempFolder folder;
    ko::test::ScopedEnv xdg;
    ko::test::ScopedCurrentDir cwd;
    ko::test::ManualClock clock;
    Journal journal;
    ko::test::RecordingServices services{journal};
    std::vector<std::string> logLines;
    // Raw views into objects owned by app and shell; null until MakeApp runs.
    ko::test::RecordingRenderer* renderer = nullptr;
    ko::test::RecordingWidgetManager* widgets = nullptr;
    CHeadlessShellPlatform* platform = nullptr;
    std::unique_ptr<CStandaloneApplicationWindows> shell;
    std::unique_ptr<TestApp> app;
};

// ---------------------------------------------------------------------------------------------------
// Activation: what a sequence of minimise/restore and activation messages pauses, and the state.

enum Step
{
    // PausesAndStates turns each step into one message: WM_SIZE minimised or restored,
    // WM_ACTIVATEAPP 0 or 1.
    Minimize,
    Restore,
    Deactivate,
    Activate
};

// One row of the activation table: starting state and window kind, the steps sent, then the
// expected pause, media counts, final state and activity.
struct ActivationCase
{
    const char* name;
    int state;
    bool fullscreen;
    std::vector<Step> steps;
    bool timePaused;
    // Counts of whole pause and resume events; each event journals PauseAll twice and the active
    // video once, as the checks below multiply out.
    size_t mediaPauses;
    size_t mediaResumes;
    int finalState;
    bool active;
};

class ActivationTest : public ApplicationTest, public ::testing::WithParamInterface<ActivationCase>
{
};

TEST_P(ActivationTest, PausesAndStates)
{
    const ActivationCase& c = GetParam();
    MakeRunningApp(c.fullscreen);
    // Set after MakeRunningApp, so the state the row gives is what the messages meet.
    app->SetState(c.state);
    for (Step step : c.steps)
    {
        switch (step)
        {
        case Minimize:
            Send(WM_SIZE, SIZE_MINIMIZED);
            break;
        case Restore:
            Send(WM_SIZE, SIZE_RESTORED);
            break;
        case Deactivate:
            Send(WM_ACTIVATEAPP, 0);
            break;
        case Activate:
            Send(WM_ACTIVATEAPP, 1);
            break;
        }
    }
    EXPECT_EQ(TimePaused(), c.timePaused);
    // Sounds, the active video and Flash go together, each paused and resumed at most once.
    EXPECT_EQ(journal.Count("PauseAll(1)"), 2 * c.mediaPauses);
    EXPECT_EQ(journal.Count("PauseActiveVideo"), c.mediaPauses);
    EXPECT_EQ(journal.Count("PauseAll(0)"), 2 * c.mediaResumes);
    EXPECT_EQ(journal.Count("ResumeActiveVideo"), c.mediaResumes);
    EXPECT_EQ(app->GetState(), c.finalState);
    EXPECT_EQ(app->IsActive(), c.active);
    // Media counts as still paused exactly when more pauses than resumes were seen, e.g. 1 pause
    // and 0 resumes after a lone deactivation.
    EXPECT_EQ(app->IsMediaPaused(), c.mediaPauses > c.mediaResumes);
}

// Reading the rows: running (3) pauses time on deactivation; loading never pauses time; only
// fullscreen loading moves from 1 to 2 and back to 1 on return; and minimise plus deactivate, in
// either order, or a repeated deactivation, still pause just once.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ActivationTest,
    ::testing::Values(
        ActivationCase{"RunningDeactivated", 3, false, {Deactivate}, true, 1, 0, 3, false},
        ActivationCase{"RunningDeactivatedAndBack", 3, false, {Deactivate, Activate}, false, 1, 1, 3, true},
        ActivationCase{
            "MinimiseThenDeactivatePausesOnce", 3, false, {Minimize, Deactivate}, true, 1, 0, 3, false},
        ActivationCase{
            "DeactivateThenMinimisePausesOnce", 3, false, {Deactivate, Minimize}, true, 1, 0, 3, false},
        ActivationCase{"RestoreAfterActivationResumesOnce",
                       3,
                       false,
                       {Minimize, Deactivate, Activate, Restore},
                       false,
                       1,
                       1,
                       3,
                       true},
        ActivationCase{"RestoreBeforeActivationResumesOnce",
                       3,
                       false,
                       {Minimize, Deactivate, Restore, Activate},
                       false,
                       1,
                       1,
                       3,
                       true},
        ActivationCase{"RunningFullscreenDeactivated", 3, true, {Deactivate}, true, 1, 0, 3, false},
        ActivationCase{"LoadingWindowedKeepsTimeAndState", 1, false, {Deactivate}, false, 1, 0, 1, false},
        ActivationCase{"LoadingFullscreenPausesLoading", 1, true, {Deactivate}, false, 1, 0, 2, false},
        ActivationCase{
            "LoadingFullscreenBackToLoading", 1, true, {Deactivate, Activate}, false, 1, 1, 1, true},
        ActivationCase{"LoadingFullscreenMinimised", 1, true, {Minimize}, false, 1, 0, 2, false},
        ActivationCase{
            "LoadingFullscreenMinimisedAndRestored", 1, true, {Minimize, Restore}, false, 1, 1, 1, true},
        ActivationCase{
            "RepeatedDeactivationChangesNothing", 3, false, {Deactivate, Deactivate}, true, 1, 0, 3, false}),
    [](const ::testing::TestParamInfo<ActivationCase>& info) { return std::string(info.param.name); });

TEST_F(ApplicationTest, DeactivationReleasesCaptureCursorClipAndShowsTheCursor)
{
    MakeRunningApp(false);
    // Load puts the app in the running state before the deactivation is sent.
    app->Load();
    journal.Clear();
    Send(WM_ACTIVATEAPP, 0);
    EXPECT_EQ(journal.Count("GUI.ReleaseMouseCapture"), 1u);
    EXPECT_EQ(journal.Count("OnActivate(0)"), 1u);
    // The cursor clip release appears in the platform's own journal, not the shared one.
    const auto& pj = platform->GetJournal();
    EXPECT_NE(std::find(pj.begin(), pj.end(), "ClipCursor(none)"), pj.end());
    EXPECT_TRUE(shell->IsSystemCursorShown());
    // Input stops reaching the GUI while inactive.
    journal.Clear();
    Send(WM_MOUSEMOVE, 0, 0);
    // 0x0200 is WM_MOUSEMOVE; no line means the move never reached the GUI while inactive.
    EXPECT_EQ(journal.Count("GUI.HandleMessage(0x0200)"), 0u);
    Send(WM_ACTIVATEAPP, 1);
    Send(WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(journal.Count("GUI.HandleMessage(0x0200)"), 1u);
}

// ---------------------------------------------------------------------------------------------------
// Screen modes: what size the shell and the renderer are asked for.

struct ScreenModeCase
{
    // One screen-mode request with the mode list, DPI and work area it meets, and the single
    // InitWindow line it must produce, printed as fullscreen, 32-bit, width, height.
    const char* name;
    bool fullscreen;
    bool bpp32;
    // In the DesktopSize row a 0 x 0 request, though not fullscreen, ends as a fullscreen 1920 x
    // 1080 window.
    unsigned width;
    unsigned height;
    std::vector<graphics::Resolution> modes;
    // Applied to both axes; at 120 a windowed 1024 x 768 request is scaled by 1.25 to 1280 x 960.
    int dpi;
    RECT workArea;
    const char* expected; // the renderer's InitWindow, which gets what the shell got
};

class ScreenModeTest : public ApplicationTest, public ::testing::WithParamInterface<ScreenModeCase>
{
};

TEST_P(ScreenModeTest, SizeAskedOfTheShell)
{
    const ScreenModeCase& c = GetParam();
    MakeApp();
    renderer->modes = c.modes;
    platform->SetDpi(c.dpi, c.dpi);
    platform->SetWorkArea(c.workArea);
    ASSERT_TRUE(app->Init());
    EXPECT_TRUE(app->ChangeScreenMode(c.fullscreen, c.bpp32, c.width, c.height));
    // On failure the whole journal is printed, so a wrong size shows what was asked instead.
    EXPECT_EQ(journal.Count(c.expected), 1u) << ::testing::PrintToString(journal.lines);

    // The window the shell made has that client size.
    misc::IntRect client;
    shell->GetClientRect(client);
    // The renderer fake keeps the size it was initialised with, so the client rectangle and
    // InitWindow must agree.
    EXPECT_EQ(client.width, renderer->width);
    EXPECT_EQ(client.height, renderer->height);
    EXPECT_FALSE(TimePaused());
    EXPECT_TRUE(Logged("screen mode changed"));
}

// The desktop size is the last entry; an unlisted fullscreen request takes the first, 800 x 600,
// not the nearest.
const std::vector<graphics::Resolution> kModes = {{800, 600, true}, {1024, 768, true}, {1920, 1080, true}};
// 1920 x 1040 leaves room for a windowed 1024 x 768 and for 1280 x 960 at 120 DPI.
const RECT kWideWork{0, 0, 1920, 1040};

// Worked examples: at 120 DPI the room is 1254.25 by 845.25, the height limits, and 845 x 4/3 =
// 1126.67 gives 1126 x 845; in WindowedTooTallWorkArea the width limits at 679, and 679 x 3/4 =
// 509.25 gives 509.
INSTANTIATE_TEST_SUITE_P(
    Requests, ScreenModeTest,
    ::testing::Values(
        ScreenModeCase{"DesktopSize", false, false, 0, 0, kModes, 96, kWideWork, "InitWindow(1,1,1920,1080)"},
        ScreenModeCase{"ListedFullscreen", true, true, 1024, 768, kModes, 96, kWideWork,
                       "InitWindow(1,1,1024,768)"},
        ScreenModeCase{"UnlistedFullscreenTakesFirstMode", true, true, 1000, 700, kModes, 96, kWideWork,
                       "InitWindow(1,1,800,600)"},
        ScreenModeCase{"DepthMismatchTakesOtherDepth",
                       true,
                       true,
                       1024,
                       768,
                       {{1024, 768, false}},
                       96,
                       kWideWork,
                       "InitWindow(1,0,1024,768)"},
        ScreenModeCase{"EmptyModeListTakesDesktop",
                       true,
                       true,
                       1280,
                       1024,
                       {},
                       96,
                       kWideWork,
                       "InitWindow(1,1,1920,1080)"},
        ScreenModeCase{"Windowed", false, true, 1024, 768, kModes, 96, kWideWork, "InitWindow(0,1,1024,768)"},
        ScreenModeCase{"Windowed120Dpi", false, true, 1024, 768, kModes, 120, kWideWork,
                       "InitWindow(0,1,1280,960)"},
        // Outer 1287 x 996 does not fit: 1280 - 7 - 18.75 by 900 - 36 - 18.75, then brought to 4:3.
        ScreenModeCase{"Windowed120DpiTooSmallWorkArea", false, true, 1024, 768, kModes, 120,
                       RECT{0, 0, 1280, 900}, "InitWindow(0,1,1126,845)"},
        ScreenModeCase{"WindowedTooSmallWorkArea", false, true, 1024, 768, kModes, 96, RECT{0, 0, 800, 600},
                       "InitWindow(0,1,741,556)"},
        ScreenModeCase{"WindowedTooTallWorkArea", false, true, 1024, 768, kModes, 96, RECT{0, 0, 700, 1000},
                       "InitWindow(0,1,679,509)"},
        // A work area smaller than the window frame still gives a window, never a negative size.
        ScreenModeCase{"WorkAreaSmallerThanFrame", false, true, 1024, 768, kModes, 96, RECT{0, 0, 10, 10},
                       "InitWindow(0,1,1,1)"}),
    [](const ::testing::TestParamInfo<ScreenModeCase>& info) { return std::string(info.param.name); });

TEST_F(ApplicationTest, LeavingFullscreenResetsTheDeviceWindowedFirst)
{
    MakeRunningApp(true);
    EXPECT_TRUE(app->ChangeScreenMode(false, true, 1024, 768));
    // Only release, device and window lines are kept, so other fake calls in between do not upset
    // the order: the device is reset for 1024 x 768 before the windowed window is made.
    const std::vector<std::string> expected = {"ReleaseResources(1)", "Device.CreateOrReset(1024,768,0)",
                                               "InitWindow(0,1,1024,768)"};
    std::vector<std::string> seen;
    for (const auto& l : journal.lines)
        if (l.rfind("Release", 0) == 0 || l.rfind("Device", 0) == 0 || l.rfind("InitWindow", 0) == 0)
            seen.push_back(l);
    EXPECT_EQ(seen, expected);
    // The same mode again changes nothing.
    EXPECT_FALSE(app->ChangeScreenMode(false, true, 1024, 768));
}

TEST_F(ApplicationTest, ScreenModeChangeEndsMinimisedState)
{
    MakeRunningApp(false);
    app->Load();
    // Minimising a running app pauses time and media, which the mode change below must undo.
    Send(WM_SIZE, SIZE_MINIMIZED);
    ASSERT_TRUE(TimePaused());
    journal.Clear();
    EXPECT_TRUE(app->ChangeScreenMode(true, true, 1024, 768));
    EXPECT_FALSE(app->IsMinimized());
    EXPECT_TRUE(app->IsActive());
    EXPECT_FALSE(TimePaused());
    // One resume of the video and one OnActivate(1) show the minimised state ended exactly once.
    EXPECT_EQ(journal.Count("ResumeActiveVideo"), 1u);
    EXPECT_EQ(journal.Count("OnActivate(1)"), 1u);
}

TEST_F(ApplicationTest, RefusedScreenModeReportsFalseAndResumesTime)
{
    MakeApp();
    ASSERT_TRUE(app->Init());
    // Set after Init so that only the mode change is refused.
    app->allowScreenMode = false;
    EXPECT_FALSE(app->ChangeScreenMode(false, true, 1024, 768));
    // No window exists yet, since this is the first mode change, and the refusal makes none.
    EXPECT_EQ(shell->GetHWND(), nullptr);
    EXPECT_EQ(journal.Count("InitWindow(0,1,1024,768)"), 0u);
    EXPECT_FALSE(TimePaused());
    // The completion line is logged even when the mode is refused.
    EXPECT_TRUE(Logged("change screen mode complete"));
}

// ---------------------------------------------------------------------------------------------------
// Identity from game.xml.

struct TitleCase
{
    // A game.xml attribute set and the title it must give.
    const char* name;
    const char* settings;
    const char16_t* title;
};

class TitleTest : public ApplicationTest, public ::testing::WithParamInterface<TitleCase>
{
};

TEST_P(TitleTest, WindowTitleRule)
{
    const TitleCase& c = GetParam();
    MakeApp(GameXml(c.settings));
    EXPECT_EQ(app->GetWindowTitle(), std::u16string(c.title));
}

// The rows give the rule: window_title wins; otherwise product, a space and full_version;
// otherwise version / 100 and version % 100 unpadded, so 102 gives 1.2, 110 gives 1.10 and 5 gives
// 0.5; with no attributes the product is empty and the version 0.0.
INSTANTIATE_TEST_SUITE_P(
    Rule, TitleTest,
    ::testing::Values(
        TitleCase{"Given", "product=\"P\" version=\"102\" window_title=\"My Game\"", u"My Game"},
        TitleCase{"FullVersion", "product=\"P\" version=\"102\" full_version=\"1.2 beta\"", u"P 1.2 beta"},
        TitleCase{"Version102", "product=\"P\" version=\"102\"", u"P 1.2"},
        TitleCase{"Version100", "product=\"P\" version=\"100\"", u"P 1.0"},
        TitleCase{"Version110", "product=\"P\" version=\"110\"", u"P 1.10"},
        TitleCase{"Version5", "product=\"P\" version=\"5\"", u"P 0.5"}, TitleCase{"Nothing", "", u" 0.0"}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

TEST_F(ApplicationTest, IdentityDataFolderAndLog)
{
    MakeApp(GameXml("debug=\"2\" company=\"Test Co\" product=\"Tester\" version=\"7\""));
    EXPECT_EQ(app->GetDebugLevel(), 2u);
    EXPECT_EQ(app->GetCompany(), u"Test Co");
    EXPECT_EQ(app->GetProduct(), u"Tester");
    EXPECT_EQ(app->GetVersion(), 7u);
    // The data folder is the data home, then company, then product, here <folder>/data/Test
    // Co/Tester.
    EXPECT_EQ(app->GetAppDataFolder(), ko::Utf8ToWide(folder.Path() + "/data/Test Co/Tester"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() + "/data/Test Co/Tester"));
    // The log file lives in the data folder, which constructing the app creates.
    EXPECT_EQ(CLog::Instance().Path(), folder.Path() + "/data/Test Co/Tester/log.kolog");
    EXPECT_TRUE(Logged("[app][1]: app created"));
}

// What goes wrong before the log opens (here a cut "game.pack" and a cut "game.xml") goes to standard error,
// and the log file, which starts afterwards, keeps out of it.
TEST_F(ApplicationTest, StartProblemsBeforeTheLogGoToStandardError)
{
    // A game.pack cut short, so that opening it fails while the app is being built, before the log
    // opens.
    folder.Write("game.pack", std::string("KOGP\0\0\0\0\xff\0\0\0", 12) + "cut");
    const std::string errors = folder.Path() + "/stderr.txt";
    // stderr is flushed, saved and redirected to a file only for the span of MakeApp, so test
    // output before and after still goes to the real standard error.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, STDERR_FILENO);
    close(fd);
    // game.xml cut inside its element: the values before the cut are kept, the damage is reported.
    MakeApp("<?xml version=\"1.0\"?>\n<settings company=\"Test Co\" product=\"Tester\" ");
    // Flushed again before restoring, so buffered lines land in the file and not on the terminal.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    const std::string early = ko::test::ReadWholeFile(errors);
    EXPECT_NE(early.find("[gamepack][3]: game.pack is invalid"), std::string::npos) << early;
    EXPECT_NE(early.find("[core][3]: CSettings::LoadXml failed on file game.xml"), std::string::npos)
        << early;
    // Lines written once the log is open must not be copied to standard error as well.
    EXPECT_EQ(early.find("app created"), std::string::npos) << "lines after the log opened stay in the log";
    // Flushed so the file on disk holds every line before it is read.
    CLog::Instance().Flush();
    const std::string log = ko::test::ReadWholeFile(folder.Path() + "/data/Test Co/Tester/log.kolog");
    EXPECT_NE(log.find("app created"), std::string::npos);
    EXPECT_EQ(log.find("game.pack is invalid"), std::string::npos);
}

// A game.xml the game cannot read whole, whatever stands in its place, is said in the log file, where the
// player looks, with the data folder the game then uses: not the player's own, so no profile is found.
TEST_F(ApplicationTest, AGameXmlThatCannotBeReadIsSaidInTheLogWithTheDataFolder)
{
    namespace fs = std::filesystem;
    const fs::path gameXml = fs::path(folder.Path()) / "game.xml";
    const auto write = [&](const std::string& text) { folder.Write("game.xml", text); };
    // Reading the rows: when nothing is read, company and product both fall back to defaults; a
    // file cut after its element keeps both values; a cut inside it keeps only company, and the
    // data then goes straight below the company folder.
    struct Case
    {
        const char* name;
        std::function<void()> place;
        const char* said;   // null: nothing is said
        const char* values; // company and product as the line gives them
        const char* data;   // below the data home
    } cases[] = {
        {"whole", [&] { write(kGameXml); }, nullptr, nullptr, "Test Co/Tester"},
        {"missing", [&] {}, "game.xml is missing", "company \"\", product \"\"", "Vintrel Peldrum/Game"},
        {"empty", [&] { write(""); }, "game.xml cannot be read whole", "company \"\", product \"\"",
         "Vintrel Peldrum/Game"},
        {"a folder", [&] { fs::create_directories(gameXml / "x"); }, "game.xml cannot be read whole",
         "company \"\", product \"\"", "Vintrel Peldrum/Game"},
        {"a link to a file that is no XML", [&] { fs::create_symlink("/etc/passwd", gameXml); },
         "game.xml cannot be read whole", "company \"\", product \"\"", "Vintrel Peldrum/Game"},
        {"cut after its element", [&] { write(kGameXml.substr(0, kGameXml.size() - 1) + "<more>"); },
         "game.xml cannot be read whole", "company \"Test Co\", product \"Tester\"", "Test Co/Tester"},
        {"cut inside its element",
         [&] { write("<?xml version=\"1.0\"?>\n<settings company=\"Test Co\" pro"); },
         "game.xml cannot be read whole", "company \"Test Co\", product \"\"", "Test Co"},
    };
    // Each row rebuilds the app from scratch against its own game.xml.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The previous app goes first, then game.xml, the data folder and the game pack state, so
        // nothing from an earlier row is found.
        app.reset();
        // remove_all clears a file, a folder or a symbolic link alike, whichever an earlier row
        // placed.
        fs::remove_all(gameXml);
        fs::remove_all(fs::path(folder.Path()) / "data");
        CGamePack::ResetForTests();
        c.place();
        // Constructing TestApp alone reads game.xml and opens the log; Init is not needed.
        app.reset(new TestApp(journal));
        CLog::Instance().Flush();
        const std::string data = folder.Path() + "/data/" + c.data;
        EXPECT_EQ(CLog::Instance().Path(), data + "/log.kolog");
        const std::string log = ko::test::ReadWholeFile(CLog::Instance().Path());
        if (!c.said)
        {
            EXPECT_EQ(log.find("game.xml"), std::string::npos) << log;
            continue;
        }
        // Only the first report is checked, from its prefix up to the line's end.
        const size_t at = log.find(std::string("[app][3]: ") + c.said);
        ASSERT_NE(at, std::string::npos) << log;
        // If the line has no newline, npos - at is huge and substr runs to the end of the log.
        const std::string line = log.substr(at, log.find('\n', at) - at);
        EXPECT_NE(line.find(std::string(": the game runs with what it could read (") + c.values +
                            "), its data in \"" + data + "\""),
                  std::string::npos)
            << line;
    }
}

// A company or product that is no plain folder name is said before the log opens, on standard error only:
// said again in the log file, naming game.xml, so a player whose data went to the defaults finds why.
TEST_F(ApplicationTest, ANameOfGameXmlThatIsNoFolderIsSaidInTheLogNamingTheFile)
{
    // A company of 1 << 20 characters falls back to the default company while Tester is kept; a
    // product with a slash falls back to "Game" while Test Co is kept.
    const struct
    {
        std::string attributes;
        const char* said;
        const char* data; // below the data home
    } cases[] = {
        {"company=\"" + std::string(1 << 20, 'c') + "\" product=\"Tester\"",
         "[app][2]: before the log opened: game.xml: company \"cccc", "Vintrel Peldrum/Tester"},
        {"company=\"Test Co\" product=\"a/b\"",
         "[app][2]: before the log opened: game.xml: product \"a/b\" is not a plain folder name; \"Game\" "
         "used",
         "Test Co/Game"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.said);
        app.reset();
        CGamePack::ResetForTests();
        // The fixture's MakeApp is not used, so only the constructor runs for each row.
        folder.Write("game.xml", GameXml(c.attributes));
        app.reset(new TestApp(journal));
        CLog::Instance().Flush();
        EXPECT_EQ(CLog::Instance().Path(), folder.Path() + "/data/" + c.data + "/log.kolog");
        const std::string log = ko::test::ReadWholeFile(CLog::Instance().Path());
        EXPECT_NE(log.find(c.said), std::string::npos) << log.substr(0, 2000);
        // The log must stay under 64 KiB, so the megabyte-long name is never copied into it whole.
        EXPECT_LT(log.size(), 64u << 10);
    }
}

// The string table loads before the log opens: what it found wrong is said again in the log file.
TEST_F(ApplicationTest, TheStringTablesProblemsAreSaidAgainInTheLog)
{
    // No file and an unclosed element are each said in the log; a well-formed table says nothing.
    const struct
    {
        const char* strings; // null: no file
        const char* said;    // null: nothing
    } cases[] = {
        {"<?xml version=\"1.0\"?><s><t id=\"1\">one</t></s>", nullptr},
        {nullptr, "[StringTable][3]: before the log opened: Failed to load StringTable data: "
                  "properties/strings.xml is missing\n"},
        {"<?xml version=\"1.0\"?><s><t id=\"1\">one</t>",
         "[StringTable][3]: before the log opened: properties/strings.xml could not be read to its end: an "
         "element left open at line 1\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.strings ? c.strings : "no file");
        app.reset();
        // Removed each round, so a file from an earlier row does not survive into the no-file row.
        std::filesystem::remove(std::filesystem::path(folder.Path()) / "properties/strings.xml");
        if (c.strings) folder.Write("properties/strings.xml", c.strings);
        CGamePack::ResetForTests();
        MakeApp();
        CLog::Instance().Flush();
        const std::string log = ko::test::ReadWholeFile(CLog::Instance().Path());
        // A table that loads cleanly must leave no StringTable line at all.
        EXPECT_EQ(log.find("[StringTable]") != std::string::npos, c.said != nullptr) << log;
        if (c.said)
        {
            EXPECT_NE(log.find(c.said), std::string::npos) << log;
        }
    }
}

TEST_F(ApplicationTest, FirstScreenModeMakesTheWindowWithTheTitle)
{
    MakeApp();
    ASSERT_TRUE(app->Init());
    // Init alone makes no window; the first ChangeScreenMode makes it and gives it the title.
    EXPECT_EQ(shell->GetHWND(), nullptr);
    ASSERT_TRUE(app->ChangeScreenMode(false, true, 1024, 768));
    const CHeadlessShellPlatform::Window* w = platform->GetWindow(shell->GetHWND());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title, u"Test Window");
}

// ---------------------------------------------------------------------------------------------------
// Start.

TEST_F(ApplicationTest, InitRegistersWidgetsChecksInstanceAndPassesOnDemand)
{
    MakeApp(GameXml("product=\"Solo\" all_on_demand=\"false\""));
    ASSERT_TRUE(app->Init());
    // After enumerating resolutions and registering the standard widgets, the
    // all_on_demand="false" setting is passed on twice, each time as 0.
    const std::vector<std::string> expected = {"EnumerateResolutions", "RegisterStandardWidgets",
                                               "SetAllOnDemand(0)", "SetAllOnDemand(0)"};
    EXPECT_EQ(journal.lines, expected);
    // The window class is registered during a successful Init.
    EXPECT_TRUE(platform->IsClassRegistered());
    EXPECT_TRUE(Logged("app init complete..."));
}

// A second shell on the same runtime folder stands for a second running copy; its Init fails
// before it registers a window class.
TEST_F(ApplicationTest, SecondInstanceFailsInit)
{
    MakeApp();
    ASSERT_TRUE(app->Init());

    Journal otherJournal;
    std::unique_ptr<CHeadlessShellPlatform> p(new CHeadlessShellPlatform());
    p->SetRuntimeFolder(folder.Path());
    CHeadlessShellPlatform* otherPlatform = p.get();
    CStandaloneApplicationWindows otherShell(false, std::move(p));
    app->SetSystemIntegration(&otherShell);
    EXPECT_FALSE(app->Init());
    EXPECT_FALSE(otherPlatform->IsClassRegistered());
    // The fixture's shell is put back before otherShell, a local, goes out of scope, so the app
    // never holds it past this body.
    app->SetSystemIntegration(shell.get());
}

// ---------------------------------------------------------------------------------------------------
// The frame.

TEST_F(ApplicationTest, ActiveFrameOrder)
{
    MakeRunningApp(false);
    app->Load();
    auto* window = new ko::test::RecordingWindow(journal, "Main");
    app->SetMainWindow(window);
    // Cursor.Update appears only with the cursor inside the client area, per
    // CursorOutsideTheClientAreaIsLeftAlone.
    SetCursorClientPos(100, 100);
    journal.Clear();

    app->Tick();
    app->Render();
    // Main.OnOpen falls inside the first tick, because a main window that has been set only
    // becomes current at the manager's next update.
    const std::vector<std::string> expected = {"Lua.CollectGarbageStep",
                                               "Main.OnOpen",
                                               "Main.Update",
                                               "Audio.Update",
                                               "Textures.UpdatePreloading",
                                               "OnUpdate",
                                               "Cursor.Update",
                                               "BeginScene",
                                               "Main.Draw",
                                               "Cursor.Draw",
                                               "EndScene"};
    EXPECT_EQ(journal.lines, expected);
}

TEST_F(ApplicationTest, ReplayMarksComeAfterTheGuiAndBeforeCursorAndBars)
{
    MakeRunningApp(false);
    app->Load();
    app->SetMainWindow(new ko::test::RecordingWindow(journal, "Main"));
    app->Tick();
    // These give a letterbox of 160 pixels either side of a 960-wide image, the same numbers as
    // the WideWindow row of LetterboxTest.
    renderer->active = misc::FloatRect(160.0f, 0.0f, 960.0f, 720.0f);
    renderer->scale = misc::FloatVector(0.9375f, 0.9375f);
    replay::CRecord::Instance().Start();
    replay::CPlayback::Instance().Start();
    journal.Clear();

    app->Render();
    // After Main.Draw come two marks, one for each of the recorder and playback started above,
    // then the cursor, then the two bars.
    const std::vector<std::string> expected = {"BeginScene",
                                               "Main.Draw",
                                               "Fill(0.000,0.000,40.000,25.000,FF00FF00)",
                                               "Fill(0.000,0.000,50.000,50.000,FFFF0000)",
                                               "Cursor.Draw",
                                               "Fill(-170.667,0.000,170.667,768.000,FF000000)",
                                               "Fill(1024.000,0.000,170.667,768.000,FF000000)",
                                               "EndScene"};
    EXPECT_EQ(journal.lines, expected);
}

TEST_F(ApplicationTest, CursorOutsideTheClientAreaIsLeftAlone)
{
    MakeRunningApp(false);
    app->Load();
    // Just right of, below and left of the client area.
    SetCursorClientPos(1024, 10);
    app->Tick();
    SetCursorClientPos(10, 768);
    app->Tick();
    SetCursorClientPos(-1, 10);
    app->Tick();
    EXPECT_EQ(journal.Count("Cursor.Update"), 0u);
    SetCursorClientPos(1023, 767);
    app->Tick();
    SetCursorClientPos(0, 0);
    app->Tick();
    EXPECT_EQ(journal.Count("Cursor.Update"), 2u);
}

// A state as numbered for SetState, and whether an inactive frame in that state still ticks.
struct InactiveCase
{
    const char* name;
    int state;
    bool ticks;
};

class InactiveFrameTest : public ApplicationTest, public ::testing::WithParamInterface<InactiveCase>
{
};

TEST_P(InactiveFrameTest, SleepsAndRunsOnlyWhileLoading)
{
    const InactiveCase& c = GetParam();
    MakeRunningApp(false);
    app->SetState(c.state);
    Send(WM_ACTIVATEAPP, 0);
    journal.Clear();
    // 100 more on the clock gives a ticking frame elapsed time to add; in the other states the
    // time manager must stay where it was.
    clock.Advance(100);
    const int32_t before = CTimeManager::Instance().GetTime();
    app->Tick();
    ASSERT_FALSE(journal.lines.empty());
    // Every inactive frame sleeps first, whatever the state.
    EXPECT_EQ(journal.lines.front(), "Sleep(50)");
    EXPECT_EQ(journal.Count("OnUpdate"), c.ticks ? 1u : 0u);
    EXPECT_EQ(journal.Count("Lua.CollectGarbageStep"), c.ticks ? 1u : 0u);
    // The game time moves only in the states that tick.
    EXPECT_EQ(CTimeManager::Instance().GetTime() != before, c.ticks);
    // Rendering goes on while inactive, without the cursor.
    journal.Clear();
    app->Render();
    EXPECT_EQ(journal.Count("BeginScene"), 1u);
    EXPECT_EQ(journal.Count("Cursor.Draw"), 0u);
}

// Only the two loading states keep ticking while inactive.
INSTANTIATE_TEST_SUITE_P(
    States, InactiveFrameTest,
    ::testing::Values(InactiveCase{"Starting", 0, false}, InactiveCase{"Loading", 1, true},
                      InactiveCase{"LoadingInactive", 2, true}, InactiveCase{"Running", 3, false}),
    [](const ::testing::TestParamInfo<InactiveCase>& info) { return std::string(info.param.name); });

TEST_F(ApplicationTest, RenderSkipsWhenMinimisedOrSceneFails)
{
    MakeRunningApp(false);
    app->SetMainWindow(new ko::test::RecordingWindow(journal, "Main"));
    // The update makes Main current, so an empty journal after minimising shows that Render itself
    // did nothing.
    app->GetWidgetManager().Update();
    Send(WM_SIZE, SIZE_MINIMIZED);
    journal.Clear();
    app->Render();
    EXPECT_TRUE(journal.lines.empty());

    Send(WM_SIZE, SIZE_RESTORED);
    renderer->beginSceneResult = false;
    journal.Clear();
    app->Render();
    // A failed BeginScene ends the frame: no drawing and no EndScene.
    EXPECT_EQ(journal.lines, std::vector<std::string>{"BeginScene"});
}

struct LetterboxCase
{
    const char* name;
    misc::FloatRect active;
    misc::FloatVector scale;
    std::vector<std::string> fills;
};

class LetterboxTest : public ApplicationTest, public ::testing::WithParamInterface<LetterboxCase>
{
};

TEST_P(LetterboxTest, BarsOutsideTheActiveRectangle)
{
    const LetterboxCase& c = GetParam();
    MakeApp();
    renderer->active = c.active;
    renderer->scale = c.scale;
    // Called without Init: DrawLetterbox needs only the renderer's active rectangle and scale.
    app->DrawLetterbox();
    EXPECT_EQ(journal.lines, c.fills);
}

// In TallWindow the scale is 1 and 96 pixels lie above and below, so bars 96 units high sit at y
// -96 and y 768; ExactFit draws nothing.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, LetterboxTest,
    ::testing::Values(
        // 1280 x 768 window: 960 wide active area, 160 pixels each side, 160 / 0.9375 units.
        LetterboxCase{"WideWindow",
                      misc::FloatRect(160.0f, 0.0f, 960.0f, 720.0f),
                      misc::FloatVector(0.9375f, 0.9375f),
                      {"Fill(-170.667,0.000,170.667,768.000,FF000000)",
                       "Fill(1024.000,0.000,170.667,768.000,FF000000)"}},
        LetterboxCase{
            "TallWindow",
            misc::FloatRect(0.0f, 96.0f, 1024.0f, 768.0f),
            misc::FloatVector(1.0f, 1.0f),
            {"Fill(0.000,-96.000,1024.000,96.000,FF000000)", "Fill(0.000,768.000,1024.000,96.000,FF000000)"}},
        LetterboxCase{
            "ExactFit", misc::FloatRect(0.0f, 0.0f, 1024.0f, 768.0f), misc::FloatVector(1.0f, 1.0f), {}}),
    [](const ::testing::TestParamInfo<LetterboxCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------
// Stopping.

TEST_F(ApplicationTest, RequestShutdownEndsTheLoop)
{
    MakeRunningApp(false);
    app->Load();
    SetCursorClientPos(100, 100);
    // The third update asks for shutdown; Run must return with updates at exactly 3.
    app->shutdownAtUpdate = 3;
    journal.Clear();
    app->Run();
    EXPECT_EQ(app->updates, 3);
    EXPECT_TRUE(app->IsShutDown());
    EXPECT_EQ(app->GetState(), CApplication::StateShutDown);
    // The shutdown runs after the cursor step of that very tick; the render after it draws nothing.
    auto update = std::find(journal.lines.rbegin(), journal.lines.rend(), "Cursor.Update");
    auto release = std::find(journal.lines.rbegin(), journal.lines.rend(), "ReleaseResources(0)");
    // As reverse iterators, release being smaller means it lies later in the journal than the last
    // Cursor.Update.
    EXPECT_LT(release, update);
    EXPECT_EQ(journal.lines.back(), "ReleaseResources(0)");
    // The shutdown destroys the window.
    EXPECT_EQ(shell->GetHWND(), nullptr);
    EXPECT_TRUE(Logged("shutdown complete..."));
    // Messages after the shutdown only get default processing.
    app->OnWindowMessage();
}

TEST_F(ApplicationTest, ShutdownAskedForWhileInactiveEndsTheLoop)
{
    struct Case
    {
        const char* name;
        UINT message;
        WPARAM wParam;
    };
    const Case cases[] = {{"minimised", WM_SIZE, SIZE_MINIMIZED}, {"deactivated", WM_ACTIVATEAPP, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One TEST_F body covers both cases, so the fixture is torn down and set up by hand
        // between them.
        TearDown();
        SetUp();
        MakeRunningApp(false);
        app->Load();
        Send(c.message, c.wParam);
        ASSERT_FALSE(app->IsActive());
        // A script answering the deactivation asks for the shutdown; the window stays inactive.
        app->RequestShutdown();
        int sleeps = 0;
        // Replaces the journalling sleep; exactly one sleep shows the loop left on its first
        // inactive frame.
        app->SetSleepForTests(
            [&](uint32_t)
            {
                if (++sleeps == 100) app->Stop(); // keeps a broken loop from hanging the test run
            });
        app->Run();
        EXPECT_EQ(sleeps, 1);
        EXPECT_TRUE(app->IsShutDown());
        // No update ran while inactive, before or after the shutdown request.
        EXPECT_EQ(app->updates, 0);
        EXPECT_EQ(shell->GetHWND(), nullptr);
    }
}

TEST_F(ApplicationTest, CloseMessageStopsTheLoop)
{
    MakeRunningApp(false);
    app->Load();
    // Injected rather than sent, so Run's own message pump delivers it.
    platform->InjectMessage(shell->GetHWND(), WM_CLOSE);
    app->Run();
    EXPECT_EQ(app->updates, 0);
    EXPECT_EQ(journal.Count("OnClose"), 1u);
    // WM_CLOSE stops the loop without running the shutdown itself.
    EXPECT_FALSE(app->IsShutDown());
    // WM_CLOSE still reaches the default procedure.
    const auto& pj = platform->GetJournal();
    EXPECT_NE(std::find(pj.begin(), pj.end(), "DefWindowProc(0x0010,0,0)"), pj.end());
    // A second DoShutdown releases nothing more: ReleaseResources(0) appears once.
    app->DoShutdown();
    app->DoShutdown();
    EXPECT_EQ(journal.Count("ReleaseResources(0)"), 1u);
}

TEST_F(ApplicationTest, CtrlAltPTogglesPlaybackWithoutGuiInput)
{
    MakeRunningApp(false);
    platform->SetKeyDown(VK_CONTROL, true);
    platform->SetKeyDown(VK_MENU, true);
    // Ctrl and Alt are down, so the key starts playback and the send returns 1; the GUI never sees
    // it.
    EXPECT_EQ(platform->SendMessage(shell->GetHWND(), WM_KEYDOWN, 'P', 0), 1);
    EXPECT_TRUE(replay::CPlayback::Instance().IsPlaying());
    EXPECT_EQ(platform->SendMessage(shell->GetHWND(), WM_KEYDOWN, 0x70, 0), 1);
    EXPECT_FALSE(replay::CPlayback::Instance().IsPlaying());
    EXPECT_EQ(journal.Count("GUI.HandleMessage(0x0100)"), 0u);

    platform->SetKeyDown(VK_MENU, false);
    // Without Alt the same key is ordinary input and reaches the GUI.
    Send(WM_KEYDOWN, 'P');
    EXPECT_FALSE(replay::CPlayback::Instance().IsPlaying());
    EXPECT_EQ(journal.Count("GUI.HandleMessage(0x0100)"), 1u);
}

// ---------------------------------------------------------------------------------------------------
// Recording and replay through the shell: what the GUI received while recording is what a replay
// feeds it again.

// Turns a few mouse and key messages into entry-point calls the way the GUI does, and notes each call
// with the application time at which it arrived.
class InputWidgetManager : public ko::test::RecordingWidgetManager
{
public:
    InputWidgetManager(Journal& journal, CApplication& app) : RecordingWidgetManager(journal), m_App(app) {}

    void OnMouseDown(int x, int y, int b, int m) override { Note("down", x, y, b, m); }
    void OnMouseUp(int x, int y, int b, int m) override { Note("up", x, y, b, m); }
    void OnMouseMove(int x, int y, int m) override { Note("move", x, y, 0, m); }
    void OnDoubleClick(int x, int y, int m) override { Note("dbl", x, y, 0, m); }
    void OnMouseWheel(int x, int y, int s, int m) override { Note("wheel", x, y, s, m); }
    void OnKeyDown(int k, int m, uint32_t l) override { Note("keydown", k, m, 0, int(l)); }
    void OnKeyUp(int k, int m, uint32_t l) override { Note("keyup", k, m, 0, int(l)); }
    void OnChar(char16_t c, int m, uint32_t l) override { Note("char", int(c), m, 0, int(l)); }

    void TranslateInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The base call keeps the journalling that RecordingWidgetManager does for each message.
        RecordingWidgetManager::TranslateInput(window, message, wParam, lParam);
        // Coordinates are the signed 16-bit halves of lParam, so a point left of the window such
        // as -3 comes back negative.
        const int x = int16_t(lParam & 0xFFFF), y = int16_t((lParam >> 16) & 0xFFFF);
        // wParam bit 4 is MK_SHIFT and bit 8 MK_CONTROL, mapped to modifier bits 1 and 2.
        const int mods = (wParam & 4 ? 1 : 0) | (wParam & 8 ? 2 : 0);
        switch (message)
        {
        case WM_MOUSEMOVE:
            Input().OnMouseMove(x, y, mods);
            break;
        case WM_LBUTTONDOWN:
            Input().OnMouseDown(x, y, 0, mods);
            break;
        case WM_LBUTTONUP:
            Input().OnMouseUp(x, y, 0, mods);
            break;
        case WM_LBUTTONDBLCLK:
            Input().OnDoubleClick(x, y, mods);
            break;
        case WM_MOUSEWHEEL:
            // The wheel delta is the signed high word of wParam in steps of 120, so -240 gives -2
            // and 360 gives 3.
            Input().OnMouseWheel(x, y, int16_t(wParam >> 16) / 120, 0);
            break;
        case WM_KEYDOWN:
            Input().OnKeyDown(int(wParam), 0, uint32_t(lParam));
            break;
        case WM_KEYUP:
            Input().OnKeyUp(int(wParam), 0, uint32_t(lParam));
            break;
        case WM_CHAR:
            Input().OnChar(char16_t(wParam), 0, uint32_t(lParam));
            break;
        default:
            break;
        }
    }

    // (application time, call)
    std::vector<std::pair<int64_t, std::string>> calls;

private:
    void Note(const char* what, int a, int b, int c, int d)
    {
        // Each call is stamped with GetAppTime on arrival, which the replay test compares after
        // subtracting each run's start.
        calls.emplace_back(m_App.GetAppTime(), what + ko::test::Fmt("(%g,%g,%g,%g)", a, b, c, d));
    }
    CApplication& m_App;
};

LPARAM Point(int x, int y)
{
    // Packs x into the low and y into the high 16 bits in two's complement, the inverse of the
    // split in TranslateInput; -3 becomes 0xFFFD.
    return LPARAM(uint32_t(uint16_t(int16_t(x))) | uint32_t(uint16_t(int16_t(y))) << 16);
}

TEST_F(ApplicationTest, RecordedInputPlaysBackThroughTheShellAndRealInputWaits)
{
    MakeRunningApp(false);
    auto manager = std::make_unique<InputWidgetManager>(journal, *app);
    InputWidgetManager* gui = manager.get();
    app->SetWidgetManager(std::move(manager));
    app->Load();
    // Each frame advances the clock 1 ms and ticks once, so frame counts are also elapsed
    // milliseconds.
    auto frames = [&](int count)
    {
        for (int i = 0; i < count; ++i)
        {
            clock.Advance(1);
            app->Tick();
        }
    };
    frames(50);

    struct Input
    {
        int framesBefore;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // framesBefore spaces the messages in time, so the replay must keep their gaps and not only
    // their order.
    const std::vector<Input> inputs = {
        {0, WM_MOUSEMOVE, 0, Point(512, 384)},
        {3, WM_LBUTTONDOWN, 4, Point(500, 300)},
        {0, WM_LBUTTONUP, 4, Point(500, 300)},
        {7, WM_LBUTTONDBLCLK, 8, Point(-3, 770)},
        {2, WM_MOUSEWHEEL, WPARAM(uint32_t(uint16_t(int16_t(-240))) << 16), Point(10, 20)},
        {1, WM_MOUSEWHEEL, WPARAM(uint32_t(360) << 16), Point(10, 20)},
        {5, WM_KEYDOWN, 0x41, 0x001E0001},
        {0, WM_CHAR, 0x044F, 0x001E0001},
        {4, WM_KEYUP, 0x41, LPARAM(0xC01E0001u)},
    };

    Send(WM_MOUSEMOVE, 0, Point(1, 1)); // before the recorder starts: not recorded
    replay::CRecord::Instance().Start();
    // Recorded times are compared relative to this start.
    const int64_t recordStart = app->GetAppTime();
    gui->calls.clear();
    for (const Input& in : inputs)
    {
        frames(in.framesBefore);
        Send(in.message, in.wParam, in.lParam);
    }
    replay::CRecord::Instance().Stop();
    Send(WM_KEYDOWN, 0x42, 0); // after the stop: not recorded
    // The last call is the key press sent after the stop; it reached the GUI but must not be
    // replayed, so it is left out.
    std::vector<std::pair<int64_t, std::string>> expected(gui->calls.begin(), gui->calls.end() - 1);
    ASSERT_EQ(expected.size(), inputs.size());
    for (auto& call : expected) call.first -= recordStart;
    ASSERT_TRUE(replay::CRecord::Instance().SaveEvents(u"rec"));

    // Play back later in 1 ms frames: each call arrives one frame after its recorded time (a record is
    // due once the elapsed time has passed it), in the recorded order. Real input meanwhile is dropped
    // before the GUI sees it.
    frames(200);
    ASSERT_TRUE(replay::CPlayback::Instance().LoadEvents(u"rec"));
    replay::CPlayback::Instance().Start();
    const int64_t playStart = app->GetAppTime();
    gui->calls.clear();
    journal.Clear();
    // At most 100 frames, so a replay that never ends fails instead of hanging.
    for (int i = 0; i < 100 && replay::CPlayback::Instance().IsPlaying(); ++i)
    {
        frames(1);
        // A real click each frame while playing; none of them may reach the GUI.
        if (replay::CPlayback::Instance().IsPlaying()) Send(WM_LBUTTONDOWN, 0, Point(900, 700));
    }
    EXPECT_FALSE(replay::CPlayback::Instance().IsPlaying());
    EXPECT_EQ(journal.Count("GUI.HandleMessage(0x0201)"), 0u);
    // One frame more than the recording, because a record is due only once the elapsed time has
    // passed it.
    for (auto& call : gui->calls) call.first -= playStart + 1;
    EXPECT_EQ(gui->calls, expected);

    // With the replay over, real input reaches the GUI again.
    Send(WM_LBUTTONDOWN, 0, Point(900, 700));
    EXPECT_EQ(journal.Count("GUI.HandleMessage(0x0201)"), 1u);
}

// ---------------------------------------------------------------------------------------------------
// Main-window switching.

TEST_F(ApplicationTest, MainWindowSwitchingAndTopWindow)
{
    MakeApp();
    CWidgetManagerBase& manager = app->GetWidgetManager();
    auto* first = new ko::test::RecordingWindow(journal, "First");
    auto* second = new ko::test::RecordingWindow(journal, "Second");
    // The test holds its own MainWindowPtr on second, released only at the end.
    core::MainWindowPtr keepSecond(second);

    EXPECT_EQ(app->GetTopWindow(), nullptr);
    app->SetMainWindow(first);
    // The window is only pending until the manager's next Update.
    EXPECT_EQ(app->GetMainWindow(), nullptr);
    manager.Update();
    EXPECT_EQ(app->GetMainWindow(), first);
    // A main window that would refuse to close as a child window is replaced all the same.
    first->closeResult = false;
    app->SetMainWindow(second);
    manager.Update();
    EXPECT_EQ(app->GetMainWindow(), second);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"First.OnOpen", "First.Update", "First.OnClose",
                                                       "Second.OnOpen", "Second.Update"}));

    // The top window follows the child windows down.
    auto* modal = new ko::test::RecordingWindow(journal, "Modal");
    auto* inner = new ko::test::RecordingWindow(journal, "Inner");
    second->child = modal;
    modal->child = inner;
    // GetTopWindow walks child links from the main window, here second, then modal, then inner.
    EXPECT_EQ(app->GetTopWindow(), inner);

    // A disabled window is neither updated nor drawn; a dead one is dropped.
    journal.Clear();
    second->flags = IMainWindow::FlagDisabled;
    manager.Update();
    manager.Draw(*renderer);
    EXPECT_TRUE(journal.lines.empty());
    // The next Update drops a dead window without journalling its OnClose.
    second->flags = IMainWindow::FlagDead;
    manager.Update();
    EXPECT_EQ(app->GetMainWindow(), nullptr);
    EXPECT_TRUE(journal.lines.empty());

    // Clear empties the current and the pending window.
    second->flags = 0;
    app->SetMainWindow(second);
    manager.Update();
    app->SetMainWindow(new ko::test::RecordingWindow(journal, "Pending"));
    // Set a pending window, then Clear: neither a current nor a pending window remains.
    manager.Clear();
    EXPECT_EQ(app->GetMainWindow(), nullptr);
    EXPECT_EQ(manager.GetPendingMainWindow(), nullptr);
    keepSecond.reset();
}

TEST_F(ApplicationTest, LoadMovesThroughLoadingToRunning)
{
    MakeApp();
    EXPECT_EQ(app->GetState(), CApplication::StateStarting);
    // Load passes through loading to running within this one call, and the progress then reads 0.
    app->Load();
    EXPECT_EQ(app->GetState(), CApplication::StateRunning);
    EXPECT_EQ(app->GetLoadingProgress(), 0.0f);
    EXPECT_TRUE(Logged("loading complete"));
}

} // namespace
