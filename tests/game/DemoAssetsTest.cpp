// The demo's generated assets as a player meets them: the attic scene in its true proportions, thin
// objects hit where a player clicks them, the intro's own sound track, and chimes that do not clip.
#include "DemoFixture.h"
#include "GameFixture.h"

#include "game/options/GameOptions.h"
#include "graphics/video/VideoPlayer.h"
#include "platform/video/TheoraVideoClip.h"
#include "platform/video/TheoraVideoManager.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

using namespace ko;
using namespace ko::test;

namespace
{

using DemoAssetsTest = ko::test::GameAppFixture;

// The attic scene is 1024 x 640, drawn unscaled: its round window is a circle, its frame (radius 62 to
// 74 about (512, 125)) as wide across as down, the night sky inside. A 1024 x 768 picture squeezed into
// the scene made it an oval: sky across at radius 68, frame down at radius 60.
void ExpectTheRoundWindowRound(const std::vector<uint32_t>& frame)
{
    auto at = [&](double radius, double degrees)
    {
        const double a = degrees * 3.14159265358979 / 180;
        const int x = int(std::lround(512 + radius * std::cos(a))),
                  y = int(std::lround(125 + radius * std::sin(a)));
        const uint32_t p = frame[size_t(y) * 1024 + size_t(x)];
        return std::array<int, 3>{int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
    };
    // Off the cross's bars, every 30 degrees.
    for (double degrees = 15; degrees < 360; degrees += 30)
    {
        SCOPED_TRACE(degrees);
        const auto wood = at(68, degrees), sky = at(54, degrees);
        EXPECT_GT(wood[0], wood[2] + 8) << "the frame";
        EXPECT_LT(wood[0], 80) << "the frame";
        EXPECT_GT(sky[2], sky[0] + 8) << "the sky";
    }
    ExpectGoldenProbe(frame, "demo_attic_round_window", 432, 45, 160, 160);
}

// How many pixels of the watch's face (a disc of radius 26 about (780, 260)) changed clearly.
int ChangedOnTheWatchsFace(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after)
{
    int changed = 0;
    const auto sum = [](uint32_t p) { return int(p & 255) + int((p >> 8) & 255) + int((p >> 16) & 255); };
    for (int y = 260 - 24; y < 260 + 24; ++y)
        for (int x = 780 - 24; x < 780 + 24; ++x)
            if ((x - 780) * (x - 780) + (y - 260) * (y - 260) < 24 * 24)
                changed +=
                    std::abs(sum(after[size_t(y) * 1024 + x]) - sum(before[size_t(y) * 1024 + x])) > 90;
    return changed;
}

// The levels as a player sees and clicks them: the attic's round window is round; the hint's sparkle shows
// on a light picture too (on the watch's pale face many pixels change clearly: added white light left a
// white face white); the ring's hole and the spectacles' bridge are thin or clear, yet clicks at their
// middles find them. The attic's only chest is the quest's.
TEST_F(DemoAssetsTest, TheLevelsAsAPlayerSeesAndClicksThem)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
        app.Render();
        {
            SCOPED_TRACE("the round window");
            ExpectTheRoundWindowRound(sink->GetFrame());
        }

        // The candle and the book go first; the watch is the next object left.
        player.Click(misc::FloatVector(205, 318));
        player.Click(misc::FloatVector(330, 590));
        player.Frames(50);
        app.Render();
        const std::vector<uint32_t> before = sink->GetFrame();
        player.Click(misc::FloatVector(8 + 80, 666 + 24), 10); // Hint
        ASSERT_EQ(EvalIn("qe_level", "tostring(quest.hinted.GetId())"), "watch");
        player.Frames(20);
        app.Render();
        EXPECT_GT(ChangedOnTheWatchsFace(before, sink->GetFrame()), 600); // of about 1800

        for (const misc::FloatVector& at : {misc::FloatVector(780, 250), misc::FloatVector(930, 530),
                                            misc::FloatVector(750, 392), misc::FloatVector(90, 590)})
            player.Click(at);
        ASSERT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "6");
        player.Click(misc::FloatVector(176 + 5 * 96 + 48, 652 + 52)); // the key, in the box's sixth cell
        player.Click(misc::FloatVector(520, 560));                    // the chest opens on the ring
        ASSERT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "5");
        app.Render();
        player.Click(misc::FloatVector(560, 512)); // the ring's middle, its hole
        ASSERT_EQ(EvalIn("qe_level", "tostring(quest.scene.FindObjectById('ring', true, true)"
                                     ".ReadObjectFlag(qe.CBaseSceneObject.ObjectFlagRemoved))"),
                  "true");
        ASSERT_NO_FATAL_FAILURE(LeaveLevelDone(player));
        ASSERT_EQ(EvalIn("qe_level", "quest.id"), "study");

        app.Render();
        const std::string found = EvalIn("qe_level", "quest.found");
        player.Click(misc::FloatVector(250, 560)); // the spectacles' middle, under the bridge
        EXPECT_EQ(EvalIn("qe_level", "quest.found"), std::to_string(std::stoi(found) + 1));
        EXPECT_EQ(EvalIn("qe_level", "tostring(quest.scene.FindObjectById('spectacles', true, true)"
                                     ".ReadObjectFlag(qe.CBaseSceneObject.ObjectFlagRemoved))"),
                  "true");
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// The largest sample of the mix captured over the frames.
float PeakOver(DemoPlayer& player, int frames)
{
    ScopedCaptureOutput::Output()->Clear();
    player.Frames(frames);
    return PeakLevel(ScopedCaptureOutput::Output()->GetSamples());
}

// A button's chime and the chime of the dialog it opens ring together over the menu's music; at the
// loudest options a player can set, the mix stays below full scale.
TEST_F(DemoAssetsTest, TwoChimesAtOnceOverTheMusicStayBelowFullScale)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
        game::CGameOptions& options = game::CGameOptions::Instance();
        options.SetSoundVolume(100);
        options.SetMusicVolume(100);
        options.ApplyOptionsChanges();
        options.ApplyMusicChanges();
        player.Frames(60); // the music at its new volume
        ASSERT_NE(ScopedCaptureOutput::Output(), nullptr);
        const float music = PeakOver(player, 25);
        EXPECT_GT(music, 0.01f);
        // Options: the button's chime, and its dialog's as it opens.
        player.Click(misc::FloatVector(432 + 80, 360 + 24), 0);
        const float chimes = PeakOver(player, 30);
        ASSERT_NE(ChildDialog(*menu), nullptr);
        EXPECT_GT(chimes, music);
        EXPECT_LT(chimes, 0.95f);
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// The intro's sound track is the Vorbis stream in its clip: at a new game the demo plays it through the
// video player's push stream into the mix (the music off, the menu's faded out).
TEST_F(DemoAssetsTest, TheIntrosOwnSoundTrackIsHeardAtANewGame)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
        game::CGameOptions& options = game::CGameOptions::Instance();
        options.SetMusicVolume(0);
        options.ApplyMusicChanges();
        player.Frames(100);
        ASSERT_NE(ScopedCaptureOutput::Output(), nullptr);
        EXPECT_LT(PeakOver(player, 10), 0.001f);

        player.Click(kMenuPlay);
        ASSERT_EQ(MainId(player), "interlude");
        const float heard = PeakOver(player, 50);
        EXPECT_GT(heard, 0.02f);
        EXPECT_LT(heard, 0.9f);
        player.Click(kIntroSkip);
        EXPECT_EQ(MainId(player), "game");
        app.DoShutdown();
    }
    // The playback kit outlives the players; the next test starts without it.
    platform::TheoraVideoManager::DestroyForTests();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

} // namespace
