// The demo as a new player meets it: the loading window's bar filling, a start without error lines, the
// profiles dialog asking before it deletes, every refusal said where the player looks, and the hint
// pressed again while an earlier sparkle lives.
#include "DemoFixture.h"
#include "DemoReplay.h"
#include "GameFixture.h"

#include "core/time/Clock.h"
#include "gui/widgets/ClipWidget.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/ListWidget.h"
#include "gui/widgets/SliderWidget.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace ko;
using namespace ko::test;

namespace
{

using DemoRefusalsTest = ko::test::GameAppFixture;

// The lines a log holds at the level Error ("[3]"), but the device's first creation: the headless window
// has no present sink until the test registers one after Init, and the device is made again then.
std::vector<std::string> ErrorLines(const LogCapture& log)
{
    std::vector<std::string> lines;
    for (const std::string& line : log.Lines())
        if (line.find("][3]") != std::string::npos &&
            line.find("Create D3D device failed, result: 8876086c") == std::string::npos)
            lines.push_back(line);
    return lines;
}

// Whether what the level said is drawn: light text on a dark backing in the rectangle.
void ExpectCaptionIn(const std::vector<uint32_t>& frame, int x0, int y0, int x1, int y1)
{
    int dark = 0, light = 0;
    for (int y = std::max(0, y0); y < std::min(768, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(1024, x1); ++x)
        {
            const uint32_t p = frame[size_t(y) * 1024 + x];
            const int sum = int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255);
            dark += sum < 90;
            light += sum > 690;
        }
    EXPECT_GT(dark, 1000);
    EXPECT_GT(light, 100);
}

// With the clock moving on at every reading, the pictures that the load step reads ahead (a time budget a
// frame) take several frames: the progress bar is drawn at fill levels between empty and full, each as
// wide as the progress, and it fades only once it is full.
TEST_F(DemoRefusalsTest, TheLoadingBarFillsAsThePicturesLoad)
{
    CopyDemo(folder.Path(), "1");
    // Without the logos the load step runs at the loading window's first update.
    std::filesystem::remove_all(folder.Path() + "/branch");
    ScopedPresentSink sink;
    game::CApp app;
    ASSERT_TRUE(app.Init());
    sink.Register();
    double now = clock.Now();
    core::SetClockSourceForTests([&now] { return now += 2.5; });
    const boost::intrusive_ptr<game::CLoadWindow> loading = OpenLoadingWindow(app);
    EXPECT_TRUE(app.IsLoadPending());
    std::set<int> widths;
    for (int frame = 0; frame < 40 && app.IsLoadPending(); ++frame)
    {
        // The window sets the bar by the progress as the frame begins.
        const float progress = app.GetLoadingProgress();
        app.Tick();
        app.Render();
        // The bar's row: the brass strip from its left end as far as the progress.
        const std::vector<uint32_t>& pixels = sink->GetFrame();
        int width = 0;
        for (int x = 312; x < 712; ++x)
        {
            const uint32_t p = pixels[size_t(708) * 1024 + x];
            const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            width += r > 140 && g > 100 && b < 80 && r - b > 80;
        }
        if (progress > 0 && progress < 1)
        {
            EXPECT_NEAR(width, progress * 400, 16) << "progress " << progress;
            widths.insert(width);
            // Full colour while it fills.
            auto* bar = WidgetOf<gui::CClipWidget>(*loading, "loading_progress");
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->GetColor().alpha, 255);
        }
    }
    core::SetClockSourceForTests([this] { return clock.Now(); });
    EXPECT_FALSE(app.IsLoadPending());
    EXPECT_FLOAT_EQ(app.GetLoadingProgress(), 1.0f);
    EXPECT_GE(widths.size(), 2u);
    app.DoShutdown();
}

// The profiles dialog of a first run: no way out until a player exists, then Close and Escape; Select and
// Delete without a chosen player say so; Delete asks first, and No keeps the player. The next start of
// the game logs no error line (the first one's only is the missing options file, which the settings
// loader reports as an Error).
TEST_F(DemoRefusalsTest, ProfilesAskBeforeDeletingAndASecondStartLogsNoError)
{
    CopyDemo(folder.Path(), "1");
    {
        LogCapture log;
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        gui::CWindow* profiles = ChildDialog(*menu);
        ASSERT_NE(profiles, nullptr);
        EXPECT_FALSE(IsShown(*profiles, "close"));
        player.Click(PointOf(*profiles, "select"));
        EXPECT_EQ(LabelText(*profiles, "notice"), "Choose a player in the list first.");
        // Escape does not leave while there is no player.
        player.Key(VK_ESCAPE);
        EXPECT_EQ(ChildDialog(*menu), profiles);

        ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
        player.Click(kMenuProfiles);
        profiles = ChildDialog(*menu);
        ASSERT_NE(profiles, nullptr);
        EXPECT_TRUE(IsShown(*profiles, "close"));
        // A second player, then Delete on it: a question first; No keeps it.
        player.Click(PointOf(*profiles, "name"));
        player.Type(u"Guest");
        player.Click(PointOf(*profiles, "create"));
        game::CProfileManager& manager = game::CProfileManager::Instance();
        ASSERT_EQ(manager.EnumProfiles(), 2u);
        // Create made Guest the player and closed the dialog: opened again, Guest is the chosen line.
        EXPECT_EQ(ChildDialog(*menu), nullptr);
        player.Click(kMenuProfiles);
        profiles = ChildDialog(*menu);
        ASSERT_NE(profiles, nullptr);
        player.Click(PointOf(*profiles, "delete"));
        gui::CWindow* question = ChildDialog(*profiles);
        ASSERT_NE(question, nullptr);
        ASSERT_EQ(std::string(question->GetId().c_str()), "confirm");
        // Guest has no game in progress.
        EXPECT_EQ(LabelText(*question, "text"), "Delete the player Guest?");
        EXPECT_EQ(manager.EnumProfiles(), 2u);
        player.Click(profiles->GetOffset() + PointOf(*question, "no"));
        EXPECT_EQ(ChildDialog(*profiles), nullptr);
        EXPECT_EQ(manager.EnumProfiles(), 2u);
        // Escape answers No too; Yes deletes.
        player.Click(PointOf(*profiles, "delete"));
        ASSERT_EQ(DialogId(*profiles), "confirm");
        player.Key(VK_ESCAPE);
        EXPECT_EQ(ChildDialog(*profiles), nullptr);
        EXPECT_EQ(manager.EnumProfiles(), 2u);
        player.Click(PointOf(*profiles, "delete"));
        question = ChildDialog(*profiles);
        ASSERT_NE(question, nullptr);
        player.Click(profiles->GetOffset() + PointOf(*question, "yes"));
        EXPECT_EQ(manager.EnumProfiles(), 1u);
        EXPECT_EQ(manager.GetProfile(std::u16string(u"Guest")), nullptr);
        EXPECT_NE(SavedFile(folder, "saves.xml").find("Tester"), std::string::npos);
        EXPECT_EQ(SavedFile(folder, "saves.xml").find("Guest"), std::string::npos);
        // Tester chosen again, then Escape leaves.
        auto* list = WidgetOf<gui::CListWidget>(*profiles, "players");
        ASSERT_NE(list, nullptr);
        list->SelectLine(0, false);
        player.Click(PointOf(*profiles, "select"));
        EXPECT_EQ(ChildDialog(*menu), nullptr);
        player.Click(kMenuProfiles);
        ASSERT_EQ(DialogId(*menu), "profiles");
        player.Key(VK_ESCAPE);
        EXPECT_EQ(ChildDialog(*menu), nullptr);
        app.DoShutdown();

        // A first run has no options yet: that is no error, and no warning either.
        EXPECT_EQ(ErrorLines(log), std::vector<std::string>());
        EXPECT_EQ(log.Count("options.xml does not exist yet: the options are the defaults"), 1u);
        EXPECT_EQ(log.Count("][2]"), 0u) << "a first start is no damage";
    }
    Reset();
    {
        LogCapture log;
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        run.app.DoShutdown();
        EXPECT_EQ(ErrorLines(log), std::vector<std::string>());
        EXPECT_EQ(log.Count("[lua]"), 0u);
    }
}

// A player's block of "options.xml", empty when there is none.
std::string OptionsBlock(const std::string& xml, const std::u16string& guid)
{
    const size_t begin = xml.find("<profile_options guid=\"" + WideToUtf8(guid) + "\"");
    const size_t end = xml.find("</profile_options>", begin);
    return begin == std::string::npos || end == std::string::npos ? std::string()
                                                                  : xml.substr(begin, end - begin);
}

// Tester sets the music to 0; Guest is made (and current) and deleted. The list then chooses no line, and
// Enter asks for a player instead of making Tester current by a name that is no one's: Tester, chosen,
// comes back with Tester's own options, and Tester's options in "options.xml" stay as they were.
TEST_F(DemoRefusalsTest, AfterTheCurrentPlayerIsDeletedOnlyAPlayerIsChosen)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
    game::CProfileManager& manager = game::CProfileManager::Instance();
    game::CGameOptions& options = game::CGameOptions::Instance();
    const std::u16string tester = manager.GetCurrentProfile()->GetGUID();
    const auto musicShown = [&]
    {
        player.Click(kMenuOptions);
        gui::CWindow* dialog = ChildDialog(*menu);
        EXPECT_EQ(DialogId(*menu), "options");
        return dialog ? WidgetOf<gui::CSliderWidget>(*dialog, "music") : nullptr;
    };
    auto* music = musicShown();
    ASSERT_NE(music, nullptr);
    player.Click(PointOf(*ChildDialog(*menu), "music", 0.02f), 2); // within the thumb's half: 0
    ASSERT_FLOAT_EQ(options.GetMusicVolume(), 0);
    player.Click(PointOf(*ChildDialog(*menu), "ok"));
    const std::string kept = OptionsBlock(SavedFile(folder, "options.xml"), tester);
    ASSERT_NE(kept, "");

    player.Click(kMenuProfiles);
    gui::CWindow* profiles = ChildDialog(*menu);
    ASSERT_NE(profiles, nullptr);
    player.Click(PointOf(*profiles, "name"));
    player.Type(u"Guest");
    player.Click(PointOf(*profiles, "create"));
    ASSERT_EQ(manager.GetCurrentProfile()->GetName(), u"Guest");
    player.Click(kMenuProfiles);
    profiles = ChildDialog(*menu);
    ASSERT_NE(profiles, nullptr);
    player.Click(PointOf(*profiles, "delete"));
    ASSERT_EQ(DialogId(*profiles), "confirm");
    player.Click(profiles->GetOffset() + PointOf(*ChildDialog(*profiles), "yes"));
    ASSERT_EQ(manager.EnumProfiles(), 1u);
    EXPECT_EQ(manager.GetCurrentProfile(), nullptr);
    auto* list = WidgetOf<gui::CListWidget>(*profiles, "players");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetSelectedLine(), -1);

    player.Key(VK_RETURN);
    EXPECT_EQ(LabelText(*profiles, "notice"), "Choose a player in the list first.");
    EXPECT_EQ(manager.GetCurrentProfile(), nullptr);
    ASSERT_EQ(ChildDialog(*menu), profiles);
    // Tester's line, then Enter.
    player.Click(profiles->GetOffset() + list->GetOffset() +
                 misc::FloatVector(list->GetSize().x / 3, list->CalcHeightToFitLines(1) / 2));
    EXPECT_EQ(list->GetSelectedLine(), 0);
    player.Key(VK_RETURN);
    player.Frames(20);
    EXPECT_EQ(ChildDialog(*menu), nullptr);
    ASSERT_NE(manager.GetCurrentProfile(), nullptr);
    EXPECT_EQ(manager.GetCurrentProfile()->GetGUID(), tester);
    EXPECT_FLOAT_EQ(options.GetMusicVolume(), 0);
    music = musicShown();
    ASSERT_NE(music, nullptr);
    EXPECT_FLOAT_EQ(music->GetValue(), 0);
    player.Click(PointOf(*ChildDialog(*menu), "ok"));
    EXPECT_EQ(OptionsBlock(SavedFile(folder, "options.xml"), tester), kept);
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// In the attic: the chest without the key says it is locked, beside it; Hint pressed again while the
// sparkle of the one before lives (and that one collected) keeps the new sparkle moving with no Lua
// report and spends nothing; with no hints left Hint says so beside its button, on a backing that hides
// the line under it. In the menu's levels, Play with nothing chosen and on the locked study say why, and
// a row chosen takes the refusal away.
TEST_F(DemoRefusalsTest, RefusalsAreSaidWhereThePlayerLooks)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
    const DemoLayout layout(DemoFolder());
    app.Render();

    const misc::FloatVector chest = layout.Point("attic/attic_room/chest_area");
    player.Click(chest, 5);
    EXPECT_EQ(Said(), "The chest is locked.");
    app.Render();
    ExpectCaptionIn(sink->GetFrame(), int(chest.x) - 120, int(chest.y) - 90, int(chest.x) + 160,
                    int(chest.y));
    // Said for two seconds.
    player.Frames(110);
    EXPECT_EQ(Said(), "nil");

    player.Click(kHint, 5);
    player.Click(kHint, 5);
    // The first sparkle is gone for good: collected, it takes its own timer along, not the one shown.
    EvalIn("qe_level", "collectgarbage('collect')");
    player.Frames(2);
    app.Render();
    const std::vector<uint32_t> first = sink->GetFrame();
    player.Frames(6);
    app.Render();
    const std::vector<uint32_t>& later = sink->GetFrame();
    const misc::FloatVector target(std::stof(EvalIn("qe_level", "quest.hinted.GetPos().X")),
                                   std::stof(EvalIn("qe_level", "quest.hinted.GetPos().Y")));
    int changed = 0;
    for (int y = int(target.y) - 60; y < int(target.y) + 60; ++y)
        for (int x = int(target.x) - 60; x < int(target.x) + 60; ++x)
            changed += (first[size_t(y) * 1024 + x] & 0xFFFFFFu) != (later[size_t(y) * 1024 + x] & 0xFFFFFFu);
    EXPECT_GT(changed, 50) << "the sparkle stands still";
    EXPECT_EQ(log.Count("[lua]"), 0u);
    EXPECT_EQ(log.Count("Lua Error"), 0u);

    // The second press showed the same object again for nothing; each hinted object found, the next
    // press spends the next hint.
    game::CProfile* profile = game::CProfileManager::Instance().GetCurrentProfile();
    EXPECT_EQ(profile->GetHintsCount(), 2);
    for (const misc::FloatVector& at : {misc::FloatVector(205, 318), misc::FloatVector(330, 590)})
    {
        player.Click(at);
        player.Click(kHint, 5);
    }
    ASSERT_EQ(profile->GetHintsCount(), 0);
    EXPECT_EQ(Said(), "nil");
    player.Click(misc::FloatVector(780, 250)); // the watch, the last hinted
    player.Click(kHint, 5);
    EXPECT_EQ(Said(), "No hints left.");
    app.Render();
    // Under the button, on the shelf, not at the scene's corner above it nor over the box.
    ExpectCaptionIn(sink->GetFrame(), 0, 666 + 48, 176, 768);
    EXPECT_EQ(log.Count("[lua]"), 0u);
    {
        SCOPED_TRACE("nothing shows through the backing");
        // The words are drawn the same with the "Hints left: 0" under them emptied.
        const std::vector<uint32_t> shown = sink->GetFrame();
        const auto number = [](const std::string& expression)
        { return std::stoi(EvalIn("qe_level", "math.floor(" + expression + ")")); };
        const std::string font = "ko.core.g_Application.GetFontManager().GetItem('default')";
        const int x = number("quest.said.x"), y = number("quest.said.y");
        const int w = number(font + ".GetStringWidth(quest.said.text)"), h = number(font + ".PixHeight");
        ASSERT_EQ(EvalIn("qe_level", "tostring(screens.Widget(quest.window, 'hints_left', "
                                     "'ko.gui.CLabelWidget').GetText())"),
                  "Hints left: 0");
        EvalIn("qe_level", "screens.Widget(quest.window, 'hints_left', 'ko.gui.CLabelWidget').SetText('')");
        app.Render();
        int differ = 0;
        for (int py = y; py < y + h; ++py)
            for (int px = x + 1; px < x + w; ++px)
                differ += (shown[size_t(py) * 1024 + px] & 0xFFFFFFu) !=
                          (sink->GetFrame()[size_t(py) * 1024 + px] & 0xFFFFFFu);
        EXPECT_EQ(differ, 0);
    }

    // The names of objects are not drawn over a dialog, and are gone when it closes.
    EvalIn("qe_level", "qe.g_Cursor.Instance().SetHintText('$160', false)");
    EvalIn("main", "ko.core.g_Application.GetMainWindow().get().AddChildWindow(ko.gui.CBaseWindowPtrT("
                   "screens.Load('notice')))");
    player.Frames(2);
    app.Render();
    EXPECT_EQ(EvalIn("qe_level", "tostring(qe.g_Cursor.Instance().GetHintText())"), "");

    // The menu's levels.
    ASSERT_NE(player.Main(), nullptr);
    EvalIn("main", "screens.Close(__cast(ko.core.g_Application.GetMainWindow().get().GetChildWindow().get(), "
                   "'ko.gui.CWindow'))");
    player.Frames(2);
    player.Click(kGameMenu);
    ASSERT_EQ(player.Main(), menu.get());
    player.Click(kMenuLevels);
    gui::CWindow* levels = ChildDialog(*menu);
    ASSERT_NE(levels, nullptr);
    auto* list = WidgetOf<gui::CListWidget>(*levels, "levels");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetSelectedLine(), 0) << "the level the player is at";
    EXPECT_EQ(LabelText(*levels, "step"), "Current level: The Attic");
    // Each refusal goes as a row is chosen.
    const auto row = [&](unsigned line)
    {
        const std::array<int, 4> r = ListRow(*list, line);
        return misc::FloatVector(float(r[0] + r[2]) / 2, float(r[1] + r[3]) / 2);
    };
    list->SelectLine(-1, false); // nothing chosen
    player.Click(PointOf(*levels, "play_level"));
    EXPECT_EQ(LabelText(*levels, "step"), "Choose a level in the list first.");
    player.Click(row(1));
    EXPECT_EQ(LabelText(*levels, "step"), "Current level: The Attic");
    player.Click(PointOf(*levels, "play_level"));
    EXPECT_EQ(ChildDialog(*menu), levels);
    EXPECT_EQ(LabelText(*levels, "step"), "The Study is locked: finish The Attic first.");
    player.Click(row(0));
    EXPECT_EQ(LabelText(*levels, "step"), "Current level: The Attic");
    app.DoShutdown();
    EXPECT_EQ(log.Count("[lua]"), 0u);
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

} // namespace
