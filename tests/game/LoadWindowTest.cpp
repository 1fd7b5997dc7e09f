// The loading window and its logo splash on the game's application over the headless shell, on the
// manual clock: the logos' timing and fades, clicks that skip them, the load step, the progress clip
// driven by hand and faded out, the story clip, and the hand-over to the scripts' "Run".
#include "game/App.h"
#include "game/Branch.h"
#include "game/EntryPoint.h"
#include "game/LoadWindow.h"
#include "game/profiles/ProfileManager.h"

#include "GameFixture.h"
#include "JpegFile.h"
#include "core/settings/Settings.h"
#include "lua/LuaTestSupport.h"
#include "platform/d3d9/MemoryPresentSink.h"
#include "platform/win32/Win32Constants.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ko;
using namespace ko::platform;

namespace
{

class LoadWindowTest : public ko::test::GameAppFixture
{
protected:
    void SetUp() override
    {
        GameAppFixture::SetUp();
        WriteGameXml("product=\"Quest\"");
        folder.Write("scripts/main.lua", "runs = 0\nfunction Run() runs = runs + 1 end\n");
        // A progress clip of 2000 ms and a story clip of 3000 ms (their longest visible objects).
        folder.Write("properties/clips.xml", R"(<?xml version="1.0"?>
<clips>
  <Clip id="bar" w="100" h="10"><image id="b" vis="true"><kp t="0"/><kp t="2000"/></image></Clip>
  <Clip id="story" w="100" h="10"><image id="s" vis="true"><kp t="0"/><kp t="3000"/></image>
    <image id="hidden"><kp t="0"/><kp t="9000"/></image></Clip>
</clips>)");
        WriteGui(R"(<clip_widget id="loading_progress" clip="bar" x="10" y="10" width="100" height="10"/>
                    <clip_widget id="loading_story" clip="story" x="10" y="30" width="100" height="10"/>)");
    }

    void WriteGui(const std::string& widgets)
    {
        folder.Write("properties/gui.xml", "<?xml version=\"1.0\"?>\n<gui><group><window id=\"loading\" "
                                           "width=\"1024\" height=\"768\">" +
                                               widgets + "</window></group></gui>");
    }

    // A logo of one colour.
    void WriteLogo(int n, int width, int height, uint8_t r = 200, uint8_t g = 100, uint8_t b = 50)
    {
        std::vector<uint8_t> rgb;
        for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {r, g, b});
        std::filesystem::create_directories(folder / "branch");
        ASSERT_TRUE(tools::WriteJpegFile(folder / ("branch/logo" + std::to_string(n) + ".jpg"), width, height,
                                         rgb, 100));
    }

    // The game started and its loading window made the main window, as the ordinary run does.
    void Start()
    {
        app = std::make_unique<game::CApp>();
        if (replay) app->SetCommandLine({"game", "playback", "x.replay"});
        ASSERT_TRUE(app->Init());
        core::CFrameLimiter::Instance().SetFps(0);
        // The first frame makes the device, which the logos' surfaces need.
        hwnd = core::CStandaloneApplicationWindows::Instance()->GetHWND();
        RegisterPresentSink(hwnd, &sink);
        app->Render();
        window = new game::CLoadWindow(app->GetState() != game::CApp::StateNormal);
        window->Load(*game::FindLoadingWindow(app->GetSettings()),
                     app->GetSettings().GetChild(StringA88("GUITemplates")));
        app->SetMainWindow(core::MainWindowPtr(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        if (app) app->DoShutdown();
        app.reset();
        if (hwnd) UnregisterPresentSink(hwnd);
        GameAppFixture::TearDown();
    }

    void Frames(int count, int ms = 20)
    {
        for (int i = 0; i < count; ++i)
        {
            clock.Advance(ms);
            app->Tick();
        }
    }
    void Click()
    {
        platform->SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, LPARAM((384 << 16) | 512));
        platform->SendMessage(hwnd, WM_LBUTTONUP, 0, LPARAM((384 << 16) | 512));
    }
    int Runs() { return std::stoi(lua::test::Eval(*lua::CLua::GetLua("main"), "runs")); }
    game::CBranch& Splash() { return *window->GetSplash(); }

    bool replay = false;
    CMemoryPresentSink sink{1024, 768};
    HWND hwnd = nullptr;
    std::unique_ptr<game::CApp> app;
    boost::intrusive_ptr<game::CLoadWindow> window;
};

// Five logos: 1 s in, 2 s shown, 1 s out each, 20 s in all; the load step waits for the splash.
TEST_F(LoadWindowTest, FiveLogosLastTwentySeconds)
{
    for (int n = 1; n <= 5; ++n) WriteLogo(n, 64, 32);
    Start();
    EXPECT_EQ(Splash().GetLogoCount(), 5u);
    // Centred on the virtual screen, transparent at first, inside a transparent window.
    EXPECT_EQ(Splash().GetImageWidget()->GetOffset(), misc::FloatVector(480, 368));
    EXPECT_EQ(Splash().GetImageWidget()->GetSize(), misc::FloatVector(64, 32));
    EXPECT_EQ(window->GetColor(), graphics::Color(0, 0, 0, 0));
    struct Probe
    {
        int at; // ms
        int alpha;
    } probes[] = {{500, 127}, {1000, 255}, {2999, 255}, {3500, 127}};
    int now = 0;
    for (const Probe& p : probes)
    {
        // The widgets see a frame's time in the next frame.
        Frames(1, p.at - now);
        Frames(1, 0);
        now = p.at;
        EXPECT_EQ(Splash().GetImageWidget()->GetColor(), graphics::Color(255, 255, 255, p.alpha)) << p.at;
    }
    Frames(1, 4000 - now); // the next logo
    Frames(1, 0);
    EXPECT_EQ(Splash().GetLogoCount(), 4u);
    int frames = 0;
    while (!Splash().IsFinished() && frames++ < 1000)
    {
        EXPECT_FALSE(window->IsLoadStarted());
        Frames(1, 20);
    }
    // The last logo ends at 20,000 ms, seen at 20,020; the splash finishes at the update after, the load
    // step with it.
    EXPECT_EQ(frames, 802);
    EXPECT_TRUE(Splash().IsFinished());
    EXPECT_TRUE(window->IsLoadStarted());
    EXPECT_EQ(window->GetColor(), graphics::Color(255, 255, 255, 255));
}

// A click skips exactly one logo and never finishes the loading window.
TEST_F(LoadWindowTest, EachClickSkipsOneLogo)
{
    for (int n = 1; n <= 5; ++n) WriteLogo(n, 64, 32);
    Start();
    Frames(1);
    for (size_t left = 4; left > 0; --left)
    {
        Click();
        EXPECT_EQ(Splash().GetLogoCount(), left);
        EXPECT_EQ(Runs(), 0);
    }
    Click();
    Frames(1);
    EXPECT_TRUE(Splash().IsFinished());
    EXPECT_EQ(Runs(), 0);
}

// A missing logo and pictures of 2 pixels or less are skipped (with none, as in the other cases here,
// loading starts at the first update).
TEST_F(LoadWindowTest, MissingAndTinyLogosAreSkipped)
{
    WriteLogo(2, 2, 50);
    WriteLogo(3, 50, 2);
    WriteLogo(4, 3, 3);
    Start();
    EXPECT_EQ(Splash().GetLogoCount(), 1u);
    Frames(1);
    EXPECT_FALSE(Splash().IsFinished());
    EXPECT_FALSE(window->IsLoadStarted());
}

// The logo half way through its fade-in, drawn: the window's other widgets stay unseen.
TEST_F(LoadWindowTest, LogoHalfFadedIsDrawnAtHalfItsColour)
{
    WriteLogo(1, 64, 32, 200, 100, 50);
    WriteGui(R"(<clip_widget id="loading_story" clip="story" x="0" y="0" width="1024" height="768"/>)");
    Start();
    app->Render();
    Frames(1, 500);
    Frames(1, 0);
    app->Render();
    auto near = [](uint32_t px, int r, int g, int b)
    {
        return std::abs(int((px >> 16) & 255) - r) <= 2 && std::abs(int((px >> 8) & 255) - g) <= 2 &&
               std::abs(int(px & 255) - b) <= 2;
    };
    EXPECT_TRUE(near(sink.GetPixel(512, 384), 100, 50, 25)) << std::hex << sink.GetPixel(512, 384);
    EXPECT_TRUE(near(sink.GetPixel(480, 368), 100, 50, 25));
    EXPECT_EQ(sink.GetPixel(479, 384) & 0xFFFFFFu, 0u);
    EXPECT_EQ(sink.GetPixel(512, 400) & 0xFFFFFFu, 0u);
}

// After the splash: the load step, the progress clip held at its loading time and faded out over a
// second, the story to its end (3000 ms), then "Run" once.
TEST_F(LoadWindowTest, StoryEndHandsTheGameOver)
{
    Start();
    Frames(1);
    ASSERT_TRUE(window->IsLoadStarted());
    EXPECT_EQ(window->GetProgressClipLength(), 2000);
    EXPECT_EQ(window->GetStoryClipLength(), 3000.0f); // the hidden object was not loaded
    Frames(25);                                       // 500 ms
    auto* progress = dynamic_cast<gui::CClipWidget*>(window->GetWidget(StringA88("loading_progress")).get());
    ASSERT_NE(progress, nullptr);
    EXPECT_NEAR(progress->GetColor().alpha, 127, 3);
    EXPECT_FALSE(window->IsFadedOut());
    Frames(30);
    EXPECT_TRUE(window->IsFadedOut());
    EXPECT_EQ(progress->GetColor().alpha, 0);
    // No profile exists: clicks never finish early.
    Click();
    Frames(1);
    EXPECT_EQ(Runs(), 0);
    Frames(100); // past 3000 ms
    EXPECT_EQ(Runs(), 1);
    EXPECT_TRUE(window->IsFinished());
    Frames(10);
    window->FinishLoading();
    EXPECT_EQ(Runs(), 1);
}

// With a profile to play with, a click after the progress clip faded out finishes before the story's end;
// a click before the fade-out does not.
TEST_F(LoadWindowTest, AClickFinishesOnceFadedOutWhenAProfileExists)
{
    Start();
    game::CProfileManager::Instance().CreateProfile(u"Ann", true);
    Frames(1);
    Frames(25); // 500 ms: still fading
    Click();
    Frames(1);
    EXPECT_EQ(Runs(), 0);
    Frames(30);
    ASSERT_TRUE(window->IsFadedOut());
    Click();
    EXPECT_EQ(Runs(), 1);
    EXPECT_TRUE(window->IsFinished());
}

// A replay finishes as soon as the load step ran, whatever the story clip.
TEST_F(LoadWindowTest, ReplayFinishesRightAfterTheLoadStep)
{
    WriteGameXml("product=\"Quest\" debug=\"2\"");
    replay = true;
    Start();
    Frames(1);
    EXPECT_EQ(Runs(), 1);
}

// Without a story clip the game starts as soon as the load step ran; without a progress clip there is
// no fade-out.
TEST_F(LoadWindowTest, NoClipsStartAtOnce)
{
    WriteGui("");
    Start();
    Frames(1);
    EXPECT_EQ(Runs(), 1);
    EXPECT_FALSE(window->IsFadedOut());
}

// "Run" replacing the main window drops the loading window inside its own update; a script that removes
// the progress clip leaves it undriven.
TEST_F(LoadWindowTest, RunMayReplaceTheWindowAndRemoveItsClips)
{
    folder.Write("scripts/main.lua", R"(
runs = 0
function Run()
  runs = runs + 1
  ok, err = pcall(function()
    ko.core.g_Application.GetMainWindow().RemoveAllWidgets()
    ko.core.g_Application.SetMainWindow(ko.gui.CBaseWindowPtrT(ko.gui.CWindow()))
  end)
end)");
    WriteGui(R"(<clip_widget id="loading_progress" clip="bar" x="10" y="10" width="100" height="10"/>)");
    Start();
    game::CLoadWindow* raw = window.get();
    window.reset(); // only the application holds it now
    Frames(1);
    EXPECT_EQ(Runs(), 1);
    EXPECT_EQ(lua::test::Eval(*lua::CLua::GetLua("main"), "tostring(err)"), "nil");
    Frames(5);
    EXPECT_NE(app->GetMainWindow().get(), static_cast<core::IMainWindow*>(raw));
}

// Without a "loading" window the screen would stay black: the missing element is logged as an error.
TEST_F(LoadWindowTest, MissingLoadingWindowIsLogged)
{
    folder.Write("properties/gui.xml", "<?xml version=\"1.0\"?>\n<gui><window id=\"loadnig\"/></gui>");
    std::vector<std::string> lines;
    CLog::Instance().SetCaptureForTests([&](const std::string& line) { lines.push_back(line); });
    Start();
    CLog::Instance().SetCaptureForTests(nullptr);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l)
                            {
                                return l.rfind("[game][3]", 0) == 0 &&
                                       l.find("properties/gui.xml") != std::string::npos &&
                                       l.find("\"loading\"") != std::string::npos;
                            }),
              1);
    Frames(1);
    EXPECT_EQ(Runs(), 1);
}

} // namespace
