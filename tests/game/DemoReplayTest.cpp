#include "DemoReplay.h"
#include "GameFixture.h"

#include "game/minigames/MiniGameWidget.h"
#include "game/options/GameOptions.h"
#include "game/records/RecordTable.h"
#include "game/sound/BackgroundSounds.h"
#include "game/sound/TrackManager.h"
#include "sound/AudioManager.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/ListWidget.h"
#include "quest/model/BaseSceneObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

using namespace ko;
using namespace ko::test;

namespace
{

namespace fs = std::filesystem;

gui::CWindow* Main()
{
    return dynamic_cast<gui::CWindow*>(core::CApplication::Instance()->GetMainWindow().get());
}

std::string MainId()
{
    return Main() ? Main()->GetId().c_str() : "";
}

game::CProfile* Current()
{
    return game::CProfileManager::Instance().GetCurrentProfile();
}

// The dialog open over the main window, when the two have those ids.
gui::CWindow* Dialog(const char* main, const char* dialog)
{
    EXPECT_EQ(MainId(), main);
    gui::CWindow* window = Main() ? ChildDialog(*Main()) : nullptr;
    EXPECT_EQ(window ? std::string(window->GetId().c_str()) : "", dialog);
    return window && window->GetId() == StringA88(dialog) ? window : nullptr;
}

// The lines of the open levels dialog.
std::vector<std::string> LevelLines()
{
    gui::CWindow* menu = Main();
    gui::CWindow* levels = menu ? ChildDialog(*menu) : nullptr;
    auto* list =
        levels ? dynamic_cast<gui::CListWidget*>(levels->GetWidget(StringA88("levels")).get()) : nullptr;
    std::vector<std::string> lines;
    for (unsigned i = 0; list && i < list->EnumLines(); ++i) lines.push_back(WideToUtf8(list->GetLine(i)));
    return lines;
}

// A message said in the scene near the point: light text on a dark backing, so the rectangle above it
// holds both very dark and very light pixels.
void ExpectSaidNear(const std::vector<uint32_t>& frame, const misc::FloatVector& at)
{
    int dark = 0, light = 0;
    for (int y = std::max(0, int(at.y) - 90); y < std::min(640, int(at.y)); ++y)
        for (int x = std::max(0, int(at.x) - 120); x < std::min(1024, int(at.x) + 160); ++x)
        {
            const uint32_t p = frame[size_t(y) * 1024 + x];
            const int sum = int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255);
            dark += sum < 90;
            light += sum > 690;
        }
    EXPECT_GT(dark, 1000);
    EXPECT_GT(light, 100);
}

// The wind plays at the scene's factor of its volume.
void ExpectWindAt(float factor)
{
    const game::CBackgroundSounds::BackgroundSound* wind = Ambient("wind");
    ASSERT_NE(wind, nullptr);
    ASSERT_TRUE(core::CAudioManager::Instance().IsSound(wind->m_Instance));
    EXPECT_FLOAT_EQ(core::CAudioManager::Instance().GetVolume(wind->m_Instance), wind->m_BaseVolume * factor);
}

class DemoReplayTest : public GameAppFixture
{
protected:
    // The demo staged in the test's folder with debug 2, as loose files or in a "game.pack" only.
    void StageDemo(bool packed)
    {
        if (!packed)
        {
            CopyDemo(folder.Path(), "2");
            return;
        }
        // The game's own dumps run writes the binary caches beside the files, then the pack builder packs
        // them all; the game then finds nothing but "game.pack" in its folder.
        const fs::path stage = fs::path(folder.Path()) / "stage";
        CopyDemo(stage.string(), "2");
        {
            ScopedCurrentDir inStage(stage.string());
            game::RunApplication({"game", "--create-dumps"});
        }
        EXPECT_TRUE(fs::exists(stage / "properties" / "quest.bindump"));
        Reset();
        const std::string command = std::string(KO_TOOLS_FOLDER) + "/packbuilder '" + stage.string() + "' '" +
                                    folder.Path() + "/game.pack'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        fs::remove_all(stage);
    }

    // The profile store read again from the disk, as the next start reads it.
    void ReloadProfiles()
    {
        game::CProfileManager::ResetForTests();
        game::CProfileManager::Instance().SetSavesFolder(savesFolder);
        game::CProfileManager::Instance().Load();
    }

    // The first replay and the checks on what it left.
    void PlayFirstReplay()
    {
        const DemoLayout layout(DemoFolder());
        std::vector<uint32_t> beforeHint;
        float musicBefore = -1;
        std::vector<uint32_t> ambient; // the level's ambient sounds as it is left
        const std::map<std::string, DemoCheck> checks{
            {"profiles_prompt",
             [&](const std::vector<uint32_t>&)
             {
                 gui::CWindow* profiles = Dialog("menu", "profiles");
                 ASSERT_NE(profiles, nullptr);
                 // The empty field shows its prompt; no Close while there is no player yet.
                 EXPECT_TRUE(IsShown(*profiles, "prompt"));
                 EXPECT_EQ(LabelText(*profiles, "prompt"), "Type a new name");
                 EXPECT_FALSE(IsShown(*profiles, "close"));
             }},
            {"name_refused",
             [&](const std::vector<uint32_t>&)
             {
                 gui::CWindow* profiles = Dialog("menu", "profiles");
                 ASSERT_NE(profiles, nullptr);
                 EXPECT_EQ(LabelText(*profiles, "notice"),
                           "Only letters, digits and spaces can be used in a name.");
                 EXPECT_FALSE(IsShown(*profiles, "prompt"));
             }},
            {"refusal_cleared",
             [&](const std::vector<uint32_t>&)
             {
                 gui::CWindow* profiles = Dialog("menu", "profiles");
                 ASSERT_NE(profiles, nullptr);
                 EXPECT_EQ(LabelText(*profiles, "notice"), "");
             }},
            {"attic_from_levels",
             [&](const std::vector<uint32_t>&)
             {
                 EXPECT_EQ(MainId(), "game");
                 EXPECT_EQ(ChildDialog(*Main()), nullptr);
                 EXPECT_EQ(EvalIn("qe_level", "quest.id"), "attic");
                 EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "3");
             }},
            {"menu_with_profile",
             [&](const std::vector<uint32_t>&)
             {
                 EXPECT_EQ(MainId(), "menu");
                 EXPECT_EQ(ChildDialog(*Main()), nullptr);
                 ASSERT_NE(Current(), nullptr);
                 EXPECT_EQ(Current()->GetName(), u"Tester");
                 EXPECT_EQ(Current()->GetHintsCount(), 3);
                 EXPECT_TRUE(IsShown(*Main(), "play"));
                 savesFolder = game::CProfileManager::Instance().GetSavesFolder();
                 musicBefore = game::CGameOptions::Instance().GetMusicVolume();
             }},
            {"options_saved",
             [&](const std::vector<uint32_t>&)
             {
                 EXPECT_EQ(ChildDialog(*Main()), nullptr);
                 const float music = game::CGameOptions::Instance().GetMusicVolume();
                 EXPECT_NE(music, musicBefore);
                 // The profile's options in "options.xml" hold the new music volume.
                 core::CSettings saved;
                 ASSERT_TRUE(saved.LoadXmlDirect(savesFolder + u"/options.xml"));
                 const core::CSettingsGroup* option =
                     saved.GetChildByAttributeRef(StringA88("option"), StringA88("id"), "music_volume", true);
                 ASSERT_NE(option, nullptr);
                 EXPECT_NEAR(option->GetFloat(StringA88("value")), music, 0.001); // written to 3 decimals
             }},
            {"intro_playing",
             [&](const std::vector<uint32_t>& frame)
             {
                 EXPECT_EQ(MainId(), "interlude");
                 // A frame of the clip: its many coloured blocks.
                 std::set<uint32_t> colours;
                 for (int y = 200; y < 560; y += 8)
                     for (int x = 200; x < 824; x += 8)
                         colours.insert(frame[size_t(y) * 1024 + x] & 0xFFFFFFu);
                 EXPECT_GT(colours.size(), 50u);
             }},
            {"attic_started",
             [&](const std::vector<uint32_t>& frame)
             {
                 EXPECT_EQ(MainId(), "game");
                 EXPECT_EQ(EvalIn("qe_level", "quest.id"), "attic");
                 EXPECT_EQ(EvalIn("qe_level", "quest.total"), "7");
                 ASSERT_NE(Current(), nullptr);
                 EXPECT_TRUE(Current()->IsComicsStepAvailable("intro"));
             }},
            {"level_sound",
             [&](const std::vector<uint32_t>&)
             {
                 // The level's music at the music volume, the menu's faded out.
                 core::CAudioManager& audio = core::CAudioManager::Instance();
                 const float music = game::CGameOptions::Instance().GetMusicVolume();
                 EXPECT_FLOAT_EQ(game::CTrackManager::Instance().GetVolume(), music);
                 EXPECT_FLOAT_EQ(audio.GetGroupVolume(StringA88("game")), music);
                 EXPECT_FLOAT_EQ(audio.GetGroupVolume(StringA88("menu")), 0.0f);
                 // The attic's creak, after its first pause.
                 const game::CBackgroundSounds::BackgroundSound* creak = Ambient("creak");
                 ASSERT_NE(creak, nullptr);
                 EXPECT_TRUE(audio.IsSound(creak->m_Instance));
                 ExpectWindAt(0.8f);
                 ASSERT_NE(ScopedCaptureOutput::Output(), nullptr);
                 EXPECT_GT(PeakLevel(ScopedCaptureOutput::Output()->GetSamples()), 0.01f);
             }},
            {"three_found",
             [&](const std::vector<uint32_t>& frame)
             {
                 EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "3");
                 ExpectGoldenProbe(frame, "demo_replay_box_three_found", 176, 652, 672, 104);
                 beforeHint = frame;
             }},
            {"hint_sparkle",
             [&](const std::vector<uint32_t>& frame)
             {
                 for (const char* name : {"wind", "creak"})
                     if (const game::CBackgroundSounds::BackgroundSound* sound = Ambient(name))
                         ambient.push_back(sound->m_Instance);
                 EXPECT_FALSE(ambient.empty());
                 // Pressed twice, the second time while the sparkle showed: one hint spent.
                 ASSERT_NE(Current(), nullptr);
                 EXPECT_EQ(Current()->GetHintsCount(), 2);
                 EXPECT_EQ(Current()->GetHintsUseCount(), 1);
                 // The bottle is the first object left; the sparkle plays over it. Its particles' course
                 // depends on the random numbers drawn before, so the probe counts what changed.
                 const misc::FloatVector bottle = layout.Point("attic/attic_room/bottle");
                 ASSERT_EQ(beforeHint.size(), frame.size());
                 int changed = 0;
                 for (int y = int(bottle.y) - 60; y < int(bottle.y) + 60; ++y)
                     for (int x = int(bottle.x) - 40; x < int(bottle.x) + 40; ++x)
                         changed += (beforeHint[size_t(y) * 1024 + x] & 0xFFFFFFu) !=
                                    (frame[size_t(y) * 1024 + x] & 0xFFFFFFu);
                 EXPECT_GT(changed, 200);
             }},
            {"levels_after_first",
             [&](const std::vector<uint32_t>&)
             {
                 EXPECT_EQ(LevelLines(), (std::vector<std::string>{"The Attic: 7 objects - in progress",
                                                                   "The Study: 5 objects - locked"}));
                 // The level's ambient sounds faded out with it and left the list.
                 EXPECT_EQ(game::CBackgroundSounds::Instance().GetSoundCount(), 0);
                 for (uint32_t instance : ambient)
                     EXPECT_FALSE(core::CAudioManager::Instance().IsSound(instance)) << instance;
             }},
        };
        EXPECT_TRUE(PlayDemoReplayList("demo_replay_1.txt", layout, clock, platform, checks))
            << "the first replay did not quit";

        ReloadProfiles();
        EXPECT_FALSE(game::CProfileManager::Instance().GetCorruptFlag());
        ASSERT_NE(Current(), nullptr);
        game::CProfile& profile = *Current();
        EXPECT_EQ(profile.GetName(), u"Tester");
        EXPECT_EQ(profile.GetHintsCount(), 2);
        EXPECT_EQ(profile.GetHintsUseCount(), 1);
        EXPECT_TRUE(profile.IsComicsStepAvailable("intro"));
        EXPECT_EQ(profile.GetLevelState(), game::CProfile::LevelStateTypeInGame);
        EXPECT_TRUE(profile.CheckSaveFileCRC());
        // The level's save marks the three objects found (removed, and in the order found).
        core::CSettings save;
        ASSERT_TRUE(save.LoadXmlDirect(profile.GetSaveFileName()));
        for (const char* id : {"candle", "book", "watch", "bottle"})
        {
            const core::CSettingsGroup* object =
                save.GetChildByAttributeRef(StringA88("object"), StringA88("id"), id, true);
            ASSERT_NE(object, nullptr) << id;
            const bool found = std::string(id) != "bottle";
            EXPECT_EQ((object->GetInt(StringA88("object_flags")) & qe::CBaseSceneObject::ObjectFlagRemoved) !=
                          0,
                      found)
                << id;
            EXPECT_EQ(object->GetValue(StringA88("ud")).rfind("found ", 0) == 0, found) << id;
        }
    }

    // The first run's level save and the kept copy of it altered on disk: Continue starts the level again
    // with a notice. The data is kept aside meanwhile and put back afterwards.
    void PlayContinueOnAnAlteredSave()
    {
        const fs::path data = fs::path(folder.Path()) / "data", kept = fs::path(folder.Path()) / "data_kept";
        fs::copy(data, kept, fs::copy_options::recursive);
        ReloadProfiles();
        ASSERT_NE(Current(), nullptr);
        const std::string save = WideToUtf8(Current()->GetSaveFileName());
        for (const std::string& file : {save, save + ".bak"})
        {
            std::string text = ReadWholeFile(file);
            const size_t found = text.find("found 1");
            ASSERT_NE(found, std::string::npos) << file;
            text.replace(found, 7, "found 9");
            std::ofstream(file, std::ios::binary) << text;
        }
        Reset();

        const DemoLayout layout(DemoFolder());
        const std::map<std::string, DemoCheck> checks{
            {"restart_notice",
             [&](const std::vector<uint32_t>&)
             {
                 gui::CWindow* notice = Dialog("game", "notice");
                 ASSERT_NE(notice, nullptr);
                 EXPECT_EQ(LabelText(*notice, "text"),
                           "The saved level could not be read, so it starts again.");
                 EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "0");
             }},
        };
        EXPECT_TRUE(PlayDemoReplayList("demo_replay_altered_save.txt", layout, clock, platform, checks))
            << "the run on the altered save did not quit";
        fs::remove_all(data);
        fs::rename(kept, data);
    }

    // The second replay, after a restart, and the checks on what it left.
    void PlaySecondReplay()
    {
        const DemoLayout layout(DemoFolder());
        boost::intrusive_ptr<kominigames::CMiniGameWidget> dials;
        // A found object's place in the scene, drawn: the scene without it.
        auto expectGone = [&](const std::vector<uint32_t>& frame, const std::string& id)
        {
            const misc::FloatVector at = layout.Point("attic/attic_room/" + id);
            ExpectGoldenProbe(frame, "demo_replay_restart_" + id, int(at.x) - 30, int(at.y) - 50, 60, 100);
        };
        const std::map<std::string, DemoCheck> checks{
            {"attic_continued",
             [&](const std::vector<uint32_t>& frame)
             {
                 EXPECT_EQ(MainId(), "game");
                 EXPECT_EQ(EvalIn("qe_level", "quest.id"), "attic");
                 EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "3");
                 // The same three in the box, in the order they were found.
                 ExpectGoldenProbe(frame, "demo_replay_box_three_found", 176, 652, 672, 104);
                 for (const char* id : {"candle", "book", "watch"}) expectGone(frame, id);
             }},
            {"chest_locked",
             [&](const std::vector<uint32_t>& frame)
             {
                 // The key lies in the box: the chest says how to use it.
                 EXPECT_EQ(EvalIn("qe_level", "tostring(quest.said and quest.said.text)"),
                           "The chest is locked: take the key from the box below, then click the chest.");
                 // Said beside the chest, on its dark backing.
                 ExpectSaidNear(frame, layout.Point("attic/attic_room/chest_area"));
             }},
            {"key_on_cursor", [&](const std::vector<uint32_t>& frame)
             { EXPECT_EQ(EvalIn("qe_level", "tostring(quest.IsCarrying('key'))"), "true"); }},
            {"chest_open",
             [&](const std::vector<uint32_t>& frame)
             {
                 EXPECT_EQ(EvalIn("qe_level", "tostring(quest.IsCarrying('key'))"), "false");
                 // The key left the box: the five others stay.
                 EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "5");
                 EXPECT_EQ(EvalIn("qe_level", "tostring(__cast(quest.scene.FindObjectById('chest', false, "
                                              "true), 'qe.CSceneGroup').IsCurrent('open'))"),
                           "true");
                 ExpectGoldenProbe(frame, "demo_replay_chest_open", 480, 445, 160, 150);
             }},
            {"attic_done",
             [&](const std::vector<uint32_t>& frame)
             {
                 // The attic, all seven found, has faded out behind the word that it is done.
                 gui::CWindow* done = Dialog("game", "level_done");
                 ASSERT_NE(done, nullptr);
                 EXPECT_EQ(LabelText(*done, "text"), "The Attic is done! Next comes The Study.");
                 EXPECT_EQ(EvalIn("qe_level", "quest.id"), "attic");
                 EXPECT_EQ(LabelText(*Main(), "found"), "Found 7 of 7");
                 // Around the word and away from the mouse (on the ring): the candle's place, the round
                 // window, the bottle's place, and the bar below the scene (the Hint button, the box).
                 for (const misc::FloatVector at :
                      {layout.Point("attic/attic_room/candle"), misc::FloatVector(512, 120),
                       layout.Point("attic/attic_room/bottle"), misc::FloatVector(88, 690),
                       misc::FloatVector(600, 700)})
                     EXPECT_EQ(frame[size_t(at.y) * 1024 + size_t(at.x)] & 0xFFFFFFu, 0u)
                         << at.x << " " << at.y;
                 ASSERT_NE(Current(), nullptr);
                 EXPECT_TRUE(Current()->IsLevelStepAvailable("attic"));
             }},
            {"study_started",
             [&](const std::vector<uint32_t>&)
             {
                 EXPECT_EQ(MainId(), "game");
                 EXPECT_EQ(ChildDialog(*Main()), nullptr);
                 EXPECT_EQ(EvalIn("qe_level", "quest.id"), "study");
                 ExpectWindAt(0.3f);
                 // The study comes with its own hints, one having been spent in the attic.
                 ASSERT_NE(Current(), nullptr);
                 EXPECT_EQ(Current()->GetHintsCount(), 3);
                 EXPECT_EQ(LabelText(*Main(), "hints_left"), "Hints left: 3");
                 EXPECT_EQ(LabelText(*Main(), "found"), "Found 0 of 5");
             }},
            {"lock_left",
             [&](const std::vector<uint32_t>&)
             {
                 EXPECT_EQ(MainId(), "game");
                 EXPECT_EQ(ChildDialog(*Main()), nullptr);
                 EXPECT_EQ(EvalIn("qe_level", "tostring(__cast(quest.scene.FindObjectById('drawer', false, "
                                              "true), 'qe.CSceneGroup').IsCurrent('open'))"),
                           "false");
             }},
            {"wrong_code",
             [&](const std::vector<uint32_t>&)
             {
                 gui::CWindow* lock = Dialog("game", "drawer_lock");
                 ASSERT_NE(lock, nullptr);
                 EXPECT_EQ(LabelText(*lock, "notice"), "That is not the code: the drawer stays shut.");
             }},
            {"dials_set",
             [&](const std::vector<uint32_t>& frame)
             {
                 gui::CWindow* lock = Dialog("game", "drawer_lock");
                 ASSERT_NE(lock, nullptr);
                 dials =
                     dynamic_cast<kominigames::CMiniGameWidget*>(lock->GetWidget(StringA88("dials")).get());
                 ASSERT_NE(dials, nullptr);
                 EXPECT_EQ(EvalIn("qe_level", "tostring(drawer_game.Solved())"), "true");
                 ExpectGoldenProbe(frame, "demo_replay_dials", 60 + 70, 120 + 96, 360, 210);
                 // A turn of a dial took the word on the wrong code away.
                 EXPECT_EQ(LabelText(*lock, "notice"), "");
             }},
            {"drawer_open",
             [&](const std::vector<uint32_t>& frame)
             {
                 ASSERT_NE(dials, nullptr);
                 EXPECT_EQ(dials->GetGameResult(), 1.0f);
                 EXPECT_EQ(ChildDialog(*Main()), nullptr);
                 EXPECT_EQ(EvalIn("qe_level", "tostring(__cast(quest.scene.FindObjectById('drawer', false, "
                                              "true), 'qe.CSceneGroup').IsCurrent('open'))"),
                           "true");
             }},
            {"letter",
             [&](const std::vector<uint32_t>& frame)
             {
                 // The letter that ends the story, before the score.
                 gui::CWindow* letter = Dialog("game", "letter");
                 ASSERT_NE(letter, nullptr);
                 EXPECT_EQ(LabelText(*letter, "text").rfind("My dear Tester,", 0), 0u);
             }},
            {"the_end",
             [&](const std::vector<uint32_t>& frame)
             {
                 gui::CWindow* end = Dialog("menu", "the_end");
                 ASSERT_NE(end, nullptr);
                 // Twelve objects and the study's three hints left.
                 EXPECT_EQ(LabelText(*end, "score"), "Well done! Your score is 1350.");
                 // How it was made.
                 EXPECT_EQ(
                     LabelText(*end, "breakdown"),
                     "Objects found: 12 \u00d7 100 points = 1200\nHints left: 3 \u00d7 50 points = 150");
                 // The drawer's letter went into the box with the four others.
                 EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "5");
                 EXPECT_EQ(EvalIn("qe_level", "tostring(quest.scene.FindObjectById('letter', true, true)"
                                              ".GetUserData())"),
                           "found 5");
             }},
            {"records",
             [&](const std::vector<uint32_t>& frame)
             {
                 ASSERT_NE(Dialog("menu", "records"), nullptr);
                 EXPECT_EQ(game::CRecordTable::Instance().GetLastRecordPos(), 1);
                 // "Tester" in the first place, marked.
                 ExpectGoldenProbe(frame, "demo_replay_records_first", 262 + 50, 104 + 104, 400, 34);
             }},
            {"levels_after_second",
             [&](const std::vector<uint32_t>&)
             {
                 EXPECT_EQ(LevelLines(), (std::vector<std::string>{"The Attic: 7 objects - finished",
                                                                   "The Study: 5 objects - finished"}));
             }},
        };
        EXPECT_TRUE(PlayDemoReplayList("demo_replay_2.txt", layout, clock, platform, checks))
            << "the second replay did not quit";

        ReloadProfiles();
        ASSERT_NE(Current(), nullptr);
        game::CProfile& profile = *Current();
        EXPECT_TRUE(profile.IsLevelStepAvailable("attic"));
        EXPECT_TRUE(profile.IsLevelStepAvailable("study"));
        EXPECT_EQ(profile.GetLevelState(), game::CProfile::LevelStateTypeFinished);
    }

    std::u16string savesFolder;
};

// No Lua error and no binding report (nothing at all on the Lua channel) in the log of a run.
void ExpectNoLuaReports(const LogCapture& log)
{
    for (const std::string& line : log.Lines())
    {
        EXPECT_EQ(line.find("Lua Error"), std::string::npos) << line;
        EXPECT_EQ(line.find("[lua]"), std::string::npos) << line;
    }
}

// Both replays of the demo on its loose files: the first on fresh data, the second after a restart; at
// the start after them the records still hold the game's place.
TEST_F(DemoReplayTest, BothReplaysOnLooseFiles)
{
    StageDemo(false);
    LogCapture log;
    PlayFirstReplay();
    Reset();
    PlaySecondReplay();
    Reset();
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        run.player.Click(misc::FloatVector(432 + 80, 430 + 24)); // Records
        gui::CWindow* records = Dialog("menu", "records");
        ASSERT_NE(records, nullptr);
        EXPECT_EQ(LabelText(*records, "name1"), "Tester");
        EXPECT_EQ(LabelText(*records, "score1"), "1350");
        EXPECT_EQ(LabelText(*records, "name2"), "");
        run.app.DoShutdown();
    }
    ExpectNoLuaReports(log);
}

// The same on a "game.pack" made by the pack builder after the game's dumps run, with no loose files; between
// them a level save altered on disk with its kept copy is refused with a notice.
TEST_F(DemoReplayTest, BothReplaysOnAGamePack)
{
    // The dumps run's log counts too.
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(StageDemo(true));
    for (const auto& entry : fs::directory_iterator(DemoFolder()))
        EXPECT_FALSE(fs::exists(fs::path(folder.Path()) / entry.path().filename()))
            << entry.path().filename();
    PlayFirstReplay();
    Reset();
    // Between the two, a run on the first one's data with its level save altered.
    PlayContinueOnAnAlteredSave();
    Reset();
    PlaySecondReplay();
    ExpectNoLuaReports(log);
}

// The asset generators (the font generator aside) run again into a new folder write the demo's committed
// pictures, sounds, logos and intro byte for byte, and every file of those folders has its generator.
TEST_F(DemoReplayTest, GeneratorsReproduceTheCommittedAssets)
{
    const fs::path out = fs::path(folder.Path()) / "generated";
    fs::create_directories(out / "video");
    const std::string tools = KO_TOOLS_FOLDER, to = " '" + out.string() + "'";
    for (const std::string& command :
         {tools + "/demoassets" + to, tools + "/demosounds" + to, tools + "/demologos" + to,
          tools + "/videogen '" + (out / "video" / "intro.ogv").string() +
              "' --intro --size 640x360 --frames 200 --quality 32 --sound 44100 2 --sound-quality 0"})
        ASSERT_EQ(std::system((command + " > /dev/null").c_str()), 0) << command;
    for (const char* kind : {"gfx", "sfx", "branch", "video"})
    {
        std::set<std::string> made, committed;
        for (const auto& entry : fs::directory_iterator(out / kind))
            made.insert(entry.path().filename().string());
        for (const auto& entry : fs::directory_iterator(DemoFolder() / kind))
            committed.insert(entry.path().filename().string());
        EXPECT_EQ(made, committed) << kind;
        for (const std::string& name : made)
            EXPECT_TRUE(ReadWholeFile((out / kind / name).string()) ==
                        ReadWholeFile((DemoFolder() / kind / name).string()))
                << kind << "/" << name << " differs from its generator's output";
    }
}

} // namespace
