// The profile store: "saves.xml" and its checksum byte for byte, the look-ups and selections, the
// damaged stores it refuses or recovers from, and the save files it moves aside.
#include "GameStateFixture.h"

#include "core/files/Crc.h"
#include "support/FullDiskHook.h"
#include "game/profiles/SaveFiles.h"

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ko::test
{
namespace
{
namespace fs = std::filesystem;
using game::CProfile;

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string CrcText(const std::string& bytes)
{
    return std::to_string(static_cast<int32_t>(core::CalcCRC(bytes.data(), bytes.size())));
}

const char* const GoldenSaves = R"(<?xml version="1.0" encoding="UTF-8"?>
<Profiles current_profile_name="Ann &amp; Bo" >
<profile name="Ann &amp; Bo" guid="{g1}" save_game_CRC="-1" game_guid="game-1" step="s1" points_count="10" hints_count="3" thermometer_points="4" alpha_thermometer_points="5" step_type="1" level_state="1" hints_use_count="6" hints_use_flag="1" >
<aditional_levels_info index="1" step="bonus" level_state="2" step_type="0" save_game_CRC="-1" />
<var name="a" value="-1" />
<var name="b" value="2" />
<step id="c1" type="comics" />
<step id="l1" type="level" />
<step id="l2" type="level" />
<ach_stats right_clicks="7" hog_objects="8" game_time="9" hog_time="11" >
<easy >
<level id="e1" />
</easy>
<hard />
</ach_stats>
</profile>
<profile name="Ann &amp; Bo" guid="{g2}" save_game_CRC="-1" game_guid="" step="" points_count="0" hints_count="0" thermometer_points="0" alpha_thermometer_points="0" step_type="-1" level_state="0" hints_use_count="0" hints_use_flag="0" >
<ach_stats right_clicks="0" hog_objects="0" game_time="0" hog_time="0" >
<easy />
<hard />
</ach_stats>
</profile>
</Profiles>
)";

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

class ProfilesTest : public GameStateTest
{
protected:
    // The one folder a damage moved files into, empty when there is none.
    std::string CorruptFolder() const
    {
        std::string found;
        for (const auto& entry : fs::directory_iterator(saves))
            if (entry.path().filename().string().rfind("corrupt-", 0) == 0)
            {
                if (!found.empty()) return std::string();
                found = entry.path().string();
            }
        return found;
    }
    // Two profiles of one name; the first with everything set, the second current.
    void MakeTwo()
    {
        CProfile* first = Profiles().CreateProfile(u"Ann & Bo", false);
        first->SetGameGUID(u"game-1");
        first->SetStep(u"s1");
        first->SetStepType(CProfile::GameStepTypeComics);
        first->SetLevelState(CProfile::LevelStateTypeInGame);
        first->SetPointsCount(10);
        first->SetHintsCount(3);
        first->SetThermometerPoints(4);
        first->SetAlphaThermometerPoints(5);
        first->SetHintsUseCount(6);
        first->SetHintsUseFlag(1);
        first->SetVariableValue("b", 2);
        first->SetVariableValue("a", -1);
        first->SetComicsStepAvailable("c1");
        first->SetLevelStepAvailable("l2");
        first->SetLevelStepAvailable("l1");
        game::CProfileAchievementsStats& stats = first->GetAchievementsStats();
        stats.m_RightClicksInSuccess = 7;
        stats.m_HogObjectsFoundInSuccess = 8;
        stats.m_GameTime = 9;
        stats.m_HogTime = 11;
        stats.AddEasyLevel("e1");
        first->SetSaveGameType(CProfile::SaveGameTypeBonus);
        first->SetStep(u"bonus");
        first->SetStepType(CProfile::GameStepTypeLevel);
        first->SetLevelState(CProfile::LevelStateTypeFinished);
        first->SetSaveGameType(CProfile::SaveGameTypeBase);
        Profiles().CreateProfile(u"Ann & Bo", true);
    }
    std::string Golden() const
    {
        return Replace(Replace(GoldenSaves, "{g1}", WideToUtf8(Profiles().GetProfile(0u)->GetGUID())), "{g2}",
                       WideToUtf8(Profiles().GetProfile(1u)->GetGUID()));
    }
};

TEST_F(ProfilesTest, SaveWritesTheGoldenDocumentAndChecksumAndLoadsThemBack)
{
    MakeTwo();
    EXPECT_EQ(Profiles().GetCurrentProfile(), Profiles().GetProfile(1u));
    Profiles().Save();
    const std::string golden = Golden();
    EXPECT_EQ(Saved("saves.xml"), golden);
    EXPECT_EQ(Saved("saves.xml.crc"), CrcText(golden)); // signed decimal, no line end
    EXPECT_EQ(Saved("saves.xml.bak"), golden);
    EXPECT_EQ(Saved("saves.xml.crc.bak"), CrcText(golden));
    const std::u16string guid1 = Profiles().GetProfile(0u)->GetGUID();
    const std::u16string guid2 = Profiles().GetProfile(1u)->GetGUID();
    EXPECT_TRUE(game::IsProfileGuid(guid1)) << WideToUtf8(guid1);
    EXPECT_NE(guid1, guid2);

    Reload();
    EXPECT_FALSE(Profiles().GetCorruptFlag());
    ASSERT_EQ(Profiles().EnumProfiles(), 2u);
    const CProfile& first = *Profiles().GetProfile(0u);
    EXPECT_EQ(first.GetGUID(), guid1);
    EXPECT_EQ(Profiles().GetProfile(1u)->GetGUID(), guid2);
    // The current name is shared: the first of that name becomes current.
    EXPECT_EQ(Profiles().GetCurrentProfile(), &first);
    EXPECT_EQ(first.GetName(), u"Ann & Bo");
    EXPECT_EQ(first.GetGameGUID(), u"game-1");
    EXPECT_EQ(first.GetStep(), u"s1");
    EXPECT_EQ(first.GetStepType(), 1);
    EXPECT_EQ(first.GetLevelState(), 1);
    EXPECT_EQ(first.GetPointsCount(), 10);
    EXPECT_EQ(first.GetHintsCount(), 3);
    EXPECT_EQ(first.GetThermometerPoints(), 4);
    EXPECT_EQ(first.GetAlphaThermometerPoints(), 5);
    EXPECT_EQ(first.GetHintsUseCount(), 6);
    EXPECT_EQ(first.GetHintsUseFlag(), 1);
    EXPECT_EQ(first.GetVariableValue("a"), -1);
    EXPECT_EQ(first.GetVariableValue("b"), 2);
    EXPECT_EQ(first.GetVariableValue("none"), 0);
    EXPECT_TRUE(first.IsComicsStepAvailable("c1"));
    EXPECT_FALSE(first.IsLevelStepAvailable("c1"));
    EXPECT_TRUE(first.IsLevelStepAvailable("l1"));
    EXPECT_TRUE(first.IsLevelStepAvailable("l2"));
    const game::CProfileAchievementsStats& stats = first.GetAchievementsStats();
    EXPECT_EQ(stats.m_RightClicksInSuccess, 7);
    EXPECT_EQ(stats.m_HogObjectsFoundInSuccess, 8);
    EXPECT_EQ(stats.m_GameTime, 9);
    EXPECT_EQ(stats.m_HogTime, 11);
    EXPECT_EQ(stats.EnumEasyLevels(), 1);
    EXPECT_EQ(stats.EnumHardLevels(), 0);
    const CProfile::LevelsInfo& bonus = first.GetLevelsInfo(CProfile::SaveGameTypeBonus);
    EXPECT_TRUE(bonus.m_Present);
    EXPECT_EQ(bonus.m_Step, u"bonus");
    EXPECT_EQ(bonus.m_StepType, 0);
    EXPECT_EQ(bonus.m_LevelState, 2);
    EXPECT_FALSE(Profiles().GetProfile(1u)->GetLevelsInfo(CProfile::SaveGameTypeBonus).m_Present);
    // Saved again unchanged, the document is the same.
    Profiles().Save();
    EXPECT_EQ(Saved("saves.xml"), golden);
}

TEST_F(ProfilesTest, FilesAndFoldersAreTheOwnersAlone)
{
    fs::remove_all(saves);
    Profiles().SetSavesFolder(W(saves + "/deep/er"));
    EXPECT_EQ(ModeOf(saves + "/deep/er"), 0700u);
    MakeTwo();
    Profiles().Save();
    Options().Save();
    for (const char* name : {"saves.xml", "saves.xml.crc", "saves.xml.bak", "saves.xml.crc.bak"})
        EXPECT_EQ(ModeOf(saves + "/deep/er/" + name), 0600u) << name;
    EXPECT_EQ(ModeOf(saves + "/options.xml"), 0600u);
}

TEST_F(ProfilesTest, FirstRunLoadsNothingAndIsNoDamage)
{
    Reload();
    EXPECT_EQ(Profiles().EnumProfiles(), 0u);
    EXPECT_EQ(Profiles().GetCurrentProfile(), nullptr);
    EXPECT_FALSE(Profiles().GetCorruptFlag());
}

TEST_F(ProfilesTest, SaveFileNamesFollowTheGuidAndTheSaveType)
{
    CProfile* p = Profiles().CreateProfile(u"x", false);
    EXPECT_EQ(p->GetSaveFileName(), W(saves) + u"/" + p->GetGUID() + u".sav");
    p->SetSaveGameType(CProfile::SaveGameTypeBonus);
    EXPECT_EQ(p->GetSaveFileName(), W(saves) + u"/" + p->GetGUID() + u"_bonus.sav");
    EXPECT_TRUE(p->GetLevelsInfo(CProfile::SaveGameTypeBonus).m_Present);
    // Another type addresses nothing.
    p->SetSaveGameType(2);
    p->SetSaveGameType(-1);
    EXPECT_EQ(p->GetSaveGameType(), CProfile::SaveGameTypeBonus);
    EXPECT_EQ(log.Count("no save game type"), 2u);

    // Never saved and no file: both checksums are -1.
    EXPECT_TRUE(p->CheckSaveFileCRC());
    folder.Write("saves/" + WideToUtf8(p->GetGUID()) + "_bonus.sav", "<?xml version=\"1.0\"?>\n<level/>");
    // A refused save file is named in the log, once per start.
    CLog::Instance().ResetForTests();
    EXPECT_FALSE(p->CheckSaveFileCRC());
    EXPECT_FALSE(p->CheckSaveFileCRC());
    EXPECT_EQ(log.Count("[game][2]: save file " + WideToUtf8(p->GetSaveFileName()) +
                        " does not match its checksum: it is not loaded"),
              1u);
    p->UpdateSaveFileCRC();
    EXPECT_TRUE(p->CheckSaveFileCRC());
    EXPECT_EQ(p->GetLevelsInfo(CProfile::SaveGameTypeBonus).m_SaveGameCRC,
              core::CalcFileCRC(p->GetSaveFileName()));
    EXPECT_EQ(p->GetLevelsInfo(CProfile::SaveGameTypeBase).m_SaveGameCRC, -1);
}

TEST_F(ProfilesTest, SelectionDeletionAndLookUps)
{
    Options().Load();
    CProfile* a = Profiles().CreateProfile(u"a", true);
    Options().SetSoundVolume(12);
    Options().UpdateLocalSettings();
    CProfile* b = Profiles().CreateProfile(u"b", false);
    CProfile* a2 = Profiles().CreateProfile(u"a", false);
    EXPECT_EQ(Profiles().GetCurrentProfile(), a);
    EXPECT_EQ(Profiles().GetProfile(u"a"), a);
    EXPECT_EQ(Profiles().GetProfile(u"zz"), nullptr);
    EXPECT_EQ(Profiles().GetProfile(3u), nullptr);
    EXPECT_NE(a2, a);

    // An unknown name selects the first profile and leaves the options on their profile.
    Profiles().SetCurrentProfile(1u);
    EXPECT_EQ(Options().GetSoundVolume(), 0.0f);
    Profiles().SetCurrentProfile(u"nobody");
    EXPECT_EQ(Profiles().GetCurrentProfile(), a);
    EXPECT_EQ(Options().GetSoundVolume(), 0.0f);
    Profiles().SetCurrentProfile(u"a");
    EXPECT_EQ(Options().GetSoundVolume(), 12.0f);
    Profiles().SetCurrentProfile(7u);
    EXPECT_EQ(Profiles().GetCurrentProfile(), a);

    Profiles().Rename(u"a", u"c");
    EXPECT_EQ(a->GetName(), u"c");
    EXPECT_EQ(Profiles().GetProfile(u"a"), a2);

    // Deleting the current profile leaves none current and removes its save file.
    const std::string save = WideToUtf8(a->GetSaveFileName());
    folder.Write("saves/" + fs::path(save).filename().string(), "x");
    Profiles().DeleteProfile(u"c");
    EXPECT_FALSE(fs::exists(save));
    EXPECT_EQ(Profiles().GetCurrentProfile(), nullptr);
    EXPECT_EQ(Profiles().EnumProfiles(), 2u);
    Profiles().DeleteProfile(u"b");
    EXPECT_EQ(Profiles().GetCurrentProfile(), nullptr);
    EXPECT_EQ(Profiles().GetProfile(0u), a2);
    Profiles().DeleteProfile(u"none");
    EXPECT_EQ(Profiles().EnumProfiles(), 1u);
    (void)b;

    Profiles().Clear();
    EXPECT_EQ(Profiles().EnumProfiles(), 0u);
    Profiles().SetCurrentProfile(u"a"); // empty list: nothing
    EXPECT_EQ(Profiles().GetCurrentProfile(), nullptr);
}

TEST_F(ProfilesTest, ADetachedProfileHasNoNameNoGuidAndTheDefaults)
{
    boost::intrusive_ptr<CProfile> p(new CProfile());
    EXPECT_EQ(p->GetName(), u"");
    EXPECT_EQ(p->GetGUID(), u"");
    EXPECT_EQ(p->GetSaveGameType(), CProfile::SaveGameTypeBase);
    EXPECT_EQ(p->GetStepType(), -1);
    EXPECT_EQ(p->GetPointsCount(), 0);
    EXPECT_FALSE(p->GetLevelsInfo(0).m_Present);
    EXPECT_FALSE(p->GetLevelsInfo(1).m_Present);
}

TEST_F(ProfilesTest, AProfileDeletedWhileHeldStaysWholeAndDetached)
{
    CProfile* p = Profiles().CreateProfile(u"held", true);
    boost::intrusive_ptr<CProfile> hold(p);
    boost::intrusive_ptr<game::CProfileAchievementsStats> stats(&p->GetAchievementsStats());
    Profiles().DeleteProfile(u"held");
    EXPECT_EQ(Profiles().EnumProfiles(), 0u);
    hold->SetVariableValue("x", 3);
    EXPECT_EQ(hold->GetVariableValue("x"), 3);
    hold.reset();
    stats->AddHardLevel("h");
    EXPECT_EQ(stats->EnumHardLevels(), 1);
}

// One damaged store per row: what "saves.xml" and its checksum hold, and what a load makes of them.
struct Damage
{
    const char* name;
    std::string xml; // "" leaves no file
    std::string crc; // "{crc}" is the document's checksum; "" leaves no file
    bool corrupt;    // the corrupt flag is set (and the save files moved aside)
    unsigned profiles;
    const char* logged; // a log line expected, or ""
};

const std::string Good = "<?xml version=\"1.0\"?>\n<Profiles current_profile_name=\"p\" >\n"
                         "<profile name=\"p\" guid=\"0123456789abcdef\" >\n"
                         "<aditional_levels_info index=\"7\" step=\"far\" />\n"
                         "<aditional_levels_info step=\"none\" />\n"
                         "</profile>\n</Profiles>\n";

class DamagedStoreTest : public ProfilesTest, public ::testing::WithParamInterface<Damage>
{
};

TEST_P(DamagedStoreTest, LoadsWhatVerifiesAndRefusesTheRest)
{
    const Damage& d = GetParam();
    if (!d.xml.empty()) WriteSaved("saves.xml", d.xml == "{empty}" ? "" : d.xml);
    if (!d.crc.empty()) WriteSaved("saves.xml.crc", d.crc == "{crc}" ? CrcText(d.xml) : d.crc);
    WriteSaved("0f.sav", "x");
    Reload();
    EXPECT_EQ(Profiles().GetCorruptFlag(), d.corrupt);
    EXPECT_EQ(Profiles().EnumProfiles(), d.profiles);
    EXPECT_EQ(fs::exists(saves + "/0f.sav"), !d.corrupt);
    if (*d.logged)
    {
        EXPECT_EQ(log.Count(d.logged), 1u) << d.logged;
    }
    // A store that loads stays; a damaged one goes aside with the save files, byte for byte.
    if (!d.corrupt)
    {
        EXPECT_EQ(fs::exists(saves + "/saves.xml"), !d.xml.empty());
        return;
    }
    EXPECT_FALSE(fs::exists(saves + "/saves.xml"));
    EXPECT_FALSE(fs::exists(saves + "/saves.xml.crc"));
    const std::string aside = CorruptFolder();
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(ReadWholeFile(aside + "/0f.sav"), "x");
    if (!d.xml.empty())
    {
        EXPECT_EQ(ReadWholeFile(aside + "/saves.xml"), d.xml == "{empty}" ? "" : d.xml);
    }
    if (!d.crc.empty())
    {
        EXPECT_TRUE(fs::exists(aside + "/saves.xml.crc"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DamagedStoreTest,
    ::testing::Values(
        Damage{"BadIndexIgnored", Good, "{crc}", false, 1, "aditional_levels_info index 7 ignored"},
        Damage{"MissingIndexIgnored", Good, "{crc}", false, 1, "aditional_levels_info index -1 ignored"},
        Damage{"OutwardGuidRefused",
               "<?xml version=\"1.0\"?>\n<Profiles><profile name=\"p\" guid=\"../x\" /></Profiles>", "{crc}",
               false, 1, "guid \"../x\" refused"},
        Damage{
            "UpperCaseGuidRefused",
            "<?xml version=\"1.0\"?>\n<Profiles><profile name=\"p\" guid=\"0123456789ABCDEF\" /></Profiles>",
            "{crc}", false, 1, "refused"},
        Damage{"CrcWithTrailingText", Good, "12x", true, 0, "has no backup"},
        Damage{"CrcNotANumber", Good, "abc", true, 0, "has no backup"},
        Damage{"CrcWithLineEnd", Good, "{crc}\n", true, 0, "has no backup"},
        Damage{"CrcBeyond32Bits", Good, "4294967296", true, 0, "has no backup"},
        // A document that matches its checksum but does not parse is damage like any other.
        Damage{"CutDocumentWithItsChecksum", Good.substr(0, 60), "{crc}", true, 0, "cannot be parsed"},
        Damage{"NestedTooDeepWithItsChecksum",
               "<?xml version=\"1.0\"?>\n<Profiles>" + Repeat("<a>", 300) + Repeat("</a>", 300) +
                   "</Profiles>\n",
               "{crc}", true, 0, "cannot be parsed"},
        Damage{"MissingCrc", Good, "", true, 0, "has no backup"},
        Damage{"EmptyDocument", "{empty}", "0", true, 0, "has no backup"},
        Damage{"CrcWithoutDocument", "", "-1", true, 0, "has no backup"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST_F(ProfilesTest, TheGuidFromTheFileNamesTheSaveFilesOnlyInItsOwnForm)
{
    WriteSaved("saves.xml",
               "<?xml version=\"1.0\"?>\n<Profiles><profile name=\"p\" guid=\"../x\" /></Profiles>");
    WriteSaved("saves.xml.crc", CrcText(Saved("saves.xml")));
    Reload();
    ASSERT_EQ(Profiles().EnumProfiles(), 1u);
    const CProfile& p = *Profiles().GetProfile(0u);
    EXPECT_TRUE(game::IsProfileGuid(p.GetGUID()));
    EXPECT_EQ(fs::path(WideToUtf8(p.GetSaveFileName())).parent_path(), fs::path(saves));
}

TEST_F(ProfilesTest, ADamagedDocumentFallsBackToTheBackupPair)
{
    Profiles().CreateProfile(u"kept", true)->SetVariableValue("n", 5);
    Profiles().Save();
    WriteSaved("0f.sav", "x");
    // A save cut short between the document and its checksum.
    WriteSaved("saves.xml", Saved("saves.xml") + "<!-- more -->\n");
    Reload();
    EXPECT_FALSE(Profiles().GetCorruptFlag());
    ASSERT_EQ(Profiles().EnumProfiles(), 1u);
    EXPECT_EQ(Profiles().GetCurrentProfile()->GetVariableValue("n"), 5);
    EXPECT_TRUE(fs::exists(saves + "/0f.sav"));
    EXPECT_EQ(log.Count("the backup is loaded"), 1u);
    // A first save cut short after its backup: the backup holds it.
    fs::remove(saves + "/saves.xml");
    fs::remove(saves + "/saves.xml.crc");
    Reload();
    EXPECT_EQ(Profiles().EnumProfiles(), 1u);
    // Neither pair verifies: damage.
    WriteSaved("saves.xml.crc.bak", "1");
    WriteSaved("saves.xml.crc", "1");
    Reload();
    EXPECT_TRUE(Profiles().GetCorruptFlag());
    EXPECT_EQ(Profiles().EnumProfiles(), 0u);
}

// After a load from the backup the main pair is the broken one: the next save must make it whole before
// it touches the backup, or a save cut short then leaves no pair that verifies.
TEST_F(ProfilesTest, ASaveAfterABackupLoadMendsTheMainPairFirst)
{
    Profiles().CreateProfile(u"kept", true)->SetVariableValue("n", 5);
    Profiles().Save();
    WriteSaved("saves.xml", Saved("saves.xml") + "<!-- cut -->\n");
    Reload();
    ASSERT_EQ(log.Count("the backup is loaded"), 1u);
    Profiles().GetCurrentProfile()->SetVariableValue("n", 6);
    // The save stops after its first pair: a folder stands where the backup's checksum would go.
    fs::remove(saves + "/saves.xml.crc.bak");
    fs::create_directory(saves + "/saves.xml.crc.bak");
    Profiles().Save();
    Reload();
    EXPECT_FALSE(Profiles().GetCorruptFlag());
    ASSERT_EQ(Profiles().EnumProfiles(), 1u);
    EXPECT_EQ(Profiles().GetCurrentProfile()->GetVariableValue("n"), 6);
}

TEST_F(ProfilesTest, DamageMovesOnlyTheSaveFilesDirectlyInsideTheFolder)
{
    const TempFolder outside;
    const std::string target = outside.Write("target.sav", "keep");
    fs::create_directories(saves + "/x.sav");
    WriteSaved("x.sav/inner.sav", "inner");
    ASSERT_EQ(symlink(target.c_str(), (saves + "/a.sav").c_str()), 0);
    WriteSaved("notes.sav.txt", "n");
    WriteSaved("ABC.sav", "upper");
    WriteSaved("0f_bonus.sav", "bonus");
    WriteSaved("saves.xml", Good);
    Reload(); // no checksum: damage
    EXPECT_TRUE(Profiles().GetCorruptFlag());
    EXPECT_EQ(log.Count("1 save files moved"), 1u);
    EXPECT_EQ(log.Count("1 files of the store with them"), 1u);

    std::vector<std::string> corrupt;
    for (const auto& entry : fs::directory_iterator(saves))
        if (entry.path().filename().string().rfind("corrupt-", 0) == 0)
            corrupt.push_back(entry.path().string());
    ASSERT_EQ(corrupt.size(), 1u);
    EXPECT_EQ(ModeOf(corrupt[0]), 0700u);
    EXPECT_EQ(ReadWholeFile(corrupt[0] + "/0f_bonus.sav"), "bonus");
    EXPECT_FALSE(fs::exists(saves + "/0f_bonus.sav"));
    EXPECT_EQ(ReadWholeFile(saves + "/x.sav/inner.sav"), "inner");
    EXPECT_TRUE(fs::is_symlink(saves + "/a.sav"));
    EXPECT_EQ(ReadWholeFile(target), "keep");
    EXPECT_TRUE(fs::exists(saves + "/notes.sav.txt"));
    EXPECT_TRUE(fs::exists(saves + "/ABC.sav"));
    EXPECT_FALSE(fs::exists(saves + "/saves.xml"));
    EXPECT_EQ(ReadWholeFile(corrupt[0] + "/saves.xml"), Good);

    // A second damage in the same second gets a folder of its own.
    WriteSaved("1a.sav", "again");
    WriteSaved("saves.xml", Good);
    Reload();
    int folders = 0;
    for (const auto& entry : fs::directory_iterator(saves))
        folders += entry.path().filename().string().rfind("corrupt-", 0) == 0;
    EXPECT_EQ(folders, 2);
}

// Narrow texts are the scripts' bytes, UTF-8 or not: whatever they hold reads back equal, and the store
// around them stays whole.
TEST_F(ProfilesTest, NarrowTextsOfAnyBytesReadBackEqualAfterTwoReloads)
{
    const std::vector<std::string> texts = {"caf\xE9",      "\xE9\"",          "\xC3",  "a\xF0\x9F\x98",
                                            "\xED\xA0\x80", "\xC0\xAF",        "\x80q", "\xFF",
                                            "ok\xC3\xA9",   "\xF0\x9F\x98\x80"};
    CProfile* ann = Profiles().CreateProfile(u"Ann", true);
    for (size_t i = 0; i < texts.size(); ++i)
    {
        ann->SetVariableValue(texts[i], int(i) + 1);
        ann->SetComicsStepAvailable(texts[i]);
        ann->SetLevelStepAvailable("l" + texts[i]);
        ann->GetAchievementsStats().AddHardLevel(texts[i]);
    }
    Profiles().CreateProfile(u"Bob", false)->SetVariableValue("b", 7);
    Profiles().Save();
    // Valid UTF-8 is written as it stands.
    EXPECT_NE(Saved("saves.xml").find("name=\"ok\xC3\xA9\""), std::string::npos);
    EXPECT_NE(Saved("saves.xml").find("name=\"caf&#xE9;\""), std::string::npos);
    for (int reload = 0; reload < 2; ++reload)
    {
        Reload();
        EXPECT_FALSE(Profiles().GetCorruptFlag());
        ASSERT_EQ(Profiles().EnumProfiles(), 2u) << "reload " << reload;
        const CProfile& a = *Profiles().GetProfile(0u);
        EXPECT_EQ(a.GetName(), u"Ann");
        EXPECT_EQ(Profiles().GetCurrentProfile(), &a);
        for (size_t i = 0; i < texts.size(); ++i)
        {
            EXPECT_EQ(a.GetVariableValue(texts[i]), int(i) + 1) << i;
            EXPECT_TRUE(a.IsComicsStepAvailable(texts[i])) << i;
            EXPECT_TRUE(a.IsLevelStepAvailable("l" + texts[i])) << i;
        }
        EXPECT_EQ(a.GetAchievementsStats().m_HardLevels, std::set<std::string>(texts.begin(), texts.end()));
        EXPECT_EQ(Profiles().GetProfile(1u)->GetName(), u"Bob");
        EXPECT_EQ(Profiles().GetProfile(1u)->GetVariableValue("b"), 7);
        Profiles().Save();
    }
}

// A main pair that matches its checksum but does not parse: the backup is loaded and left as it was.
TEST_F(ProfilesTest, AStoreThatVerifiesButDoesNotParseLoadsTheBackup)
{
    Profiles().CreateProfile(u"kept", true)->SetVariableValue("n", 5);
    Profiles().Save();
    const std::string backup = Saved("saves.xml.bak");
    for (const std::string& broken :
         {Saved("saves.xml").substr(0, 120),
          "<?xml version=\"1.0\"?>\n<Profiles>" + Repeat("<a>", 100) + Repeat("</a>", 100) + "</Profiles>\n"})
    {
        WriteSaved("saves.xml", broken);
        WriteSaved("saves.xml.crc", CrcText(broken));
        Reload();
        EXPECT_FALSE(Profiles().GetCorruptFlag());
        ASSERT_EQ(Profiles().EnumProfiles(), 1u);
        EXPECT_EQ(Profiles().GetCurrentProfile()->GetVariableValue("n"), 5);
        EXPECT_EQ(Saved("saves.xml.bak"), backup);
        EXPECT_EQ(Saved("saves.xml"), broken);
    }
    EXPECT_EQ(log.Count("saves.xml matches its checksum but cannot be parsed"), 2u);
    EXPECT_EQ(log.Count("the backup is loaded"), 2u);
    // The next save mends the main pair.
    Profiles().GetCurrentProfile()->SetVariableValue("n", 6);
    Profiles().Save();
    Reload();
    EXPECT_EQ(Profiles().GetCurrentProfile()->GetVariableValue("n"), 6);
    EXPECT_EQ(log.Count("the backup is loaded"), 2u);
}

// Neither pair loads: both go aside byte for byte with the save files, before a save writes new ones.
TEST_F(ProfilesTest, BothPairsDamagedGoAsideWholeBeforeTheNextSave)
{
    Profiles().CreateProfile(u"kept", true)->SetVariableValue("n", 5);
    Profiles().Save();
    WriteSaved("0f.sav", "level");
    WriteSaved("saves.xml.crc", "1");
    WriteSaved("saves.xml.bak", Saved("saves.xml.bak").substr(0, 50));
    std::map<std::string, std::string> before;
    for (const char* name : {"saves.xml", "saves.xml.crc", "saves.xml.bak", "saves.xml.crc.bak", "0f.sav"})
        before[name] = Saved(name);
    Reload();
    EXPECT_TRUE(Profiles().GetCorruptFlag());
    EXPECT_EQ(Profiles().EnumProfiles(), 0u);
    Profiles().CreateProfile(u"new", true);
    Profiles().Save();
    const std::string aside = CorruptFolder();
    ASSERT_FALSE(aside.empty());
    for (const auto& [name, bytes] : before) EXPECT_EQ(ReadWholeFile(aside + "/" + name), bytes) << name;
    Reload();
    EXPECT_FALSE(Profiles().GetCorruptFlag());
    ASSERT_EQ(Profiles().EnumProfiles(), 1u);
    EXPECT_EQ(Profiles().GetProfile(0u)->GetName(), u"new");
}

// A save as the scripts write it: the scripts read it back only with its declaration.
std::string LevelSave(int finds)
{
    return "<?xml version=\"1.0\"?>\n<save finds=\"" + std::to_string(finds) + "\"/>\n";
}

// One round of a level as the scripts save it: the save file, its checksum, the profiles, which commit
// it. True when both were written.
bool SaveLevel(CProfile& profile, int finds)
{
    const std::string level = LevelSave(finds);
    const bool written = core::WriteFileAtomic(profile.GetSaveFileName(), level.data(), level.size());
    profile.UpdateSaveFileCRC();
    return game::CProfileManager::Instance().Save() && written;
}

// A pair that cannot be written does not keep the other from being written, and the pair a restart
// loads holds the checksum of the save file on disk: the level goes on with its finds.
TEST_F(ProfilesTest, APairThatCannotBeWrittenLeavesTheOtherMatchingTheSaveFiles)
{
    struct Case
    {
        const char* name;
        const char* blocked; // made a folder before the level's saves; "{save}" is the level's save file
        int failed;          // the rounds that report a failure
    };
    for (const Case& c : {Case{"main", "saves.xml", 0}, Case{"main checksum", "saves.xml.crc", 0},
                          Case{"backup", "saves.xml.bak", 0}, Case{"backup checksum", "saves.xml.crc.bak", 0},
                          // The first round's save fails; the folder is cleared for the next.
                          Case{"level save", "{save}", 1}, Case{"its kept copy", "{save}.bak", 0}})
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(saves);
        Reload();
        CProfile* profile = Profiles().CreateProfile(u"p", true);
        SaveLevel(*profile, 0);
        const std::string blocked = Replace(saves + "/" + c.blocked, "{save}",
                                            fs::path(WideToUtf8(profile->GetSaveFileName())).filename());
        fs::remove(blocked);
        fs::create_directory(blocked);
        int failed = 0;
        for (int finds = 1; finds <= 5; ++finds) failed += !SaveLevel(*profile, finds);
        EXPECT_EQ(failed, c.failed);
        EXPECT_TRUE(CorruptFolder().empty()) << "an empty folder is removed, not moved aside";
        for (int start = 0; start < 2; ++start)
        {
            Reload();
            EXPECT_FALSE(Profiles().GetCorruptFlag());
            ASSERT_EQ(Profiles().EnumProfiles(), 1u);
            CProfile& loaded = *Profiles().GetCurrentProfile();
            EXPECT_TRUE(loaded.CheckSaveFileCRC()) << "start " << start;
            EXPECT_EQ(ReadWholeFile(WideToUtf8(loaded.GetSaveFileName())), LevelSave(5));
        }
    }
}

// With the main document blocked the main checksum names the newest document: a save cut short between
// the backup document and its checksum still loads, and the newer one.
TEST_F(ProfilesTest, ASaveCutShortWhileTheMainDocumentIsBlockedLoadsTheNewerBackup)
{
    CProfile* profile = Profiles().CreateProfile(u"p", true);
    profile->SetVariableValue("n", 1);
    Profiles().Save();
    fs::remove(saves + "/saves.xml");
    fs::create_directory(saves + "/saves.xml");
    profile->SetVariableValue("n", 2);
    Profiles().Save();
    const std::string crcOfTwo = Saved("saves.xml.crc.bak");
    EXPECT_EQ(Saved("saves.xml.crc"), crcOfTwo);
    profile->SetVariableValue("n", 3);
    Profiles().Save();
    WriteSaved("saves.xml.crc.bak", crcOfTwo); // cut before the backup's checksum
    Reload();
    EXPECT_FALSE(Profiles().GetCorruptFlag());
    ASSERT_EQ(Profiles().EnumProfiles(), 1u);
    EXPECT_EQ(Profiles().GetCurrentProfile()->GetVariableValue("n"), 3);
    // The next save first gives the backup its own checksum, then goes on as before.
    Profiles().GetCurrentProfile()->SetVariableValue("n", 4);
    Profiles().Save();
    Reload();
    EXPECT_EQ(Profiles().GetCurrentProfile()->GetVariableValue("n"), 4);
}

// Writes past the size limit fail (EFBIG) in this process while it lives, as on a full disk: the store's
// documents no longer fit, its checksums and the small level saves of these tests still do.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_Old);
        m_OldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_Old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_Old);
        signal(SIGXFSZ, m_OldHandler);
    }

private:
    rlimit m_Old{};
    void (*m_OldHandler)(int) = nullptr;
};

// A level's save counts once the store that holds its checksum is written. Stopped before that (the game
// killed, the store unwritable), the next start finds the save before it, kept beside it, and the store
// that goes with it.
TEST_F(ProfilesTest, ALevelSaveCountsOnceTheStoreHoldingItsChecksumIsWritten)
{
    struct Case
    {
        const char* name;
        void (*round)(CProfile& profile); // the fourth round, as far as it gets
        int loaded;                       // the round a new start finds
    };
    const Case cases[] = {
        {"whole", [](CProfile& p) { EXPECT_TRUE(SaveLevel(p, 4)); }, 4},
        {"stopped after the save file",
         [](CProfile& p)
         { core::WriteFileAtomic(p.GetSaveFileName(), LevelSave(4).data(), LevelSave(4).size()); },
         3},
        {"stopped after its checksum was taken",
         [](CProfile& p)
         {
             core::WriteFileAtomic(p.GetSaveFileName(), LevelSave(4).data(), LevelSave(4).size());
             p.UpdateSaveFileCRC();
         },
         3},
        {"the store cannot be written",
         [](CProfile& p)
         {
             const ScopedFileSizeLimit full(64);
             EXPECT_FALSE(SaveLevel(p, 4));
         },
         3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(saves);
        Reload();
        CProfile* profile = Profiles().CreateProfile(u"p", true);
        for (int finds = 0; finds <= 3; ++finds)
        {
            profile->SetVariableValue("finds", finds);
            ASSERT_TRUE(SaveLevel(*profile, finds));
        }
        profile->SetVariableValue("finds", 4);
        c.round(*profile);
        for (int start = 0; start < 2; ++start)
        {
            Reload();
            EXPECT_FALSE(Profiles().GetCorruptFlag());
            ASSERT_EQ(Profiles().EnumProfiles(), 1u);
            CProfile& loaded = *Profiles().GetCurrentProfile();
            EXPECT_EQ(loaded.GetVariableValue("finds"), c.loaded) << "start " << start;
            EXPECT_TRUE(loaded.CheckSaveFileCRC()) << "start " << start;
            EXPECT_EQ(ReadWholeFile(WideToUtf8(loaded.GetSaveFileName())), LevelSave(c.loaded));
        }
    }
}

// The kept copy holds the last committed save, so one damaged save file loses nothing; with both damaged
// the level starts again, as before.
TEST_F(ProfilesTest, ADamagedLevelSaveFallsBackToItsKeptCopy)
{
    struct Case
    {
        const char* name;
        void (*damage)(const std::string& save);
        // What the log says of the save, after its path; {saves} is the saves folder.
        std::string problem = "does not match its checksum";
    };
    const Case cases[] = {
        {"bytes added", [](const std::string& save) { std::ofstream(save, std::ios::app) << "<!-- x -->"; }},
        {"cut short", [](const std::string& save) { fs::resize_file(save, 5); }},
        {"gone", [](const std::string& save) { fs::remove(save); },
         "that {saves}/saves.xml names for profile \"p\" is missing"},
        {"a folder in its place",
         [](const std::string& save)
         {
             fs::remove(save);
             fs::create_directories(save + "/inside");
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(saves);
        Reload();
        CProfile* profile = Profiles().CreateProfile(u"p", true);
        ASSERT_TRUE(SaveLevel(*profile, 2));
        ASSERT_TRUE(SaveLevel(*profile, 3));
        const std::string save = WideToUtf8(profile->GetSaveFileName());
        EXPECT_EQ(ReadWholeFile(save + ".bak"), LevelSave(3));
        c.damage(save);
        log.Clear();
        Reload();
        CProfile& loaded = *Profiles().GetCurrentProfile();
        EXPECT_TRUE(loaded.CheckSaveFileCRC());
        EXPECT_EQ(ReadWholeFile(save), LevelSave(3));
        const std::string problem = Replace(c.problem, "{saves}", saves);
        EXPECT_EQ(
            log.Count("save file " + save + " " + problem + ": the kept copy of the last save is loaded"),
            1u);
        // Both damaged: refused.
        CLog::Instance().ResetForTests();
        c.damage(save);
        std::ofstream(save + ".bak", std::ios::app) << "<!-- x -->";
        EXPECT_FALSE(loaded.CheckSaveFileCRC());
        EXPECT_EQ(log.Count("save file " + save + " " + problem + ": it is not loaded"), 1u);
    }
    // A folder that held something is moved aside whole, never emptied.
    EXPECT_TRUE(fs::is_directory(
        CorruptFolder() + "/" +
        fs::path(WideToUtf8(Profiles().GetCurrentProfile()->GetSaveFileName())).filename().string() +
        "/inside"));
}

// The store's checksum of the level save made to match the save's bytes, as a store saved after them
// would hold it.
void MatchStoredChecksum(const std::string& saves, const std::string& save)
{
    const std::string store = ReadWholeFile(saves + "/saves.xml");
    const size_t at = store.find("save_game_CRC=\"");
    ASSERT_NE(at, std::string::npos);
    const size_t end = store.find('"', at + 15);
    const std::string text = store.substr(0, at + 15) + CrcText(ReadWholeFile(save)) + store.substr(end);
    std::ofstream(saves + "/saves.xml", std::ios::binary) << text;
    std::ofstream(saves + "/saves.xml.crc", std::ios::binary) << CrcText(text);
}

// A save that matches its checksum yet cannot be taken up goes the way of a changed one: the kept copy of
// the last save that could stands in for it, and is the save from then on. Without a copy it is refused.
TEST_F(ProfilesTest, ALevelSaveThatMatchesButCannotBeLoadedFallsBackToItsKeptCopy)
{
    std::string flipped = LevelSave(4);
    flipped[flipped.find("xml")] ^= 0x01;
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        {"nested too deep",
         "<?xml version=\"1.0\"?>\n<save>" + Repeat("<a>", 300) + Repeat("</a>", 300) + "</save>\n",
         "it cannot be parsed"},
        {"a flipped byte", flipped, "it cannot be parsed"},
        {"a 50 MB level id",
         "<?xml version=\"1.0\"?>\n<save><level id=\"" + std::string(50u << 20, 'n') + "\"/></save>\n",
         "its level id of 52428800 bytes is no level id"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(saves);
        Reload();
        CProfile* profile = Profiles().CreateProfile(u"p", true);
        ASSERT_TRUE(SaveLevel(*profile, 2));
        ASSERT_TRUE(SaveLevel(*profile, 3));
        const std::string save = WideToUtf8(profile->GetSaveFileName());
        folder.Write("saves/" + fs::path(save).filename().string(), c.bytes);
        ASSERT_NO_FATAL_FAILURE(MatchStoredChecksum(saves, save));
        CLog::Instance().ResetForTests();
        log.Clear();
        Reload();
        CProfile& loaded = *Profiles().GetCurrentProfile();
        EXPECT_EQ(ReadWholeFile(save + ".bak"), LevelSave(3)) << "the copy is not given up for the save";
        EXPECT_TRUE(loaded.CheckSaveFileCRC());
        EXPECT_EQ(ReadWholeFile(save), LevelSave(3));
        EXPECT_EQ(log.Count("save file " + save + " matches its checksum but cannot be loaded (" + c.why +
                            "): the kept copy of the last save is loaded"),
                  1u);
        EXPECT_EQ(log.Count("cut to the capacity"), 0u);
        // The copy is the save from now on, in this run and the next.
        EXPECT_TRUE(loaded.CheckSaveFileCRC());
        ASSERT_TRUE(Profiles().Save());
        Reload();
        EXPECT_TRUE(Profiles().GetCurrentProfile()->CheckSaveFileCRC());
        EXPECT_EQ(log.Count("save file " + save), 1u);

        // Without a copy that can be taken up the save is refused.
        folder.Write("saves/" + fs::path(save).filename().string(), c.bytes);
        ASSERT_NO_FATAL_FAILURE(MatchStoredChecksum(saves, save));
        fs::remove(save + ".bak");
        CLog::Instance().ResetForTests();
        log.Clear();
        Reload();
        EXPECT_FALSE(Profiles().GetCurrentProfile()->CheckSaveFileCRC());
        EXPECT_EQ(log.Count("save file " + save + " matches its checksum but cannot be loaded (" + c.why +
                            "): it is not loaded"),
                  1u);
        EXPECT_FALSE(fs::exists(save + ".bak")) << "a save that cannot be loaded is not kept";
    }
}

// A level save whose kept copy cannot be written is a failed save: the next stop between a save and its
// store would lose the level. The copy is written at the next save that can.
TEST_F(ProfilesTest, ASaveWhoseKeptCopyCannotBeWrittenFails)
{
    CProfile* profile = Profiles().CreateProfile(u"p", true);
    ASSERT_TRUE(SaveLevel(*profile, 1));
    const std::string save = WideToUtf8(profile->GetSaveFileName());
    const std::string big = "<?xml version=\"1.0\"?>\n<save pad=\"" + std::string(64 << 10, 'p') + "\"/>\n";
    ASSERT_TRUE(core::WriteFileAtomic(W(save), big.data(), big.size()));
    profile->UpdateSaveFileCRC();
    {
        const ScopedFileSizeLimit limit(16 << 10); // room for the store, not for the copy
        EXPECT_FALSE(Profiles().Save());
    }
    EXPECT_EQ(log.Count("the profiles are saved, but the kept copy of a level save could not be written"),
              1u);
    EXPECT_EQ(log.Count("no copy of the save file " + save + " can be kept"), 1u);
    EXPECT_EQ(ReadWholeFile(save + ".bak"), LevelSave(1));
    EXPECT_TRUE(Profiles().Save());
    EXPECT_EQ(ReadWholeFile(save + ".bak"), big);
}

// Each damage of the player's data is named with its file, once.
TEST_F(ProfilesTest, DamagedFilesAreNamedInTheLog)
{
    const auto options = [this](const std::string& id, const std::string& value)
    {
        WriteSaved(
            "options.xml",
            "<?xml version=\"1.0\"?>\n<Options><Profiles_Options><profile_options guid=\"g\"><option id=\"" +
                id + "\" value=\"" + value + "\"/></profile_options></Profiles_Options></Options>");
    };
    // The store changed and its checksum forged to match.
    const auto forge = [this](const std::string& from, const std::string& to)
    {
        const std::string text = Replace(Saved("saves.xml"), from, to);
        WriteSaved("saves.xml", text);
        WriteSaved("saves.xml.crc", CrcText(text));
    };
    const auto optionsFile = [this](const std::string& from, const std::string& to)
    { WriteSaved("options.xml", Replace(Saved("options.xml"), from, to)); };
    struct Case
    {
        const char* name;
        std::function<void()> damage;
        std::string line; // {saves} is the saves folder
        unsigned profiles = 1;
    };
    const Case cases[] = {
        {"a checksum that is no number", [this] { WriteSaved("saves.xml.crc", "x"); },
         "{saves}/saves.xml.crc is missing or holds no checksum: the backup is loaded"},
        {"a checksum that differs", [this] { WriteSaved("saves.xml.crc", "12345"); },
         "{saves}/saves.xml does not match the checksum in saves.xml.crc: the backup is loaded"},
        {"a document that does not parse",
         [this]
         {
             const std::string cut = Saved("saves.xml").substr(0, 60);
             WriteSaved("saves.xml", cut);
             WriteSaved("saves.xml.crc", CrcText(cut));
         },
         "{saves}/saves.xml matches its checksum but cannot be parsed: the backup is loaded"},
        {"an option that is no number", [&] { options("sound_volume", "loud"); },
         "{saves}/options.xml: option \"sound_volume\": value=\"loud\" is not a number, it is not taken"},
        {"an option's huge text", [&] { options("dificulty_level", std::string(1000, '9')); },
         "{saves}/options.xml: option \"dificulty_level\": value=\"" + std::string(40, '9') +
             "...\" is not a number, it is not taken"},
        {"a misspelled element of the options",
         [&]
         {
             optionsFile("<Options", "<Optoins");
             optionsFile("</Options", "</Optoins");
         },
         "{saves}/options.xml is damaged: <Optoins> at the top is unknown; no <Options>: the options are the "
         "defaults; those parts are not read"},
        {"a changed letter in an option's id", [&] { optionsFile("\"sound_volume\"", "\"sound_volumf\""); },
         "{saves}/options.xml is damaged: option \"sound_volumf\" in <profile_options> is unknown; those "
         "parts "
         "are not read"},
        {"a changed letter in an option's attribute",
         [&] { optionsFile("id=\"brightness\" value=", "id=\"brightness\" valuf="); },
         "{saves}/options.xml is damaged: option \"brightness\" in <profile_options> has no value; those "
         "parts "
         "are not read"},
        {"a changed letter in a flag", [&] { optionsFile("\"false\"", "\"falsu\""); },
         "{saves}/options.xml: option \"full_screen\": value=\"falsu\" is neither true nor false, it is not "
         "taken"},
        {"a block of the options without its guid",
         [&] { optionsFile("<profile_options guid=", "<profile_options Guid="); },
         "{saves}/options.xml is damaged: a <profile_options> has no guid; those parts are not read"},
        {"the options deleted", [this] { fs::remove(saves + "/options.xml"); },
         "{saves}/options.xml is missing: the options are the defaults"},
        {"a save of no profile",
         [this]
         {
             WriteSaved("0123456789abcdef.sav", "x");
             WriteSaved("0123456789abcdef_bonus.sav", "x");
         },
         "{saves}/saves.xml: no profile has the guid \"0123456789abcdef\" of the save files "
         "0123456789abcdef.sav, 0123456789abcdef_bonus.sav: they are kept, unused"},
        {"a variable twice",
         [&]
         { forge("<ach_stats", "<var name=\"v\" value=\"1\" /><var name=\"v\" value=\"2\" /><ach_stats"); },
         "{saves}/saves.xml: profile \"p\": var \"v\" is there twice, the last is taken"},
        {"two profiles of one guid",
         [&]
         {
             const std::string text = Saved("saves.xml");
             const size_t begin = text.find("<profile "), end = text.find("</profile>") + 11;
             forge("</Profiles>",
                   Replace(text.substr(begin, end - begin), "name=\"p\"", "name=\"q\"") + "</Profiles>");
         },
         "{saves}/saves.xml: profile \"q\": guid \"{guid}\" is another profile's too: this one keeps a new "
         "one, and the save of that guid is the other's",
         2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(saves);
        Reload();
        Profiles().CreateProfile(u"p", true);
        ASSERT_TRUE(Profiles().Save());
        Options().Save();
        const std::string guid = WideToUtf8(Profiles().GetCurrentProfile()->GetGUID());
        c.damage();
        log.Clear();
        Reload();
        EXPECT_EQ(Profiles().EnumProfiles(), c.profiles);
        EXPECT_EQ(log.Count(Replace(Replace(c.line, "{saves}", saves), "{guid}", guid)), 1u) << c.line;
        EXPECT_EQ(log.Count("settings value"), 0u) << "no line without the file";
        if (c.profiles == 2)
        {
            EXPECT_NE(Profiles().GetProfile(0u)->GetGUID(), Profiles().GetProfile(1u)->GetGUID());
        }
    }
}

// A folder standing where the level's save goes fails that one save, and only that one.
TEST_F(ProfilesTest, AFolderInTheSavesPlaceFailsOneSaveAndIsMovedAsideWhole)
{
    CProfile* profile = Profiles().CreateProfile(u"p", true);
    ASSERT_TRUE(SaveLevel(*profile, 1));
    const std::string save = WideToUtf8(profile->GetSaveFileName());
    fs::remove(save);
    folder.Write("saves/" + fs::path(save).filename().string() + "/notes.txt", "mine");
    EXPECT_FALSE(SaveLevel(*profile, 2));
    for (int finds = 3; finds <= 4; ++finds) EXPECT_TRUE(SaveLevel(*profile, finds));
    Reload();
    EXPECT_TRUE(Profiles().GetCurrentProfile()->CheckSaveFileCRC());
    EXPECT_EQ(ReadWholeFile(save), LevelSave(4));
    EXPECT_EQ(ReadWholeFile(CorruptFolder() + "/" + fs::path(save).filename().string() + "/notes.txt"),
              "mine");
}

// Something that is no file in the place of "saves.xml" fails the saves of that run once with one line, and
// the next start clears it, as for a level save, and puts the document back from its backup: one line,
// not one a save, and the main pair whole again.
TEST_F(ProfilesTest, NoFileInThePlaceOfTheStoreIsPutBackFromItsBackupOnce)
{
    struct Case
    {
        const char* name;
        void (*block)(const std::string& path);
    };
    const Case cases[] = {
        {"an empty folder", [](const std::string& path) { fs::create_directory(path); }},
        {"a folder with a file",
         [](const std::string& path)
         {
             fs::create_directory(path);
             std::ofstream(path + "/notes.txt") << "mine";
         }},
        {"a pipe", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(saves);
        CLog::Instance().ResetForTests(); // a new run
        Reload();
        CProfile* profile = Profiles().CreateProfile(u"p", true);
        profile->SetVariableValue("n", 1);
        ASSERT_TRUE(Profiles().Save());
        fs::remove(saves + "/saves.xml");
        c.block(saves + "/saves.xml");
        log.Clear();
        for (int n = 2; n <= 4; ++n)
        {
            profile->SetVariableValue("n", n);
            EXPECT_TRUE(Profiles().Save()) << "the backup pair keeps it";
        }
        EXPECT_EQ(log.Count(saves + "/saves.xml is no file"), 1u);
        EXPECT_EQ(log.Count("not a regular file"), 0u);
        EXPECT_EQ(log.Count("Cannot open file to save"), 0u);
        for (int start = 0; start < 2; ++start)
        {
            log.Clear();
            Reload();
            EXPECT_FALSE(Profiles().GetCorruptFlag());
            ASSERT_EQ(Profiles().EnumProfiles(), 1u);
            EXPECT_EQ(Profiles().GetCurrentProfile()->GetVariableValue("n"), start == 0 ? 4 : 7);
            EXPECT_EQ(log.Count(saves + "/saves.xml is put back from its backup"), start == 0 ? 1u : 0u);
            EXPECT_EQ(log.Count("the backup is loaded"), start == 0 ? 1u : 0u);
            for (int n = 5; n <= 7; ++n)
            {
                Profiles().GetCurrentProfile()->SetVariableValue("n", n);
                EXPECT_TRUE(Profiles().Save());
            }
            EXPECT_EQ(log.Count("is no file"), 0u);
            EXPECT_TRUE(fs::is_regular_file(saves + "/saves.xml"));
            EXPECT_EQ(Saved("saves.xml.crc"), CrcText(Saved("saves.xml")));
            EXPECT_EQ(Saved("saves.xml"), Saved("saves.xml.bak"));
        }
    }
}

// A folder in a place of the main pair is said once a start: what stood there and what the load did, on
// one line.
TEST_F(ProfilesTest, AFolderInThePlaceOfTheMainPairIsSaidOnce)
{
    for (const char* name : {"saves.xml.crc", "saves.xml"})
        for (const bool holding : {false, true})
        {
            SCOPED_TRACE(std::string(name) +
                         (holding ? " held by a folder with a file" : " held by an empty folder"));
            fs::remove_all(saves);
            Reload();
            Profiles().CreateProfile(u"p", true)->SetVariableValue("n", 1);
            ASSERT_TRUE(Profiles().Save());
            const std::string place = saves + "/" + name;
            fs::remove(place);
            fs::create_directory(place);
            if (holding) std::ofstream(place + "/notes.txt") << "mine";
            log.Clear();
            Reload();
            ASSERT_EQ(Profiles().EnumProfiles(), 1u);
            EXPECT_EQ(Profiles().GetCurrentProfile()->GetVariableValue("n"), 1);
            // The lines that name the place (not a longer name that begins with it).
            std::vector<std::string> said;
            for (const std::string& line : log.Lines())
                for (size_t at = line.find(place); at != std::string::npos; at = line.find(place, at + 1))
                    if (at + place.size() == line.size() || line[at + place.size()] != '.')
                    {
                        said.push_back(line);
                        break;
                    }
            ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
            EXPECT_NE(said[0].find(holding ? " was no file: moved to " : "an empty folder stood at"),
                      std::string::npos)
                << said[0];
            EXPECT_NE(
                said[0].find("the backup is loaded, and " + saves + "/saves.xml is put back from its backup"),
                std::string::npos)
                << said[0];
            EXPECT_EQ(Saved("saves.xml.crc"), CrcText(Saved("saves.xml")));
        }
}

// On a full disk the log file cannot take the line of a failed save either: it goes to standard error.
TEST_F(ProfilesTest, OnAFullDiskTheFailedSaveIsOnStandardError)
{
    FullDiskHook disk;
    ASSERT_TRUE(CLog::Instance().Open(folder / "log.kolog"));
    CProfile* profile = Profiles().CreateProfile(u"p", true);
    profile->SetVariableValue("n", 1);
    ASSERT_TRUE(Profiles().Save());
    disk.SetFull(true);
    ::testing::internal::CaptureStderr();
    profile->SetVariableValue("n", 2);
    EXPECT_FALSE(Profiles().Save());
    const std::string err = ::testing::internal::GetCapturedStderr();
    disk.SetFull(false);
    CLog::Instance().ResetForTests();
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    EXPECT_NE(err.find("[game][3]: the profiles could not be saved: the store loads as it was\n"),
              std::string::npos)
        << err;
    Reload();
    EXPECT_EQ(Profiles().GetCurrentProfile()->GetVariableValue("n"), 1);
}

// Deleting a profile takes its kept copy with its save.
TEST_F(ProfilesTest, DeletingAProfileDeletesItsSaveAndItsKeptCopy)
{
    CProfile* profile = Profiles().CreateProfile(u"p", true);
    ASSERT_TRUE(SaveLevel(*profile, 1));
    const std::string save = WideToUtf8(profile->GetSaveFileName());
    ASSERT_TRUE(fs::exists(save + ".bak"));
    Profiles().DeleteProfile(u"p");
    EXPECT_FALSE(fs::exists(save));
    EXPECT_FALSE(fs::exists(save + ".bak"));
}

// The backup verifies only against the main checksum, the main document and the backup's checksum are
// blocked, and no document can be written: changing the main checksum would leave no pair that loads.
// The save stops there and says so; the store loads as it was.
TEST_F(ProfilesTest, ASaveStopsWhenTheBackupCannotGetItsOwnChecksum)
{
    CProfile* profile = Profiles().CreateProfile(u"p", true);
    profile->SetVariableValue("n", 1);
    ASSERT_TRUE(Profiles().Save());
    fs::remove(saves + "/saves.xml");
    fs::create_directory(saves + "/saves.xml");
    profile->SetVariableValue("n", 2);
    ASSERT_TRUE(Profiles().Save()); // into the backup, named by both checksums
    fs::remove(saves + "/saves.xml.crc.bak");
    fs::create_directory(saves + "/saves.xml.crc.bak");
    const std::string mainCrc = Saved("saves.xml.crc");
    profile->SetVariableValue("n", 3);
    {
        const ScopedFileSizeLimit full(64);
        EXPECT_FALSE(Profiles().Save());
    }
    EXPECT_EQ(Saved("saves.xml.crc"), mainCrc);
    EXPECT_EQ(log.Count("its backup cannot get its own checksum: the profiles are not saved"), 1u);
    Reload();
    EXPECT_FALSE(Profiles().GetCorruptFlag());
    ASSERT_EQ(Profiles().EnumProfiles(), 1u);
    EXPECT_EQ(Profiles().GetCurrentProfile()->GetVariableValue("n"), 2);
}

// A name of a store that verifies is cut to a generous limit as it loads, converting no more than it
// keeps; the file is named once. The current name is cut alike, so it still selects its profile.
TEST_F(ProfilesTest, NamesOfTheStoreAreBoundedAsTheyLoad)
{
    const std::string emoji = "\xF0\x9F\x98\x80"; // two UTF-16 units
    struct Case
    {
        const char* name;
        std::string text;
        size_t length; // in UTF-16 units after the load
        bool cut;
    };
    const Case cases[] = {
        {"at the limit", std::string(256, 'a'), 256, false},
        {"one past", std::string(257, 'a'), 256, true},
        {"50 MB", std::string(50u << 20, 'n'), 256, true},
        {"pairs", Repeat(emoji, 200), 256, true},
        {"a pair across the limit", std::string(255, 'a') + emoji, 255, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(saves);
        // The current name is cut alike when it is longer, however much longer.
        const std::string current = c.text.substr(0, 1024);
        const std::string xml = "<?xml version=\"1.0\"?>\n<Profiles current_profile_name=\"" + current +
                                "\" >\n<profile name=\"x\" guid=\"00000000000a\" />\n<profile name=\"" +
                                c.text + "\" guid=\"0123456789abcdef\" />\n</Profiles>\n";
        WriteSaved("saves.xml", xml);
        WriteSaved("saves.xml.crc", CrcText(xml));
        log.Clear();
        Reload();
        ASSERT_EQ(Profiles().EnumProfiles(), 2u);
        const CProfile& p = *Profiles().GetProfile(1u);
        EXPECT_EQ(p.GetName().size(), c.length);
        EXPECT_EQ(Profiles().GetCurrentProfile(), &p);
        EXPECT_EQ(log.Count(saves + "/saves.xml: 2 names longer than 256 characters are cut"),
                  c.cut ? 1u : 0u);
        EXPECT_EQ(log.Count("names longer than"), c.cut ? 1u : 0u);
        ASSERT_TRUE(Profiles().Save());
        EXPECT_LT(Saved("saves.xml").size(), 2u * 1024 + 2 * 4 * 256);
    }
}

// Numbers of the store that are not numbers: the log names the file, the profile and the text, and the
// value stays as it was. A level state that is no number is not taken for a new game, whose start would
// write over the level's save: with a step the level is in game, so its save is tried.
TEST_F(ProfilesTest, ValuesThatAreNoNumbersAreNamedAndALevelStateIsNotTakenForANewGame)
{
    struct Case
    {
        const char* name;
        std::string attributes; // of the profile element
        std::string children;
        int levelState;
        std::string logged;
        int bonusState = 0;
    };
    const Case cases[] = {
        {"state nan with a step", "step=\"attic\" level_state=\"nan\"", "", CProfile::LevelStateTypeInGame,
         ": profile \"p\": level_state=\"nan\" is not a number: the level \"attic\" is taken as in game"},
        {"state nan without a step", "level_state=\"nan\"", "", CProfile::LevelStateTypeNew,
         ": profile \"p\": level_state=\"nan\" is not a number and no level is named: a new game"},
        {"state beyond the three", "step=\"attic\" level_state=\"-7\"", "", -7,
         ": profile \"p\": level_state=\"-7\" is none of the level states"},
        {"bonus state nan", "", "<aditional_levels_info index=\"1\" step=\"b\" level_state=\"t-nan\" />", 0,
         ": profile \"p\": level_state=\"t-nan\" is not a number: the level \"b\" is taken as in game",
         CProfile::LevelStateTypeInGame},
        {"hints nan", "hints_count=\"nan\"", "", 0,
         ": profile \"p\": hints_count=\"nan\" is not a number, 3 is kept"},
        {"hints beyond 32 bits", "hints_count=\"99999999999\"", "", 0,
         ": profile \"p\": hints_count=\"99999999999\" is not a number, 3 is kept"},
        {"a variable", "", "<var name=\"v\" value=\"1x\" />", 0,
         ": profile \"p\": value=\"1x\" is not a number, 0 is kept"},
        {"statistics", "", "<ach_stats game_time=\"t-nan\" />", 0,
         ": profile \"p\": game_time=\"t-nan\" is not a number, 0 is kept"},
        {"a huge text is quoted short", "points_count=\"" + std::string(1000, '9') + "\"", "", 0,
         ": profile \"p\": points_count=\"" + std::string(40, '9') + "...\" is not a number, 0 is kept"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(saves);
        const std::string xml = "<?xml version=\"1.0\"?>\n<Profiles current_profile_name=\"p\" >\n"
                                "<profile name=\"p\" guid=\"0123456789abcdef\" " +
                                c.attributes + " >" + c.children + "</profile>\n</Profiles>\n";
        WriteSaved("saves.xml", xml);
        WriteSaved("saves.xml.crc", CrcText(xml));
        log.Clear();
        // The profile had 3 hints before the store was read.
        Profiles().Clear();
        Profiles().SetSavesFolder(W(saves));
        ko::core::CSettings settings;
        ASSERT_TRUE(settings.LoadXmlDirect(W(saves + "/saves.xml")));
        const auto& element = settings.GetChild("Profiles").GetChild("profile");
        CProfile* p = Profiles().CreateProfile(u"p", true);
        p->SetHintsCount(3);
        p->Load(element, saves + "/saves.xml");
        EXPECT_EQ(p->GetLevelState(), c.levelState);
        EXPECT_EQ(p->GetLevelsInfo(CProfile::SaveGameTypeBonus).m_LevelState, c.bonusState);
        EXPECT_EQ(log.Count(saves + "/saves.xml" + c.logged), 1u) << c.logged;
        EXPECT_EQ(log.Count("settings value"), 0u) << "the document is named instead";
        // The store names the document it loads from.
        Reload();
        EXPECT_EQ(log.Count(saves + "/saves.xml: profile \"p\": "), 2u);
    }
}

// Every int32 a script may give a count is read back as it was written, below 0 too; the checksum alone
// tells a changed store.
TEST_F(ProfilesTest, CountsBelowZeroReadBackAsWrittenAndAChangedStoreIsStillRefused)
{
    struct Count
    {
        const char* name;
        void (*set)(CProfile&, int32_t);
        int32_t (*get)(const CProfile&);
    };
    const Count counts[] = {
        {"points", [](CProfile& p, int32_t v) { p.SetPointsCount(v); },
         [](const CProfile& p) { return int32_t(p.GetPointsCount()); }},
        {"hints", [](CProfile& p, int32_t v) { p.SetHintsCount(v); },
         [](const CProfile& p) { return int32_t(p.GetHintsCount()); }},
        {"thermometer points", [](CProfile& p, int32_t v) { p.SetThermometerPoints(v); },
         [](const CProfile& p) { return int32_t(p.GetThermometerPoints()); }},
        {"alpha thermometer points", [](CProfile& p, int32_t v) { p.SetAlphaThermometerPoints(v); },
         [](const CProfile& p) { return int32_t(p.GetAlphaThermometerPoints()); }},
        {"hints used", [](CProfile& p, int32_t v) { p.SetHintsUseCount(v); },
         [](const CProfile& p) { return int32_t(p.GetHintsUseCount()); }},
        {"right clicks", [](CProfile& p, int32_t v) { p.GetAchievementsStats().m_RightClicksInSuccess = v; },
         [](const CProfile& p) { return p.GetAchievementsStats().m_RightClicksInSuccess; }},
        {"objects found",
         [](CProfile& p, int32_t v) { p.GetAchievementsStats().m_HogObjectsFoundInSuccess = v; },
         [](const CProfile& p) { return p.GetAchievementsStats().m_HogObjectsFoundInSuccess; }},
        {"game time", [](CProfile& p, int32_t v) { p.GetAchievementsStats().m_GameTime = v; },
         [](const CProfile& p) { return p.GetAchievementsStats().m_GameTime; }},
        {"hog time", [](CProfile& p, int32_t v) { p.GetAchievementsStats().m_HogTime = v; },
         [](const CProfile& p) { return p.GetAchievementsStats().m_HogTime; }},
    };
    for (const int32_t base : {-40, INT32_MIN})
    {
        SCOPED_TRACE(base);
        fs::remove_all(saves);
        Reload();
        CProfile* written = Profiles().CreateProfile(u"p", true);
        for (size_t i = 0; i < std::size(counts); ++i) counts[i].set(*written, base + int32_t(i));
        ASSERT_TRUE(Profiles().Save());
        Options().Save();
        log.Clear();
        Reload();
        ASSERT_EQ(Profiles().EnumProfiles(), 1u);
        for (size_t i = 0; i < std::size(counts); ++i)
            EXPECT_EQ(counts[i].get(*Profiles().GetProfile(0u)), base + int32_t(i)) << counts[i].name;
        EXPECT_EQ(log.Count("][2]"), 0u) << "nothing the game wrote is damage";

        // The store changed without its checksum: the backup, as saved, is loaded.
        const std::string points = "points_count=\"" + std::to_string(base) + "\"";
        WriteSaved("saves.xml", Replace(Saved("saves.xml"), points, "points_count=\"7\""));
        Reload();
        ASSERT_EQ(Profiles().EnumProfiles(), 1u);
        EXPECT_EQ(Profiles().GetProfile(0u)->GetPointsCount(), base);
        EXPECT_EQ(log.Count(saves +
                            "/saves.xml does not match the checksum in saves.xml.crc: the backup is loaded"),
                  1u);
    }
}

// A GUID of the store changed by one bit, its checksum forged to match: the profile's save is said to be
// missing, with the profile and the store that names it, and the save of the old GUID is named once as
// no profile's. Every file stays.
TEST_F(ProfilesTest, AGuidChangedInTheStoreNamesTheMissingSaveAndTheSaveOfNoProfile)
{
    struct Case
    {
        const char* name;
        const char* digits; // the first of these in the GUID has the bit flipped
        char bit;
        bool keepsForm; // still a GUID of the store's form
    };
    // A hex digit but a and f stays one with its lowest bit flipped; none does with the bit 0x40 (b and f
    // would give a quote and an ampersand).
    for (const Case& c : {Case{"to another guid", "0123456789bcde", 0x01, true},
                          Case{"to no guid", "0123456789ace", 0x40, false}})
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(saves);
        Reload();
        CProfile* profile = Profiles().CreateProfile(u"p", true);
        ASSERT_TRUE(SaveLevel(*profile, 2));
        const std::string old = WideToUtf8(profile->GetGUID());
        std::string flipped = old;
        const size_t at = flipped.find_first_of(c.digits);
        ASSERT_NE(at, std::string::npos) << old;
        flipped[at] ^= c.bit;
        const std::string store =
            Replace(Saved("saves.xml"), "guid=\"" + old + "\"", "guid=\"" + flipped + "\"");
        WriteSaved("saves.xml", store);
        WriteSaved("saves.xml.crc", CrcText(store));
        const std::set<std::string> files{old + ".sav",    old + ".sav.bak", "saves.xml",
                                          "saves.xml.bak", "saves.xml.crc",  "saves.xml.crc.bak"};
        log.Clear();
        Reload();
        ASSERT_EQ(Profiles().EnumProfiles(), 1u);
        const CProfile& loaded = *Profiles().GetProfile(0u);
        EXPECT_EQ(WideToUtf8(loaded.GetGUID()) == flipped, c.keepsForm);
        EXPECT_EQ(log.Count(saves + "/saves.xml: no profile has the guid \"" + old + "\" of the save files " +
                            old + ".sav, " + old + ".sav.bak: they are kept, unused"),
                  1u);
        EXPECT_EQ(log.Count(saves + "/saves.xml: profile \"p\": guid \"" + flipped +
                            "\" refused, the profile keeps a new one"),
                  c.keepsForm ? 0u : 1u);
        for (int again = 0; again < 2; ++again) EXPECT_FALSE(loaded.CheckSaveFileCRC());
        EXPECT_EQ(log.Count("save file " + WideToUtf8(loaded.GetSaveFileName()) + " that " + saves +
                            "/saves.xml names for profile \"p\" is missing: it is not loaded"),
                  1u);
        EXPECT_EQ(log.Count("does not match"), 0u);
        std::set<std::string> left;
        for (const auto& entry : fs::directory_iterator(saves)) left.insert(entry.path().filename());
        EXPECT_EQ(left, files) << "nothing is deleted";
        // The next start says it again, once.
        log.Clear();
        Reload();
        EXPECT_EQ(log.Count("no profile has the guid"), 1u);
    }
}

// Without a saves folder (saves disabled) nothing names a file: nothing lands in the working folder.
TEST_F(ProfilesTest, WithoutASavesFolderNothingIsWrittenOrDeleted)
{
    ResetGameState();
    CLog::Instance().ResetForTests();
    const TempFolder work;
    const fs::path before = fs::current_path();
    fs::current_path(work.Path());
    CProfile* p = Profiles().CreateProfile(u"p", true);
    EXPECT_EQ(p->GetSaveFileName(), u"");
    const std::string save = WideToUtf8(p->GetGUID()) + ".sav";
    work.Write(save, "keep");
    for (int again = 0; again < 2; ++again)
    {
        EXPECT_FALSE(Profiles().Save()) << "nothing is kept";
        Options().Save();
        EXPECT_EQ(p->GetSaveFileName(), u"");
    }
    Profiles().DeleteProfile(u"p");
    fs::current_path(before);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work.Path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{save});
    EXPECT_EQ(Profiles().EnumProfiles(), 0u);
    for (const char* operation : {"CProfile::GetSaveFileName", "CProfileManager::Save",
                                  "CProfileManager::DeleteProfile", "CGameOptions::Save"})
        EXPECT_EQ(log.Count(std::string(operation) + ": no saves folder is set"), 1u) << operation;
}

// Every file of the saves folder and its bytes, folders by name.
std::map<std::string, std::string> FolderFiles(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[entry.path().lexically_relative(folder).string()] =
            entry.is_symlink()     ? "link " + fs::read_symlink(entry.path()).string()
            : entry.is_directory() ? std::string("folder")
                                   : ReadWholeFile(entry.path().string());
    return files;
}

// A store whose files are there but cannot be read (no descriptor left, no access, a loop of links) tells
// nothing of its content: it is not taken as damage, nothing is moved aside, the profiles are not loaded,
// and no save writes over it. Each way runs in a child, whose limits and user stay there.
TEST_F(ProfilesTest, AStoreThatCannotBeReadIsNoDamageAndIsLeftAsItIs)
{
    {
        CProfile* profile = Profiles().CreateProfile(u"Ann", true);
        profile->SetVariableValue("found", 3);
        WriteSaved(WideToUtf8(profile->GetGUID()) + ".sav", "<level found=\"3\"/>");
        profile->UpdateSaveFileCRC();
        ASSERT_TRUE(Profiles().Save());
    }
    const std::string main = saves + "/saves.xml";
    struct Case
    {
        const char* name;
        const char* reason;           // in the failure's words
        std::function<void()> before; // in the child, before the load
        std::function<void()> undo;   // in the parent, afterwards
    } cases[] = {
        {"NoDescriptorLeft", "Too many open files",
         []
         {
             const struct rlimit none
             {
                 0, 0
             };
             setrlimit(RLIMIT_NOFILE, &none);
         },
         [] {}},
        {"NoAccess", "Permission denied",
         [&]
         {
             // Root reads whatever the bits say: as another user, the folder cannot be searched.
             if (geteuid() == 0)
             {
                 chmod(saves.c_str(), 0700);
                 if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
             }
             else
                 chmod(main.c_str(), 0);
         },
         [&] { chmod(main.c_str(), 0600); }},
        {"ALoopOfLinksWhereTheDocumentWas", "Too many levels of symbolic links",
         [&]
         {
             fs::rename(main, main + ".kept");
             fs::create_symlink("saves.xml", main);
         },
         [&]
         {
             fs::remove(main);
             fs::rename(main + ".kept", main);
         }},
    };
    const std::map<std::string, std::string> before = FolderFiles(saves);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            c.before();
            game::CProfileManager::ResetForTests();
            Profiles().SetSavesFolder(W(saves));
            Profiles().Load();
            int result = 0;
            if (Profiles().GetReadFailure().find(c.reason) == std::string::npos) result |= 1;
            if (Profiles().GetReadFailure().find("saves.xml") == std::string::npos) result |= 2;
            if (Profiles().GetCorruptFlag() || Profiles().EnumProfiles() != 0) result |= 4;
            // A script that makes a player and saves: the store it cannot read stays.
            Profiles().CreateProfile(u"New", true);
            if (Profiles().Save()) result |= 8;
            _exit(result);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reason, 2: file, 4: judged damaged, 8: saved";
        c.undo();
        EXPECT_EQ(FolderFiles(saves), before) << "nothing moved, nothing written";
    }
    // Readable again, the store loads whole.
    Reload();
    EXPECT_TRUE(Profiles().GetReadFailure().empty());
    ASSERT_EQ(Profiles().EnumProfiles(), 1u);
    EXPECT_EQ(Profiles().GetCurrentProfile()->GetVariableValue("found"), 3);
}

// Content that fails its checks is still damage when the backup cannot be read: only the read that
// failed keeps the store where it is.
TEST_F(ProfilesTest, ADamagedDocumentWithAnUnreadableBackupIsLeftAsItIs)
{
    Profiles().CreateProfile(u"Ann", true);
    ASSERT_TRUE(Profiles().Save());
    WriteSaved("saves.xml", Saved("saves.xml") + " ");
    fs::remove(saves + "/saves.xml.bak");
    fs::create_symlink("saves.xml.bak", saves + "/saves.xml.bak");
    const std::map<std::string, std::string> before = FolderFiles(saves);
    Reload();
    EXPECT_NE(Profiles().GetReadFailure().find("saves.xml.bak cannot be read"), std::string::npos)
        << Profiles().GetReadFailure();
    EXPECT_FALSE(Profiles().GetCorruptFlag());
    EXPECT_EQ(CorruptFolder(), "");
    EXPECT_EQ(FolderFiles(saves), before);
    EXPECT_EQ(log.Count("the store is left as it is"), 1u);
}

TEST(SaveFileRules, StoredChecksumsAndNames)
{
    struct Row
    {
        const char* text;
        bool ok;
        int32_t value;
    };
    for (const Row& r : {Row{"0", true, 0}, Row{"-1", true, -1}, Row{"2147483647", true, INT32_MAX},
                         Row{"-2147483648", true, INT32_MIN}, Row{"2147483648", false, 0}, Row{"", false, 0},
                         Row{"-", false, 0}, Row{"+1", false, 0}, Row{" 1", false, 0}, Row{"1 ", false, 0},
                         Row{"12x", false, 0}, Row{"abc", false, 0}, Row{"00000000000001", false, 0}})
    {
        int32_t value = 0;
        EXPECT_EQ(game::ParseStoredCrc(r.text, value), r.ok) << r.text;
        if (r.ok)
        {
            EXPECT_EQ(value, r.value) << r.text;
        }
    }
    for (const char* name :
         {"0.sav", "0f_bonus.sav", "0123456789abcdef0123456789abcdef.sav", "0f.sav.bak", "0f_bonus.sav.bak"})
        EXPECT_TRUE(game::IsSaveFileName(name)) << name;
    for (const char* name : {".sav", "_bonus.sav", "ABC.sav", "x.sav", "0f.sav.txt", "0f_bonus_bonus.sav",
                             "0123456789abcdef0123456789abcdef0.sav", "0f.SAV", "../0f.sav", "0f.bak",
                             "0f.sav.bak.bak", ".sav.bak"})
        EXPECT_FALSE(game::IsSaveFileName(name)) << name;
    EXPECT_TRUE(game::IsProfileGuid(u"0123456789a"));
    EXPECT_FALSE(game::IsProfileGuid(u"0123456789"));
    EXPECT_FALSE(game::IsProfileGuid(u"0123456789abcdef0123456789abcdef0"));
}

} // namespace
} // namespace ko::test
