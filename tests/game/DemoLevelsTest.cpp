#include "DemoFixture.h"
#include "GameFixture.h"

#include "core/files/Crc.h"
#include "game/minigames/MiniGameWidget.h"
#include "game/records/RecordTable.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/ListWidget.h"
#include "support/SmallTmpfs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace ko;
using namespace ko::test;

namespace
{

using DemoLevelsTest = ko::test::GameAppFixture;

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

const misc::FloatVector kDialogBack(212 + 330 + 80, 164 + 350 + 24);

// The lines of the Levels dialog, opened from the menu and closed again, then its line of the step when it
// has one.
std::vector<std::u16string> LevelsLines(DemoPlayer& player, gui::CWindow& menu)
{
    std::vector<std::u16string> lines;
    player.Click(kMenuLevels);
    gui::CWindow* levels = ChildDialog(menu);
    if (!levels || std::string(levels->GetId().c_str()) != "levels") return lines;
    auto* list = dynamic_cast<gui::CListWidget*>(levels->GetWidget(StringA88("levels")).get());
    for (unsigned i = 0; list && i < list->EnumLines(); ++i) lines.push_back(list->GetLine(i));
    if (auto* step = dynamic_cast<gui::CLabelWidget*>(levels->GetWidget(StringA88("step")).get()))
        if (!step->GetText().empty()) lines.push_back(step->GetText());
    player.Click(kDialogBack);
    return lines;
}

// The first part of a game: a new profile, Play, three objects of "attic" found (candle, book, watch),
// then Menu, which saves the level.
void PlayThreeAtticObjects(DemoPlayer& player, game::CApp& app, gui::CWindow& menu)
{
    ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, menu));
    app.Render();
    for (const misc::FloatVector& at :
         {misc::FloatVector(205, 318), misc::FloatVector(330, 590), misc::FloatVector(780, 250)})
        player.Click(at);
    EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "3");
    app.Render();
    player.Click(kGameMenu);
    ASSERT_EQ(player.Main(), &menu);
}

// The objects whose removed flag is set in the scene of the level being played, in scene order.
std::string RemovedObjects()
{
    return EvalIn("qe_level", "(function() local ids = {} local objects = quest.scene.GetObjects() "
                              "while not objects.IsEnd() do local o = objects.Get().get() "
                              "if o.ReadObjectFlag(qe.CBaseSceneObject.ObjectFlagRemoved) then "
                              "ids[#ids + 1] = tostring(o.GetId()) end objects.Next() end "
                              "return table.concat(ids, ' ') end)()");
}

// "study" played to the end: a hint, four objects, the drawer's lock turned to the code and opened (the
// mini-game's result is 1), the letter from the drawer; then the end's points, the record at place 1
// with the game's GUID and the records window marking that place.
TEST_F(DemoLevelsTest, DemoStudyDrawerGameAndTheEndEnterTheRecords)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
    app.Render();
    player.Click(misc::FloatVector(205, 318)); // the candle
    ASSERT_NO_FATAL_FAILURE(FindTheRestOfTheAttic(player, app));
    game::CProfile* profile = game::CProfileManager::Instance().GetCurrentProfile();
    ASSERT_NE(profile, nullptr);
    const std::u16string gameGuid = profile->GetGameGUID();
    EXPECT_FALSE(gameGuid.empty());

    app.Render();
    EXPECT_EQ(EvalIn("qe_level", "quest.total"), "5");
    player.Click(misc::FloatVector(8 + 80, 666 + 24)); // Hint
    EXPECT_EQ(profile->GetHintsCount(), 2);
    for (const misc::FloatVector& at : {misc::FloatVector(680, 322), misc::FloatVector(226, 558),
                                        misc::FloatVector(890, 342), misc::FloatVector(240, 112)})
    {
        player.Click(at);
    }
    EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "4");

    player.Click(misc::FloatVector(780, 470)); // the drawer: its lock opens over the game
    ASSERT_NE(player.Main(), nullptr);
    const boost::intrusive_ptr<gui::CWindow> lock(ChildDialog(*player.Main()));
    ASSERT_NE(lock, nullptr);
    ASSERT_EQ(std::string(lock->GetId().c_str()), "drawer_lock");
    auto* dials = dynamic_cast<kominigames::CMiniGameWidget*>(lock->GetWidget(StringA88("dials")).get());
    ASSERT_NE(dials, nullptr);
    // The lock lies clear of the note with the code (700..860 x 150..250 of the study's picture).
    EXPECT_LE(lock->GetOffset().x + lock->GetSize().x, 700.0f);
    // A wrong code leaves the lock shut, and the lock says so.
    player.Click(kLockOpen);
    EXPECT_EQ(ChildDialog(*player.Main()), lock.get());
    auto* notice = dynamic_cast<gui::CLabelWidget*>(lock->GetWidget(StringA88("notice")).get());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->GetText(), u"That is not the code: the drawer stays shut.");
    // 4 7 2: four up, three down, two up.
    for (int i = 0; i < 4; ++i) player.Click(DialArrow(0, true), 2);
    for (int i = 0; i < 3; ++i) player.Click(DialArrow(1, false), 2);
    for (int i = 0; i < 2; ++i) player.Click(DialArrow(2, true), 2);
    EXPECT_EQ(EvalIn("qe_level", "table.concat(drawer_game.digits, ' ')"), "4 7 2");
    player.Click(kLockOpen);
    EXPECT_EQ(dials->GetGameResult(), 1.0f);
    EXPECT_EQ(ChildDialog(*player.Main()), nullptr);
    EXPECT_EQ(EvalIn("qe_level", "tostring(__cast(quest.scene.FindObjectById('drawer', false, true), "
                                 "'qe.CSceneGroup').IsCurrent('open'))"),
              "true");

    // Taken up again, the drawer stays open with the letter in sight.
    player.Click(kGameMenu);
    player.Click(kMenuPlay); // Continue
    ASSERT_NE(player.Main(), nullptr);
    EXPECT_EQ(EvalIn("qe_level", "quest.id"), "study");
    EXPECT_EQ(EvalIn("qe_level", "tostring(__cast(quest.scene.FindObjectById('drawer', false, true), "
                                 "'qe.CSceneGroup').IsCurrent('open'))"),
              "true");
    EXPECT_EQ(EvalIn("qe_level", "tostring(quest.scene.FindObjectById('letter', false, "
                                 "true).ReadObjectFlag(qe.CBaseSceneObject.ObjectFlagHidden))"),
              "false");
    EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "4");
    app.Render();
    player.Click(misc::FloatVector(780, 424)); // the letter in the drawer, the last find
    AwaitLevelsWord(player);
    EXPECT_TRUE(profile->IsLevelStepAvailable("study"));
    EXPECT_EQ(profile->GetLevelState(), game::CProfile::LevelStateTypeFinished);
    // Twelve objects at 100 and the two hints left at 50.
    EXPECT_EQ(profile->GetPointsCount(), 1300);
    game::CRecordTable& records = game::CRecordTable::Instance();
    EXPECT_EQ(records.GetLastRecordPos(), 1);
    ASSERT_FALSE(records.GetList().empty());
    EXPECT_EQ(records.GetList().front().Name, u"Tester");
    EXPECT_EQ(records.GetList().front().Score, 1300);
    EXPECT_EQ(records.GetList().front().m_Key, gameGuid);

    // The letter that ends the story comes first, over the faded study, with the player's name.
    ASSERT_EQ(MainId(player), "game");
    gui::CWindow* letter = ChildDialog(*player.Main());
    ASSERT_NE(letter, nullptr);
    ASSERT_EQ(std::string(letter->GetId().c_str()), "letter");
    auto* text = WidgetOf<gui::CLabelWidget>(*letter, "text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText().rfind(u"My dear Tester,", 0), 0u);
    player.Frames(60); // the fade is over
    app.Render();
    // Around the letter the whole window is black: the study, and the bar below it with the box and
    // the Hint and Menu buttons.
    for (const auto& [x, y] : {std::pair{100, 100}, std::pair{980, 600}, std::pair{600, 700},
                               std::pair{88, 690}, std::pair{936, 690}, std::pair{500, 760}})
        EXPECT_EQ(sink->GetFrame()[size_t(y) * 1024 + size_t(x)] & 0xFFFFFF, 0u) << x << "," << y;
    player.Click(PointOf(*letter, "next"));

    // The end's score over the menu, then the records with the first place marked.
    EXPECT_EQ(player.Main(), menu.get());
    gui::CWindow* end = ChildDialog(*menu);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(std::string(end->GetId().c_str()), "the_end");
    player.Click(PointOf(*end, "records"));
    gui::CWindow* table = ChildDialog(*menu);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(std::string(table->GetId().c_str()), "records");
    EXPECT_FALSE(IsShown(*table, "empty"));
    app.Render();
    ExpectGoldenProbe(sink->GetFrame(), "demo_records_first_place", 312, 172, 400, 72);
    player.Click(misc::FloatVector(262 + 170 + 80, 104 + 490 + 24)); // Close
    EXPECT_EQ(ChildDialog(*menu), nullptr);

    // Both levels are done, and both are level steps of the saved profile; no level is current.
    EXPECT_EQ(LevelsLines(player, *menu), (std::vector<std::u16string>{u"The Attic: 7 objects - finished",
                                                                       u"The Study: 5 objects - finished"}));
    EXPECT_EQ(ChildDialog(*menu), nullptr);
    const std::string saves = SavedFile(folder, "saves.xml");
    EXPECT_NE(saves.find("<step id=\"attic\" type=\"level\""), std::string::npos) << saves;
    EXPECT_NE(saves.find("<step id=\"study\" type=\"level\""), std::string::npos) << saves;
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
    EXPECT_EQ(log.Count("[lua]"), 0u);
}

// From the menu of a first run: a new player plays the attic and the study to their ends, each ended by
// the scripts' word that the level is done; the letter that ends the story opens over the study.
void PlayToTheLetter(DemoPlayer& player, gui::CWindow& menu)
{
    ASSERT_NO_FATAL_FAILURE(PlayStudyFromANewProfile(player, menu));
    EvalIn("main", "OnLevelDone('study')");
    player.Frames(25);
    ASSERT_EQ(MainId(player), "game");
    ASSERT_EQ(DialogId(*player.Main()), "letter");
}

// Levels opened from the menu, the line of the level chosen and Play level pressed. Returns the Levels
// dialog, which stays open while a question is asked.
gui::CWindow* PlayLevel(DemoPlayer& player, gui::CWindow& menu, int line)
{
    player.Click(kMenuLevels);
    gui::CWindow* levels = ChildDialog(menu);
    EXPECT_EQ(DialogId(menu), "levels");
    if (DialogId(menu) != "levels") return nullptr;
    WidgetOf<gui::CListWidget>(*levels, "levels")->SelectLine(line, false);
    player.Click(PointOf(*levels, "play_level"));
    return levels;
}

// Delete pressed on the current player in the Profiles dialog: the question's words; Enter answers no, and
// Escape leaves the dialog.
std::string DeleteQuestion(DemoPlayer& player, gui::CWindow& menu)
{
    player.Click(kMenuProfiles);
    gui::CWindow* profiles = ChildDialog(menu);
    if (DialogId(menu) != "profiles") return "no profiles dialog";
    player.Click(PointOf(*profiles, "delete"));
    gui::CWindow* question = ChildDialog(*profiles);
    if (DialogId(*profiles) != "confirm") return "no question";
    const std::string text = LabelText(*question, "text");
    player.Frames(20);
    player.Key(VK_RETURN);
    player.Frames(20);
    EXPECT_EQ(ChildDialog(*profiles), nullptr);
    EXPECT_EQ(game::CProfileManager::Instance().EnumProfiles(), 1u);
    player.Key(VK_ESCAPE);
    player.Frames(20);
    EXPECT_EQ(ChildDialog(menu), nullptr);
    return text;
}

// Enter reads the letter that ends the story, takes the end's score on to the records and closes them.
// After the end no level is current, and deleting the player speaks of no game in progress. A new game
// (Enter in the menu) starts without the levels done before; with a hint spent and the candle found in the
// attic, Levels lists the attic in progress, and Play level takes it up as it was, the hint still spent. Now
// deleting the player would end a game in progress, and the question says so.
TEST_F(DemoLevelsTest, DemoANewGameAfterTheEndKeepsItsLevelInProgress)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(PlayToTheLetter(player, *menu));
    game::CProfile& profile = *game::CProfileManager::Instance().GetCurrentProfile();
    EXPECT_EQ(profile.GetLevelState(), game::CProfile::LevelStateTypeFinished);

    player.Frames(60); // the letter's fade
    player.Key(VK_RETURN);
    ASSERT_EQ(player.Main(), menu.get());
    ASSERT_EQ(DialogId(*menu), "the_end");
    player.Frames(25);
    player.Key(VK_RETURN);
    ASSERT_EQ(DialogId(*menu), "records");
    player.Frames(25);
    player.Key(VK_RETURN);
    player.Frames(20);
    EXPECT_EQ(ChildDialog(*menu), nullptr);

    EXPECT_EQ(LevelsLines(player, *menu), (std::vector<std::u16string>{u"The Attic: 7 objects - finished",
                                                                       u"The Study: 5 objects - finished"}));
    EXPECT_EQ(DeleteQuestion(player, *menu), "Delete the player Tester?");

    ASSERT_TRUE(IsShown(*menu, "play"));
    player.Key(VK_RETURN); // the menu's Play: a new game
    ASSERT_EQ(MainId(player), "interlude");
    player.Click(kIntroSkip);
    ASSERT_EQ(MainId(player), "game");
    EXPECT_FALSE(profile.IsLevelStepAvailable("attic"));
    EXPECT_FALSE(profile.IsLevelStepAvailable("study"));
    app.Render();
    player.Click(kHint);
    player.Click(kCandle);
    EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "1");
    EXPECT_EQ(profile.GetHintsCount(), 2);
    player.Click(kGameMenu);
    ASSERT_EQ(player.Main(), menu.get());
    EXPECT_TRUE(IsShown(*menu, "continue"));
    EXPECT_EQ(LevelsLines(player, *menu),
              (std::vector<std::u16string>{u"The Attic: 7 objects - in progress",
                                           u"The Study: 5 objects - locked", u"Current level: The Attic"}));
    EXPECT_EQ(DeleteQuestion(player, *menu), "Delete the player Tester and their game in progress?");

    PlayLevel(player, *menu, 0);
    ASSERT_EQ(MainId(player), "game");
    EXPECT_EQ(ChildDialog(*player.Main()), nullptr);
    EXPECT_EQ(EvalIn("qe_level", "quest.id"), "attic");
    EXPECT_EQ(RemovedObjects(), "candle");
    EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "1");
    EXPECT_EQ(profile.GetHintsCount(), 2);
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
    EXPECT_EQ(log.Count("[lua]"), 0u);
}

// After the end a level played again from Levels is in progress there. Play level on the finished study
// asks first, and Enter answers no: the attic is kept. Play level on the attic (Enter in Levels) takes it
// up.
TEST_F(DemoLevelsTest, DemoALevelPlayedAgainAfterTheEndIsAskedForBeforeItIsLeft)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(PlayToTheLetter(player, *menu));
    player.Frames(60);
    player.Key(VK_ESCAPE); // the letter read
    ASSERT_EQ(DialogId(*menu), "the_end");
    player.Frames(25);
    player.Key(VK_ESCAPE); // the menu
    player.Frames(20);
    ASSERT_EQ(ChildDialog(*menu), nullptr);

    PlayLevel(player, *menu, 0); // nothing in progress: the attic starts at once
    ASSERT_EQ(MainId(player), "game");
    EXPECT_EQ(EvalIn("qe_level", "quest.id"), "attic");
    app.Render();
    player.Click(kCandle);
    player.Click(kGameMenu);
    ASSERT_EQ(player.Main(), menu.get());
    EXPECT_EQ(LevelsLines(player, *menu),
              (std::vector<std::u16string>{u"The Attic: 7 objects - in progress",
                                           u"The Study: 5 objects - finished", u"Current level: The Attic"}));

    gui::CWindow* levels = PlayLevel(player, *menu, 1);
    ASSERT_NE(levels, nullptr);
    ASSERT_EQ(DialogId(*levels), "confirm");
    EXPECT_EQ(LabelText(*ChildDialog(*levels), "text"),
              "The Attic is in progress and would start again from the beginning. Play The Study now?");
    player.Frames(20);
    player.Key(VK_RETURN);
    player.Frames(20);
    EXPECT_EQ(ChildDialog(*levels), nullptr);
    EXPECT_EQ(player.Main(), menu.get());
    player.Key(VK_ESCAPE);
    player.Frames(20);
    ASSERT_EQ(ChildDialog(*menu), nullptr);

    player.Click(kMenuLevels);
    ASSERT_EQ(DialogId(*menu), "levels");
    WidgetOf<gui::CListWidget>(*ChildDialog(*menu), "levels")->SelectLine(0, false);
    player.Frames(20);
    player.Key(VK_RETURN);
    ASSERT_EQ(MainId(player), "game");
    EXPECT_EQ(EvalIn("qe_level", "quest.id"), "attic");
    EXPECT_EQ(RemovedObjects(), "candle");
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
    EXPECT_EQ(log.Count("[lua]"), 0u);
}

// With saves off there is no saves folder: the end still enters the record, but no records file is
// written, neither in the data folder nor beside the game.
TEST_F(DemoLevelsTest, DemoWithoutSavesKeepsNoRecordsFile)
{
    CopyDemo(folder.Path(), "1");
    folder.Write("scripts/init.lua", "function ShoudDisableSaves() return true end");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
        EvalIn("main", "OnLevelDone('study')");
        EXPECT_EQ(game::CRecordTable::Instance().GetLastRecordPos(), 1);
        app.DoShutdown();
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
        EXPECT_NE(entry.path().filename(), "records.xml") << entry.path();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// After the first part the Levels list has "attic" in progress and "study" locked. After a restart (a new
// CApp, every singleton reset) Continue takes the level up: the found objects stay out of the scene and
// are back in the box, in the order they were found.
TEST_F(DemoLevelsTest, DemoAtticInProgressIsListedAndContinuedAfterARestart)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(PlayThreeAtticObjects(player, app, *menu));
        EXPECT_EQ(
            LevelsLines(player, *menu),
            (std::vector<std::u16string>{u"The Attic: 7 objects - in progress",
                                         u"The Study: 5 objects - locked", u"Current level: The Attic"}));
        // The locked study does not start from the list.
        player.Click(kMenuLevels);
        ASSERT_NE(ChildDialog(*menu), nullptr);
        auto* list =
            dynamic_cast<gui::CListWidget*>(ChildDialog(*menu)->GetWidget(StringA88("levels")).get());
        ASSERT_NE(list, nullptr);
        const std::array<int, 4> study = ListRow(*list, 1);
        player.Click(misc::FloatVector(float(study[0] + study[2]) / 2, float(study[1] + study[3]) / 2));
        player.Click(misc::FloatVector(212 + 110 + 80, 164 + 350 + 24)); // Play level
        EXPECT_EQ(player.Main(), menu.get());
        ASSERT_NE(ChildDialog(*menu), nullptr);
        EXPECT_EQ(std::string(ChildDialog(*menu)->GetId().c_str()), "levels");
        EXPECT_EQ(list->GetSelectedLine(), 1);
        EXPECT_EQ(EvalIn("main", "tostring(game.g_ProfileManager.Instance().GetCurrentProfile().GetStep())"),
                  "attic");
        app.DoShutdown();
    }
    Reset();
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_TRUE(IsShown(*menu, "continue"));
        EXPECT_EQ(
            LevelsLines(player, *menu),
            (std::vector<std::u16string>{u"The Attic: 7 objects - in progress",
                                         u"The Study: 5 objects - locked", u"Current level: The Attic"}));
        player.Click(kMenuPlay); // Continue
        ASSERT_NE(player.Main(), nullptr);
        ASSERT_EQ(std::string(player.Main()->GetId().c_str()), "game");
        EXPECT_EQ(ChildDialog(*player.Main()), nullptr); // no notice: the save was good
        EXPECT_EQ(RemovedObjects(), "candle book watch");
        EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "3");
        app.Render();
        // The candle's and the book's places show the attic, the box the three objects.
        ExpectGoldenProbe(sink->GetFrame(), "demo_restart_candle_place", 181, 270, 48, 96);
        ExpectGoldenProbe(sink->GetFrame(), "demo_restart_box", 176, 652, 3 * 96, 104);
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
    EXPECT_EQ(log.Count("[lua]"), 0u);
}

// A first run left "Tester" in "attic" with its save; before the next start the test damages the data.
class DemoDamagedDataTest : public DemoLevelsTest
{
protected:
    void PlayFirstRun(bool findThree)
    {
        CopyDemo(folder.Path(), "1");
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        if (findThree)
        {
            ASSERT_NO_FATAL_FAILURE(PlayThreeAtticObjects(player, app, *menu));
        }
        else
        {
            ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
        }
        game::CProfile* profile = game::CProfileManager::Instance().GetCurrentProfile();
        ASSERT_NE(profile, nullptr);
        saves = game::CProfileManager::Instance().GetSavesFolder();
        save = std::filesystem::path(WideToUtf8(profile->GetSaveFileName()));
        ASSERT_TRUE(std::filesystem::exists(save));
        app.DoShutdown();
    }
    std::filesystem::path Saves() const { return std::filesystem::path(WideToUtf8(saves)); }
    // Continue in the menu: the game window is the main window.
    static void Continue(DemoPlayer& player, gui::CWindow& menu)
    {
        ASSERT_TRUE(IsShown(menu, "continue"));
        player.Click(kMenuPlay);
        ASSERT_EQ(MainId(player), "game");
    }
    // Continue in the menu takes "attic" up as the first run left it, the three objects found, with no
    // notice over it.
    static void ContinueTheThreeFound(DemoPlayer& player, gui::CWindow& menu)
    {
        ASSERT_NO_FATAL_FAILURE(Continue(player, menu));
        EXPECT_EQ(ChildDialog(*player.Main()), nullptr);
        EXPECT_EQ(RemovedObjects(), "candle book watch");
    }
    // Both the level save and its kept copy changed on disk: Continue starts the level again.
    void AlterSaveAndItsCopy()
    {
        Reset();
        std::ofstream(save, std::ios::app) << "<!-- changed -->";
        std::ofstream(save.string() + ".bak", std::ios::app) << "<!-- changed -->";
    }
    // The store's files as they are now, to put back between cases.
    std::map<std::string, std::string> StoreFiles() const
    {
        std::map<std::string, std::string> store;
        for (const char* name : {"saves.xml", "saves.xml.crc", "saves.xml.bak", "saves.xml.crc.bak"})
            store[name] = ReadWholeFile((Saves() / name).string());
        return store;
    }
    // The level save replaced by bytes, with the store put back and its checksum of the save (and its own)
    // forged to match.
    void WriteForgedSave(std::map<std::string, std::string> store, const std::string& bytes) const
    {
        for (const auto& [name, text] : store) std::ofstream(Saves() / name, std::ios::binary) << text;
        std::ofstream(save, std::ios::binary) << bytes;
        std::string& text = store["saves.xml"];
        const size_t at = text.find("save_game_CRC=\"");
        ASSERT_NE(at, std::string::npos);
        text.replace(at + 15, text.find('"', at + 15) - (at + 15),
                     std::to_string(static_cast<int32_t>(core::CalcCRC(bytes.data(), bytes.size()))));
        std::ofstream(Saves() / "saves.xml", std::ios::binary) << text;
        std::ofstream(Saves() / "saves.xml.crc", std::ios::binary)
            << static_cast<int32_t>(core::CalcCRC(text.data(), text.size()));
    }

    std::u16string saves;
    std::filesystem::path save;
};

// "saves.xml" that fails its checksum with no backup to fall back on: the next start offers the profiles
// dialog with the notice, and the level saves lie in a "corrupt-" folder beside.
TEST_F(DemoDamagedDataTest, DemoDamagedProfilesShowTheNoticeAndMoveTheSavesAside)
{
    ASSERT_NO_FATAL_FAILURE(PlayFirstRun(false));
    Reset();
    std::ofstream(Saves() / "saves.xml.crc") << "12345";
    std::filesystem::remove(Saves() / "saves.xml.bak");
    std::filesystem::remove(Saves() / "saves.xml.crc.bak");

    LogCapture log;
    ScopedPresentSink sink;
    game::CApp app;
    ASSERT_TRUE(app.Init());
    sink.Register();
    const boost::intrusive_ptr<gui::CWindow> menu = OpenMenuWindow(app, clock);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(game::CProfileManager::Instance().EnumProfiles(), 0u);
    EXPECT_FALSE(game::CProfileManager::Instance().GetCorruptFlag()); // told once
    gui::CWindow* profiles = ChildDialog(*menu);
    ASSERT_NE(profiles, nullptr);
    EXPECT_EQ(std::string(profiles->GetId().c_str()), "profiles");
    app.Render();
    ExpectGoldenProbe(sink->GetFrame(), "demo_damaged_profiles_notice", 232 + 40, 134 + 346, 480, 60);

    EXPECT_FALSE(std::filesystem::exists(save));
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(Saves()))
        if (entry.is_directory() && entry.path().filename().string().rfind("corrupt-", 0) == 0)
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(aside[0] / save.filename()));
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
    EXPECT_EQ(log.Count("[lua]"), 0u);
}

// A level save changed on disk after its checksum was stored: Continue takes up the kept copy of the
// last save, with nothing lost and nothing to tell.
TEST_F(DemoDamagedDataTest, DemoAlteredLevelSaveContinuesFromItsKeptCopy)
{
    ASSERT_NO_FATAL_FAILURE(PlayFirstRun(true));
    Reset();
    std::ofstream(save, std::ios::app) << "<!-- changed -->";

    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(ContinueTheThreeFound(player, *menu));
    EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "3");
    EXPECT_EQ(log.Count("the kept copy of the last save is loaded"), 1u);
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
    EXPECT_EQ(log.Count("[lua]"), 0u);
}

// A level save that matches its checksum (the store's checksum made to match it) yet cannot be taken up:
// Continue takes up the kept copy of the last save, as for a save changed on disk, and the log names the
// save once.
TEST_F(DemoDamagedDataTest, DemoMatchingButUnusableLevelSaveContinuesFromItsKeptCopy)
{
    ASSERT_NO_FATAL_FAILURE(PlayFirstRun(true));
    const std::string good = ReadWholeFile(save.string());
    ASSERT_EQ(ReadWholeFile(save.string() + ".bak"), good);
    const std::map<std::string, std::string> store = StoreFiles();
    std::string flipped = good;
    flipped[flipped.find("xml")] ^= 0x01;
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        {"nested too deep", declaration + "<save>" + Repeat("<a>", 300) + Repeat("</a>", 300) + "</save>\n",
         "it cannot be parsed"},
        {"a flipped byte", flipped, "it cannot be parsed"},
        {"a 50 MB level id",
         declaration + "<save><level id=\"" + std::string(50u << 20, 'n') + "\"/></save>\n",
         "its level id of 52428800 bytes is no level id"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        std::ofstream(save.string() + ".bak", std::ios::binary) << good;
        ASSERT_NO_FATAL_FAILURE(WriteForgedSave(store, c.bytes));

        LogCapture log;
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(ContinueTheThreeFound(player, *menu));
        EXPECT_EQ(log.Count("save file " + save.string() + " matches its checksum but cannot be loaded (" +
                            c.why + "): the kept copy of the last save is loaded"),
                  1u);
        EXPECT_EQ(log.Count("save file " + save.string()), 1u) << "the save is named once";
        EXPECT_EQ(log.Count("cut to the capacity"), 0u);
        app.DoShutdown();
        EXPECT_EQ(log.Count("Lua Error"), 0u);
    }
}

// A save that matches its checksum but cannot be taken up, restored from its kept copy at Continue, outlives
// a stop before the next save: with the files as they lie right after Continue, the next start's Continue
// takes the level up again, and no save is refused.
TEST_F(DemoDamagedDataTest, DemoASaveRestoredFromItsCopyOutlivesAStopBeforeTheNextSave)
{
    ASSERT_NO_FATAL_FAILURE(PlayFirstRun(true));
    std::string flipped = ReadWholeFile(save.string());
    flipped[flipped.find("xml")] ^= 0x01;
    Reset();
    ASSERT_NO_FATAL_FAILURE(WriteForgedSave(StoreFiles(), flipped));
    std::map<std::filesystem::path, std::string> atTheStop;
    {
        LogCapture log;
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        player.Click(kMenuPlay); // Continue
        ASSERT_EQ(MainId(player), "game");
        ASSERT_EQ(RemovedObjects(), "candle book watch");
        ASSERT_EQ(log.Count("the kept copy of the last save is loaded"), 1u);
        for (const auto& entry : std::filesystem::directory_iterator(Saves()))
            if (entry.is_regular_file()) atTheStop[entry.path()] = ReadWholeFile(entry.path().string());
        app.DoShutdown();
    }
    // The stop: what the shutdown wrote never happened.
    for (const auto& entry : std::filesystem::directory_iterator(Saves()))
        if (entry.is_regular_file()) std::filesystem::remove(entry.path());
    for (const auto& [path, bytes] : atTheStop) std::ofstream(path, std::ios::binary) << bytes;
    Reset();

    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(ContinueTheThreeFound(player, *menu));
    EXPECT_EQ(log.Count("save file " + save.string()), 0u);
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// The level save and its kept copy both changed on disk: Continue starts the level again, with the notice
// over it, and nothing of the old save is taken up.
TEST_F(DemoDamagedDataTest, DemoAlteredLevelSaveAndCopyRestartTheLevelWithANotice)
{
    ASSERT_NO_FATAL_FAILURE(PlayFirstRun(true));
    AlterSaveAndItsCopy();

    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_TRUE(IsShown(*menu, "continue"));
    player.Click(kMenuPlay); // Continue
    ASSERT_NE(player.Main(), nullptr);
    ASSERT_EQ(std::string(player.Main()->GetId().c_str()), "game");
    gui::CWindow* notice = ChildDialog(*player.Main());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(std::string(notice->GetId().c_str()), "notice");
    app.Render();
    ExpectGoldenProbe(sink->GetFrame(), "demo_altered_save_notice", 262 + 40, 264 + 30, 420, 110);
    EXPECT_EQ(RemovedObjects(), "");
    EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "0");
    // The level's new start is saved over the altered one.
    EXPECT_TRUE(game::CProfileManager::Instance().GetCurrentProfile()->CheckSaveFileCRC());

    player.Click(misc::FloatVector(262 + 170 + 80, 264 + 160 + 24)); // OK
    EXPECT_EQ(ChildDialog(*player.Main()), nullptr);
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
    EXPECT_EQ(log.Count("[lua]"), 0u);
}

// A returning player with three finds in "attic" presses Continue over a damage that makes the level's
// start fail, before its save is taken up or after: leaving the broken level (by its Menu, or by closing
// the game) writes neither the level's save nor its kept copy, and with the damage mended Continue takes
// the three finds up.
TEST_F(DemoDamagedDataTest, DemoALevelThatFailedToStartNeverOverwritesItsSave)
{
    ASSERT_NO_FATAL_FAILURE(PlayFirstRun(true));
    const std::string good = ReadWholeFile(save.string());
    ASSERT_NE(good.find("found 3"), std::string::npos) << good;
    ASSERT_EQ(ReadWholeFile(save.string() + ".bak"), good);
    const std::filesystem::path gui = std::filesystem::path(folder.Path()) / "properties" / "gui.xml";
    const std::string whole = ReadWholeFile(gui.string());
    const struct
    {
        const char* name;
        const char* from;
        const char* to;
        bool byMenu; // else the game is closed from the level
    } damages[] = {
        // The start stops at the box, before the save is taken up.
        {"the objects box renamed", "<objects_box_widget id=\"box\"", "<objects_box_widget id=\"bin\"", true},
        {"the objects box renamed, closed", "<objects_box_widget id=\"box\"",
         "<objects_box_widget id=\"bin\"", false},
        // It stops at the scene widget, after.
        {"the scene widget renamed", "<scene_widget id=\"scene\"", "<scene_widget id=\"scenery\"", true},
    };
    for (const auto& damage : damages)
    {
        SCOPED_TRACE(damage.name);
        Reset();
        std::string text = whole;
        const size_t at = text.find(damage.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::strlen(damage.from), damage.to);
        std::ofstream(gui, std::ios::binary | std::ios::trunc) << text;
        {
            LogCapture log;
            DemoRun run(clock, platform);
            ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
            auto& [sink, app, player, menu] = run;
            ASSERT_NO_FATAL_FAILURE(Continue(player, *menu));
            ASSERT_GE(log.Count("Lua Error"), 1u) << "the start failed";
            if (damage.byMenu)
            {
                player.Click(kGameMenu);
                ASSERT_EQ(player.Main(), menu.get());
            }
            app.Stop();
            app.DoShutdown();
        }
        EXPECT_EQ(ReadWholeFile(save.string()), good);
        EXPECT_EQ(ReadWholeFile(save.string() + ".bak"), good);
    }
    Reset();
    std::ofstream(gui, std::ios::binary | std::ios::trunc) << whole;
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(ContinueTheThreeFound(player, *menu));
    EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "3");
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// A store that verifies whose level state is no level state (not a number, or none of the three): the
// menu offers Continue, which takes up the level's save, instead of Play, whose new game would write over it.
TEST_F(DemoDamagedDataTest, DemoDamagedLevelStateContinuesTheLevel)
{
    ASSERT_NO_FATAL_FAILURE(PlayFirstRun(true));
    for (const char* state : {"nan", "-2147483648"})
    {
        SCOPED_TRACE(state);
        Reset();
        for (const char* pair : {"", ".bak"})
        {
            const std::filesystem::path xml = Saves() / (std::string("saves.xml") + pair);
            std::string text = ReadWholeFile(xml.string());
            const size_t at = text.find("level_state=\"1\"");
            ASSERT_NE(at, std::string::npos);
            text.replace(at, 15, std::string("level_state=\"") + state + "\"");
            std::ofstream(xml, std::ios::binary) << text;
            std::ofstream(Saves() / (std::string("saves.xml.crc") + pair))
                << static_cast<int32_t>(core::CalcCRC(text.data(), text.size()));
        }
        LogCapture log;
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        EXPECT_EQ(
            log.Count(WideToUtf8(saves) + "/saves.xml: profile \"Tester\": level_state=\"" + state + "\""),
            1u);
        EXPECT_FALSE(IsShown(*menu, "play"));
        ASSERT_NO_FATAL_FAILURE(ContinueTheThreeFound(player, *menu));
        player.Click(kGameMenu);
        app.DoShutdown();
        EXPECT_EQ(log.Count("Lua Error"), 0u);
    }
}

// The data folder full while the player plays: the log says so once on standard error, the player is told
// once that the progress is not being kept, the game goes on; with room again, the next start finds what
// was saved before the disk filled.
TEST_F(DemoDamagedDataTest, DemoOnAFullDiskTellsThePlayerOnceAndLosesNothingSavedBefore)
{
    CopyDemo(folder.Path(), "1");
    const std::string data = folder.Path() + "/data", err = folder.Path() + "/stderr.txt";
    std::filesystem::create_directories(data);
    const int result = RunOnSmallTmpfs(
        data, 4 << 20,
        [&]
        {
            const StandardErrorToFile redirect(err);
            LogCapture log;
            {
                DemoRun run(clock, platform);
                run.Start(clock, platform);
                auto& [sink, app, player, menu] = run;
                PlayAtticFromANewProfile(player, *menu);
                app.Render();
                player.Click(misc::FloatVector(205, 318)); // the candle, saved
                EXPECT_EQ(ChildDialog(*player.Main()), nullptr);

                const std::string filler = FillUp(data);
                app.Render();
                player.Click(misc::FloatVector(330, 590)); // the book: its save fails
                EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "2") << "the game goes on";
                gui::CWindow* notice = ChildDialog(*player.Main());
                EXPECT_TRUE(notice && std::string(notice->GetId().c_str()) == "notice");
                if (notice)
                {
                    auto* text = WidgetOf<gui::CLabelWidget>(*notice, "text");
                    EXPECT_TRUE(text &&
                                WideToUtf8(text->GetText()).find("not being kept") != std::string::npos);
                    app.Render();
                    ExpectGoldenProbe(sink->GetFrame(), "demo_save_failed_notice", 262 + 40, 264 + 30, 420,
                                      110);
                    player.Click(misc::FloatVector(262 + 170 + 80, 264 + 160 + 24)); // OK
                }
                app.Render();
                player.Click(misc::FloatVector(780, 250)); // the watch: told once only
                EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "3");
                EXPECT_EQ(ChildDialog(*player.Main()), nullptr);
                player.Click(kGameMenu);
                EXPECT_EQ(ChildDialog(*menu), nullptr);
                app.DoShutdown();
                std::filesystem::remove(filler);
            }
            Reset();
            DemoRun run(clock, platform);
            run.Start(clock, platform);
            auto& [sink, app, player, menu] = run;
            EXPECT_TRUE(IsShown(*menu, "continue"));
            player.Click(kMenuPlay); // Continue
            EXPECT_EQ(MainId(player), "game");
            EXPECT_EQ(RemovedObjects(), "candle");
            app.DoShutdown();
            EXPECT_EQ(log.Count("Lua Error"), 0u);
            return BodyResult();
        });
    if (result == kNoTmpfs) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(result, 0) << "the child's failures are above";
    const std::string said = ReadWholeFile(err);
    size_t lines = 0;
    for (size_t at = said.find("cannot write the log file"); at != std::string::npos;
         at = said.find("cannot write the log file", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << said;
    EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
}

// A damaged "records.xml" is named once in the log with what is wrong, and what of it can be read is kept:
// a name of 50 MB is cut to what the name field takes, converting no more than that. A file cut short is
// named by the settings' own line alone.
TEST_F(DemoDamagedDataTest, DemoDamagedRecordsAreToldAndTheirNamesBounded)
{
    struct Case
    {
        const char* name;
        std::string xml;
        std::vector<std::pair<size_t, int>> places; // name length and score of the places taken
        std::string line;                           // after the file's path
    };
    const std::string records = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<records >\n";
    const std::string good = "<record name=\"Ann\" score=\"300\" />\n";
    const Case cases[] = {
        {"a huge name and a score that is no number",
         records + "<record name=\"" + std::string(50u << 20, 'n') + "\" score=\"500\" />\n" +
             "<record name=\"Bob\" score=\"nan\" />\n" + good + "</records>\n",
         {{24, 500}, {3, 300}},
         " is damaged: 1 entries are no record with a score; 1 names are longer than 24 characters and are "
         "cut; what can be read is kept"},
        {"cut short", records + good + "<record name=\"Bo", {{3, 300}}, ""},
    };
    CopyDemo(folder.Path(), "1");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        std::filesystem::remove_all(folder.Path() + "/data");
        const std::string path =
            folder.Path() + "/data/Lantern Hill Games/Attic of Whispers/saves/records.xml";
        folder.Write("data/Lantern Hill Games/Attic of Whispers/saves/records.xml", c.xml);
        LogCapture log;
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        const std::string line = c.line.empty() ? "[core][3]: CSettings::LoadXml failed on file " + path
                                                : "[game][2]: the records file " + path + c.line;
        EXPECT_EQ(log.Count(line), 1u) << line;
        // Said once: no other Warning or Error names the file.
        const auto& lines = log.Lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l)
                                {
                                    return l.find(path) != std::string::npos &&
                                           (l.find("][2]") != std::string::npos ||
                                            l.find("][3]") != std::string::npos);
                                }),
                  1);
        std::vector<std::pair<size_t, int>> places;
        for (const game::RecordInfo& record : game::CRecordTable::Instance().GetList())
            if (record.Score > 0) places.emplace_back(record.Name.size(), record.Score);
        EXPECT_EQ(places, c.places);
        run.app.DoShutdown();
        EXPECT_EQ(log.Count("Lua Error"), 0u);
    }
}

// A level save that loads but holds damage the checksum was forged over (a text for the flags, an object
// twice): the level goes on from it, and the log names the save's file once.
TEST_F(DemoDamagedDataTest, DemoDamageInALevelSaveIsNamedWithItsFile)
{
    ASSERT_NO_FATAL_FAILURE(PlayFirstRun(true));
    const std::string good = ReadWholeFile(save.string());
    const std::map<std::string, std::string> store = StoreFiles();
    const size_t flags = good.find("object_flags=\"");
    const size_t object = good.find("<object "), next = good.find("<object ", object + 1);
    ASSERT_NE(flags, std::string::npos);
    ASSERT_NE(next, std::string::npos);
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string line;
    };
    const Case cases[] = {
        {"flags that are no number",
         good.substr(0, flags + 14) + "abc" + good.substr(good.find('"', flags + 14)),
         save.string() + ": settings value object_flags=\"abc\" of object is not a number"},
        {"an object twice", good.substr(0, next) + good.substr(object, next - object) + good.substr(next),
         "the save file " + save.string() + " holds 1 objects more than once (the first: "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        ASSERT_NO_FATAL_FAILURE(WriteForgedSave(store, c.bytes));
        LogCapture log;
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        player.Click(kMenuPlay); // Continue
        ASSERT_EQ(MainId(player), "game");
        EXPECT_EQ(log.Count(c.line), 1u) << c.line;
        EXPECT_EQ(log.Count("settings value object_flags=\"abc\" of object is not a number"),
                  log.Count(save.string() + ": settings value"))
            << "never without the file";
        app.DoShutdown();
        EXPECT_EQ(log.Count("Lua Error"), 0u);
    }
}

// The records file lost beside the store: the start says so once and writes the table again, so the next
// start finds it and says nothing.
TEST_F(DemoDamagedDataTest, DemoLostRecordsAreToldOnce)
{
    ASSERT_NO_FATAL_FAILURE(PlayFirstRun(false));
    const std::filesystem::path records = Saves() / "records.xml";
    ASSERT_TRUE(std::filesystem::exists(records)) << "written with the new player's store";
    std::filesystem::remove(records);
    for (int start = 0; start < 2; ++start)
    {
        Reset();
        LogCapture log;
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        EXPECT_EQ(log.Count("[game][2]: the records file " + records.string() +
                            " is missing: the records start empty"),
                  start == 0 ? 1u : 0u);
        EXPECT_TRUE(std::filesystem::exists(records));
        run.app.DoShutdown();
        EXPECT_EQ(log.Count("Lua Error"), 0u);
    }
}

// Two notices asked for at once (a refused level save, then the first save failing): the second waits until
// the first is closed, and each stands in the middle of the screen, whatever it opens over.
TEST_F(DemoDamagedDataTest, DemoTwoNoticesAtOnceShowOneAfterTheOtherCentred)
{
    ASSERT_NO_FATAL_FAILURE(PlayFirstRun(true));
    AlterSaveAndItsCopy();

    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    for (const char* name : {"saves.xml", "saves.xml.bak"}) // the store cannot be written from now on
    {
        std::filesystem::remove(Saves() / name);
        std::filesystem::create_directory(Saves() / name);
    }
    player.Click(kMenuPlay); // Continue
    ASSERT_EQ(MainId(player), "game");
    const misc::FloatVector centre(262, 264), ok(262 + 170 + 80, 264 + 160 + 24);
    const char* const texts[] = {"starts again", "not being kept"};
    gui::CWindow* before = nullptr;
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        gui::CWindow* notice = ChildDialog(*player.Main());
        ASSERT_NE(notice, nullptr);
        EXPECT_NE(notice, before);
        EXPECT_EQ(std::string(notice->GetId().c_str()), "notice");
        EXPECT_EQ(ChildDialog(*notice), nullptr) << "one notice at a time";
        auto* label = WidgetOf<gui::CLabelWidget>(*notice, "text");
        ASSERT_NE(label, nullptr);
        EXPECT_NE(WideToUtf8(label->GetText()).find(text), std::string::npos) << WideToUtf8(label->GetText());
        const misc::FloatVector at = notice->GetAbsPos(true);
        EXPECT_EQ(at.x, centre.x);
        EXPECT_EQ(at.y, centre.y);
        app.Render();
        player.Click(ok);
        before = notice;
    }
    app.Render();
    EXPECT_EQ(ChildDialog(*player.Main()), nullptr);
    app.DoShutdown();
    EXPECT_GE(log.Count("the profiles could not be saved"), 1u);
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// A notice that went away with the window under it, the scripts still holding it, holds up no later
// notice: the next opens at once. The window under it is the options dialog, closed by a script, and the
// menu is then continued from (its level's save altered: a notice); or it is that level's window, left
// by a script for the menu, and a save then fails.
TEST_F(DemoDamagedDataTest, DemoANoticeGoneWithItsWindowHoldsUpNoneAfterIt)
{
    for (const bool dialog : {true, false})
    {
        SCOPED_TRACE(dialog ? "the options dialog closed" : "the level left");
        ASSERT_NO_FATAL_FAILURE(PlayFirstRun(true));
        AlterSaveAndItsCopy();
        LogCapture log;
        {
            DemoRun run(clock, platform);
            ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
            auto& [sink, app, player, menu] = run;
            if (dialog)
            {
                player.Click(misc::FloatVector(432 + 80, 360 + 24)); // Options
                ASSERT_EQ(DialogId(*menu), "options");
                EvalIn("main", "OnSaveFailed()");
                player.Frames(2);
                ASSERT_EQ(DialogId(*ChildDialog(*menu)), "notice");
                EvalIn("main",
                       "screens.Close(ko.core.g_Application.GetMainWindow().get().GetChildWindow().get())");
                player.Frames(25);
                ASSERT_EQ(ChildDialog(*menu), nullptr);
                player.Click(kMenuPlay); // Continue: the level starts again, told by a notice
                ASSERT_EQ(MainId(player), "game");
                EXPECT_EQ(DialogId(*player.Main()), "notice");
            }
            else
            {
                player.Click(kMenuPlay); // Continue: the level starts again, told by a notice
                ASSERT_EQ(MainId(player), "game");
                ASSERT_EQ(DialogId(*player.Main()), "notice");
                EvalIn("main", "OnLevelMenu()");
                player.Frames(2);
                ASSERT_EQ(player.Main(), menu.get());
                EvalIn("main", "OnSaveFailed()");
                player.Frames(25);
                ASSERT_EQ(DialogId(*menu), "notice");
                EXPECT_NE(LabelText(*ChildDialog(*menu), "text").find("not being kept"), std::string::npos);
            }
            app.DoShutdown();
        }
        EXPECT_EQ(log.Count("Lua Error"), 0u);
        // The next case starts from a fresh copy.
        Reset();
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            std::filesystem::remove_all(entry.path());
    }
}

// The profiles cannot be saved as Create closes the profiles dialog: the notice is told over the menu, not
// over the closing dialog, which would take it along unseen.
TEST_F(DemoDamagedDataTest, DemoAFailedSaveIsToldOverTheWindowThatStays)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    const misc::FloatVector profilesAt(232, 134);
    player.Click(profilesAt + misc::FloatVector(40 + 150, 286 + 24));
    player.Type(u"Tester");
    const std::filesystem::path folderOfSaves(WideToUtf8(game::CProfileManager::Instance().GetSavesFolder()));
    std::filesystem::create_directories(folderOfSaves);
    for (const char* name : {"saves.xml", "saves.xml.bak"})
    {
        std::filesystem::remove(folderOfSaves / name);
        std::filesystem::create_directory(folderOfSaves / name);
    }
    player.Click(profilesAt + misc::FloatVector(360 + 80, 286 + 24)); // Create: not saved
    ASSERT_NE(game::CProfileManager::Instance().GetCurrentProfile(), nullptr);
    gui::CWindow* notice = ChildDialog(*menu);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(std::string(notice->GetId().c_str()), "notice");
    app.DoShutdown();
    EXPECT_EQ(log.Count("the profiles could not be saved"), 1u);
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

} // namespace
