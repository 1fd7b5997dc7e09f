// The demo's features of a first session, played headless through window messages: the intro at a new
// game, the options, the hint with its sparkle, the music and the ambient sounds.
#include "DemoFixture.h"
#include "GameFixture.h"

#include "gui/widgets/CheckboxWidget.h"
#include "gui/widgets/SliderWidget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace ko;
using namespace ko::test;

namespace
{

using DemoFeaturesTest = ko::test::GameAppFixture;

const misc::FloatVector kProfilesAt(232, 134);

// From a first run's menu: the profile "Tester" made and selected, the menu's dialog closed.
void MakeTester(DemoPlayer& player)
{
    player.Click(kProfilesAt + misc::FloatVector(40 + 150, 286 + 24));
    player.Type(u"Tester");
    player.Click(kProfilesAt + misc::FloatVector(360 + 80, 286 + 24));
    player.Click(kProfilesAt + misc::FloatVector(100 + 80, 420 + 24));
}

std::string MainId(DemoPlayer& player)
{
    return player.Main() ? std::string(player.Main()->GetId().c_str()) : std::string();
}

// The intro clip's frame number as drawn: its top bar (16 bits of 8 pixels of the 640 x 360 picture)
// stretched over the screen.
int IntroFrameOnScreen(const std::vector<uint32_t>& frame)
{
    const float sx = 1024.0f / 640.0f, sy = 768.0f / 360.0f;
    const int y = int(8 * sy);
    int number = 0;
    for (int bit = 0; bit < 16; ++bit)
    {
        const uint32_t p = frame[size_t(y) * 1024 + size_t((bit * 8 + 4) * sx)];
        if (((p >> 8) & 0xFF) > 128) number |= 1 << bit;
    }
    return number;
}

// A new game plays the intro: its frames reach the screen and move on with the clock. A click skips it,
// and so does its end; either way "attic" starts and the profile holds the comics step "intro".
TEST_F(DemoFeaturesTest, TheIntroPlaysAtANewGameUntilAClickOrItsEnd)
{
    for (const bool click : {true, false})
    {
        SCOPED_TRACE(click ? "skipped by a click" : "played to its end");
        CopyDemo(folder.Path(), "1");
        LogCapture log;
        {
            ScopedPresentSink sink;
            game::CApp app;
            ASSERT_TRUE(app.Init());
            sink.Register();
            DemoPlayer player(app, clock, *platform);
            const boost::intrusive_ptr<gui::CWindow> menu = OpenMenuWindow(app, clock);
            ASSERT_NE(menu, nullptr);
            MakeTester(player);
            game::CProfile* profile = game::CProfileManager::Instance().GetCurrentProfile();
            ASSERT_NE(profile, nullptr);

            player.Click(kMenuPlay); // and 25 frames of 20 ms
            ASSERT_EQ(MainId(player), "interlude");
            EXPECT_FALSE(profile->IsComicsStepAvailable("intro"));
            // The clip decodes as it is drawn: a drawn frame shows the picture decoded ahead at the last
            // draw that had one due, the first picture at first.
            app.Render();
            EXPECT_EQ(IntroFrameOnScreen(sink->GetFrame()), 0);
            EXPECT_NE(sink->GetFrame()[384 * 1024 + 512] & 0xFFFFFF, 0u); // a picture, not the black window
            player.Frames(25);
            app.Render();
            // Half a second at 25 pictures a second had gone at the first draw.
            const int first = IntroFrameOnScreen(sink->GetFrame());
            EXPECT_GE(first, 11);
            EXPECT_LE(first, 14);
            player.Frames(25);
            app.Render();
            const int later = IntroFrameOnScreen(sink->GetFrame());
            EXPECT_GE(later - first, 12);
            EXPECT_LE(later - first, 13);

            if (click)
                player.Click(kIntroSkip);
            else
                for (int i = 0; i < 250 && MainId(player) == "interlude"; ++i) player.Frames(1);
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

} // namespace

namespace
{

// The middle of a widget of a dialog, or a point at a fraction of its width, on the screen.
misc::FloatVector PointOf(gui::CWindow& dialog, const char* id, float across = 0.5f)
{
    const auto widget = dialog.GetWidget(StringA88(id));
    if (!widget) return misc::FloatVector(-1, -1);
    return dialog.GetOffset() + widget->GetOffset() +
           misc::FloatVector(widget->GetSize().x * across, widget->GetSize().y / 2);
}

template <class T> T* WidgetOf(gui::CWindow& dialog, const char* id)
{
    return dynamic_cast<T*>(dialog.GetWidget(StringA88(id)).get());
}

std::string OptionsXml(const ko::test::TempFolder& folder)
{
    return ReadWholeFile(folder.Path() + "/data/Lantern Hill Games/Attic of Whispers/saves/options.xml");
}

// The number an option of "options.xml" holds; -1 when it is absent.
float SavedOption(const std::string& xml, const std::string& id)
{
    const std::string key = "<option id=\"" + id + "\" value=\"";
    const size_t at = xml.find(key);
    return at == std::string::npos ? -1.0f : std::stof(xml.substr(at + key.size()));
}

const misc::FloatVector kMenuOptions(432 + 80, 360 + 24);

// Options: the sliders and the check box show the options; Cancel drops what was changed, OK keeps it:
// the options and "options.xml" hold it, the music takes the new volume and the screen goes full; the
// next start reads it back.
TEST_F(DemoFeaturesTest, OptionsKeepTheirChangesOnOkAndDropThemOnCancel)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    game::CGameOptions& options = game::CGameOptions::Instance();
    float music = 0;
    {
        ScopedPresentSink sink;
        game::CApp app;
        ASSERT_TRUE(app.Init());
        sink.Register();
        DemoPlayer player(app, clock, *platform);
        const boost::intrusive_ptr<gui::CWindow> menu = OpenMenuWindow(app, clock);
        ASSERT_NE(menu, nullptr);
        MakeTester(player);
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

            player.Click(PointOf(*dialog, "music", 0.25f), 2);
            player.Click(PointOf(*dialog, "full_screen", 0.1f), 10);
            music = musicSlider->GetValue() * 100;
            EXPECT_LT(music, 45);
            EXPECT_GT(music, 5);
            EXPECT_TRUE(fullScreen->IsChecked());
            player.Click(PointOf(*dialog, ok ? "ok" : "cancel"));
            EXPECT_EQ(ChildDialog(*menu), nullptr);
            if (!ok)
            {
                EXPECT_FLOAT_EQ(options.GetMusicVolume(), 60);
                EXPECT_FALSE(options.GetFullScreenMode());
                EXPECT_EQ(OptionsXml(folder), ""); // nothing written
            }
        }
        EXPECT_FLOAT_EQ(options.GetMusicVolume(), music);
        EXPECT_TRUE(options.GetFullScreenMode());
        EXPECT_NEAR(SavedOption(OptionsXml(folder), "music_volume"), music, 0.001);
        EXPECT_NE(OptionsXml(folder).find("<option id=\"full_screen\" value=\"true\""), std::string::npos);
        EXPECT_FLOAT_EQ(game::CTrackManager::Instance().GetVolume(), music);
        EXPECT_FLOAT_EQ(core::CAudioManager::Instance().GetGroupVolume(StringA88("menu")), music);
        app.DoShutdown();
    }
    Reset();
    {
        game::CApp app;
        ASSERT_TRUE(app.Init());
        EXPECT_NEAR(game::CGameOptions::Instance().GetMusicVolume(), music, 0.001);
        EXPECT_TRUE(game::CGameOptions::Instance().GetFullScreenMode());
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

std::string SavesXml(const ko::test::TempFolder& folder)
{
    return ReadWholeFile(folder.Path() + "/data/Lantern Hill Games/Attic of Whispers/saves/saves.xml");
}

const misc::FloatVector kHint(8 + 80, 666 + 24);
const misc::FloatVector kCandle(205, 318);

// How many pixels of the square of the given half side around a point are brighter in the later frame.
int BrighterAround(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after,
                   const misc::FloatVector& at, int half)
{
    int brighter = 0;
    for (int y = int(at.y) - half; y < int(at.y) + half; ++y)
        for (int x = int(at.x) - half; x < int(at.x) + half; ++x)
        {
            const size_t i = size_t(y) * 1024 + size_t(x);
            const auto sum = [](uint32_t p) { return (p & 255) + ((p >> 8) & 255) + ((p >> 16) & 255); };
            brighter += sum(after[i]) > sum(before[i]) + 30;
        }
    return brighter;
}

// Hint spends one of the profile's hints (one use more), both in "saves.xml", and a sparkle lights up over
// the first object still to find (the candle; the ring is still hidden in the chest); finding it puts the
// sparkle out, and the next hint goes to the next object. Without hints left, Hint does nothing.
TEST_F(DemoFeaturesTest, HintSpendsAHintAndSparklesOverTheFirstObjectLeft)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    {
        ScopedPresentSink sink;
        game::CApp app;
        ASSERT_TRUE(app.Init());
        sink.Register();
        DemoPlayer player(app, clock, *platform);
        const boost::intrusive_ptr<gui::CWindow> menu = OpenMenuWindow(app, clock);
        ASSERT_NE(menu, nullptr);
        ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
        game::CProfile* profile = game::CProfileManager::Instance().GetCurrentProfile();
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->GetHintsCount(), 3);
        EXPECT_EQ(profile->GetHintsUseCount(), 0);
        app.Render();
        const std::vector<uint32_t> before = sink->GetFrame();

        player.Click(kHint, 10);
        EXPECT_EQ(profile->GetHintsCount(), 2);
        EXPECT_EQ(profile->GetHintsUseCount(), 1);
        const std::string saves = SavesXml(folder);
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
        player.Click(kHint, 2);
        EXPECT_EQ(profile->GetHintsCount(), 0);
        EXPECT_EQ(profile->GetHintsUseCount(), 3);
        player.Click(kHint, 2);
        EXPECT_EQ(profile->GetHintsCount(), 0);
        EXPECT_EQ(profile->GetHintsUseCount(), 3);
        EXPECT_NE(SavesXml(folder).find("hints_use_count=\"3\""), std::string::npos);
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

} // namespace
