#include "game/profiles/Profile.h"

#include "core/files/Crc.h"
#include "core/files/Files.h"
#include "core/log/Log.h"
#include "core/settings/SettingsGroup.h"
#include "core/text/String.h"
#include "core/xml/XmlElement.h"
#include "game/profiles/ProfileManager.h"
#include "game/profiles/SaveFiles.h"

namespace game
{

using ko::core::CSettingsGroup;
using ko::misc::CXmlElement;

namespace
{
// The stored checksum of a save file: an empty text is 0; one that is not a number is logged and
// leaves the value as it was.
void ReadSaveCrc(const CSettingsGroup& element, int32_t& crc)
{
    if (!element.IsValue("save_game_CRC")) return;
    const std::string& text = element.GetValue("save_game_CRC");
    int32_t value = 0;
    if (text.empty())
        crc = 0;
    else if (ParseStoredCrc(text, value))
        crc = value;
    else
        CLog::Instance().Print("game", LogWarning, "profile: save_game_CRC \"%s\" is not a number",
                               text.c_str());
}

void ReadLevelsInfo(const CSettingsGroup& element, CProfile::LevelsInfo& info)
{
    const std::u16string step = element.GetWString("step");
    if (!step.empty()) info.m_Step = step;
    element.ReadInt("level_state", info.m_LevelState);
    element.ReadInt("step_type", info.m_StepType);
    ReadSaveCrc(element, info.m_SaveGameCRC);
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
} // namespace

void CProfileAchievementsStats::Load(const CSettingsGroup& element)
{
    element.ReadInt("right_clicks", m_RightClicksInSuccess);
    element.ReadInt("hog_objects", m_HogObjectsFoundInSuccess);
    element.ReadInt("game_time", m_GameTime);
    element.ReadInt("hog_time", m_HogTime);
    ReadIdSet(element.GetChild("easy"), m_EasyLevels);
    ReadIdSet(element.GetChild("hard"), m_HardLevels);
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

std::u16string CProfile::GetSaveFileName() const
{
    const std::u16string& folder = CProfileManager::Instance().GetSavesFolder();
    // A bare name would put the file in the working folder: no name at all opens nothing.
    if (folder.empty())
    {
        if (CLog::Instance().IsFirstReport("no saves folder CProfile::GetSaveFileName"))
            CLog::Instance().Print("game", LogError, "CProfile::GetSaveFileName: no saves folder is set");
        return std::u16string();
    }
    const std::u16string name = m_GUID + (m_SaveGameType == SaveGameTypeBonus ? u"_bonus.sav" : u".sav");
    return ko::core::AppendPath(folder, name);
}

void CProfile::UpdateSaveFileCRC()
{
    Info().m_SaveGameCRC = ko::core::CalcFileCRC(GetSaveFileName());
}

bool CProfile::CheckSaveFileCRC() const
{
    const std::u16string path = GetSaveFileName();
    if (ko::core::CalcFileCRC(path) == Info().m_SaveGameCRC) return true;
    // The scripts start the level afresh: the log says which save was refused.
    if (CLog::Instance().IsFirstReport("save file " + ko::WideToUtf8(path)))
        CLog::Instance().PrintW("game", LogWarning,
                                u"save file %ls does not match its checksum: it is not loaded", path.c_str());
    return false;
}

int CProfile::GetVariableValue(const std::string& name) const
{
    auto it = m_Variables.find(name);
    return it == m_Variables.end() ? 0 : it->second;
}

void CProfile::Load(const CSettingsGroup& element)
{
    m_Variables.clear();
    m_ComicsSteps.clear();
    m_LevelSteps.clear();

    // The GUID names this profile's save files: only the form CreateUniqueId gives is taken.
    const std::u16string guid = element.GetWString("guid");
    if (IsProfileGuid(guid))
        m_GUID = guid;
    else if (!guid.empty())
        CLog::Instance().Print("game", LogWarning,
                               "profile: guid \"%s\" refused, the profile keeps a new one",
                               element.GetValue("guid").c_str());
    const std::u16string step = element.GetWString("step");
    if (!step.empty()) m_LevelsInfo[SaveGameTypeBase].m_Step = step;

    element.ReadInt("points_count", m_PointsCount);
    element.ReadInt("hints_count", m_HintsCount);
    element.ReadInt("thermometer_points", m_ThermometerPoints);
    element.ReadInt("alpha_thermometer_points", m_AlphaThermometerPoints);
    element.ReadInt("step_type", m_LevelsInfo[SaveGameTypeBase].m_StepType);
    element.ReadInt("level_state", m_LevelsInfo[SaveGameTypeBase].m_LevelState);
    element.ReadInt("hints_use_count", m_HintsUseCount);
    element.ReadInt("hints_use_flag", m_HintsUseFlag);
    element.ReadWString("game_guid", m_GameGUID);
    ReadSaveCrc(element, m_LevelsInfo[SaveGameTypeBase].m_SaveGameCRC);

    for (const ko::core::SettingsGroupPtrT& child : element.GetChildren())
    {
        const ko::StringA88 name = child->GetId();
        if (name == "var")
            m_Variables[child->GetString("name")] = child->GetInt("value");
        else if (name == "step")
            (child->GetString("type") == "comics" ? m_ComicsSteps : m_LevelSteps)
                .insert(child->GetString("id"));
        else if (name == "aditional_levels_info")
        {
            int index = -1;
            child->ReadInt("index", index);
            if (index != SaveGameTypeBase && index != SaveGameTypeBonus)
            {
                CLog::Instance().Print("game", LogWarning, "profile: aditional_levels_info index %d ignored",
                                       index);
                continue;
            }
            ReadLevelsInfo(*child, m_LevelsInfo[index]);
            m_LevelsInfo[index].m_Present = true;
        }
    }
    m_Stats->Load(element.GetChild("ach_stats"));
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
