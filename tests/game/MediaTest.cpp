// The game's video and Flash wiring on the headless shell: losing activity pauses the active video and
// every Flash movie once, regaining it resumes them; the loading window plays the loading video.
#include "game/App.h"
#include "game/LoadWindow.h"

#include "core/app/FrameLimiter.h"
#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/text/StringTable.h"
#include "core/time/TimeManager.h"
#include "graphics/flash/Flash.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/video/VideoPlayer.h"
#include "platform/d3d9/MemoryPresentSink.h"
#include "platform/flash/FlashProvider.h"
#include "platform/video/TheoraVideoClip.h"
#include "platform/video/TheoraVideoManager.h"
#include "platform/win32/Win32Constants.h"
#include "platform/win32/headless/HeadlessShellPlatform.h"
#include "support/ManualClock.h"
#include "support/ScriptedFlash.h"
#include "support/TempFolder.h"
#include "videogen/VideoGen.h"

#include <gtest/gtest.h>

using namespace ko;
using namespace ko::platform;

namespace
{

class GameMediaTest : public ::testing::Test
{
protected:
    GameMediaTest() : xdg("XDG_DATA_HOME", (folder.Path() + "/data").c_str()), cwd(folder.Path()) {}

    void SetUp() override
    {
        Reset();
        SetShellPlatformFactoryForTests(
            [this]
            {
                std::unique_ptr<CHeadlessShellPlatform> p(new CHeadlessShellPlatform());
                p->SetRuntimeFolder(folder.Path());
                platform = p.get();
                return std::unique_ptr<CShellPlatform>(std::move(p));
            });
        SetFlashProviderForTests(&flash);
        folder.Write("game.xml", "<?xml version=\"1.0\"?>\n<settings product=\"Quest\"/>\n");
        videogen::Options o;
        o.width = 64;
        o.height = 32;
        o.frames = 25;
        folder.WriteBytes("clip.ogv", videogen::MakeClip(o));
    }

    void TearDown() override
    {
        SetFlashProviderForTests(nullptr);
        SetShellPlatformFactoryForTests(nullptr);
        TheoraVideoManager::DestroyForTests();
        graphics::SetVideoVolume(0.0f);
        Reset();
    }

    static void Reset()
    {
        core::CFrameLimiter::Instance().SetFps(0);
        misc::CStringTable::ResetForTests();
        core::CGamePack::ResetForTests();
        core::CTimeManager::ResetForTests();
        core::CTextureManager::ResetForTests();
        CLog::Instance().ResetForTests();
    }

    // Starts the game with a device to draw with (made by the first frame once the window has a sink).
    void Start(game::CApp& app)
    {
        ASSERT_TRUE(app.Init());
        window = core::CStandaloneApplicationWindows::Instance()->GetHWND();
        RegisterPresentSink(window, &sink);
        app.Render();
    }

    void Finish(game::CApp& app)
    {
        app.DoShutdown();
        UnregisterPresentSink(window);
    }

    ko::test::TempFolder folder;
    ko::test::ScopedEnv xdg;
    ko::test::ScopedCurrentDir cwd;
    ko::test::ManualClock clock{500.0};
    ko::test::ScriptedFlashProvider flash;
    CMemoryPresentSink sink{1024, 768};
    CHeadlessShellPlatform* platform = nullptr;
    HWND window = nullptr;
};

} // namespace

TEST_F(GameMediaTest, LosingActivityPausesTheActiveVideoAndEveryMovieOnce)
{
    game::CApp app;
    Start(app);
    {
        graphics::CVideoPlayer older;
        ASSERT_TRUE(older.LoadFromFile("clip.ogv"));
        graphics::CVideoPlayer active;
        ASSERT_TRUE(active.LoadFromFile("clip.ogv"));
        graphics::CFlash a(u"a.swf", 16, 16, StringA88("")), b(u"b.swf", 16, 16, StringA88(""));
        auto paused = [&] { return active.GetClip()->GetTimer()->IsPaused(); };

        platform->SendMessage(window, WM_ACTIVATEAPP, 0);
        EXPECT_TRUE(paused());
        EXPECT_FALSE(older.GetClip()->GetTimer()->IsPaused());
        EXPECT_EQ(a.GetState(), graphics::CFlash::StatePaused);
        EXPECT_EQ(b.GetState(), graphics::CFlash::StatePaused);
        // Minimising while already inactive pauses nothing a second time.
        platform->SendMessage(window, WM_SIZE, SIZE_MINIMIZED);
        EXPECT_EQ(a.GetVariable(u"pause_count"), u"1");
        EXPECT_EQ(b.GetVariable(u"pause_count"), u"1");
        platform->SendMessage(window, WM_ACTIVATEAPP, 1);
        EXPECT_TRUE(paused()); // still minimised
        // Restoring resumes everything once.
        platform->SendMessage(window, WM_SIZE, 0);
        EXPECT_FALSE(paused());
        EXPECT_EQ(a.GetState(), graphics::CFlash::StatePlaying);
        EXPECT_EQ(b.GetState(), graphics::CFlash::StatePlaying);
        EXPECT_EQ(a.GetVariable(u"pause_count"), u"0");
        EXPECT_EQ(b.GetVariable(u"pause_count"), u"0");
    }
    Finish(app);
}

TEST_F(GameMediaTest, TheLoadingWindowPlaysTheLoadingVideo)
{
    game::CApp app;
    Start(app);
    auto* window = new game::CLoadWindow("", "clip.ogv");
    app.SetMainWindow(core::MainWindowPtr(window));
    app.Tick();
    ASSERT_NE(window->GetVideo(), nullptr);
    EXPECT_EQ(graphics::GetVideoVolume(), 100.0f);
    EXPECT_EQ(window->GetVideo()->GetWidth(), 64);
    for (int i = 0; i < 5; ++i)
    {
        clock.Advance(40);
        app.Tick();
    }
    // The widgets update before the time manager: a frame's delta reaches the video in the next frame.
    EXPECT_FLOAT_EQ(window->GetVideo()->GetTime(), 160.0f);
    app.Render();
    // As wide as the screen and centred: 1024 x 512 from y = 128; the bars above and below stay black.
    EXPECT_NE(sink.GetPixel(512, 384) & 0xFFFFFFu, 0u);
    EXPECT_EQ(sink.GetPixel(512, 60) & 0xFFFFFFu, 0u);
    Finish(app);
}

TEST_F(GameMediaTest, AMissingLoadingVideoLeavesTheWindowWithout)
{
    game::CApp app;
    Start(app);
    auto* window = new game::CLoadWindow("", "missing.ogv");
    app.SetMainWindow(core::MainWindowPtr(window));
    app.Tick();
    EXPECT_EQ(window->GetVideo(), nullptr);
    app.Render();
    Finish(app);
}
