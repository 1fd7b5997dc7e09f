#include "game/App.h"

#include "core/FrameLimiter.h"
#include "core/GamePack.h"
#include "core/Log.h"
#include "core/StringTable.h"
#include "core/TimeManager.h"
#include "graphics/D3DDevice.h"
#include "graphics/Renderer.h"
#include "platform/d3d9/MemoryPresentSink.h"
#include "platform/win32/Win32Constants.h"
#include "platform/win32/headless/HeadlessShellPlatform.h"
#include "support/ManualClock.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ko;
using namespace ko::platform;

namespace
{

class GameAppTest : public ::testing::Test
{
protected:
    GameAppTest() : xdg("XDG_DATA_HOME", (folder.Path() + "/data").c_str()), cwd(folder.Path()) {}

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
    }

    void TearDown() override
    {
        SetShellPlatformFactoryForTests(nullptr);
        Reset();
    }

    static void Reset()
    {
        core::CFrameLimiter::Instance().SetFps(0);
        misc::CStringTable::ResetForTests();
        core::CGamePack::ResetForTests();
        core::CTimeManager::ResetForTests();
        CLog::Instance().ResetForTests();
    }

    void WriteGameXml(const std::string& attributes)
    {
        folder.Write("game.xml", "<?xml version=\"1.0\"?>\n<settings " + attributes + "/>\n");
    }

    ko::test::TempFolder folder;
    ko::test::ScopedEnv xdg;
    ko::test::ScopedCurrentDir cwd;
    ko::test::ManualClock clock{500.0};
    CHeadlessShellPlatform* platform = nullptr;
};

TEST_F(GameAppTest, StartOpensTheWindowAndPreparesTheGame)
{
    WriteGameXml("company=\"Maker\" product=\"Quest\" window_title=\"Quest Title\"");
    game::CApp app;
    ASSERT_TRUE(app.Init());
    ASSERT_NE(platform, nullptr);

    core::CStandaloneApplicationWindows* shell = core::CStandaloneApplicationWindows::Instance();
    ASSERT_NE(shell, nullptr);
    const CHeadlessShellPlatform::Window* window = platform->GetWindow(shell->GetHWND());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title, u"Quest Title");
    EXPECT_EQ(window->style, 0x90CA0000u);
    misc::IntRect client;
    shell->GetClientRect(client);
    EXPECT_EQ(client.width, 1024);
    EXPECT_EQ(client.height, 768);

    EXPECT_EQ(core::CFrameLimiter::Instance().GetInterval(), 16u);
    EXPECT_NE(core::CTimeManager::Instance().GetTimer(ko::StringA24("main")), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() + "/data/Maker/Quest/saves"));

    app.DoShutdown();
    EXPECT_EQ(shell->GetHWND(), nullptr);
    EXPECT_EQ(core::CFrameLimiter::Instance().GetInterval(), 0u);
}

TEST_F(GameAppTest, CloseEndsTheRun)
{
    WriteGameXml("product=\"Quest\"");
    game::CApp app;
    ASSERT_TRUE(app.Init());
    platform->InjectMessage(nullptr, WM_CLOSE);
    app.Run();
    app.DoShutdown();
    EXPECT_TRUE(app.IsShutDown());
}

TEST_F(GameAppTest, FramesGoThroughTheRendererToTheWindowScaledToIt)
{
    WriteGameXml("product=\"Quest\"");
    CMemoryPresentSink sink(1024, 768);
    HWND window = nullptr;
    {
        game::CApp app;
        ASSERT_TRUE(app.Init());
        core::CStandaloneApplicationWindows* shell = core::CStandaloneApplicationWindows::Instance();
        window = shell->GetHWND();
        RegisterPresentSink(window, &sink);
        ASSERT_NE(dynamic_cast<graphics::CRenderer*>(&app.GetRenderer()), nullptr);

        // The device that could not be made without a place to present is made by the next frame.
        app.Render();
        EXPECT_EQ(sink.GetFrameCount(), 1);
        EXPECT_EQ(sink.GetFrameWidth(), 1024);
        EXPECT_EQ(app.GetWidgetManager().GetViewport(), misc::FloatRect(0, 0, 1024, 768));

        sink.SetClientSize(1280, 720);
        ASSERT_TRUE(app.ChangeScreenMode(false, true, 1280, 720));
        EXPECT_EQ(app.GetWidgetManager().GetViewport(), misc::FloatRect(160, 0, 960, 720));
        EXPECT_EQ(app.GetWidgetManager().GetScale(), misc::FloatVector(0.9375f, 0.9375f));
        app.Render();
        EXPECT_EQ(sink.GetFrameCount(), 2);
        EXPECT_EQ(sink.GetFrameWidth(), 1280);
        EXPECT_EQ(sink.GetFrameHeight(), 720);
        EXPECT_EQ(sink.GetPixel(80, 360) & 0xFFFFFFu, 0u); // the bars stay black
        app.DoShutdown();
        EXPECT_EQ(graphics::CD3DDevice::Instance().GetDevice(), nullptr);
    }
    UnregisterPresentSink(window);
}

struct FpsKeyCase
{
    const char* name;
    unsigned debug;
    std::vector<int> keys;
    unsigned limit;
};

class FpsKeyTest : public GameAppTest, public ::testing::WithParamInterface<FpsKeyCase>
{
};

TEST_P(FpsKeyTest, PageKeysChangeTheFrameLimitWhenDebugging)
{
    const FpsKeyCase& c = GetParam();
    WriteGameXml("product=\"Quest\" debug=\"" + std::to_string(c.debug) + "\"");
    game::CApp app;
    ASSERT_TRUE(app.Init());
    core::CStandaloneApplicationWindows* shell = core::CStandaloneApplicationWindows::Instance();
    for (int key : c.keys) platform->SendMessage(shell->GetHWND(), WM_KEYDOWN, static_cast<WPARAM>(key));
    EXPECT_EQ(app.GetFpsLimit(), c.limit);
    EXPECT_EQ(core::CFrameLimiter::Instance().GetInterval(), 1000u / c.limit);
}

INSTANTIATE_TEST_SUITE_P(Keys, FpsKeyTest,
                         ::testing::Values(FpsKeyCase{"UpStopsAt60", 2, {VK_PRIOR}, 60},
                                           FpsKeyCase{"DownBy5", 2, {VK_NEXT, VK_NEXT}, 50},
                                           FpsKeyCase{"DownThenUp", 3, {VK_NEXT, VK_PRIOR}, 60},
                                           FpsKeyCase{"DownStopsAt5", 2, std::vector<int>(20, VK_NEXT), 5},
                                           FpsKeyCase{"IgnoredWithoutDebugging", 1, {VK_NEXT}, 60}),
                         [](const ::testing::TestParamInfo<FpsKeyCase>& info)
                         { return std::string(info.param.name); });

} // namespace
