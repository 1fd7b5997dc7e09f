// The demo against the habits of its genre, played headless through window messages: hints that are not
// wasted and come back in each level, the count and the list of objects to find through a save, the key
// taken by any part of it, Escape and Enter in the dialogs, the levels list opening on the level the
// player is at (Enter plays it) and asking before a level in progress starts over, names too long for the
// field, the records before any game, and the intro heard without the menu's music.
#include "DemoFixture.h"
#include "GameFixture.h"

#include "gui/widgets/EditWidget.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/ListWidget.h"
#include "gui/widgets/SliderWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace ko;
using namespace ko::test;

namespace
{

using DemoHabitsTest = ko::test::GameAppFixture;

const misc::FloatVector kBook(330, 590), kWatch(780, 250), kBottle(930, 530);

misc::FloatVector MenuButton(int y)
{
    return misc::FloatVector(432 + 80, float(y) + 24);
}

game::CProfile& Profile()
{
    return *game::CProfileManager::Instance().GetCurrentProfile();
}

// The name shown beside the cursor for what is under the pointer; empty over nothing and over an object
// to find.
std::string Hover()
{
    return EvalIn("qe_level", "tostring(cursor_lua_widget.Name())");
}

// The list of objects to find as the level shows it: the names in order, a found one marked "+".
std::string ObjectList()
{
    return EvalIn("qe_level", "(function() local names = {} for _, entry in ipairs(quest.ObjectList()) do "
                              "names[#names + 1] = tostring(entry.name) .. (entry.found and '+' or '') end "
                              "return table.concat(names, ', ') end)()");
}

// The rectangle of the frame that the list of objects takes.
std::vector<uint32_t> ListPanel(const std::vector<uint32_t>& frame)
{
    std::vector<uint32_t> panel;
    for (int y = 8; y < 8 + 212; ++y)
        for (int x = 866; x < 866 + 150; ++x) panel.push_back(frame[size_t(y) * 1024 + x] & 0xFFFFFFu);
    return panel;
}

// A double click on Hint, a press again while the sparkle shows, three presses two seconds apart: each
// spends one hint, on one object; finding it lets the next press spend the next.
TEST_F(DemoHabitsTest, HintPressedAgainWhileItShowsSpendsNothing)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
    app.Render();
    struct Case
    {
        const char* name;
        std::function<void()> press;
        const char* hinted;
        misc::FloatVector at;
    };
    const Case cases[] = {
        {"a double click", [&] { player.DoubleClick(kHint); }, "candle", kCandle},
        {"a press again during the sparkle",
         [&]
         {
             player.Click(kHint, 20);
             player.Click(kHint);
         },
         "book", kBook},
        {"three presses two seconds apart",
         [&]
         {
             for (int i = 0; i < 3; ++i) player.Click(kHint, 100);
         },
         "watch", kWatch},
    };
    int left = 3;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.press();
        --left;
        EXPECT_EQ(Profile().GetHintsCount(), left);
        EXPECT_EQ(Profile().GetHintsUseCount(), 3 - left);
        EXPECT_EQ(EvalIn("qe_level", "tostring(quest.hinted.GetId())"), c.hinted);
        EXPECT_EQ(LabelText(*player.Main(), "hints_left"), "Hints left: " + std::to_string(left));
        player.Click(c.at);
        EXPECT_EQ(EvalIn("qe_level", "tostring(quest.sparkle)"), "nil");
    }
    EXPECT_NE(SavedFile(folder, "saves.xml").find("hints_use_count=\"3\""), std::string::npos);
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// "Found 3 of 7" with the candle and the book found and the key used on the chest stays "Found 3 of 7"
// after Quit and Continue; the list of objects beside the count strikes the same three through, and is
// drawn the same.
TEST_F(DemoHabitsTest, CountAndObjectListStayThroughQuitAndContinue)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    std::vector<uint32_t> panel;
    const std::string atStart =
        "Tall candle, Labelled book, Pocket watch, Corked bottle, Feather, Key, Garnet ring";
    const std::string threeFound =
        "Tall candle+, Labelled book+, Pocket watch, Corked bottle, Feather, Key+, Garnet ring";
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
        // The ring, hidden in the chest, is listed after the objects in sight.
        EXPECT_EQ(ObjectList(), atStart);
        EXPECT_EQ(LabelText(*player.Main(), "found"), "Found 0 of 7");
        app.Render();
        player.Click(kCandle);
        player.Click(kKey);
        player.Click(BoxCell(2)); // the key onto the cursor
        player.Click(kChest);
        EXPECT_EQ(EvalIn("qe_level", "tostring(__cast(quest.scene.FindObjectById('chest', false, true), "
                                     "'qe.CSceneGroup').IsCurrent('open'))"),
                  "true");
        EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "1");
        EXPECT_EQ(LabelText(*player.Main(), "found"), "Found 2 of 7");
        player.Click(kBook);
        EXPECT_EQ(LabelText(*player.Main(), "found"), "Found 3 of 7");
        EXPECT_EQ(ObjectList(), threeFound);
        player.Move(misc::FloatVector(600, 300)); // nothing under the mouse
        app.Render();
        panel = ListPanel(sink->GetFrame());
        ExpectGoldenProbe(sink->GetFrame(), "demo_objects_list_three_found", 866, 8, 150, 212);

        platform->InjectMessage(nullptr, WM_CLOSE);
        app.Run();
        app.DoShutdown();
    }
    Reset();
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_TRUE(IsShown(*menu, "continue"));
        player.Click(kMenuPlay); // Continue
        ASSERT_EQ(MainId(player), "game");
        EXPECT_EQ(ChildDialog(*player.Main()), nullptr);
        EXPECT_EQ(EvalIn("qe_level", "quest.total"), "7");
        EXPECT_EQ(LabelText(*player.Main(), "found"), "Found 3 of 7");
        EXPECT_EQ(ObjectList(), threeFound);
        player.Move(misc::FloatVector(600, 300));
        app.Render();
        EXPECT_TRUE(ListPanel(sink->GetFrame()) == panel) << "the list is drawn otherwise after Continue";

        // The next find counts on from there and goes into the box last: its place in the order is after
        // the book's (the used key's left a gap), not a second one of the book's.
        app.Render();
        player.Click(kBottle);
        EXPECT_EQ(LabelText(*player.Main(), "found"), "Found 4 of 7");
        EXPECT_EQ(
            EvalIn("qe_level", "tostring(quest.scene.FindObjectById('bottle', true, true).GetUserData())"),
            "found 4");
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// The key of the attic named and taken by any part of it: the hole of its bow, the bow's rim, the gap
// between its bits, as well as its shaft. Points of the 104 x 48 picture, drawn at 92 x 42 turned by
// -0.3 about the key's place.
TEST_F(DemoHabitsTest, TheKeyIsTakenByItsRing)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
    app.Render();
    const auto onScreen = [](float px, float py)
    {
        const float x = (px - 52) * 92 / 104, y = (py - 24) * 42 / 48, c = std::cos(-0.3f),
                    s = std::sin(-0.3f);
        return kKey + misc::FloatVector(c * x - s * y, s * x + c * y);
    };
    const std::pair<const char*, misc::FloatVector> points[] = {
        {"the shaft", onScreen(60, 24)},
        {"the bow's rim", onScreen(7, 24)},
        {"between the bits", onScreen(89, 36)},
        {"the hole of the bow", onScreen(22, 24)},
    };
    for (const auto& [part, at] : points)
    {
        SCOPED_TRACE(part);
        player.Move(misc::FloatVector(600, 300));
        player.Move(at);
        app.Render();
        EXPECT_EQ(EvalIn("qe_level", "tostring(qe.g_Cursor.Instance().GetHintText())"), "Key");
    }
    player.Click(points[3].second);
    EXPECT_EQ(EvalIn("qe_level", "tostring(quest.scene.FindObjectById('key', true, "
                                 "true).ReadObjectFlag(qe.CBaseSceneObject.ObjectFlagRemoved))"),
              "true");
    EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "1");
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// Escape closes the dialog on top as its Close, Back or Cancel does: the menu's Levels, Options (the
// music moved is put back), Records and Profiles; in a level it opens the menu; over a level it closes
// the word that the level is done (the next one starts) and the drawer's dials. Enter in the name field
// presses Create.
TEST_F(DemoHabitsTest, EscapeClosesTheDialogOnTopAndEnterCreates)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
    game::CGameOptions& options = game::CGameOptions::Instance();

    for (const auto& [button, dialog] : {std::pair{290, "levels"}, std::pair{360, "options"},
                                         std::pair{430, "records"}, std::pair{500, "profiles"}})
    {
        SCOPED_TRACE(dialog);
        player.Click(MenuButton(button));
        ASSERT_EQ(DialogId(*menu), dialog);
        if (std::string(dialog) == "options")
        {
            player.Click(PointOf(*ChildDialog(*menu), "music", 0.1f), 2);
            EXPECT_LT(options.GetMusicVolume(), 30);
        }
        player.Key(VK_ESCAPE);
        player.Frames(20);
        EXPECT_EQ(ChildDialog(*menu), nullptr);
    }
    EXPECT_FLOAT_EQ(options.GetMusicVolume(), 60);
    EXPECT_FLOAT_EQ(game::CTrackManager::Instance().GetVolume(), 60);

    // Enter in the name field.
    player.Click(MenuButton(500));
    gui::CWindow* profiles = ChildDialog(*menu);
    ASSERT_NE(profiles, nullptr);
    player.Click(PointOf(*profiles, "name"));
    player.Type(u"Guest");
    player.Key(VK_RETURN);
    EXPECT_NE(game::CProfileManager::Instance().GetProfile(std::u16string(u"Guest")), nullptr);
    // As Create: the new player is current and the dialog closes.
    EXPECT_EQ(Profile().GetName(), u"Guest");
    player.Frames(20);
    EXPECT_EQ(ChildDialog(*menu), nullptr);

    // In a level, Escape is the way to the menu.
    player.Click(kMenuPlay);
    player.Click(kIntroSkip);
    ASSERT_EQ(MainId(player), "game");
    player.Key(VK_ESCAPE);
    EXPECT_EQ(player.Main(), menu.get());
    player.Click(kMenuPlay); // Continue
    ASSERT_EQ(MainId(player), "game");

    // The word that the attic is done: Escape goes on to the study.
    EvalIn("main", "OnLevelDone('attic')");
    player.Frames(25);
    ASSERT_EQ(DialogId(*player.Main()), "level_done");
    player.Key(VK_ESCAPE);
    player.Frames(20);
    ASSERT_EQ(MainId(player), "game");
    EXPECT_EQ(ChildDialog(*player.Main()), nullptr);
    EXPECT_EQ(EvalIn("qe_level", "quest.id"), "study");

    // The drawer's dials: Escape leaves them, the drawer shut.
    app.Render();
    player.Click(misc::FloatVector(780, 470));
    ASSERT_EQ(DialogId(*player.Main()), "drawer_lock");
    player.Key(VK_ESCAPE);
    player.Frames(20);
    EXPECT_EQ(ChildDialog(*player.Main()), nullptr);
    EXPECT_EQ(EvalIn("qe_level", "tostring(__cast(quest.scene.FindObjectById('drawer', false, true), "
                                 "'qe.CSceneGroup').IsCurrent('open'))"),
              "false");
    player.Key(VK_ESCAPE);
    EXPECT_EQ(player.Main(), menu.get());
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// A first run's player types a name at once, without a click on the field: the field takes it, and Enter
// creates the player. Opened again, with no name typed, Enter selects the player chosen in the list; and
// the dialog takes letters at once again.
TEST_F(DemoHabitsTest, AFirstRunTakesANameTypedAtOnce)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_EQ(DialogId(*menu), "profiles");
    gui::CWindow* profiles = ChildDialog(*menu);
    player.Type(u"Tester");
    EXPECT_EQ(WidgetOf<gui::CEditWidget>(*profiles, "name")->GetText(), u"Tester");
    EXPECT_FALSE(IsShown(*profiles, "prompt"));
    player.Key(VK_RETURN);
    ASSERT_NE(game::CProfileManager::Instance().GetCurrentProfile(), nullptr);
    EXPECT_EQ(Profile().GetName(), u"Tester");
    player.Frames(20);
    EXPECT_EQ(ChildDialog(*menu), nullptr);

    player.Click(MenuButton(500));
    ASSERT_EQ(DialogId(*menu), "profiles");
    player.Key(VK_RETURN);
    player.Frames(20);
    EXPECT_EQ(ChildDialog(*menu), nullptr);
    EXPECT_EQ(game::CProfileManager::Instance().EnumProfiles(), 1u);
    player.Click(MenuButton(500));
    ASSERT_EQ(DialogId(*menu), "profiles");
    player.Type(u"Guest");
    EXPECT_EQ(WidgetOf<gui::CEditWidget>(*ChildDialog(*menu), "name")->GetText(), u"Guest");
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// Enter in the drawer's lock presses Open: a wrong code is told and the lock stays; the code opens the
// drawer.
TEST_F(DemoHabitsTest, EnterOpensTheDrawersLock)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(PlayStudyFromANewProfile(player, *menu));
    EvalIn("qe_level", "study.OpenDrawer()");
    player.Frames(25);
    ASSERT_EQ(DialogId(*player.Main()), "drawer_lock");
    gui::CWindow* lock = ChildDialog(*player.Main());
    player.Key(VK_RETURN);
    EXPECT_EQ(ChildDialog(*player.Main()), lock);
    EXPECT_EQ(LabelText(*lock, "notice"), "That is not the code: the drawer stays shut.");
    EvalIn("qe_level", "(function() drawer_game.digits = {4, 7, 2} end)()"); // the code
    player.Key(VK_RETURN);
    player.Frames(20);
    EXPECT_EQ(ChildDialog(*player.Main()), nullptr);
    EXPECT_EQ(EvalIn("qe_level", "tostring(__cast(quest.scene.FindObjectById('drawer', false, true), "
                                 "'qe.CSceneGroup').IsCurrent('open'))"),
              "true");
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// The game closed on the word that the attic is done: Continue at the next start comes back to that word
// over the attic with every object found, and its Continue starts the study.
TEST_F(DemoHabitsTest, AQuitOnTheWordBetweenLevelsComesBackToIt)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
        app.Render();
        for (const misc::FloatVector& at :
             {kCandle, kBook, kWatch, kBottle, misc::FloatVector(750, 392), kKey, BoxCell(6), kChest})
            player.Click(at);
        app.Render();
        player.Click(misc::FloatVector(560, 532)); // the ring, the last find
        AwaitLevelsWord(player);
        ASSERT_EQ(DialogId(*player.Main()), "level_done");
        EXPECT_EQ(EvalIn("qe_level", "quest.id"), "attic");
        EXPECT_TRUE(Profile().IsLevelStepAvailable("attic"));
        platform->InjectMessage(nullptr, WM_CLOSE);
        app.Run();
        app.DoShutdown();
    }
    Reset();
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_TRUE(IsShown(*menu, "continue"));
        player.Click(kMenuPlay); // Continue
        ASSERT_EQ(MainId(player), "game");
        EXPECT_EQ(EvalIn("qe_level", "quest.id"), "attic");
        EXPECT_EQ(LabelText(*player.Main(), "found"), "Found 7 of 7");
        ASSERT_NO_FATAL_FAILURE(LeaveLevelDone(player));
        EXPECT_EQ(EvalIn("qe_level", "quest.id"), "study");
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// Each level starts with its own three hints: the attic's spent, the study still has three; the study's
// count is kept through the menu and Continue.
TEST_F(DemoHabitsTest, HintsComeBackInTheStudy)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
    app.Render();
    for (const misc::FloatVector& at : {kCandle, kBook})
    {
        player.Click(kHint);
        player.Click(at);
    }
    player.Click(kHint);
    ASSERT_EQ(Profile().GetHintsCount(), 0);

    EvalIn("main", "OnLevelDone('attic')");
    player.Frames(2);
    ASSERT_NO_FATAL_FAILURE(LeaveLevelDone(player));
    ASSERT_EQ(EvalIn("qe_level", "quest.id"), "study");
    EXPECT_EQ(Profile().GetHintsCount(), 3);
    EXPECT_EQ(LabelText(*player.Main(), "hints_left"), "Hints left: 3");
    app.Render();
    player.Click(kHint);
    EXPECT_EQ(Profile().GetHintsCount(), 2);

    player.Click(kGameMenu);
    ASSERT_EQ(player.Main(), menu.get());
    player.Click(kMenuPlay); // Continue
    ASSERT_EQ(EvalIn("qe_level", "quest.id"), "study");
    EXPECT_EQ(Profile().GetHintsCount(), 2);
    EXPECT_EQ(LabelText(*player.Main(), "hints_left"), "Hints left: 2");
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// With the study in progress, Play on the finished attic in the Levels list asks first: No keeps the
// study, the question's Play starts the attic anew.
TEST_F(DemoHabitsTest, LevelsListAsksBeforeALevelInProgressStartsOver)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(PlayStudyFromANewProfile(player, *menu));
    player.Click(kGameMenu);
    ASSERT_EQ(player.Main(), menu.get());

    const auto playAttic = [&]
    {
        player.Click(MenuButton(290));
        gui::CWindow* levels = ChildDialog(*menu);
        EXPECT_NE(levels, nullptr);
        if (!levels) return static_cast<gui::CWindow*>(nullptr);
        WidgetOf<gui::CListWidget>(*levels, "levels")->SelectLine(0, false);
        player.Click(PointOf(*levels, "play_level"));
        return levels;
    };
    gui::CWindow* levels = playAttic();
    ASSERT_NE(levels, nullptr);
    gui::CWindow* question = ChildDialog(*levels);
    ASSERT_NE(question, nullptr);
    ASSERT_EQ(std::string(question->GetId().c_str()), "confirm");
    EXPECT_EQ(LabelText(*question, "text"),
              "The Study is in progress and would start again from the beginning. Play The Attic now?");
    player.Click(levels->GetOffset() + PointOf(*question, "no"));
    EXPECT_EQ(ChildDialog(*levels), nullptr);
    EXPECT_EQ(ChildDialog(*menu), levels);
    EXPECT_EQ(Profile().GetStep(), u"study");
    player.Key(VK_ESCAPE);
    player.Frames(20);
    ASSERT_EQ(ChildDialog(*menu), nullptr);

    levels = playAttic();
    ASSERT_NE(levels, nullptr);
    question = ChildDialog(*levels);
    ASSERT_NE(question, nullptr);
    player.Click(levels->GetOffset() + PointOf(*question, "yes"));
    ASSERT_EQ(MainId(player), "game");
    EXPECT_EQ(EvalIn("qe_level", "quest.id"), "attic");
    EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "0");
    EXPECT_EQ(Profile().GetStep(), u"attic");
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// Levels opens on the level the player is at, so Enter plays it at once: the attic taken up with what was
// found in it, then, from the study, the study.
TEST_F(DemoHabitsTest, EnterInLevelsPlaysTheLevelThePlayerIsAt)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
    app.Render();
    player.Click(kCandle);
    const auto enterInLevels = [&](int row)
    {
        player.Click(kGameMenu);
        ASSERT_EQ(player.Main(), menu.get());
        player.Click(MenuButton(290));
        gui::CWindow* levels = ChildDialog(*menu);
        ASSERT_NE(levels, nullptr);
        EXPECT_EQ(WidgetOf<gui::CListWidget>(*levels, "levels")->GetSelectedLine(), row);
        player.Key(VK_RETURN);
        ASSERT_EQ(MainId(player), "game");
        EXPECT_EQ(ChildDialog(*player.Main()), nullptr);
    };
    ASSERT_NO_FATAL_FAILURE(enterInLevels(0));
    EXPECT_EQ(EvalIn("qe_level", "quest.id"), "attic");
    EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "1") << "taken up";
    EvalIn("main", "OnLevelDone('attic')");
    player.Frames(2);
    ASSERT_NO_FATAL_FAILURE(LeaveLevelDone(player));
    ASSERT_NO_FATAL_FAILURE(enterInLevels(1));
    EXPECT_EQ(EvalIn("qe_level", "quest.id"), "study");
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// Up and Down choose the row above or below in Levels, as a click on it does, and stop at the ends: the
// locked study chosen so, Enter says so, and Up back on the attic clears that and Enter plays it. In
// Profiles they choose the player while the name field is empty (Enter selects the one chosen); in a
// field being typed in they move its caret and leave the list alone.
TEST_F(DemoHabitsTest, UpAndDownChooseInTheLists)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));

    player.Click(MenuButton(290));
    gui::CWindow* levels = ChildDialog(*menu);
    ASSERT_NE(levels, nullptr);
    auto* rows = WidgetOf<gui::CListWidget>(*levels, "levels");
    ASSERT_NE(rows, nullptr);
    const std::string current = "Current level: The Attic";
    const struct
    {
        WPARAM key;
        int row;
        const char* step;
    } steps[] = {{VK_DOWN, 1, ""},
                 {VK_RETURN, 1, "The Study is locked: finish The Attic first."},
                 {VK_DOWN, 1, "The Study is locked: finish The Attic first."},
                 {VK_UP, 0, ""},
                 {VK_UP, 0, ""}};
    for (const auto& [key, row, step] : steps)
    {
        SCOPED_TRACE(std::to_string(key) + " to " + std::to_string(row));
        player.Key(key);
        ASSERT_EQ(ChildDialog(*menu), levels);
        EXPECT_EQ(rows->GetSelectedLine(), row);
        EXPECT_EQ(LabelText(*levels, "step"), *step ? step : current);
    }
    player.Key(VK_RETURN);
    ASSERT_EQ(MainId(player), "game");
    EXPECT_EQ(EvalIn("qe_level", "quest.id"), "attic");
    player.Key(VK_ESCAPE);
    ASSERT_EQ(player.Main(), menu.get());

    // A second player, then back to the first by the keys alone.
    player.Click(MenuButton(500));
    gui::CWindow* profiles = ChildDialog(*menu);
    ASSERT_NE(profiles, nullptr);
    player.Type(u"Guest");
    player.Key(VK_RETURN);
    player.Frames(20);
    ASSERT_EQ(Profile().GetName(), u"Guest");
    player.Click(MenuButton(500));
    profiles = ChildDialog(*menu);
    ASSERT_NE(profiles, nullptr);
    auto* players = WidgetOf<gui::CListWidget>(*profiles, "players");
    auto* field = WidgetOf<gui::CEditWidget>(*profiles, "name");
    ASSERT_TRUE(players && field);
    ASSERT_TRUE(field->IsFocused());
    const int guest = int(players->FindLine(u"Guest")), tester = int(players->FindLine(u"Tester"));
    ASSERT_EQ(players->GetSelectedLine(), guest);
    // Typed in, the field keeps its keys: Up to the start, Down to the end.
    player.Type(u"Ab");
    player.Key(VK_UP);
    EXPECT_EQ(field->GetCaretPos(), 0);
    player.Key(VK_DOWN);
    EXPECT_EQ(field->GetCaretPos(), 2);
    EXPECT_EQ(players->GetSelectedLine(), guest);
    player.Key(VK_BACK);
    player.Key(VK_BACK);
    ASSERT_EQ(field->GetText(), u"");
    player.Key(tester < guest ? VK_UP : VK_DOWN);
    EXPECT_EQ(players->GetSelectedLine(), tester);
    player.Key(VK_RETURN);
    player.Frames(20);
    EXPECT_EQ(ChildDialog(*menu), nullptr);
    EXPECT_EQ(Profile().GetName(), u"Tester");
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// A letter typed beyond the name field's length is refused with a word. Before any game ends, the Records
// window says that there are none yet.
TEST_F(DemoHabitsTest, LongNamesAreRefusedWithAWordAndNoRecordsAreSaid)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    gui::CWindow* profiles = ChildDialog(*menu);
    ASSERT_NE(profiles, nullptr);
    auto* field = WidgetOf<gui::CEditWidget>(*profiles, "name");
    ASSERT_NE(field, nullptr);
    const std::string refusal = "A name can be at most 24 characters long.";
    player.Click(PointOf(*profiles, "name"));
    player.Type(u"Abcdefghijklmnopqrstuvwx");
    EXPECT_EQ(LabelText(*profiles, "notice"), "");
    player.Type(u"y");
    EXPECT_EQ(field->GetText(), u"Abcdefghijklmnopqrstuvwx");
    EXPECT_EQ(LabelText(*profiles, "notice"), refusal);

    for (int i = 0; i < 24; ++i) player.Key(VK_BACK);
    player.Type(u"Tester");
    player.Key(VK_RETURN);
    player.Click(PointOf(*profiles, "select"));
    ASSERT_EQ(ChildDialog(*menu), nullptr);
    player.Click(MenuButton(430));
    gui::CWindow* records = ChildDialog(*menu);
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(std::string(records->GetId().c_str()), "records");
    EXPECT_TRUE(IsShown(*records, "empty"));
    EXPECT_FALSE(IsShown(*records, "table"));
    EXPECT_EQ(LabelText(*records, "empty"), "No records yet: finish the game to enter the first one.");
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// Under the intro only the clip's sound track is heard: once the menu's music has faded out (a second
// after Play), the mix is the same, sample for sample, as that of a run whose music volume is 0. Before
// Play the two runs differ by the menu's music.
TEST_F(DemoHabitsTest, TheMenuMusicIsSilentUnderTheIntro)
{
    struct Heard
    {
        float beforePlay = 0;
        std::vector<float> intro;
    };
    const auto run = [&](bool music)
    {
        Heard heard;
        CopyDemo(folder.Path(), "1");
        {
            DemoRun run(clock, platform);
            EXPECT_NO_FATAL_FAILURE(run.Start(clock, platform));
            auto& [sink, app, player, menu] = run;
            EXPECT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
            if (!music)
            {
                EXPECT_EQ(EvalIn("main", "(function() local options = game.g_GameOptions.Instance() "
                                         "options.SetMusicVolume(0) options.ApplyMusicChanges() end)()"),
                          "nil");
            }
            player.Frames(60); // the menu's music fades in over a second
            ScopedCaptureOutput::Output()->Clear();
            player.Frames(25);
            heard.beforePlay = PeakLevel(ScopedCaptureOutput::Output()->GetSamples());
            player.Click(kMenuPlay, 75);
            EXPECT_EQ(MainId(player), "interlude");
            ScopedCaptureOutput::Output()->Clear();
            player.Frames(100);
            EXPECT_EQ(MainId(player), "interlude");
            heard.intro = ScopedCaptureOutput::Output()->GetSamples();
            app.DoShutdown();
        }
        Reset();
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            std::filesystem::remove_all(entry.path());
        return heard;
    };
    const Heard withMusic = run(true);
    const Heard without = run(false);
    EXPECT_GT(withMusic.beforePlay, 0.01f);
    EXPECT_EQ(without.beforePlay, 0.0f);
    ASSERT_GT(withMusic.intro.size(), 44100u);
    EXPECT_GT(PeakLevel(withMusic.intro), 0.01f); // the clip's track
    ASSERT_EQ(withMusic.intro.size(), without.intro.size());
    size_t differ = 0;
    for (size_t i = 0; i < withMusic.intro.size(); ++i) differ += withMusic.intro[i] != without.intro[i];
    EXPECT_EQ(differ, 0u);
}

} // namespace

// The name beside the cursor and the hand tell what is under the pointer now: they go when the pointer
// leaves the window, when the chest opens under a still pointer (the ring it shows is found by eye), when
// a dialog comes over the object the hand was on, and after Continue; they come back with the pointer.
TEST_F(DemoHabitsTest, TheHoverFollowsWhatIsUnderThePointer)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
    const gui::CCursor& cursor = gui::CCursor::Instance();
    app.Render();
    player.Move(kChest);
    EXPECT_EQ(Hover(), "Chest");
    EXPECT_EQ(cursor.GetCursor(), gui::CCursor::CursorHand);

    {
        SCOPED_TRACE("the pointer leaves the window");
        platform->PointerLeaves();
        player.Frames(1);
        EXPECT_EQ(Hover(), "");
        EXPECT_EQ(cursor.GetCursor(), gui::CCursor::CursorPointer);
        player.Move(kChest);
        EXPECT_EQ(Hover(), "Chest");
        EXPECT_EQ(cursor.GetCursor(), gui::CCursor::CursorHand);
    }
    {
        SCOPED_TRACE("the chest opens under the pointer");
        player.Click(kKey);
        player.Click(BoxCell(1));               // the key onto the cursor
        const misc::FloatVector ring(560, 532); // under the chest's lid until it opens
        player.Move(ring);
        EXPECT_EQ(Hover(), "Chest");
        player.Click(ring);
        ASSERT_EQ(EvalIn("qe_level", "tostring(__cast(quest.scene.FindObjectById('chest', false, true), "
                                     "'qe.CSceneGroup').IsCurrent('open'))"),
                  "true");
        EXPECT_EQ(EvalIn("qe_level", "tostring(qe.g_Cursor.Instance().GetHintText())"), "Garnet ring");
        EXPECT_EQ(Hover(), "");
        EXPECT_EQ(cursor.GetCursor(), gui::CCursor::CursorPointer);
    }
    {
        SCOPED_TRACE("Continue on the word that the level is done");
        EvalIn("main", "OnLevelDone('attic')");
        player.Frames(2);
        ASSERT_NO_FATAL_FAILURE(LeaveLevelDone(player));
        ASSERT_EQ(EvalIn("qe_level", "quest.id"), "study");
        player.Frames(2);
        EXPECT_EQ(cursor.GetCursor(), gui::CCursor::CursorPointer);
    }
    {
        SCOPED_TRACE("a dialog opens over the object");
        app.Render();
        const misc::FloatVector drawer(780, 470);
        player.Move(drawer);
        EXPECT_EQ(cursor.GetCursor(), gui::CCursor::CursorHand);
        player.Click(drawer);
        ASSERT_EQ(DialogId(*player.Main()), "drawer_lock");
        EXPECT_EQ(Hover(), "");
        EXPECT_EQ(cursor.GetCursor(), gui::CCursor::CursorPointer);
    }
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// A script moving the level's game window as far as a number goes, either way: the hover, which maps the
// cursor into the scene at every frame, stays within what an int holds while frames are drawn, and with
// the window back in place it names what is under the pointer again.
TEST_F(DemoHabitsTest, TheHoverHoldsWithTheGameWindowMovedAsFarAsANumberGoes)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
    app.Render();
    player.Move(kChest);
    ASSERT_EQ(Hover(), "Chest");
    const std::string window = "ko.core.g_Application.GetMainWindow().get()";
    for (const char* offset : {"-1e308", "1e308", "-3e9", "3e9", "0"})
    {
        SCOPED_TRACE(offset);
        EvalIn("main", window + ".SetOffset(" + offset + ", " + offset + ")");
        player.Frames(2);
        app.Render();
        player.Move(kChest + misc::FloatVector(1, 1));
        app.Render();
    }
    player.Move(kChest);
    EXPECT_EQ(Hover(), "Chest");
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}
