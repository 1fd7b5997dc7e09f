// The shell over the headless window system: window procedure and message records, loops, screen
// modes, single instance, cursor, clipboard.
#include "core/log/Log.h"
#include "core/app/ShellClient.h"
#include "core/app/StandaloneApplicationWindows.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Constants.h"
#include "platform/win32/headless/HeadlessShellPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ko::core;
using namespace ko::platform;

namespace
{
// Stands in for the application: records what the shell calls and lets a test react to messages.
class FakeClient : public CShellClient
{
public:
    void OnWindowMessage() override
    {
        // The record comes back by reference, so a handler that writes m.result changes what the
        // shell returns for the message; the nested-message checks rely on this.
        CurrentMessage& m = shell->GetCurrentMessage();
        seen.push_back(m.message);
        // A set handler replaces default processing entirely, so any handler that wants the
        // system's default must call DefaultProcessing itself.
        if (onMessage)
            onMessage(m);
        else
            shell->DefaultProcessing();
    }
    // The count rises before onTick runs, so a callback reads 1 on the first frame, 2 on the
    // second, and so on; the loop checks key their actions to these numbers.
    void Tick() override
    {
        ++ticks;
        if (onTick) onTick();
    }
    // Only counted; the paint case expects exactly one render for one WM_PAINT.
    void Render() override { ++renders; }
    // A later screen mode reads this; with it true, a switch to windowed is placed like one from
    // full screen and is centred again on the work area.
    bool IsRendererFullscreen() const override { return rendererFullscreen; }
    // The instance lock file is named from this: "Demo Game" gives "Demo%20GameMutexKO.lock" in
    // the runtime folder, and an empty product takes no lock at all.
    std::u16string GetProduct() const override { return product; }
    std::u16string GetWindowTitle() const override { return title; }

    // Must be set before any message arrives, since OnWindowMessage dereferences it without a
    // check.
    CSystemIntegration* shell = nullptr;
    std::function<void(CurrentMessage&)> onMessage;
    std::function<void()> onTick;
    // Message ids in the order they arrived; checks clear it before the step they measure.
    std::vector<UINT> seen;
    int ticks = 0;
    int renders = 0;
    bool rendererFullscreen = false;
    std::u16string product = u"Demo Game";
    std::u16string title = u"Demo Game 1.2";
};

// Gives each fixture its own folder under /tmp, so lock files from one check cannot make another's
// single-instance check fail.
class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/ko-shell-test-XXXXXX";
        // mkdtemp fills in the XXXXXX of the local array in place, and the result is copied into
        // m_Path before the array goes out of scope.
        m_Path = mkdtemp(pattern);
    }
    // Removes the folder and every lock file left in it through a shell command.
    ~TempFolder() { std::system(("rm -rf '" + m_Path + "'").c_str()); }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// Keeps a raw pointer to the platform next to the shell that owns it, so checks can both drive the
// shell and inspect the platform's journal.
struct Shell
{
    explicit Shell(const std::string& runtimeFolder, bool resizable = false,
                   std::function<void(CHeadlessShellPlatform&)> setup = nullptr)
    {
        std::unique_ptr<CHeadlessShellPlatform> p(new CHeadlessShellPlatform());
        p->SetRuntimeFolder(runtimeFolder);
        // Setup runs before the shell is built, so anything the shell reads at construction, such
        // as the affinity masks and the desktop mode, already has the check's values.
        if (setup) setup(*p);
        // Taken before ownership moves; it stays valid only while shell holds the platform, and it
        // dangles once shell is reset.
        platform = p.get();
        shell.reset(new CStandaloneApplicationWindows(resizable, std::move(p)));
    }
    CHeadlessShellPlatform* platform;
    std::unique_ptr<CStandaloneApplicationWindows> shell;
};

bool Contains(const std::vector<std::string>& journal, const std::string& entry)
{
    return std::find(journal.begin(), journal.end(), entry) != journal.end();
}

class ShellTest : public ::testing::Test
{
protected:
    // Registers the fixture's client as the one the shell calls; TearDown clears it so no later
    // check reaches a destroyed client.
    void SetUp() override { SetShellClient(&client); }
    void TearDown() override { SetShellClient(nullptr); }

    // A shell with its class registered and a 1024 x 768 window.
    Shell MakeWindowedShell()
    {
        Shell s(folder.Path());
        // Set before Init so any message sent while the window is created finds a shell to forward
        // default processing to.
        client.shell = s.shell.get();
        EXPECT_TRUE(s.shell->Init());
        EXPECT_TRUE(s.shell->SetScreenMode(false, true, 1024, 768));
        // Clears the setup calls, so each journal expectation starts with the step under check.
        s.platform->ClearJournal();
        // Returned by value; the unique_ptr moves, so the platform pointer copied with it still
        // refers to the live platform.
        return s;
    }

    // Declared before client and destroyed after it; every Shell is local to a check and is gone
    // before the folder is removed.
    TempFolder folder;
    FakeClient client;
};
} // namespace

// A message sent while another is handled (here from the default procedure) must not take over the
// outer handler's record: the outer one still reads its own message and gets its own result.
TEST_F(ShellTest, NestedMessagesKeepTheirOwnRecords)
{
    struct Case
    {
        const char* name;
        // With 2, WM_SIZE's default procedure sends WM_ACTIVATEAPP, a third record nested inside
        // the second.
        int depth; // messages nested inside the outer one
        bool outerSetsResult;
    } cases[] = {{"one level", 1, false}, {"two levels", 2, false}, {"outer answers itself", 1, true}};

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Shell s = MakeWindowedShell();
        HWND w = s.shell->GetHWND();
        // Each message gets a different default result, so the result seen after default
        // processing shows whose record it is.
        s.platform->SetDefWindowProcResult(WM_SYSCOMMAND, 42);
        s.platform->SetDefWindowProcResult(WM_SIZE, 7);
        s.platform->SetDefWindowProcResult(WM_ACTIVATEAPP, 9);
        // Default processing of WM_SYSCOMMAND sends WM_SIZE back into the shell, so the outer
        // handler's DefaultProcessing call re-enters the window procedure.
        s.platform->OnDefWindowProc(WM_SYSCOMMAND,
                                    [&] { s.platform->SendMessage(w, WM_SIZE, SIZE_MINIMIZED, 0); });
        if (c.depth == 2)
            s.platform->OnDefWindowProc(WM_SIZE, [&] { s.platform->SendMessage(w, WM_ACTIVATEAPP, 0, 0); });

        std::vector<std::string> afterDefault;
        client.seen.clear();
        // Runs for every level; since the innermost finishes first, afterDefault fills innermost
        // first, e.g. for depth 2: WM_ACTIVATEAPP, WM_SIZE, WM_SYSCOMMAND.
        client.onMessage = [&](CurrentMessage& m)
        {
            s.shell->DefaultProcessing();
            // What this handler sees once the default procedure (and everything nested) returned.
            CurrentMessage& after = s.shell->GetCurrentMessage();
            afterDefault.push_back(std::to_string(after.message) + ":" + std::to_string(after.wParam) + ":" +
                                   std::to_string(after.result));
            // The same address shows the shell hands each level its own record and gives the outer
            // one back once the nested levels have returned.
            EXPECT_EQ(&after, &m);
            // Written after default processing, so it overrides the 42 the default gave; the send
            // then returns 1.
            if (c.outerSetsResult && m.message == WM_SYSCOMMAND) m.result = 1;
        };

        const LRESULT result = s.platform->SendMessage(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);

        std::vector<std::string> expected;
        if (c.depth == 2) expected.push_back(std::to_string(WM_ACTIVATEAPP) + ":0:9");
        // wParam 1 is SIZE_MINIMIZED as sent from the WM_SYSCOMMAND default.
        expected.push_back(std::to_string(WM_SIZE) + ":1:7");
        expected.push_back(std::to_string(WM_SYSCOMMAND) + ":" + std::to_string(SC_MINIMIZE) + ":42");
        EXPECT_EQ(afterDefault, expected);
        EXPECT_EQ(result, c.outerSetsResult ? 1 : 42);
        EXPECT_EQ(s.shell->GetMessageDepth(), 0u);
        // The default procedure got each message's own values.
        const std::vector<std::string>& j = s.platform->GetJournal();
        // 0x0112 is WM_SYSCOMMAND and 61472 is SC_MINIMIZE, so the default procedure got the outer
        // message's own values and not the nested one's.
        EXPECT_TRUE(Contains(j, "DefWindowProc(0x0112,61472,0)"));
        EXPECT_TRUE(Contains(j, "DefWindowProc(0x0005,1,0)"));
        // Outside any handler the record is the last outermost message.
        EXPECT_EQ(s.shell->GetCurrentMessage().message, WM_SYSCOMMAND);
        s.shell->Destroy();
    }
}

TEST_F(ShellTest, WindowProcedureRoutesMessages)
{
    struct Case
    {
        const char* name;
        bool ownWindow;
        UINT message;
        LRESULT expectedResult;
        bool reachesClient;
        int renders;
        bool defaultProcessed;
    } cases[] = {
        {"paint renders", true, WM_PAINT, 0, false, 1, false},
        {"background is never erased", true, WM_ERASEBKGND, 1, false, 0, false},
        {"others go to the application", true, WM_KEYDOWN, 11, true, 0, true},
        {"another window gets default processing", false, WM_KEYDOWN, 11, false, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Shell s = MakeWindowedShell();
        // A result of 11 can only come from the default procedure, which tells default handling
        // apart from the shell's own answers of 0 and 1.
        s.platform->SetDefWindowProcResult(c.message, 11);
        client.seen.clear();
        client.renders = 0;
        // A handle the shell did not create; its messages go straight to default processing
        // without reaching the application.
        HWND target = c.ownWindow ? s.shell->GetHWND() : HandleFromValue(0x9999);
        const LRESULT result = s.shell->WindowProc(target, c.message, 0x41, 0);
        EXPECT_EQ(result, c.expectedResult);
        // The fixture's client has no onMessage here, so a key message that reaches it is passed
        // on to DefaultProcessing and gives 11.
        EXPECT_EQ(!client.seen.empty(), c.reachesClient);
        EXPECT_EQ(client.renders, c.renders);
        // The journal was empty after MakeWindowedShell, so any entry means the default procedure
        // was called.
        EXPECT_EQ(!s.platform->GetJournal().empty(), c.defaultProcessed);
        s.shell->Destroy();
    }
}

TEST_F(ShellTest, LoopDrainsMessagesBeforeEachFrameAndEndsOnQuit)
{
    Shell s = MakeWindowedShell();
    // Both are queued before Run, so they must be handled before the first tick.
    s.platform->InjectMessage(nullptr, WM_KEYDOWN, 'A');
    s.platform->InjectMessage(nullptr, WM_KEYUP, 'A');
    std::vector<std::string> order;
    client.onMessage = [&](CurrentMessage& m)
    {
        order.push_back("msg" + std::to_string(m.message));
        s.shell->DefaultProcessing();
    };
    client.onTick = [&]
    {
        order.push_back("tick");
        // Queued during the first frame, so it is handled only in the drain before the second
        // frame.
        if (client.ticks == 1) s.platform->InjectMessage(nullptr, WM_CLOSE);
    };
    // The application answers WM_CLOSE by quitting; the frame after it does not run.
    auto previous = client.onMessage;
    client.onMessage = [&](CurrentMessage& m)
    {
        previous(m);
        if (m.message == WM_CLOSE) s.shell->Quit();
    };
    s.shell->Run();
    // 256, 257 and 16 are WM_KEYDOWN, WM_KEYUP and WM_CLOSE; the quit from WM_CLOSE stops the loop
    // before a second tick.
    EXPECT_EQ(order, (std::vector<std::string>{"msg256", "msg257", "tick", "msg16"}));
    // One render per frame: the single tick was followed by one render.
    EXPECT_EQ(client.renders, 1);

    // Quit is final: a loop started afterwards returns at once.
    s.shell->Run();
    s.shell->RunNestedLoop();
    // Still 1: neither loop ran a frame after the quit.
    EXPECT_EQ(client.ticks, 1);
}

TEST_F(ShellTest, NestedLoopKeepsTheFrameGoingUntilExitOrQuit)
{
    struct Case
    {
        const char* name;
        bool quitInside;
        int expectedTicks;
    } cases[] = {{"exit returns to the outer loop", false, 6}, {"quit ends both loops", true, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh client per case keeps tick counts apart; the fixture's client is set back as the
        // shell client at the end of each case.
        FakeClient local;
        SetShellClient(&local);
        Shell s = MakeWindowedShell();
        // MakeWindowedShell linked the fixture's client, so the local one must be linked here.
        local.shell = s.shell.get();
        int nestedReturns = 0;
        local.onTick = [&]
        {
            // Frames 3 and 4 run inside the nested loop; in the exit case the outer loop goes on
            // with frames 5 and 6 and quits at 6, so 6 ticks; a quit at 4 ends both loops and
            // gives 4.
            if (local.ticks == 2)
            {
                s.shell->RunNestedLoop(); // a modal window opens
                // Reached once in both cases: a quit still lets the nested loop return to its
                // caller.
                ++nestedReturns;
            }
            else if (local.ticks == 4)
            {
                if (c.quitInside)
                    s.shell->Quit();
                else
                    s.shell->ExitNestedLoop(); // the modal window ends
            }
            else if (local.ticks == 6)
            {
                s.shell->Quit();
            }
        };
        s.shell->Run();
        EXPECT_EQ(local.ticks, c.expectedTicks);
        EXPECT_EQ(nestedReturns, 1);
        SetShellClient(&client);
    }
}

// Exits are counted per nested level: one asked with no nested loop running ends nothing (the main loop
// ends only by a quit), two asked in one frame end two loops, and an exit asked just before another
// nested loop starts belongs to the loop it was asked in.
TEST_F(ShellTest, NestedLoopExitsAreCountedPerLevel)
{
    struct Case
    {
        const char* name;
        std::function<void(CStandaloneApplicationWindows&, int tick, std::vector<std::string>&)> onTick;
        std::vector<std::string> order;
    } cases[] = {
        {"exit outside any nested loop",
         [](CStandaloneApplicationWindows& shell, int tick, std::vector<std::string>& order)
         {
             // No nested loop is running, so this exit is dropped and the main loop runs on until
             // the quit at tick 3.
             if (tick == 1) shell.ExitNestedLoop();
             if (tick == 3) shell.Quit();
         },
         {}},
        {"two exits in one frame",
         [](CStandaloneApplicationWindows& shell, int tick, std::vector<std::string>& order)
         {
             if (tick == 1)
             {
                 shell.RunNestedLoop();
                 order.push_back("outer dialog returned at depth " +
                                 std::to_string(shell.GetNestedLoopDepth()));
             }
             else if (tick == 2)
             {
                 shell.RunNestedLoop();
                 order.push_back("inner dialog returned at depth " +
                                 std::to_string(shell.GetNestedLoopDepth()));
             }
             else if (tick == 3)
             {
                 // The first exit ends the inner loop, which reports depth 1; the second is kept
                 // and ends the outer nested loop as soon as control is back in it, without a
                 // frame in between.
                 shell.ExitNestedLoop();
                 shell.ExitNestedLoop();
             }
             else if (tick == 4)
                 shell.Quit();
         },
         {"inner dialog returned at depth 1", "outer dialog returned at depth 0"}},
        {"exit, then a new dialog in the same frame",
         [](CStandaloneApplicationWindows& shell, int tick, std::vector<std::string>& order)
         {
             if (tick == 1)
             {
                 shell.RunNestedLoop();
                 order.push_back("first returned");
             }
             else if (tick == 2)
             {
                 // This exit belongs to the loop started at tick 1; the second loop still runs
                 // frames 3 and 4, and once it ends the held exit closes the first loop, which
                 // reports after it.
                 shell.ExitNestedLoop();
                 shell.RunNestedLoop();
                 order.push_back("second returned");
             }
             else if (tick == 4)
                 shell.ExitNestedLoop();
             else if (tick == 5)
                 shell.Quit();
         },
         {"second returned", "first returned"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeClient local;
        SetShellClient(&local);
        Shell s = MakeWindowedShell();
        local.shell = s.shell.get();
        std::vector<std::string> order;
        local.onTick = [&]
        {
            // A case whose exits are lost would never return; the quit after 50 frames turns that
            // into a failed expectation.
            if (local.ticks > 50) s.shell->Quit(); // a stuck loop fails instead of hanging
            c.onTick(*s.shell, local.ticks, order);
        };
        s.shell->Run();
        EXPECT_EQ(order, c.order);
        EXPECT_LE(local.ticks, 5);
        // Back to 0 in every case, so each nested loop that started also ended.
        EXPECT_EQ(s.shell->GetNestedLoopDepth(), 0u);
        SetShellClient(&client);
    }
}

// Window position and size asked of the system for each request, by the centring rule on the work area.
TEST_F(ShellTest, FirstScreenModeCreatesTheWindow)
{
    struct Case
    {
        const char* name;
        bool fullscreen;
        bool resizable;
        int width, height;
        RECT workArea;
        int dpi;
        std::vector<std::string> journal;
    } cases[] = {
        {"windowed 1024 x 768",
         false,
         false,
         1024,
         768,
         {0, 0, 1920, 1040},
         96,
         {"CreateWindowEx(KOMainWindow,0x90CA0000,445,122,1030,797)", "SetWindowText(Demo Game 1.2)",
          "ShowWindow(5)"}},
        {"resizable frame",
         false,
         true,
         1024,
         768,
         {0, 0, 1920, 1040},
         96,
         {"CreateWindowEx(KOMainWindow,0x90CF0000,440,117,1040,807)", "SetWindowText(Demo Game 1.2)",
          "ShowWindow(5)"}},
        {"full screen at the desktop size",
         true,
         false,
         1920,
         1080,
         {0, 0, 1920, 1040},
         96,
         {"CreateWindowEx(KOMainWindow,0x90000000,0,0,1920,1080)", "SetWindowPos(topmost,0,0,0,0,19)",
          "SetWindowText(Demo Game 1.2)", "ShowWindow(5)"}},
        {"work area too small: centred, overhanging",
         false,
         false,
         1024,
         768,
         {0, 0, 800, 600},
         96,
         {"CreateWindowEx(KOMainWindow,0x90CA0000,-115,-98,1030,797)", "SetWindowText(Demo Game 1.2)",
          "ShowWindow(5)"}},
        {"work area beside a task bar",
         false,
         false,
         1024,
         768,
         {100, 0, 1920, 1040},
         96,
         {"CreateWindowEx(KOMainWindow,0x90CA0000,495,122,1030,797)", "SetWindowText(Demo Game 1.2)",
          "ShowWindow(5)"}},
        {"120 dpi: the size comes scaled from the application, the shell keeps it",
         false,
         false,
         1280,
         960,
         {0, 0, 1920, 1040},
         120,
         {"CreateWindowEx(KOMainWindow,0x90CA0000,317,26,1286,989)", "SetWindowText(Demo Game 1.2)",
          "ShowWindow(5)"}},
    };
    // Frame sizes stay those at 96 dpi: 1280 x 960 becomes 1286 x 989 at (1920 - 1286) / 2 = 317
    // and 25.5 expected as 26.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Shell s(folder.Path(), c.resizable,
                [&](CHeadlessShellPlatform& p)
                {
                    p.SetWorkArea(c.workArea);
                    p.SetDpi(c.dpi, c.dpi);
                });
        ASSERT_TRUE(s.shell->Init());
        s.platform->ClearJournal();
        EXPECT_TRUE(s.shell->SetScreenMode(c.fullscreen, true, c.width, c.height));
        EXPECT_EQ(s.platform->GetJournal(), c.journal);
        // The free function answers from the running shell's platform, so it reports the dpi the
        // case set.
        EXPECT_EQ(GetDeviceCaps(LOGPIXELSX), c.dpi);
        ko::misc::IntRect clientRect;
        s.shell->GetClientRect(clientRect);
        // The client area is the requested size exactly, with no dpi scaling by the shell.
        EXPECT_EQ(clientRect.width, c.width);
        EXPECT_EQ(clientRect.height, c.height);
        s.shell->Destroy();
    }
}

TEST_F(ShellTest, LaterScreenModesRestyleAndResize)
{
    struct Case
    {
        const char* name;
        bool rendererFullscreen;
        bool fullscreen;
        int width, height;
        std::vector<std::string> journal;
    } cases[] = {
        {"full screen to windowed moves to the centre",
         true,
         false,
         1024,
         768,
         {"SetWindowLong(-16,0x90CA0000)", "SetWindowPos(notopmost,445,122,1030,797,0)"}},
        {"windowed to another windowed size keeps the place",
         false,
         false,
         800,
         600,
         {"SetWindowLong(-16,0x90CA0000)", "SetWindowPos(notopmost,557,206,806,629,2)"}},
        {"windowed to full screen",
         false,
         true,
         1920,
         1080,
         {"SetWindowLong(-16,0x90000000)", "SetWindowPos(topmost,0,0,1920,1080,2)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Shell s = MakeWindowedShell();
        client.rendererFullscreen = c.rendererFullscreen;
        EXPECT_TRUE(s.shell->SetScreenMode(c.fullscreen, true, c.width, c.height));
        EXPECT_EQ(s.platform->GetJournal(), c.journal);
        s.shell->Destroy();
    }
    // Reset so later checks in this fixture do not inherit full screen.
    client.rendererFullscreen = false;
}

TEST_F(ShellTest, ScreenModeFailuresReportFalse)
{
    {
        Shell s = MakeWindowedShell();
        s.platform->SetFailing("SetWindowLong", true);
        EXPECT_FALSE(s.shell->SetScreenMode(false, true, 800, 600));
        // A failed style change stops the switch before any SetWindowPos call.
        EXPECT_EQ(s.platform->GetJournal(), std::vector<std::string>{"SetWindowLong(-16,0x90CA0000)"});
        s.platform->SetFailing("SetWindowLong", false);
        s.platform->SetFailing("SetWindowPos", true);
        EXPECT_FALSE(s.shell->SetScreenMode(false, true, 800, 600));
        s.shell->Destroy();
    }
    // The journal is cleared before Init here, so the expected list below starts with the class
    // registration.
    Shell s(folder.Path());
    s.platform->ClearJournal();
    EXPECT_TRUE(s.shell->Init());
    s.platform->SetFailing("CreateWindowEx", true);
    EXPECT_FALSE(s.shell->SetScreenMode(false, true, 1024, 768));
    // A failed creation leaves no window handle behind.
    EXPECT_EQ(s.shell->GetHWND(), nullptr);
    // No title and no showing after a failed creation.
    EXPECT_EQ(s.platform->GetJournal(),
              (std::vector<std::string>{"RegisterClass(KOMainWindow,8)",
                                        "CreateWindowEx(KOMainWindow,0x90CA0000,445,122,1030,797)"}));
    // Registration fails, so Init reports false.
    Shell other(folder.Path(), false, [](CHeadlessShellPlatform& p) { p.SetFailing("RegisterClass", true); });
    EXPECT_FALSE(other.shell->Init());
}

TEST_F(ShellTest, TitleIsTheApplicationsInUtf16)
{
    client.title = u"Demo \u2013 \u0418\u0433\u0440\u0430 1.10";
    Shell s = MakeWindowedShell();
    // Characters outside ASCII reach the window unchanged in UTF-16.
    EXPECT_EQ(s.platform->GetWindow(s.shell->GetHWND())->title, client.title);
}

TEST_F(ShellTest, SecondInstanceIsRefusedAndBringsTheFirstToTheFront)
{
    Shell first = MakeWindowedShell();
    client.shell = first.shell.get();
    ASSERT_TRUE(first.shell->CheckSingleInstance());
    first.platform->ShowWindow(first.shell->GetHWND(), SW_MINIMIZE);
    first.platform->ClearJournal();

    Shell second(folder.Path());
    // The second start finds the lock file of the first in the same folder and is refused.
    EXPECT_FALSE(second.shell->CheckSingleInstance());
    EXPECT_EQ(access((folder.Path() + "/Demo%20GameMutexKO.lock").c_str(), F_OK), 0);
    // The second handed over (its start ends without a failure); the first did not.
    EXPECT_TRUE(second.shell->HasHandedOver());
    EXPECT_FALSE(first.shell->HasHandedOver());

    // The first instance's next loop pass restores its window and brings it to the front.
    client.shell = first.shell.get();
    // Quits in the first frame, so the journal holds what the single loop pass did.
    client.onTick = [&] { first.shell->Quit(); };
    first.shell->Run();
    // ShowWindow(9) is SW_RESTORE: the minimised first window is restored before it is brought to
    // the front.
    EXPECT_EQ(first.platform->GetJournal()[0], "ShowWindow(9)");
    EXPECT_EQ(first.platform->GetJournal()[1], "SetForegroundWindow");
    // The hand-over arrives as a registered message that the client sees in the loop.
    EXPECT_EQ(client.seen, std::vector<UINT>{WM_REGISTERED_FIRST});
    EXPECT_EQ(first.platform->GetShowState(first.shell->GetHWND()), SW_SHOWNORMAL);

    // Once the first has shut down, a new start runs.
    first.shell->Destroy();
    // Destroy released the lock, so a new start in the same folder gets it.
    Shell third(folder.Path());
    EXPECT_TRUE(third.shell->CheckSingleInstance());
    EXPECT_FALSE(third.shell->HasHandedOver());
}

TEST_F(ShellTest, WithoutAProductAnyNumberOfInstancesRun)
{
    client.product.clear();
    Shell a(folder.Path());
    Shell b(folder.Path());
    EXPECT_TRUE(a.shell->CheckSingleInstance());
    EXPECT_TRUE(b.shell->CheckSingleInstance());
    // With an empty product no lock file is made, so any number of starts pass.
    EXPECT_EQ(access((folder.Path() + "/MutexKO.lock").c_str(), F_OK), -1);
}

TEST_F(ShellTest, DestroyReleasesWindowClassAndInstanceLock)
{
    Shell s = MakeWindowedShell();
    ASSERT_TRUE(s.shell->CheckSingleInstance());
    s.platform->ClearJournal();
    s.shell->Destroy();
    // The window goes before its class is unregistered.
    EXPECT_EQ(s.platform->GetJournal(),
              (std::vector<std::string>{"DestroyWindow", "UnregisterClass(KOMainWindow)"}));
    EXPECT_EQ(s.shell->GetHWND(), nullptr);
    EXPECT_FALSE(s.platform->IsClassRegistered());
    Shell next(folder.Path());
    // Destroy also released the instance lock, so another start gets it.
    EXPECT_TRUE(next.shell->CheckSingleInstance());
    // Without a window there is nothing to do.
    s.platform->ClearJournal();
    s.shell->Destroy();
    // A second Destroy, with no window, makes no calls.
    EXPECT_TRUE(s.platform->GetJournal().empty());
}

TEST_F(ShellTest, ConstructionPinsToTheLowestAllowedProcessorAndKeepsTheDesktopMode)
{
    struct Case
    {
        std::uint64_t mask;
        // The lowest set bit of the allowed mask is taken: 0xC gives 0x4 and 0x1 stays 0x1; with a
        // mask of 0 no affinity call is made.
        std::vector<std::string> journal;
    } cases[] = {{0xC, {"SetProcessAffinityMask(0x4)", "SetThreadAffinityMask(0x4)"}},
                 {0x1, {"SetProcessAffinityMask(0x1)", "SetThreadAffinityMask(0x1)"}},
                 {0, {}}};
    for (const Case& c : cases)
    {
        Shell s(folder.Path(), false,
                [&](CHeadlessShellPlatform& p)
                {
                    p.SetAffinity(c.mask, 0xFF);
                    p.SetDesktopMode(DisplayMode{1600, 900, 32, 60});
                });
        EXPECT_EQ(s.platform->GetJournal(), c.journal);
        // Changed after construction; the shell still reports 1600 x 900, so it keeps the mode it
        // read when it was built.
        s.platform->SetDesktopMode(DisplayMode{800, 600, 16, 60});
        int w = 0, h = 0;
        EXPECT_TRUE(s.shell->GetDesktopMode(w, h));
        EXPECT_EQ(w, 1600);
        EXPECT_EQ(h, 900);
    }
}

TEST_F(ShellTest, SystemCursorFollowsTypeAndVisibility)
{
    struct Step
    {
        std::function<void(CStandaloneApplicationWindows&)> action;
        std::vector<std::string> journal;
        bool shown;
    };
    const std::vector<Step> steps = {
        {[](CStandaloneApplicationWindows& sh) { sh.SetCursorType(1, true); }, {"SetCursor(hand)"}, true},
        {[](CStandaloneApplicationWindows& sh) { sh.ShowSystemCursor(false); }, {"SetCursor(none)"}, false},
        {[](CStandaloneApplicationWindows& sh) { sh.SetCursorType(2, false); }, {}, false},
        {[](CStandaloneApplicationWindows& sh) { sh.ShowSystemCursor(true); }, {"SetCursor(ibeam)"}, true},
        {[](CStandaloneApplicationWindows& sh) { sh.SetCursorType(3, true); }, {"SetCursor(wait)"}, true},
        {[](CStandaloneApplicationWindows& sh) { sh.SetCursorType(9, true); }, {"SetCursor(arrow)"}, true},
    };
    Shell s = MakeWindowedShell();
    for (size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE(i);
        s.platform->ClearJournal();
        steps[i].action(*s.shell);
        EXPECT_EQ(s.platform->GetJournal(), steps[i].journal);
        EXPECT_EQ(s.shell->IsSystemCursorShown(), steps[i].shown);
    }
    EXPECT_EQ(s.shell->GetCursorType(), 9);
}

TEST_F(ShellTest, CoordinatesGoThroughTheWindowFrame)
{
    // Client (10, 20) is screen (458, 168): 458 - 445 - 3 = 10 and 168 - 122 - 26 = 20.
    Shell s = MakeWindowedShell(); // outer window at (445, 122), frame 3 left and 26 top
    ko::misc::IntVector p(458, 168);
    s.shell->ScreenToClient(p);
    EXPECT_EQ(p, ko::misc::IntVector(10, 20));
    s.shell->ClientToScreen(p);
    EXPECT_EQ(p, ko::misc::IntVector(458, 168));
    // A script's point anywhere in the integer range stops at the range's ends.
    const int most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();
    struct Case
    {
        ko::misc::IntVector in;
        bool toScreen;
        ko::misc::IntVector out;
    } cases[] = {
        {{most, least}, true, {most, least + 122 + 26}},
        {{least, most - 100}, true, {least + 445 + 3, most}},
        {{least, most}, false, {least, most - 122 - 26}},
        {{most - 10, least + 10}, false, {most - 10 - 445 - 3, least}},
    };
    for (const Case& c : cases)
    {
        ko::misc::IntVector moved = c.in;
        if (c.toScreen)
            s.shell->ClientToScreen(moved);
        else
            s.shell->ScreenToClient(moved);
        EXPECT_EQ(moved, c.out) << c.in.x << "," << c.in.y << (c.toScreen ? " to screen" : " to client");
    }

    s.shell->SetCursorPos(ko::misc::IntVector(500, 400));
    ko::misc::IntVector cursor;
    s.shell->GetCursorPos(cursor);
    // Cursor positions are screen coordinates and come back exactly as they were set.
    EXPECT_EQ(cursor, ko::misc::IntVector(500, 400));

    ko::misc::IntRect outer(5, 6, 1024, 768);
    s.shell->AdjustWindowRect(outer);
    // The x stays 5 while the size grows by the frame, to 1030 x 797.
    EXPECT_EQ(outer.x, 5);
    EXPECT_EQ(outer.width, 1030);
    EXPECT_EQ(outer.height, 797);
    ko::misc::IntRect work;
    s.shell->GetWorkArea(work);
    EXPECT_EQ(work.width, 1920);
    EXPECT_EQ(work.height, 1040);
}

TEST_F(ShellTest, ClipboardText)
{
    std::u16string text = u"left over";
    // With no running shell, reading fails and the output string is emptied instead of keeping its
    // old content.
    EXPECT_FALSE(ReadWindowsClipboardAsText(text)); // no shell
    EXPECT_TRUE(text.empty());

    Shell s = MakeWindowedShell();
    struct Case
    {
        bool hasText;
        bool readable;
        bool result;
        std::u16string text;
    } cases[] = {{false, true, false, u""},
                 {true, true, true, u"\u0418\u0433\u0440\u0430"},
                 {true, false, false, u""}};
    for (const Case& c : cases)
    {
        s.platform->SetClipboard(c.hasText, u"\u0418\u0433\u0440\u0430", c.readable);
        text = u"left over";
        EXPECT_EQ(ReadWindowsClipboardAsText(text), c.result);
        EXPECT_EQ(text, c.text);
    }
    EXPECT_TRUE(WriteWindowsClipboardAsText(u"copied"));
    EXPECT_EQ(s.platform->GetClipboardText(), u"copied");
    s.platform->SetFailing("SetClipboardText", true);
    // Writing reports false when the platform's clipboard write fails.
    EXPECT_FALSE(WriteWindowsClipboardAsText(u"again"));
}

TEST_F(ShellTest, Win32CallsReachTheRunningShellsPlatform)
{
    // Before any shell runs, key state reads 0.
    EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
    Shell s = MakeWindowedShell();
    s.platform->SetKeyDown(VK_LCONTROL, true);
    // The left control key being down makes the generic control key report its high bit.
    EXPECT_NE(GetAsyncKeyState(VK_CONTROL) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_MENU), 0);
    RECT clip{1, 2, 3, 4};
    ClipCursor(&clip);
    ClipCursor(nullptr);
    SetCapture(s.shell->GetHWND());
    ReleaseCapture();
    EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", MB_OK), IDOK);
    EXPECT_EQ(s.platform->GetJournal(),
              (std::vector<std::string>{"ClipCursor(1,2,3,4)", "ClipCursor(none)", "SetCapture",
                                        "ReleaseCapture", "MessageBox(caption,text)"}));

    // Message boxes of the log go to the window system while they are not suppressed.
    s.platform->ClearJournal();
    // The suppression state is global, so it is saved and restored to keep other checks
    // unaffected.
    const bool wasSupressed = message::IsSupressed();
    message::Supress(false);
    message::ShowA("Caption", "Text");
    message::Supress(true);
    message::ShowA("Hidden", "Text");
    message::Supress(wasSupressed);
    // Only the message shown while not suppressed reaches the window system.
    EXPECT_EQ(s.platform->GetJournal(), std::vector<std::string>{"MessageBox(Caption,Text)"});

    // With the shell gone, free calls fall back to defaults: 96 dpi and 0 from a message box.
    s.shell.reset();
    EXPECT_EQ(GetDeviceCaps(LOGPIXELSX), 96);
    EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", MB_OK), 0);
}

// SIGTERM before the first screen mode: the quit has no window to go to, and must still end the run.
TEST_F(ShellTest, QuitBeforeAnyWindowReachesTheApplication)
{
    Shell s(folder.Path());
    client.shell = s.shell.get();
    ASSERT_TRUE(s.shell->Init());
    // Posted with no window, as there is none yet; the loop must still hand it to the application.
    s.platform->PostMessage(nullptr, WM_CLOSE, 0, 0);
    client.onMessage = [&](CurrentMessage& m)
    {
        if (m.message == WM_CLOSE) s.shell->Quit();
        s.shell->DefaultProcessing();
    };
    s.shell->Run();
    EXPECT_EQ(client.seen, std::vector<UINT>{WM_CLOSE});
    // The quit is handled in the drain before the first frame, so no tick runs.
    EXPECT_EQ(client.ticks, 0);
}

TEST_F(ShellTest, HeadlessShellsWithoutARuntimeFolderNeverMeet)
{
    // An empty runtime folder gives no shared lock, so both starts pass.
    Shell a("");
    Shell b("");
    client.shell = a.shell.get();
    EXPECT_TRUE(a.shell->CheckSingleInstance());
    EXPECT_TRUE(b.shell->CheckSingleInstance());
}
