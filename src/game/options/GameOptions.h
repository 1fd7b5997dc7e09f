// The player options: the screen flags common to all players, one set of sound, brightness, cursor and
// difficulty options per profile GUID, the set of the current profile and a saved copy of both for a
// cancelled options dialog. Kept in "options.xml" in the saves folder; defaults come from the group
// "default_options" of "Constants". Setters only store; the Apply operations make a change take effect.
#pragma once

#include "core/settings/Settings.h"
#include "game/options/ScreenModeInfo.h"

#include <map>
#include <memory>
#include <string>

namespace game
{

struct ProfileOptions
{
    // The values of "default_options" (the constructor values where an option is absent).
    ProfileOptions();

    int32_t m_DificultyLevel = 0;
    std::u16string m_ProfileGUID;
    float m_SoundVolume = 0;
    float m_MusicVolume = 0;
    float m_VoiceVolume = 0;
    float m_Brightness = 0;
    bool m_CustomCursors = true;
};

class CGameOptions
{
public:
    enum DificultyLevel
    {
        DificultyLevelNoirmal = 0,
        DificultyLevelHard = 1
    };

    static CGameOptions& Instance();
    // Tests only: the next Instance starts afresh.
    static void ResetForTests();

    void SetFolder(const std::u16string& folder);
    void Load();
    void Save();
    void UpdateLocalSettings();
    void SetCurrentProfile(const std::u16string& guid);
    bool ApplyOptionsChanges();
    void ApplyMusicChanges();
    void RestoreOptions();
    void RestoreResolution();

    ScreenModeInfo GetScreenMode() const { return m_ScreenMode; }
    bool SetScreenMode(const ScreenModeInfo& mode);
    bool GetFullScreenMode() { return m_ScreenMode.FullScreen; }
    void SetFullScreenMode(bool on) { m_ScreenMode.FullScreen = on; }
    bool GetProportionsMode() { return m_ScreenMode.KeepProportions; }
    void SetProportionsMode(bool on) { m_ScreenMode.KeepProportions = on; }

    int GetDificultyLevel() const { return m_Current.m_DificultyLevel; }
    void SetDificultyLevel(int level) { m_Current.m_DificultyLevel = level; }
    // Numbers that are not finite are refused (logged).
    float GetSoundVolume() const { return m_Current.m_SoundVolume; }
    void SetSoundVolume(float volume);
    float GetMusicVolume() const { return m_Current.m_MusicVolume; }
    void SetMusicVolume(float volume);
    float GetVoiceVolume() const { return m_Current.m_VoiceVolume; }
    void SetVoiceVolume(float volume);
    float GetBrightness() const { return m_Current.m_Brightness; }
    void SetBrightness(float brightness);
    bool IsCustomCursors() const { return m_Current.m_CustomCursors; }
    void SetCustomCursors(bool on) { m_Current.m_CustomCursors = on; }

    // The record stored for a GUID, null when there is none.
    const ProfileOptions* FindProfileOptions(const std::u16string& guid) const;

private:
    // False, with a log line, while no folder is set.
    bool HasFolder(const char* operation) const;
    CGameOptions();
    ~CGameOptions() = default;
    CGameOptions(const CGameOptions&) = delete;
    CGameOptions& operator=(const CGameOptions&) = delete;
    friend struct std::default_delete<CGameOptions>;

    std::map<std::u16string, ProfileOptions> m_ProfileOptions;
    ko::core::CSettings m_Settings;
    ProfileOptions m_Current;
    ScreenModeInfo m_ScreenMode;
    ProfileOptions m_SavedOptions;
    ScreenModeInfo m_SavedScreenMode;
    std::u16string m_Folder;
};

} // namespace game
