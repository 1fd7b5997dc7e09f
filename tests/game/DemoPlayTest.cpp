#include "DemoFixture.h"
#include "GameFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <new>

using namespace ko;
using namespace ko::test;

namespace
{

using DemoPlayTest = ko::test::GameAppFixture;

// A first run makes the profile and Play starts "attic", whose save is written as it starts, after a find
// (the object goes into the box) and as the game closes; after a restart the menu offers Continue. No Lua
// error on the way.
TEST_F(DemoPlayTest, DemoPlaysFromANewProfileIntoTheAtticAndContinuesAfterARestart)
{
    CopyDemo(folder.Path(), "1");
    std::string save;
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
        game::CProfile* profile = game::CProfileManager::Instance().GetCurrentProfile();
        // A new level is saved as it starts.
        save = WideToUtf8(profile->GetSaveFileName());
        EXPECT_TRUE(std::filesystem::exists(save)) << save;
        EXPECT_TRUE(profile->CheckSaveFileCRC());

        // A frame drawn makes the scene's textures, whose pixels the clicks are tested against.
        app.Render();
        // The scene is drawn: its pictures cover the 1024 x 640 above the shelf, with hardly a black pixel.
        const std::vector<uint32_t> frame = sink->GetFrame();
        const auto black = std::count_if(frame.begin(), frame.begin() + 1024 * 640,
                                         [](uint32_t p) { return (p & 0xFFFFFFu) == 0; });
        EXPECT_LT(black, 1024 * 640 / 100);
        std::filesystem::remove(save);
        player.Click(misc::FloatVector(205, 318)); // the candle
        EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "1");
        EXPECT_EQ(EvalIn("qe_level", "tostring(quest.level.GetScenes().Get().get().FindObjectById('candle', "
                                     "true, true).ReadObjectFlag(qe.CBaseSceneObject.ObjectFlagRemoved))"),
                  "true");
        EXPECT_TRUE(std::filesystem::exists(save));
        EXPECT_TRUE(profile->CheckSaveFileCRC());

        // The window closed: the level is saved once more as the game ends.
        std::filesystem::remove(save);
        platform->InjectMessage(nullptr, WM_CLOSE);
        app.Run();
        app.DoShutdown();
        EXPECT_TRUE(app.IsShutDown());
        EXPECT_TRUE(std::filesystem::exists(save));
    }
    Reset();
    {
        ScopedPresentSink sink;
        game::CApp app;
        ASSERT_TRUE(app.Init());
        sink.Register();
        const boost::intrusive_ptr<gui::CWindow> menu = OpenMenuWindow(app, clock);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(ChildDialog(*menu), nullptr);
        game::CProfile* profile = game::CProfileManager::Instance().GetCurrentProfile();
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->GetName(), u"Tester");
        EXPECT_TRUE(IsShown(*menu, "continue"));
        EXPECT_FALSE(IsShown(*menu, "play"));
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// The game window's Menu brings the menu back with Continue offered; Continue takes the level up again,
// and once every object is found (the ring through the key and the chest) "study" starts.
TEST_F(DemoPlayTest, DemoMenuBringsBackTheMenuAndFindingEverythingMovesOnToTheStudy)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
        app.Render();
        player.Click(misc::FloatVector(205, 318)); // the candle
        EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "1");

        player.Click(misc::FloatVector(856 + 80, 666 + 24)); // Menu
        EXPECT_EQ(player.Main(), menu.get());
        EXPECT_TRUE(IsShown(*menu, "continue"));
        EXPECT_FALSE(IsShown(*menu, "play"));

        player.Click(kMenuPlay); // Continue, in Play's place
        ASSERT_NE(player.Main(), nullptr);
        EXPECT_EQ(std::string(player.Main()->GetId().c_str()), "game");
        EXPECT_EQ(EvalIn("qe_level", "quest.id"), "attic");
        EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "1");

        ASSERT_NO_FATAL_FAILURE(FindTheRestOfTheAttic(player, app));
        game::CProfile* profile = game::CProfileManager::Instance().GetCurrentProfile();
        ASSERT_NE(profile, nullptr);
        EXPECT_TRUE(profile->IsLevelStepAvailable("attic"));
        ASSERT_NE(player.Main(), nullptr);
        EXPECT_EQ(std::string(player.Main()->GetId().c_str()), "game");
        EXPECT_EQ(EvalIn("qe_level", "quest.id"), "study");
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// A widget whose drawing asks for more memory than there is, as a text too long for its vertex list would.
class StarvedWidget : public gui::CWidget
{
public:
    StarvedWidget() : CWidget(StringA88("starved"), LayerTop, 0) { SetSize(40, 40); }
    void DoDraw(graphics::CRenderer*) override { throw std::bad_alloc(); }
};

// Memory that runs out in a frame ends the game's loop: the level in progress is saved as a quit saves it
// (its save, removed after the last find, is written again), the log and standard error say why, and the
// run ends with a failure. The returning player continues with the find.
TEST_F(DemoPlayTest, AFrameThatRunsOutOfMemorySavesTheLevelSaysWhyAndEndsWithAFailure)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
        game::CProfile* profile = game::CProfileManager::Instance().GetCurrentProfile();
        const std::string save = WideToUtf8(profile->GetSaveFileName());
        app.Render();
        player.Click(kCandle);
        ASSERT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "1");
        std::filesystem::remove(save);

        player.Main()->AddWidget(boost::intrusive_ptr<gui::CWidget>(new StarvedWidget));
        ::testing::internal::CaptureStderr();
        app.Run();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(app.RanOutOfMemory());
        EXPECT_NE(said.find("The game ran out of memory (std::bad_alloc) and ends.\nThe progress is saved as "
                            "at a quit.\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(log.Count("The game ran out of memory (std::bad_alloc) and ends."), 1u);
        EXPECT_TRUE(std::filesystem::exists(save));
        EXPECT_TRUE(profile->CheckSaveFileCRC());
        app.DoShutdown();
    }
    Reset();
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_TRUE(IsShown(*menu, "continue"));
        player.Click(kMenuPlay); // Continue, in Play's place
        EXPECT_EQ(EvalIn("qe_level", "quest.id"), "attic");
        EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "1");
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

} // namespace
