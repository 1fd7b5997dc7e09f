// The player options: defaults from "Constants", "options.xml" byte for byte, the per-profile records,
// and what the applies change in the shell, the renderer, the cursor manager and the audio groups.
#include "GameStateFixture.h"

#include "graphics/video/VideoPlayer.h"
#include "support/GuiHarness.h"

namespace ko::test
{
namespace
{
using game::CGameOptions;

// Each test starts and ends with the profile, option and track singletons reset, so no profile
// record, volume or screen mode carries over from another test.
class GameOptionsTest : public GuiAppTest
{
protected:
    void SetUp() override
    {
        GuiAppTest::SetUp();
        // A fatal failure in the base setup stops here, before any singleton is touched.
        if (HasFatalFailure()) return;
        game::CProfileManager::ResetForTests();
        game::CGameOptions::ResetForTests();
        game::CTrackManager::ResetForTests();
        // The options file of every test lands in this folder; Options() hands it to the
        // singleton.
        saves = m_Folder / "saves";
    }
    void TearDown() override
    {
        // The resets run before the base teardown, while the application the singletons may use
        // still exists.
        game::CProfileManager::ResetForTests();
        game::CGameOptions::ResetForTests();
        game::CTrackManager::ResetForTests();
        GuiAppTest::TearDown();
    }
    // Wraps the given option elements in a Constants document and parses it into the application's
    // settings, where the defaults are read from; an empty string leaves every default unset.
    void Constants(const std::string& options)
    {
        const std::string xml = "<?xml version=\"1.0\"?>\n<Constants><default_options>" + options +
                                "</default_options></Constants>";
        ASSERT_TRUE(core::ParseSettingsXml(m_App->GetSettings(), xml.data(), xml.size()));
    }
    // Sets the folder again on each call, so an instance recreated by ResetForTests still reads
    // and writes the same saves folder.
    CGameOptions& Options()
    {
        CGameOptions& options = CGameOptions::Instance();
        options.SetFolder(W(saves));
        return options;
    }
    std::string Saved() const { return ReadWholeFile(saves + "/options.xml"); }

    std::string saves;
};

// The nested group's voice_volume of 99 must not win over the direct child's 20; dificulty_level 1
// is expected to read back as DificultyLevelHard.
const char* const Defaults =
    R"(<option id="sound_volume" value="70"/><option id="music_volume" value="40.5"/>)"
    R"(<option id="voice_volume" value="20"/><option id="brightness" value="1.5"/>)"
    R"(<option id="custom_cursors" value="false"/><option id="dificulty_level" value="1"/>)"
    R"(<option id="full_screen" value="true"/><option id="save_proportions" value="false"/>)"
    R"(<group><option id="voice_volume" value="99"/></group>)";

// Before any Load the screen mode is 1024x768 without 32-bit colour, while the full-screen flag
// already comes from the Constants.
TEST_F(GameOptionsTest, DefaultsComeFromConstantsAndANewGuidGetsThemAsARecord)
{
    Constants(Defaults);
    CGameOptions& o = Options();
    EXPECT_TRUE(o.GetFullScreenMode());
    EXPECT_FALSE(o.GetProportionsMode());
    EXPECT_EQ(o.GetScreenMode().Width, 1024);
    EXPECT_EQ(o.GetScreenMode().Height, 768);
    EXPECT_FALSE(o.GetScreenMode().Bpp32);
    o.Load(); // no file: an empty map, the default flags
    EXPECT_TRUE(o.GetFullScreenMode());
    // Loading makes no per-profile record; the first SetCurrentProfile for an unknown guid makes
    // one from the Constants values.
    EXPECT_EQ(o.FindProfileOptions(u"g"), nullptr);
    o.SetCurrentProfile(u"g");
    ASSERT_NE(o.FindProfileOptions(u"g"), nullptr);
    EXPECT_EQ(o.GetSoundVolume(), 70.0f);
    EXPECT_EQ(o.GetMusicVolume(), 40.5f);
    EXPECT_EQ(o.GetVoiceVolume(), 20.0f); // only direct children are options
    EXPECT_EQ(o.GetBrightness(), 1.5f);
    EXPECT_FALSE(o.IsCustomCursors());
    EXPECT_EQ(o.GetDificultyLevel(), CGameOptions::DificultyLevelHard);
    // The next save writes the new record.
    o.Save();
    EXPECT_NE(Saved().find("<profile_options guid=\"g\" >"), std::string::npos) << Saved();
}

// With empty Constants, a new profile's record holds zero volumes, zero brightness, custom cursors
// on and difficulty 0, as profile "a & c" shows in the golden file.
TEST_F(GameOptionsTest, SaveWritesTheGoldenFileAndOnlyPushedChanges)
{
    Constants("");
    CGameOptions& o = Options();
    o.SetCurrentProfile(u"b");
    o.SetSoundVolume(50);
    o.SetMusicVolume(33.5f);
    o.SetVoiceVolume(0.25f);
    o.SetBrightness(-1);
    o.SetCustomCursors(false);
    o.SetDificultyLevel(1);
    o.UpdateLocalSettings();
    o.SetCurrentProfile(u"a & c");
    // Changed after the last push, so the record of "a & c" still holds 0 and the file shows 0.
    o.SetSoundVolume(80); // not pushed
    o.SetProportionsMode(false);
    o.Save();
    // Fractional numbers are written with three decimals (33.5 as 33.500) and whole ones without;
    // the ampersand in the guid is escaped in the attribute.
    EXPECT_EQ(Saved(), R"(<?xml version="1.0" encoding="UTF-8"?>
<Options >
<Common_Options >
<option id="full_screen" value="false" />
<option id="save_proportions" value="false" />
</Common_Options>
<Profiles_Options >
<profile_options guid="a &amp; c" >
<option id="sound_volume" value="0" />
<option id="music_volume" value="0" />
<option id="voice_volume" value="0" />
<option id="brightness" value="0" />
<option id="custom_cursors" value="true" />
<option id="dificulty_level" value="0" />
</profile_options>
<profile_options guid="b" >
<option id="sound_volume" value="50" />
<option id="music_volume" value="33.500" />
<option id="voice_volume" value="0.250" />
<option id="brightness" value="-1" />
<option id="custom_cursors" value="false" />
<option id="dificulty_level" value="1" />
</profile_options>
</Profiles_Options>
</Options>
)");
    // The options file is readable and writable by its owner only.
    EXPECT_EQ(ModeOf(saves + "/options.xml"), 0600u);

    // Read back by a new run: the records, the common flags; the current options wait for a profile.
    CGameOptions::ResetForTests();
    // A fresh instance loading the file: until a profile is chosen the current volumes stay at
    // zero.
    CGameOptions& again = Options();
    again.Load();
    EXPECT_FALSE(again.GetProportionsMode());
    EXPECT_EQ(again.GetSoundVolume(), 0.0f);
    again.SetCurrentProfile(u"b");
    EXPECT_EQ(again.GetMusicVolume(), 33.5f);
    EXPECT_EQ(again.GetBrightness(), -1.0f);
    EXPECT_FALSE(again.IsCustomCursors());
    again.SetCurrentProfile(u"a & c");
    EXPECT_EQ(again.GetSoundVolume(), 0.0f);
}

TEST_F(GameOptionsTest, ApplyChangesTheScreenTheRendererAndTheCursor)
{
    Constants("");
    CGameOptions& o = Options();
    o.Load(); // the saved screen mode: a window keeping proportions
    game::ScreenModeInfo mode = o.GetScreenMode();
    mode.FullScreen = true;
    mode.Width = 640; // not used in full screen
    mode.KeepProportions = false;
    EXPECT_TRUE(o.SetScreenMode(mode));
    o.SetCustomCursors(true);
    // In full screen the window is placed at 0,0 with the 1920x1080 size checked below, not with
    // the 640 width stored in the mode.
    EXPECT_TRUE(o.ApplyOptionsChanges());
    EXPECT_TRUE(Renderer().IsFullscreen());
    EXPECT_FALSE(Renderer().GetSaveProportions());
    EXPECT_TRUE(gui::CCursor::Instance().IsCustomCursorsEnabled());
    bool placed = false;
    for (const std::string& line : m_Platform->GetJournal())
        placed =
            placed || (line.find("SetWindowPos(") == 0 && line.find(",0,0,1920,1080,") != std::string::npos);
    EXPECT_TRUE(placed);

    // Restoring the resolution goes back to what was loaded: a window of the stored size.
    o.RestoreResolution();
    EXPECT_FALSE(Renderer().IsFullscreen());
    EXPECT_EQ(Renderer().GetWidth(), 1024);
    EXPECT_TRUE(Renderer().GetSaveProportions());
    EXPECT_FALSE(o.GetFullScreenMode());
}

TEST_F(GameOptionsTest, MusicChangesReachTheAudioGroupsAndTheVideoVolumeUnclamped)
{
    Constants("");
    // The stored volumes lie outside 0 to 100 on purpose: 150 for sound and -5 for voice.
    m_Folder.Write(
        "saves/options.xml",
        R"(<?xml version="1.0"?><Options><Profiles_Options><profile_options guid="g">)"
        R"(<option id="sound_volume" value="150"/><option id="music_volume" value="30"/>)"
        R"(<option id="voice_volume" value="-5"/></profile_options></Profiles_Options></Options>)");
    CGameOptions& o = Options();
    o.Load();
    o.SetCurrentProfile(u"g"); // applies
    core::CAudioManager& audio = core::CAudioManager::Instance();
    EXPECT_EQ(o.GetSoundVolume(), 150.0f);
    // The audio groups clamp to 0 to 100 (150 becomes 100, -5 becomes 0), while the video volume
    // gets the unclamped 150 and the track manager the music volume of 30.
    EXPECT_EQ(audio.GetGroupVolume("sound"), 100.0f);
    EXPECT_EQ(audio.GetGroupVolume("music"), 30.0f);
    EXPECT_EQ(audio.GetGroupVolume("voice"), 0.0f);
    EXPECT_EQ(graphics::GetVideoVolume(), 150.0f);
    EXPECT_EQ(game::CTrackManager::Instance().GetVolume(), 30.0f);

    // Restoring takes back the options and the screen, not the volumes.
    o.SetMusicVolume(60);
    // Without an apply, restoring takes the option back from 60 to the loaded 30.
    o.RestoreOptions();
    EXPECT_EQ(o.GetMusicVolume(), 30.0f);
    o.SetMusicVolume(60);
    o.ApplyMusicChanges();
    o.RestoreOptions();
    // After ApplyMusicChanges the group keeps 60 even though RestoreOptions ran.
    EXPECT_EQ(audio.GetGroupVolume("music"), 60.0f);
}

TEST_F(GameOptionsTest, NumbersThatAreNotFiniteAreRefused)
{
    Constants("");
    CGameOptions& o = Options();
    o.SetSoundVolume(10);
    o.SetMusicVolume(20);
    o.SetVoiceVolume(30);
    o.SetBrightness(2);
    LogCapture log;
    const float bad[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    for (float v : bad)
    {
        o.SetSoundVolume(v);
        o.SetMusicVolume(v);
        o.SetVoiceVolume(v);
        o.SetBrightness(v);
    }
    EXPECT_EQ(o.GetSoundVolume(), 10.0f);
    EXPECT_EQ(o.GetMusicVolume(), 20.0f);
    EXPECT_EQ(o.GetVoiceVolume(), 30.0f);
    EXPECT_EQ(o.GetBrightness(), 2.0f);
    // Three bad values times four setters make twelve refusals, and each setter keeps its last
    // finite value.
    EXPECT_EQ(log.Count("refused"), 12u);
}

// A profile block whose guid attribute is gone (or empty) belongs to no profile: named with the file and
// left out, so it is neither taken for an empty GUID nor written back.
TEST_F(GameOptionsTest, AProfileBlockWithoutItsGuidIsNamedAndLeftOut)
{
    Constants("");
    // Two ways to lose the guid: the attribute written as "Guid", which is not read as guid, and
    // an empty value.
    for (const char* block : {"<profile_options Guid=\"b\">", "<profile_options guid=\"\">"})
    {
        SCOPED_TRACE(block);
        // Each pass starts from a fresh instance, so the warning is counted for one load only.
        CGameOptions::ResetForTests();
        m_Folder.Write("saves/options.xml",
                       std::string("<?xml version=\"1.0\"?>\n<Options><Profiles_Options>") + block +
                           "<option id=\"music_volume\" value=\"5\"/></profile_options>" +
                           "<profile_options guid=\"a\"><option id=\"music_volume\" "
                           "value=\"7\"/></profile_options></Profiles_Options></Options>");
        LogCapture log;
        CGameOptions& o = Options();
        o.Load();
        EXPECT_EQ(log.Count(saves +
                            "/options.xml is damaged: a <profile_options> has no guid; those parts are "
                            "not read"),
                  1u);
        // The guid-less block's volume of 5 is found nowhere, while the valid block "a" loads with
        // its 7.
        EXPECT_EQ(o.FindProfileOptions(u""), nullptr);
        ASSERT_NE(o.FindProfileOptions(u"a"), nullptr);
        EXPECT_EQ(o.FindProfileOptions(u"a")->m_MusicVolume, 7.0f);
        o.Save();
        // Saving writes back only the records that were read, so no empty guid appears in the
        // file.
        EXPECT_EQ(Saved().find("guid=\"\""), std::string::npos) << Saved();
    }
}

} // namespace
} // namespace ko::test
