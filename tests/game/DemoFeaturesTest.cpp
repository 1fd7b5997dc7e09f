// The demo's features of a first session, played headless through window messages: the intro at a new
// game (skipped by a click or a key), the options, the hint with its sparkle, the music and the ambient
// sounds.
#include "DemoFixture.h"
#include "GameFixture.h"

#include "gui/widgets/CheckboxWidget.h"
#include "gui/widgets/SliderWidget.h"
#include "sound/Sound.h"
#include "sound/SoundType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

using namespace ko;
using namespace ko::test;

namespace
{

using DemoFeaturesTest = ko::test::GameAppFixture;

// A new game plays the intro: its frames reach the screen and move on with the clock; the label saying how
// to skip it fits where it is drawn. A click skips it, as Escape, Space and Enter do, and so does its end;
// either way "attic" starts and the profile holds the comics step "intro".
TEST_F(DemoFeaturesTest, TheIntroPlaysAtANewGameUntilAClickAKeyOrItsEnd)
{
    const struct
    {
        const char* how;
        bool click;
        WPARAM key; // 0: none
    } ends[] = {{"skipped by a click", true, 0},
                {"skipped by Escape", false, VK_ESCAPE},
                {"skipped by Space", false, VK_SPACE},
                {"skipped by Enter", false, VK_RETURN},
                {"played to its end", false, 0}};
    for (const auto& [how, click, key] : ends)
    {
        SCOPED_TRACE(how);
        CopyDemo(folder.Path(), "1");
        LogCapture log;
        {
            DemoRun run(clock, platform);
            ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
            auto& [sink, app, player, menu] = run;
            ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
            game::CProfile* profile = game::CProfileManager::Instance().GetCurrentProfile();
            ASSERT_NE(profile, nullptr);

            player.Click(kMenuPlay); // and 25 frames of 20 ms
            ASSERT_EQ(MainId(player), "interlude");
            EXPECT_FALSE(profile->IsComicsStepAvailable("intro"));
            // The clip runs on its sound track's clock from Play on, and decodes as it is drawn: half a
            // second at 25 pictures a second had gone at the first draw.
            app.Render();
            const int first = IntroFrameOnScreen(sink->GetFrame());
            EXPECT_GE(first, 11);
            EXPECT_LE(first, 14);
            EXPECT_NE(sink->GetFrame()[384 * 1024 + 512] & 0xFFFFFF, 0u); // a picture, not the black window
            EXPECT_EQ(sink->GetFrame()[40 * 1024 + 512] & 0xFFFFFF, 0u);  // the bar above it
            if (click)
            {
                // Below the picture only the skip label is drawn, whole inside its 400 x 40 at (312, 716).
                const auto& frame = sink->GetFrame();
                int left = 1024, right = -1, top = 768, bottom = -1;
                for (int y = 672; y < 768; ++y)
                    for (int x = 0; x < 1024; ++x)
                        if (frame[size_t(y) * 1024 + x] & 0xFFFFFF)
                        {
                            left = std::min(left, x);
                            right = std::max(right, x);
                            top = std::min(top, y);
                            bottom = std::max(bottom, y);
                        }
                EXPECT_LE(left, right) << "nothing drawn";
                EXPECT_GT(left, 312);
                EXPECT_LT(right, 711);
                EXPECT_GT(top, 716);
                EXPECT_LT(bottom, 755);
            }
            player.Frames(25);
            app.Render();
            const int later = IntroFrameOnScreen(sink->GetFrame());
            EXPECT_GE(later - first, 12);
            EXPECT_LE(later - first, 13);

            if (click)
                player.Click(kIntroSkip);
            else if (key)
                player.Key(key);
            else
            {
                // The clip's 200 pictures last eight seconds, one of which went by.
                int frames = 0;
                for (; frames < 500 && MainId(player) == "interlude"; ++frames) player.Frames(1);
                EXPECT_GE(frames, 347);
                EXPECT_LE(frames, 352);
            }
            EXPECT_EQ(MainId(player), "game");
            EXPECT_EQ(EvalIn("qe_level", "quest.id"), "attic");
            EXPECT_TRUE(profile->IsComicsStepAvailable("intro"));
            app.DoShutdown();
        }
        EXPECT_EQ(log.Count("Can't create surface"), 0u);
        EXPECT_EQ(log.Count("Lua Error"), 0u);
        // The next case starts from a fresh copy.
        Reset();
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            std::filesystem::remove_all(entry.path());
    }
}

// A clip that cannot be played is passed over: the level starts at once, the "intro" step is set.
TEST_F(DemoFeaturesTest, ANewGameWithoutItsIntroGoesStraightToTheLevel)
{
    CopyDemo(folder.Path(), "1");
    std::filesystem::remove(folder.Path() + "/video/intro.ogv");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
        player.Click(kMenuPlay);
        EXPECT_EQ(MainId(player), "game");
        EXPECT_EQ(EvalIn("qe_level", "quest.id"), "attic");
        game::CProfile* profile = game::CProfileManager::Instance().GetCurrentProfile();
        ASSERT_NE(profile, nullptr);
        EXPECT_TRUE(profile->IsComicsStepAvailable("intro"));
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// Options: the sliders and the check box show the options, and the volumes are heard as the sliders
// move; Cancel drops what was changed (the old volumes heard again), OK keeps it: the options and
// "options.xml" hold it, the music and the sounds take the new volumes and the screen goes full (and
// back); the next start reads it back.
TEST_F(DemoFeaturesTest, OptionsKeepTheirChangesOnOkAndDropThemOnCancel)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    game::CGameOptions& options = game::CGameOptions::Instance();
    float music = 0, sound = 0;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
        EXPECT_FLOAT_EQ(options.GetMusicVolume(), 60);
        EXPECT_FLOAT_EQ(options.GetSoundVolume(), 80);

        for (const bool ok : {false, true})
        {
            SCOPED_TRACE(ok ? "OK" : "Cancel");
            player.Click(kMenuOptions);
            gui::CWindow* dialog = ChildDialog(*menu);
            ASSERT_NE(dialog, nullptr);
            ASSERT_EQ(std::string(dialog->GetId().c_str()), "options");
            auto* musicSlider = WidgetOf<gui::CSliderWidget>(*dialog, "music");
            auto* soundSlider = WidgetOf<gui::CSliderWidget>(*dialog, "sound");
            auto* fullScreen = WidgetOf<gui::CCheckboxWidget>(*dialog, "full_screen");
            ASSERT_TRUE(musicSlider && soundSlider && fullScreen);
            EXPECT_FLOAT_EQ(musicSlider->GetValue(), 0.6f);
            EXPECT_FLOAT_EQ(soundSlider->GetValue(), 0.8f);
            EXPECT_FALSE(fullScreen->IsChecked());

            // Each slider is heard as it moves: the music at its new volume, the sound by a chime at its own.
            core::CAudioManager& audio = core::CAudioManager::Instance();
            player.Click(PointOf(*dialog, "music", 0.25f), 2);
            music = musicSlider->GetValue() * 100;
            EXPECT_LT(music, 45);
            EXPECT_GT(music, 5);
            EXPECT_FLOAT_EQ(game::CTrackManager::Instance().GetVolume(), music);
            EXPECT_FLOAT_EQ(audio.GetGroupVolume(StringA88("menu")), music);
            const sound::CSoundType* chime = audio.FindSoundType("chime");
            ASSERT_NE(chime, nullptr);
            for (int i = 0; i < 200 && chime->GetPlaying() > 0; ++i) player.Frames(1);
            ASSERT_EQ(chime->GetPlaying(), 0);
            player.Click(PointOf(*dialog, "sound", 0.95f), 2);
            sound = soundSlider->GetValue() * 100;
            EXPECT_GT(sound, 85);
            EXPECT_FLOAT_EQ(audio.GetGroupVolume(StringA88("sound")), sound);
            EXPECT_EQ(chime->GetPlaying(), 1);
            player.Click(PointOf(*dialog, "full_screen", 0.1f), 10);
            EXPECT_TRUE(fullScreen->IsChecked());
            const std::string before = SavedFile(folder, "options.xml");
            player.Click(PointOf(*dialog, ok ? "ok" : "cancel"));
            EXPECT_EQ(ChildDialog(*menu), nullptr);
            if (!ok)
            {
                EXPECT_FLOAT_EQ(options.GetMusicVolume(), 60);
                EXPECT_FLOAT_EQ(options.GetSoundVolume(), 80);
                // And heard so again.
                EXPECT_FLOAT_EQ(game::CTrackManager::Instance().GetVolume(), 60);
                EXPECT_FLOAT_EQ(audio.GetGroupVolume(StringA88("menu")), 60);
                EXPECT_FLOAT_EQ(audio.GetGroupVolume(StringA88("sound")), 80);
                EXPECT_FALSE(options.GetFullScreenMode());
                // The new player's options, kept as the profile was made: nothing written over them.
                EXPECT_NEAR(SavedOption(before, "music_volume"), 60, 0.001);
                EXPECT_EQ(SavedFile(folder, "options.xml"), before);
            }
        }
        EXPECT_FLOAT_EQ(options.GetMusicVolume(), music);
        EXPECT_TRUE(options.GetFullScreenMode());
        EXPECT_NEAR(SavedOption(SavedFile(folder, "options.xml"), "music_volume"), music, 0.001);
        EXPECT_NE(SavedFile(folder, "options.xml").find("<option id=\"full_screen\" value=\"true\""),
                  std::string::npos);
        EXPECT_FLOAT_EQ(game::CTrackManager::Instance().GetVolume(), music);
        EXPECT_FLOAT_EQ(core::CAudioManager::Instance().GetGroupVolume(StringA88("menu")), music);
        EXPECT_FLOAT_EQ(options.GetSoundVolume(), sound);
        EXPECT_FLOAT_EQ(core::CAudioManager::Instance().GetGroupVolume(StringA88("sound")), sound);
        EXPECT_NEAR(SavedOption(SavedFile(folder, "options.xml"), "sound_volume"), sound, 0.001);
        // The next frame fills the (headless) desktop of 1920 x 1080.
        app.Render();
        EXPECT_EQ(sink->GetFrameWidth(), 1920);
        EXPECT_EQ(sink->GetFrameHeight(), 1080);

        // Back to the window: the frame is the window's size again. Clicks land on the scaled screen
        // between its bars.
        const auto onScreen = [&app](const misc::FloatVector& at)
        {
            const misc::FloatRect active = app.GetRenderer().GetActiveRect();
            const misc::FloatVector scale = app.GetRenderer().GetScale();
            return misc::FloatVector(active.x + at.x * scale.x, active.y + at.y * scale.y);
        };
        player.Click(onScreen(kMenuOptions));
        gui::CWindow* dialog = ChildDialog(*menu);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(WidgetOf<gui::CCheckboxWidget>(*dialog, "full_screen")->IsChecked());
        player.Click(onScreen(PointOf(*dialog, "full_screen", 0.1f)), 10);
        player.Click(onScreen(PointOf(*dialog, "ok")));
        EXPECT_FALSE(options.GetFullScreenMode());
        app.Render();
        EXPECT_EQ(sink->GetFrameWidth(), 1024);
        EXPECT_EQ(sink->GetFrameHeight(), 768);
        app.DoShutdown();
    }
    Reset();
    {
        game::CApp app;
        ASSERT_TRUE(app.Init());
        EXPECT_NEAR(game::CGameOptions::Instance().GetMusicVolume(), music, 0.001);
        EXPECT_FALSE(game::CGameOptions::Instance().GetFullScreenMode());
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// Hint spends one of the profile's hints (one use more), both in "saves.xml", and a sparkle lights up over
// the first object still to find (the candle; the ring is still hidden in the chest); finding it puts the
// sparkle out, and the next hint goes to the next object. Without hints left, Hint does nothing.
TEST_F(DemoFeaturesTest, HintSpendsAHintAndSparklesOverTheFirstObjectLeft)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
        game::CProfile* profile = game::CProfileManager::Instance().GetCurrentProfile();
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->GetHintsCount(), 3);
        EXPECT_EQ(profile->GetHintsUseCount(), 0);
        app.Render();
        const std::vector<uint32_t> before = sink->GetFrame();
        // The chest's area draws no outline over the scene.
        ExpectGoldenProbe(before, "demo_attic_chest_area_edge", 470, 440, 180, 20);

        player.Click(kHint, 10);
        EXPECT_EQ(profile->GetHintsCount(), 2);
        EXPECT_EQ(profile->GetHintsUseCount(), 1);
        const std::string saves = SavedFile(folder, "saves.xml");
        EXPECT_NE(saves.find("hints_count=\"2\""), std::string::npos) << saves;
        EXPECT_NE(saves.find("hints_use_count=\"1\""), std::string::npos) << saves;
        EXPECT_EQ(EvalIn("qe_level", "tostring(quest.hinted.GetId())"), "candle");
        player.Frames(20);
        app.Render();
        const std::vector<uint32_t>& after = sink->GetFrame();
        EXPECT_GT(BrighterAround(before, after, kCandle, 40), 40);
        EXPECT_EQ(BrighterAround(before, after, misc::FloatVector(780, 250), 40), 0); // the watch
        ExpectGoldenProbe(after, "demo_hint_sparkle", int(kCandle.x) - 48, int(kCandle.y) - 64, 96, 128);

        player.Click(kCandle);
        EXPECT_EQ(EvalIn("qe_level", "tostring(quest.sparkle)"), "nil");
        player.Click(kHint, 2);
        EXPECT_EQ(EvalIn("qe_level", "tostring(quest.hinted.GetId())"), "book");
        // The candle's sparkle, collected, takes only its own timer: the book's sparkle goes on.
        EXPECT_EQ(EvalIn("qe_level", "collectgarbage('collect')"), "0");
        player.Frames(2);
        EXPECT_EQ(log.Count("the timer was removed"), 0u);
        player.Click(misc::FloatVector(330, 590)); // the book
        player.Click(kHint, 2);
        EXPECT_EQ(EvalIn("qe_level", "tostring(quest.hinted.GetId())"), "watch");
        EXPECT_EQ(profile->GetHintsCount(), 0);
        EXPECT_EQ(profile->GetHintsUseCount(), 3);
        player.Click(misc::FloatVector(780, 250)); // the watch
        player.Click(kHint, 2);
        EXPECT_EQ(EvalIn("qe_level", "tostring(quest.sparkle)"), "nil");
        EXPECT_EQ(profile->GetHintsCount(), 0);
        EXPECT_EQ(profile->GetHintsUseCount(), 3);
        EXPECT_NE(SavedFile(folder, "saves.xml").find("hints_use_count=\"3\""), std::string::npos);
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// In a level the music is the group "game" at the music volume, the menu's faded out; the mix is heard.
// The wind blows at each scene's factor, the attic's floorboards creak now and then; the next level
// fades the attic's sounds out and blows its own wind, and the menu fades it out.
TEST_F(DemoFeaturesTest, ALevelPlaysItsMusicWindAndCreaks)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
        core::CAudioManager& audio = core::CAudioManager::Instance();
        const float music = game::CGameOptions::Instance().GetMusicVolume();

        // The first creak comes a second and a half into the level, which started 25 frames ago with the
        // click on the intro.
        const auto creaking = [&]
        {
            const game::CBackgroundSounds::BackgroundSound* creak = Ambient("creak");
            return creak && creak->m_Instance != 0 && audio.IsSound(creak->m_Instance);
        };
        int frames = 0;
        while (frames < 100 && !creaking())
        {
            player.Frames(1);
            ++frames;
        }
        ASSERT_TRUE(creaking());
        EXPECT_GE(25 + frames, 74);
        EXPECT_LE(25 + frames, 77);
        const uint32_t creak = Ambient("creak")->m_Instance;
        EXPECT_EQ(audio.FindInstance(creak)->GetType(), audio.FindSoundType("creak"));

        player.Frames(50); // the music's fade is over
        const game::CTrackManager& tracks = game::CTrackManager::Instance();
        // None while a switch fades.
        const auto activeGroup = [&]
        {
            const int g = tracks.GetActiveGroup();
            return g < 0 ? std::string() : std::string(tracks.GetGroup(g).m_Id.c_str());
        };
        EXPECT_EQ(activeGroup(), "game");
        EXPECT_FLOAT_EQ(audio.GetGroupVolume(StringA88("game")), music);
        EXPECT_FLOAT_EQ(audio.GetGroupVolume(StringA88("menu")), 0);
        ScopedCaptureOutput::Output()->Clear();
        player.Frames(10);
        EXPECT_GT(PeakLevel(Side(ScopedCaptureOutput::Output()->GetSamples(), 0)), 0.01f);

        const float wind = audio.GetVolume(StringA88("wind"));
        const game::CBackgroundSounds::BackgroundSound* attic = Ambient("wind");
        ASSERT_NE(attic, nullptr);
        const uint32_t atticWind = attic->m_Instance;
        EXPECT_TRUE(audio.IsSound(atticWind));
        EXPECT_FLOAT_EQ(audio.GetVolume(atticWind), 0.8f * wind);

        // The wind fades out with the music's cross-fade, frame by frame, when a level is done or left
        // for the menu: softer at each frame over a second, never cut at once.
        const auto expectFadeOut = [&](uint32_t instance, float from)
        {
            float last = from;
            int frames = 0;
            for (; frames < 80 && audio.IsSound(instance); ++frames)
            {
                const float now = audio.GetVolume(instance);
                EXPECT_LE(now, last) << "frame " << frames;
                if (frames > 0 && frames < 45)
                {
                    EXPECT_GT(now, 0.0f) << "frame " << frames;
                }
                last = now;
                player.Frames(1);
            }
            EXPECT_GE(frames, 45);
            EXPECT_LE(frames, 60);
            EXPECT_FALSE(audio.IsSound(instance));
        };

        // Every object found: the study follows the word between the levels.
        EvalIn("main", "OnLevelDone('attic')");
        player.Frames(1);
        EXPECT_TRUE(audio.IsSound(atticWind));
        EXPECT_LT(audio.GetVolume(atticWind), 0.8f * wind);
        ASSERT_NO_FATAL_FAILURE(expectFadeOut(atticWind, 0.8f * wind));
        ASSERT_NO_FATAL_FAILURE(LeaveLevelDone(player));
        ASSERT_EQ(EvalIn("qe_level", "quest.id"), "study");
        EXPECT_FALSE(audio.IsSound(atticWind));
        EXPECT_FALSE(audio.IsSound(creak));
        EXPECT_EQ(Ambient("creak"), nullptr);
        const game::CBackgroundSounds::BackgroundSound* study = Ambient("wind");
        ASSERT_NE(study, nullptr);
        EXPECT_TRUE(audio.IsSound(study->m_Instance));
        EXPECT_FLOAT_EQ(audio.GetVolume(study->m_Instance), 0.3f * wind);
        EXPECT_EQ(activeGroup(), "game");
        const uint32_t studyWind = study->m_Instance;

        // Back in the menu: the wind fades out, and its music comes once the switch's fade is over.
        player.Click(misc::FloatVector(856 + 80, 666 + 24), 2);
        ASSERT_EQ(MainId(player), "menu");
        ASSERT_NO_FATAL_FAILURE(expectFadeOut(studyWind, 0.3f * wind));
        player.Frames(10);
        EXPECT_EQ(activeGroup(), "menu");
        EXPECT_FLOAT_EQ(audio.GetGroupVolume(StringA88("menu")), music);
        EXPECT_FLOAT_EQ(audio.GetGroupVolume(StringA88("game")), 0);
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

} // namespace
