#include "game/profiles/Profile.h"

#include "core/files/Crc.h"
#include "core/files/Files.h"
#include "core/log/Log.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsGroup.h"
#include "core/text/String.h"
#include "core/xml/XmlElement.h"
#include "game/profiles/ProfileManager.h"
#include "game/profiles/SaveFiles.h"

#include <vector>

namespace game
{

using ko::core::CSettingsGroup;
using ko::misc::CXmlElement;

namespace
{
// The checksum of a save file as the store writes it; an empty text is 0.
bool ParseCrc(const std::string& text, int32_t& value)
{
    if (!text.empty()) return ParseStoredCrc(text, value);
    value = 0;
    return true;
}

// Reads the numbers of one profile element. A text that is no number leaves the value as it was and is
// named in the log with its document and profile, once per attribute.
class NumberReader
{
public:
    NumberReader(const std::string& file, const std::u16string& profile)
        : m_File(file), m_Profile(ko::WideToUtf8(profile))
    {
    }

    // parse: the store's own reading of the text, where it is not the settings' reading of a number.
    void Read(const CSettingsGroup& element, const char* name, int32_t& value,
              bool (*parse)(const std::string&, int32_t&) = nullptr)
    {
        if (!element.IsValue(name)) return;
        const bool read = parse ? parse(element.GetValue(name), value) : element.TryReadInt(name, value);
        if (read || !m_Reported.insert(name).second) return;
        Warn(ko::FormatA("%s=\"%s\" is not a number, %d is kept", name,
                         ko::ShortForLog(element.GetValue(name)).c_str(), value));
    }

    // A level state that is no number must not pass for a new game, whose start writes over the level's
    // save: with a step it is taken as in game, so the scripts try that save. One that is a number but
    // none of the three is kept (a game may give it a meaning) and named.
    void ReadLevelState(const CSettingsGroup& element, CProfile::LevelsInfo& info)
    {
        if (!element.IsValue("level_state")) return;
        const std::string& text = element.GetValue("level_state");
        if (element.TryReadInt("level_state", info.m_LevelState))
        {
            if (info.m_LevelState < CProfile::LevelStateTypeNew ||
                info.m_LevelState > CProfile::LevelStateTypeFinished)
                Warn(ko::FormatA("level_state=\"%s\" is none of the level states",
                                 ko::ShortForLog(text).c_str()));
            return;
        }
        if (info.m_Step.empty())
        {
            info.m_LevelState = CProfile::LevelStateTypeNew;
            Warn(ko::FormatA("level_state=\"%s\" is not a number and no level is named: a new game",
                             ko::ShortForLog(text).c_str()));
            return;
        }
        info.m_LevelState = CProfile::LevelStateTypeInGame;
        Warn(ko::FormatA("level_state=\"%s\" is not a number: the level \"%s\" is taken as in game, so its "
                         "save is tried",
                         ko::ShortForLog(text).c_str(),
                         ko::ShortForLog(ko::WideToUtf8(info.m_Step)).c_str()));
    }

    void Warn(const std::string& text) const
    {
        CLog::Instance().Print("game", LogWarning, "%s: profile \"%s\": %s", m_File.c_str(),
                               ko::ShortForLog(m_Profile).c_str(), text.c_str());
    }

private:
    std::string m_File;
    std::string m_Profile;
    std::set<std::string> m_Reported;
};

void ReadLevelsInfo(NumberReader& numbers, const CSettingsGroup& element, CProfile::LevelsInfo& info)
{
    const std::u16string step = element.GetWString("step");
    if (!step.empty()) info.m_Step = step;
    numbers.ReadLevelState(element, info);
    numbers.Read(element, "step_type", info.m_StepType);
    numbers.Read(element, "save_game_CRC", info.m_SaveGameCRC, ParseCrc);
}

void ReadIdSet(const CSettingsGroup& group, std::set<std::string>& ids)
{
    ids.clear();
    for (const ko::core::SettingsGroupPtrT& child : group.GetChildren()) ids.insert(child->GetString("id"));
}

void WriteIdSet(CXmlElement& parent, const char* name, const std::set<std::string>& ids)
{
    CXmlElement group(parent, name);
    for (const std::string& id : ids)
    {
        CXmlElement level(group, "level");
        level.Attr("id", id);
    }
}

void LoadStats(NumberReader& numbers, const CSettingsGroup& element, CProfileAchievementsStats& stats)
{
    numbers.Read(element, "right_clicks", stats.m_RightClicksInSuccess);
    numbers.Read(element, "hog_objects", stats.m_HogObjectsFoundInSuccess);
    numbers.Read(element, "game_time", stats.m_GameTime);
    numbers.Read(element, "hog_time", stats.m_HogTime);
    ReadIdSet(element.GetChild("easy"), stats.m_EasyLevels);
    ReadIdSet(element.GetChild("hard"), stats.m_HardLevels);
}

// The bytes of the file when they have that checksum.
bool ReadMatching(const std::u16string& path, int32_t checksum, std::string& bytes)
{
    return ReadWholeFile(path, bytes) &&
           static_cast<int32_t>(ko::core::CalcCRC(bytes.data(), bytes.size())) == checksum;
}

bool WriteCopy(const std::u16string& path, const std::string& bytes)
{
    return ClearFilePlace(path) && ko::core::WriteFileAtomic(path, bytes.data(), bytes.size());
}

// Whether a level save can be taken up: a settings document, read as the scripts read it, whose level ids
// the quest loaders keep whole (they cut an id at a zero byte and at its capacity, and a cut id names
// another level or none). why says what is wrong otherwise.
bool IsUsableSave(const std::string& bytes, std::string& why)
{
    ko::core::CSettings settings;
    if (bytes.empty() || !ko::core::ParseSettingsXml(settings, bytes.data(), bytes.size()))
    {
        why = "it cannot be parsed";
        return false;
    }
    std::vector<const CSettingsGroup*> open{&settings};
    while (!open.empty())
    {
        const CSettingsGroup* group = open.back();
        open.pop_back();
        if (group->GetId() == "level")
        {
            const std::string& id = group->GetValue("id");
            if (id.find('\0') != std::string::npos || id.size() >= ko::StringA88::Capacity)
            {
                why = ko::FormatA("its level id of %zu bytes is no level id", id.size());
                return false;
            }
        }
        for (const ko::core::SettingsGroupPtrT& child : group->GetChildren()) open.push_back(child.get());
    }
    return true;
}

// The kept copy of a save becomes the save of that checksum, unless it is already; a save that no longer
// has that checksum has nothing to keep, and one that cannot be taken up is never kept over the copy.
// False when the copy was needed and could not be written.
bool RefreshKeptCopy(const std::u16string& save, int32_t checksum)
{
    const std::u16string kept = KeptCopyOf(save);
    if (ko::core::CalcFileCRC(kept) == checksum) return true;
    std::string bytes, why;
    return !ReadMatching(save, checksum, bytes) || !IsUsableSave(bytes, why) || WriteCopy(kept, bytes);
}
} // namespace

void CProfileAchievementsStats::Load(const CSettingsGroup& element)
{
    NumberReader numbers("saves.xml", u"");
    LoadStats(numbers, element, *this);
}

void CProfileAchievementsStats::Save(CXmlElement& parent) const
{
    CXmlElement stats(parent, "ach_stats");
    stats.SetAttributeInt("right_clicks", m_RightClicksInSuccess);
    stats.SetAttributeInt("hog_objects", m_HogObjectsFoundInSuccess);
    stats.SetAttributeInt("game_time", m_GameTime);
    stats.SetAttributeInt("hog_time", m_HogTime);
    WriteIdSet(stats, "easy", m_EasyLevels);
    WriteIdSet(stats, "hard", m_HardLevels);
}

CProfile::CProfile() : m_Stats(new CProfileAchievementsStats) {}

CProfile::CProfile(const std::u16string& name)
    : m_Name(name), m_GUID(ko::AnsiToWide(ko::CreateUniqueId())), m_Stats(new CProfileAchievementsStats)
{
}

CProfile::CProfile(const CProfile& other) : CRefCountedObj(other), m_Stats(new CProfileAchievementsStats)
{
    *this = other;
}

CProfile& CProfile::operator=(const CProfile& other)
{
    if (this == &other) return *this;
    m_Name = other.m_Name;
    m_GUID = other.m_GUID;
    m_GameGUID = other.m_GameGUID;
    m_PointsCount = other.m_PointsCount;
    m_HintsCount = other.m_HintsCount;
    m_ThermometerPoints = other.m_ThermometerPoints;
    m_AlphaThermometerPoints = other.m_AlphaThermometerPoints;
    m_HintsUseCount = other.m_HintsUseCount;
    m_HintsUseFlag = other.m_HintsUseFlag;
    m_Variables = other.m_Variables;
    m_ComicsSteps = other.m_ComicsSteps;
    m_LevelSteps = other.m_LevelSteps;
    // The statistics object stays this profile's own; views of it see the new values.
    const CProfileAchievementsStats& stats = *other.m_Stats;
    m_Stats->m_RightClicksInSuccess = stats.m_RightClicksInSuccess;
    m_Stats->m_HogObjectsFoundInSuccess = stats.m_HogObjectsFoundInSuccess;
    m_Stats->m_GameTime = stats.m_GameTime;
    m_Stats->m_HogTime = stats.m_HogTime;
    m_Stats->m_EasyLevels = stats.m_EasyLevels;
    m_Stats->m_HardLevels = stats.m_HardLevels;
    m_SaveGameType = other.m_SaveGameType;
    m_LevelsInfo[0] = other.m_LevelsInfo[0];
    m_LevelsInfo[1] = other.m_LevelsInfo[1];
    return *this;
}

void CProfile::SetSaveGameType(int type)
{
    if (type != SaveGameTypeBase && type != SaveGameTypeBonus)
    {
        CLog::Instance().Print("game", LogWarning, "CProfile::SetSaveGameType: %d is no save game type",
                               type);
        return;
    }
    m_SaveGameType = type;
    if (type != SaveGameTypeBase) m_LevelsInfo[type].m_Present = true;
}

std::u16string CProfile::SaveFilePath(int type) const
{
    const std::u16string& folder = CProfileManager::Instance().GetSavesFolder();
    if (folder.empty()) return std::u16string();
    return ko::core::AppendPath(folder, m_GUID + (type == SaveGameTypeBonus ? u"_bonus.sav" : u".sav"));
}

std::u16string CProfile::GetSaveFileName() const
{
    // A bare name would put the file in the working folder: no name at all opens nothing.
    if (CProfileManager::Instance().GetSavesFolder().empty() &&
        CLog::Instance().IsFirstReport("no saves folder", "CProfile::GetSaveFileName"))
        CLog::Instance().Print("game", LogError, "CProfile::GetSaveFileName: no saves folder is set");
    // The scripts write the save file through this name: the committed save must have its copy first (one
    // that failed at the commit, was damaged since, or was made by an older run).
    KeepCommittedSave(m_SaveGameType);
    return SaveFilePath(m_SaveGameType);
}

bool CProfile::KeepCommittedSave(int type) const
{
    const std::u16string path = SaveFilePath(type);
    const int32_t committed = m_LevelsInfo[type].m_CommittedCRC;
    if (committed == -1 || path.empty() || RefreshKeptCopy(path, committed)) return true;
    // Until a copy is made, a stop between the next save and its store loses the level.
    if (CLog::Instance().IsFirstReport("kept copy", ko::WideToUtf8(path)))
        CLog::Instance().PrintW("game", LogError, u"no copy of the save file %ls can be kept", path.c_str());
    return false;
}

void CProfile::UpdateSaveFileCRC()
{
    const std::u16string path = GetSaveFileName();
    // A folder in the save's place failed the scripts' write; left there, it would fail every later one.
    if (HoldsNoFile(path))
    {
        ClearFilePlace(path);
        return;
    }
    Info().m_SaveGameCRC = ko::core::CalcFileCRC(path);
}

bool CProfile::CheckSaveFileCRC() const
{
    const std::u16string path = GetSaveFileName();
    const int32_t stored = Info().m_SaveGameCRC;
    std::string bytes, why;
    const bool matches = ko::core::CalcFileCRC(path) == stored;
    // The store names a save that is not there (its GUID changed, say): the words say so, with the
    // profile and the store that named it.
    const bool missing = !matches && !path.empty() && !ko::core::PathExists(path);
    std::string problem = missing ? "is missing" : "does not match its checksum";
    if (matches)
    {
        // A profile that never saved has no file, and its stored checksum says so.
        if (stored == -1 || path.empty()) return true;
        if (!ReadWholeFile(path, bytes))
            why = "it cannot be read";
        else if (IsUsableSave(bytes, why))
            return true;
        problem = "matches its checksum but cannot be loaded (" + why + ")";
    }
    // The kept copy holds the last committed save that could be taken up: it stands in for a save that
    // was changed since (then it has the stored checksum) or that cannot be taken up.
    const std::string key = ko::WideToUtf8(path);
    std::string subject = "save file " + key;
    if (missing)
        subject += ko::FormatA(
            " that %s names for profile \"%s\"",
            ko::WideToUtf8(ko::core::AppendPath(CProfileManager::Instance().GetSavesFolder(), u"saves.xml"))
                .c_str(),
            ko::ShortForLog(ko::WideToUtf8(m_Name)).c_str());
    std::string copy, ignored;
    if (stored != -1 && !path.empty() && ReadWholeFile(KeptCopyOf(path), copy) && IsUsableSave(copy, ignored))
    {
        const int32_t copyCrc = static_cast<int32_t>(ko::core::CalcCRC(copy.data(), copy.size()));
        if ((matches ? copy != bytes : copyCrc == stored) && WriteCopy(path, copy))
        {
            // The copy is the save from now on: the next commit stores its checksum.
            Info().m_SaveGameCRC = copyCrc;
            if (CLog::Instance().IsFirstReport("save file", key))
                CLog::Instance().Print("game", LogWarning, "%s %s: the kept copy of the last save is loaded",
                                       subject.c_str(), problem.c_str());
            return true;
        }
    }
    // The scripts start the level afresh: the log says which save was refused.
    if (CLog::Instance().IsFirstReport("save file", key))
        CLog::Instance().Print("game", LogWarning, "%s %s: it is not loaded", subject.c_str(),
                               problem.c_str());
    return false;
}

bool CProfile::KeepSaveFiles()
{
    bool kept = true;
    for (int type : {SaveGameTypeBase, SaveGameTypeBonus})
    {
        LevelsInfo& info = m_LevelsInfo[type];
        if (info.m_CommittedCRC != info.m_SaveGameCRC)
        {
            info.m_CommittedCRC = info.m_SaveGameCRC;
            info.m_KeepPending = true;
        }
        if (!info.m_KeepPending) continue;
        if (KeepCommittedSave(type))
            info.m_KeepPending = false;
        else
            kept = false;
    }
    return kept;
}

int CProfile::GetVariableValue(const std::string& name) const
{
    auto it = m_Variables.find(name);
    return it == m_Variables.end() ? 0 : it->second;
}

void CProfile::Load(const CSettingsGroup& element, const std::string& file,
                    const std::set<std::u16string>* taken)
{
    m_Variables.clear();
    m_ComicsSteps.clear();
    m_LevelSteps.clear();
    NumberReader numbers(file, m_Name);

    // The GUID names this profile's save files: only the form CreateUniqueId gives is taken.
    const std::u16string guid = element.GetWString("guid");
    std::set<std::string> reportedVars;
    if (IsProfileGuid(guid) && taken && taken->count(guid))
        // Two profiles on one save file would write over each other's games.
        numbers.Warn(ko::FormatA("guid \"%s\" is another profile's too: this one keeps a new one, and the "
                                 "save of that guid is the other's",
                                 ko::WideToUtf8(guid).c_str()));
    else if (IsProfileGuid(guid))
        m_GUID = guid;
    else if (!guid.empty())
        numbers.Warn(ko::FormatA("guid \"%s\" refused, the profile keeps a new one",
                                 ko::ShortForLog(element.GetValue("guid")).c_str()));
    LevelsInfo& base = m_LevelsInfo[SaveGameTypeBase];
    const std::u16string step = element.GetWString("step");
    if (!step.empty()) base.m_Step = step;

    numbers.Read(element, "points_count", m_PointsCount);
    numbers.Read(element, "hints_count", m_HintsCount);
    numbers.Read(element, "thermometer_points", m_ThermometerPoints);
    numbers.Read(element, "alpha_thermometer_points", m_AlphaThermometerPoints);
    numbers.Read(element, "step_type", base.m_StepType);
    numbers.ReadLevelState(element, base);
    numbers.Read(element, "hints_use_count", m_HintsUseCount);
    numbers.Read(element, "hints_use_flag", m_HintsUseFlag);
    element.ReadWString("game_guid", m_GameGUID);
    numbers.Read(element, "save_game_CRC", base.m_SaveGameCRC, ParseCrc);

    for (const ko::core::SettingsGroupPtrT& child : element.GetChildren())
    {
        const ko::StringA88 name = child->GetId();
        if (name == "var")
        {
            int32_t value = 0;
            numbers.Read(*child, "value", value);
            const std::string& var = child->GetString("name");
            if (m_Variables.count(var) && reportedVars.insert(var).second)
                numbers.Warn(ko::FormatA("var \"%s\" is there twice, the last is taken",
                                         ko::ShortForLog(var).c_str()));
            m_Variables[var] = value;
        }
        else if (name == "step")
            (child->GetString("type") == "comics" ? m_ComicsSteps : m_LevelSteps)
                .insert(child->GetString("id"));
        else if (name == "aditional_levels_info")
        {
            int32_t index = -1;
            numbers.Read(*child, "index", index);
            if (index != SaveGameTypeBase && index != SaveGameTypeBonus)
            {
                CLog::Instance().Print("game", LogWarning, "profile: aditional_levels_info index %d ignored",
                                       index);
                continue;
            }
            ReadLevelsInfo(numbers, *child, m_LevelsInfo[index]);
            m_LevelsInfo[index].m_Present = true;
        }
    }
    LoadStats(numbers, element.GetChild("ach_stats"), *m_Stats);
    // What the store holds is what it committed.
    for (LevelsInfo& info : m_LevelsInfo) info.m_CommittedCRC = info.m_SaveGameCRC;
}

void CProfile::Save(CXmlElement& parent) const
{
    const LevelsInfo& base = m_LevelsInfo[SaveGameTypeBase];
    CXmlElement profile(parent, "profile");
    profile.AttrW("name", m_Name);
    profile.AttrW("guid", m_GUID);
    profile.SetAttributeInt("save_game_CRC", base.m_SaveGameCRC);
    profile.AttrW("game_guid", m_GameGUID);
    profile.AttrW("step", base.m_Step);
    profile.SetAttributeInt("points_count", m_PointsCount);
    profile.SetAttributeInt("hints_count", m_HintsCount);
    profile.SetAttributeInt("thermometer_points", m_ThermometerPoints);
    profile.SetAttributeInt("alpha_thermometer_points", m_AlphaThermometerPoints);
    profile.SetAttributeInt("step_type", base.m_StepType);
    profile.SetAttributeInt("level_state", base.m_LevelState);
    profile.SetAttributeInt("hints_use_count", m_HintsUseCount);
    profile.SetAttributeInt("hints_use_flag", m_HintsUseFlag);

    const LevelsInfo& bonus = m_LevelsInfo[SaveGameTypeBonus];
    if (bonus.m_Present)
    {
        CXmlElement info(profile, "aditional_levels_info");
        info.SetAttributeInt("index", SaveGameTypeBonus);
        info.AttrW("step", bonus.m_Step);
        info.SetAttributeInt("level_state", bonus.m_LevelState);
        info.SetAttributeInt("step_type", bonus.m_StepType);
        info.SetAttributeInt("save_game_CRC", bonus.m_SaveGameCRC);
    }
    for (const auto& [name, value] : m_Variables)
    {
        CXmlElement var(profile, "var");
        var.Attr("name", name);
        var.SetAttributeInt("value", value);
    }
    for (const auto* steps : {&m_ComicsSteps, &m_LevelSteps})
        for (const std::string& id : *steps)
        {
            CXmlElement element(profile, "step");
            element.Attr("id", id);
            element.Attr("type", steps == &m_ComicsSteps ? "comics" : "level");
        }
    m_Stats->Save(profile);
}

} // namespace game
