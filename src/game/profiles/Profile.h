// One player's profile: name, GUID, counters, script variables, reached steps, achievement statistics
// and the levels info of the base and the bonus save. Counted, so a script's view of a deleted profile
// stays valid (detached) while the script holds it.
#pragma once

#include "core/memory/RefCountedObj.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace ko::core
{
class CSettingsGroup;
}
namespace ko::misc
{
class CXmlElement;
}

namespace game
{

class CProfileAchievementsStats : public ko::misc::CRefCountedObj
{
public:
    void AddEasyLevel(const std::string& id) { m_EasyLevels.insert(id); }
    void AddHardLevel(const std::string& id) { m_HardLevels.insert(id); }
    int EnumEasyLevels() const { return static_cast<int>(m_EasyLevels.size()); }
    int EnumHardLevels() const { return static_cast<int>(m_HardLevels.size()); }

    void Load(const ko::core::CSettingsGroup& element);
    void Save(ko::misc::CXmlElement& parent) const;

    int32_t m_RightClicksInSuccess = 0;
    int32_t m_HogObjectsFoundInSuccess = 0;
    int32_t m_GameTime = 0;
    int32_t m_HogTime = 0;
    std::set<std::string> m_EasyLevels;
    std::set<std::string> m_HardLevels;
};

class CProfile : public ko::misc::CRefCountedObj
{
public:
    enum SaveGameType
    {
        SaveGameTypeBase = 0,
        SaveGameTypeBonus = 1
    };
    enum GameStepType
    {
        GameStepTypeLevel = 0,
        GameStepTypeComics = 1
    };
    enum LevelStateType
    {
        LevelStateTypeNew = 0,
        LevelStateTypeInGame = 1,
        LevelStateTypeFinished = 2
    };

    struct LevelsInfo
    {
        int32_t m_StepType = -1;
        std::u16string m_Step;
        int32_t m_LevelState = 0;
        bool m_Present = false;
        // A check that takes up the kept copy in place of the save makes it the copy's.
        mutable int32_t m_SaveGameCRC = -1;
        // The checksum the store on disk holds: its save is the one the kept copy keeps. Until the store
        // is saved again, a newer save file is not committed.
        int32_t m_CommittedCRC = -1;
        // The kept copy could not be made at the last commit: tried again at the next.
        bool m_KeepPending = false;
    };

    // A detached profile: empty name and GUID.
    CProfile();
    // A new profile of that name with a new GUID.
    explicit CProfile(const std::u16string& name);
    // A copy has statistics of its own.
    CProfile(const CProfile& other);
    CProfile& operator=(const CProfile& other);

    const std::u16string& GetName() const { return m_Name; }
    void SetName(const std::u16string& name) { m_Name = name; }
    const std::u16string& GetGUID() const { return m_GUID; }
    const std::u16string& GetGameGUID() const { return m_GameGUID; }
    void SetGameGUID(const std::u16string& guid) { m_GameGUID = guid; }

    int GetPointsCount() const { return m_PointsCount; }
    void SetPointsCount(int value) { m_PointsCount = value; }
    int GetHintsCount() const { return m_HintsCount; }
    void SetHintsCount(int value) { m_HintsCount = value; }
    int GetThermometerPoints() const { return m_ThermometerPoints; }
    void SetThermometerPoints(int value) { m_ThermometerPoints = value; }
    int GetAlphaThermometerPoints() const { return m_AlphaThermometerPoints; }
    void SetAlphaThermometerPoints(int value) { m_AlphaThermometerPoints = value; }
    int GetHintsUseCount() const { return m_HintsUseCount; }
    void SetHintsUseCount(int value) { m_HintsUseCount = value; }
    int GetHintsUseFlag() const { return m_HintsUseFlag; }
    void SetHintsUseFlag(int value) { m_HintsUseFlag = value; }

    // Only the two types address a levels info; any other value is logged and changes nothing.
    void SetSaveGameType(int type);
    int GetSaveGameType() const { return m_SaveGameType; }
    const std::u16string& GetStep() const { return Info().m_Step; }
    void SetStep(const std::u16string& step) { Info().m_Step = step; }
    int GetStepType() const { return Info().m_StepType; }
    void SetStepType(int type) { Info().m_StepType = type; }
    int GetLevelState() const { return Info().m_LevelState; }
    void SetLevelState(int state) { Info().m_LevelState = state; }
    const LevelsInfo& GetLevelsInfo(int type) const { return m_LevelsInfo[type == SaveGameTypeBonus]; }

    // The saves folder joined with the GUID and ".sav" (base) or "_bonus.sav" (bonus). The save the store
    // last committed is kept beside it with ".bak" after the name; the copy is made at the commit, and
    // here too when it is missing, since the scripts write the save file through this name.
    std::u16string GetSaveFileName() const;
    // After the scripts wrote the save file: its checksum goes to the store at the next commit. When the
    // write could not happen because something else stands in the file's place, that is cleared for the
    // next save and the checksum of the last committed save stays.
    void UpdateSaveFileCRC();
    // True when the save file matches the stored checksum and can be taken up (a settings document whose
    // level ids the quest loaders keep whole). Else, when the kept copy of the last committed save can be
    // taken up and matches the stored checksum (the game stopped between the save and the store, or the
    // save was damaged since) or the save matched it but cannot be taken up, that copy becomes the save
    // file again and the result is true.
    bool CheckSaveFileCRC() const;
    // Called by the store once it committed: the kept copies of the saves written since become theirs.
    // False when a copy could not be written; it is tried again at the next commit and before the next
    // write of the save file (GetSaveFileName).
    bool KeepSaveFiles();

    void SetComicsStepAvailable(const std::string& id) { m_ComicsSteps.insert(id); }
    void SetLevelStepAvailable(const std::string& id) { m_LevelSteps.insert(id); }
    bool IsComicsStepAvailable(const std::string& id) const { return m_ComicsSteps.count(id) != 0; }
    bool IsLevelStepAvailable(const std::string& id) const { return m_LevelSteps.count(id) != 0; }
    // A new game: no level of it is done yet.
    void ClearLevelSteps() { m_LevelSteps.clear(); }

    void SetVariableValue(const std::string& name, int value) { m_Variables[name] = value; }
    int GetVariableValue(const std::string& name) const;

    CProfileAchievementsStats& GetAchievementsStats() { return *m_Stats; }
    const CProfileAchievementsStats& GetAchievementsStats() const { return *m_Stats; }

    // One "profile" element of "saves.xml"; file names the document in the log. A GUID among taken (those
    // of the profiles read before it) is refused, as a damaged one is.
    void Load(const ko::core::CSettingsGroup& element, const std::string& file = "saves.xml",
              const std::set<std::u16string>* taken = nullptr);
    void Save(ko::misc::CXmlElement& parent) const;

private:
    std::u16string SaveFilePath(int type) const;
    // Makes the kept copy of that type hold the committed save when the save file does; false, logged,
    // when the copy was needed and could not be written.
    bool KeepCommittedSave(int type) const;
    LevelsInfo& Info() { return m_LevelsInfo[m_SaveGameType]; }
    const LevelsInfo& Info() const { return m_LevelsInfo[m_SaveGameType]; }

    std::u16string m_Name;
    std::u16string m_GUID;
    std::u16string m_GameGUID;
    int32_t m_PointsCount = 0;
    int32_t m_HintsCount = 0;
    int32_t m_ThermometerPoints = 0;
    int32_t m_AlphaThermometerPoints = 0;
    int32_t m_HintsUseCount = 0;
    int32_t m_HintsUseFlag = 0;
    std::map<std::string, int32_t> m_Variables;
    std::set<std::string> m_ComicsSteps;
    std::set<std::string> m_LevelSteps;
    boost::intrusive_ptr<CProfileAchievementsStats> m_Stats;
    int m_SaveGameType = SaveGameTypeBase;
    LevelsInfo m_LevelsInfo[2];
};

using ProfilePtrT = boost::intrusive_ptr<CProfile>;

} // namespace game
