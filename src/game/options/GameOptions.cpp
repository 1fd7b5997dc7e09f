/*
 * Loads, checks, applies and saves the player options held by a CGameOptions created on first use.
 * Load reads "options.xml" from the folder set by SetFolder: OptionsChecker lists what differs
 * from Save's layout, ReportProblems logs it in one line, and OptionReader copies each readable
 * value over the defaults taken from the constants. Profile records live in a map keyed by GUID;
 * SetCurrentProfile copies one into the current set, UpdateLocalSettings copies it back, and Save
 * writes the map. Setters only store values; the Apply methods push them to screen, cursor and
 * audio, and the saved copies let the Restore methods undo changes.
 */
#include "game/options/GameOptions.h"

#include "core/app/Application.h"
#include "core/files/Files.h"
#include "core/log/Log.h"
#include "core/text/String.h"
#include "core/xml/XmlElement.h"
#include "core/xml/XmlValueFormat.h"
#include "core/xml/XmlWriter.h"
#include "game/sound/TrackManager.h"
#include "graphics/render/Renderer.h"
#include "graphics/video/VideoPlayer.h"
#include "gui/Cursor.h"
#include "sound/AudioManager.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace game
{

using ko::core::CSettingsGroup;
using ko::misc::CXmlElement;

namespace
{
// A function-local static, so the object is made on first use and ResetForTests can drop it;
// deletion goes through the befriended default_delete.
std::unique_ptr<CGameOptions>& Holder()
{
    static std::unique_ptr<CGameOptions> options;
    return options;
}

// The option elements of a group: the first direct child "option" whose "id" is the name.
const CSettingsGroup* FindOption(const CSettingsGroup& group, const char* name)
{
    // Gives null when there is no such child; a later option with the same id is never reached,
    // which matches the checker's "the first is taken".
    return group.GetChildByAttributeRef("option", "id", name, false);
}
// Reads the options of one file. A value that is no number leaves its option as it was and is named with
// the file and the option.
class OptionReader
{
public:
    explicit OptionReader(std::string file) : m_File(std::move(file)) {}

    void Read(const CSettingsGroup& group, const char* name, float& value) const
    {
        // An absent option changes nothing and logs nothing; only a present one that fails to
        // parse is warned about.
        if (const CSettingsGroup* option = FindOption(group, name))
            if (!option->TryReadFloat("value", value)) Warn(*option, name);
    }
    void Read(const CSettingsGroup& group, const char* name, int32_t& value) const
    {
        if (const CSettingsGroup* option = FindOption(group, name))
            if (!option->TryReadInt("value", value)) Warn(*option, name);
    }
    // The file holds what FormatBool writes: any other text is damage, not a false.
    void Read(const CSettingsGroup& group, const char* name, bool& value) const
    {
        const CSettingsGroup* option = FindOption(group, name);
        // A missing value attribute keeps the bool silently. Matching is exact, so "True" or "1"
        // is warned about and not taken.
        if (!option || !option->IsValue("value")) return;
        const std::string& text = option->GetValue("value");
        if (text == "true" || text == "false")
            value = text == "true";
        else
            Warn(*option, name, "is neither true nor false");
    }

private:
    void Warn(const CSettingsGroup& option, const char* name, const char* what = "is not a number") const
    {
        CLog::Instance().Print("game", LogWarning, "%s: option \"%s\": value=\"%s\" %s, it is not taken",
                               m_File.c_str(), name, ko::ShortForLog(option.GetValue("value")).c_str(), what);
    }

    std::string m_File;
};

// The only ids the checker accepts in each group, spelled exactly as Save writes them and as the
// readers look them up.
const char* const kCommonOptions[] = {"full_screen", "save_proportions"};
const char* const kProfileOptions[] = {"sound_volume", "music_volume",   "voice_volume",
                                       "brightness",   "custom_cursors", "dificulty_level"};

// What of the file is not as Save writes it (an element misspelled, an option's id or attribute changed, an
// option twice), each said in a few words; such parts are not read.
class OptionsChecker
{
public:
    std::vector<std::string> Check(const CSettingsGroup& document)
    {
        const CSettingsGroup* root = nullptr;
        // Only the first top-level <Options> becomes the root; a later one, and every other
        // top-level element, is reported as unknown.
        for (const ko::core::SettingsGroupPtrT& child : document.GetChildren())
            if (child->GetId() == "Options" && !root)
                root = child.get();
            else
                Unknown(*child, "at the top");
        if (!root)
        {
            // Returned at once, since without a root nothing below can be checked.
            m_Problems.push_back("no <Options>: the options are the defaults");
            return m_Problems;
        }
        for (const ko::core::SettingsGroupPtrT& child : root->GetChildren())
            if (child->GetId() == "Common_Options")
                CheckOptions(*child, kCommonOptions);
            else if (child->GetId() == "Profiles_Options")
            {
                for (const ko::core::SettingsGroupPtrT& profile : child->GetChildren())
                    if (profile->GetId() != "profile_options")
                        Unknown(*profile, "in <Profiles_Options>");
                    else if (profile->GetValue("guid").empty())
                        m_Problems.push_back("a <profile_options> has no guid");
                    else
                        CheckOptions(*profile, kProfileOptions);
            }
            else
                Unknown(*child, "in <Options>");
        return m_Problems;
    }

private:
    template <size_t N> void CheckOptions(const CSettingsGroup& group, const char* const (&names)[N])
    {
        // The set is per group, so the same id may appear once in each profile without a report.
        std::set<std::string> seen;
        const std::string where = std::string("<") + group.GetId().c_str() + ">";
        for (const ko::core::SettingsGroupPtrT& option : group.GetChildren())
        {
            if (option->GetId() != "option")
            {
                Unknown(*option, "in " + where);
                continue;
            }
            const std::string id = ko::ShortForLog(option->GetValue("id"));
            // The tests come in this order: unknown id, then duplicate, then missing value. So a
            // duplicate that also lacks a value is reported only as a duplicate.
            if (std::find_if(std::begin(names), std::end(names), [&](const char* n) { return id == n; }) ==
                std::end(names))
                m_Problems.push_back("option \"" + id + "\" in " + where + " is unknown");
            else if (!seen.insert(id).second)
                m_Problems.push_back("option \"" + id + "\" in " + where + " twice, the first is taken");
            else if (!option->IsValue("value"))
                m_Problems.push_back("option \"" + id + "\" in " + where + " has no value");
        }
    }
    void Unknown(const CSettingsGroup& element, const std::string& where)
    {
        m_Problems.push_back("<" + ko::ShortForLog(element.GetId().c_str()) + "> " + where + " is unknown");
    }

    std::vector<std::string> m_Problems;
};

// One line for the whole file, however damaged: the first few problems and how many more.
void ReportProblems(const std::string& file, const std::vector<std::string>& problems)
{
    if (problems.empty()) return;
    // Example: six problems a to f give "a; b; c; d; and 2 more".
    constexpr size_t kShown = 4;
    std::string text;
    for (size_t i = 0; i < problems.size() && i < kShown; ++i) text += (i ? "; " : "") + problems[i];
    if (problems.size() > kShown) text += ko::FormatA("; and %zu more", problems.size() - kShown);
    CLog::Instance().Print("game", LogWarning, "%s is damaged: %s; those parts are not read", file.c_str(),
                           text.c_str());
}

// Each Read leaves its field untouched when the option is absent, so a partial block keeps the
// defaults or earlier values for the rest.
void ReadProfileOptions(const OptionReader& reader, const CSettingsGroup& group, ProfileOptions& options)
{
    reader.Read(group, "dificulty_level", options.m_DificultyLevel);
    reader.Read(group, "sound_volume", options.m_SoundVolume);
    reader.Read(group, "music_volume", options.m_MusicVolume);
    reader.Read(group, "voice_volume", options.m_VoiceVolume);
    reader.Read(group, "brightness", options.m_Brightness);
    reader.Read(group, "custom_cursors", options.m_CustomCursors);
}

void ReadScreenFlags(const OptionReader& reader, const CSettingsGroup& group, ScreenModeInfo& mode)
{
    reader.Read(group, "full_screen", mode.FullScreen);
    reader.Read(group, "save_proportions", mode.KeepProportions);
}

// The defaults are part of the game's constants.
const OptionReader& DefaultsReader()
{
    // Warnings raised while reading defaults name the constants file, where a bad default would
    // have to be corrected.
    static const OptionReader reader("properties/constants.xml");
    return reader;
}

const CSettingsGroup& DefaultOptions()
{
    ko::core::CApplication* app = ko::core::CApplication::Instance();
    // Without an application the empty group is read, so every field keeps its in-class
    // initializer.
    if (!app) return CSettingsGroup::Empty();
    return app->GetSettings().GetChild("Constants").GetChild("default_options");
}

// A value a script passes that is no finite number would reach the audio groups and the file.
bool Finite(float value, const char* member)
{
    // NaN and both infinities are refused; any finite value passes, even a negative one.
    if (std::isfinite(value)) return true;
    CLog::Instance().Print("game", LogWarning, "CGameOptions::%s: %g refused", member,
                           static_cast<double>(value));
    return false;
}

void WriteOption(CXmlElement& parent, const char* id, const char* value)
{
    CXmlElement option(parent, "option");
    option.Attr("id", id);
    option.Attr("value", value);
}
} // namespace

ProfileOptions::ProfileOptions()
{
    // Runs for each ProfileOptions made: m_Current, the saved copy, and every record Load or
    // SetCurrentProfile adds.
    ReadProfileOptions(DefaultsReader(), DefaultOptions(), *this);
}

CGameOptions& CGameOptions::Instance()
{
    std::unique_ptr<CGameOptions>& options = Holder();
    if (!options) options.reset(new CGameOptions());
    return *options;
}

void CGameOptions::ResetForTests()
{
    Holder().reset();
}

CGameOptions::CGameOptions()
{
    ReadScreenFlags(DefaultsReader(), DefaultOptions(), m_ScreenMode);
    // Both screen copies start equal, so RestoreResolution before any Load returns to the
    // defaults.
    m_SavedScreenMode = m_ScreenMode;
}

void CGameOptions::SetFolder(const std::u16string& folder)
{
    m_Folder = folder;
    // The folder is stored even if creating it fails; HasFolder later tests only whether it is
    // empty.
    if (!ko::core::PathExists(folder)) ko::core::CreateDirectoryTree(folder);
}

bool CGameOptions::HasFolder(const char* operation) const
{
    if (!m_Folder.empty()) return true;
    // Without a folder "options.xml" would be the one in the working folder.
    if (CLog::Instance().IsFirstReport("no saves folder", operation))
        CLog::Instance().Print("game", LogError, "%s: no saves folder is set, options.xml is not written",
                               operation);
    return false;
}

void CGameOptions::Load()
{
    // The settings and profile map are cleared, so a Load replaces all that an earlier one read.
    // m_Current is not touched and is refreshed only by SetCurrentProfile.
    m_Settings = ko::core::CSettings();
    const std::u16string path = ko::core::AppendPath(m_Folder, u"options.xml");
    const OptionReader reader(ko::WideToUtf8(path));
    m_ProfileOptions.clear();
    if (!ko::core::PathExists(path))
    {
        // A first run has no options yet. The profiles' store is written with them (a new player's
        // options are saved at once): beside it, a missing file was lost.
        const bool lost = ko::core::PathExists(ko::core::AppendPath(m_Folder, u"saves.xml"));
        CLog::Instance().Print("game", lost ? LogWarning : LogTrace, "%s %s: the options are the defaults",
                               ko::WideToUtf8(path).c_str(), lost ? "is missing" : "does not exist yet");
        m_SavedScreenMode = m_ScreenMode;
        return;
    }
    // A file that cannot be read is named by the settings' own line.
    if (m_Settings.LoadXmlDirect(path))
        ReportProblems(ko::WideToUtf8(path), OptionsChecker().Check(m_Settings));
    const CSettingsGroup& root = m_Settings.GetChild("Options");
    for (const ko::core::SettingsGroupPtrT& child : root.GetChild("Profiles_Options").GetChildren())
    {
        if (child->GetId() != "profile_options") continue;
        const std::u16string guid = child->GetWString("guid");
        // No profile has an empty GUID: the block belongs to no one (the check above names it).
        if (guid.empty()) continue;
        // A second block with the same GUID is read over the first, so the options it holds win.
        auto it = m_ProfileOptions.find(guid);
        if (it == m_ProfileOptions.end())
        {
            // A new record starts from the defaults and is given its GUID, which the constructor
            // leaves empty.
            it = m_ProfileOptions.emplace(guid, ProfileOptions()).first;
            it->second.m_ProfileGUID = guid;
        }
        ReadProfileOptions(reader, *child, it->second);
    }
    // Without Common_Options the screen flags keep whatever they held before this Load.
    if (const CSettingsGroup* common = root.GetChildRef("Common_Options"))
        ReadScreenFlags(reader, *common, m_ScreenMode);
    // After Load the screen mode counts as saved, so RestoreResolution returns to the loaded
    // flags.
    m_SavedScreenMode = m_ScreenMode;
}

void CGameOptions::Save()
{
    // Each element has its own scope, nested the way the checker expects, and all scopes end
    // before the file is written.
    ko::misc::CXmlWriter writer(true);
    {
        CXmlElement root(writer, "Options");
        {
            CXmlElement common(root, "Common_Options");
            WriteOption(common, "full_screen", ko::misc::FormatBool(m_ScreenMode.FullScreen));
            WriteOption(common, "save_proportions", ko::misc::FormatBool(m_ScreenMode.KeepProportions));
        }
        CXmlElement profiles(root, "Profiles_Options");
        // The map is written in GUID order. Changes to m_Current reach it only through
        // UpdateLocalSettings, so that call must come before Save to keep them.
        for (const auto& [guid, options] : m_ProfileOptions)
        {
            CXmlElement element(profiles, "profile_options");
            element.AttrW("guid", guid);
            WriteOption(element, "sound_volume", ko::misc::FormatFloat(options.m_SoundVolume));
            WriteOption(element, "music_volume", ko::misc::FormatFloat(options.m_MusicVolume));
            WriteOption(element, "voice_volume", ko::misc::FormatFloat(options.m_VoiceVolume));
            WriteOption(element, "brightness", ko::misc::FormatFloat(options.m_Brightness));
            WriteOption(element, "custom_cursors", ko::misc::FormatBool(options.m_CustomCursors));
            WriteOption(element, "dificulty_level", ko::misc::FormatInt(options.m_DificultyLevel));
        }
    }
    const std::u16string path = ko::core::AppendPath(m_Folder, u"options.xml");
    // The saved copies below are updated even with no folder or a failed write, so RestoreOptions
    // afterwards returns to these values, not to the file's.
    if (HasFolder("CGameOptions::Save") && writer.SaveToFile(path)) ko::core::SetNamedFullAccess(path, false);
    m_SavedOptions = m_Current;
    m_SavedScreenMode = m_ScreenMode;
}

void CGameOptions::UpdateLocalSettings()
{
    // Only an existing record is updated; a current set whose GUID is not in the map is not added.
    if (m_Current.m_ProfileGUID.empty()) return;
    auto it = m_ProfileOptions.find(m_Current.m_ProfileGUID);
    if (it != m_ProfileOptions.end()) it->second = m_Current;
}

void CGameOptions::SetCurrentProfile(const std::u16string& guid)
{
    auto it = m_ProfileOptions.find(guid);
    if (it == m_ProfileOptions.end())
    {
        it = m_ProfileOptions.emplace(guid, ProfileOptions()).first;
        it->second.m_ProfileGUID = guid;
    }
    // Current and saved sets both become this profile's, so a later RestoreOptions returns here;
    // then both kinds of change are applied.
    m_Current = it->second;
    m_SavedOptions = m_Current;
    ApplyOptionsChanges();
    ApplyMusicChanges();
}

bool CGameOptions::ApplyOptionsChanges()
{
    ko::core::CApplication* app = ko::core::CApplication::Instance();
    if (!app) return false;
    const bool full = m_ScreenMode.FullScreen;
    // Full screen passes 0×0; a negative windowed size is clamped before the unsigned cast, so -5
    // becomes 0 rather than a huge number.
    const unsigned width = full ? 0 : static_cast<unsigned>(std::max(m_ScreenMode.Width, 0));
    const unsigned height = full ? 0 : static_cast<unsigned>(std::max(m_ScreenMode.Height, 0));
    const bool changed = app->ChangeScreenMode(full, m_ScreenMode.Bpp32, width, height);
    // Without a CRenderer the flags stay as requested, not as taken.
    auto* renderer = dynamic_cast<ko::graphics::CRenderer*>(&app->GetRenderer());
    if (renderer)
    {
        renderer->SetSaveProportions(m_ScreenMode.KeepProportions);
        // What really took effect.
        m_ScreenMode.FullScreen = renderer->IsFullscreen();
        m_ScreenMode.KeepProportions = renderer->GetSaveProportions();
    }
    ko::gui::CCursor::Instance().EnableCustomCursors(m_Current.m_CustomCursors);
    // Returns what ChangeScreenMode reported; the cursor choice is applied either way.
    return changed;
}

void CGameOptions::ApplyMusicChanges()
{
    // Video follows the sound volume; it has no option of its own.
    CTrackManager::Instance().SetVolume(m_Current.m_MusicVolume);
    ko::core::CAudioManager& audio = ko::core::CAudioManager::Instance();
    audio.SetGroupVolume("music", m_Current.m_MusicVolume);
    audio.SetGroupVolume("sound", m_Current.m_SoundVolume);
    ko::graphics::SetVideoVolume(m_Current.m_SoundVolume);
    audio.SetGroupVolume("voice", m_Current.m_VoiceVolume);
}

void CGameOptions::RestoreOptions()
{
    // Only screen and cursor are reapplied here; restored volumes take effect at the next
    // ApplyMusicChanges.
    m_Current = m_SavedOptions;
    m_ScreenMode = m_SavedScreenMode;
    ApplyOptionsChanges();
}

void CGameOptions::RestoreResolution()
{
    // The profile set is kept; only the screen mode returns to the last saved or loaded one.
    m_ScreenMode = m_SavedScreenMode;
    ApplyOptionsChanges();
}

bool CGameOptions::SetScreenMode(const ScreenModeInfo& mode)
{
    // Always true; the mode takes effect only at ApplyOptionsChanges.
    m_ScreenMode = mode;
    return true;
}

void CGameOptions::SetSoundVolume(float volume)
{
    if (Finite(volume, "SetSoundVolume")) m_Current.m_SoundVolume = volume;
}

void CGameOptions::SetMusicVolume(float volume)
{
    if (Finite(volume, "SetMusicVolume")) m_Current.m_MusicVolume = volume;
}

void CGameOptions::SetVoiceVolume(float volume)
{
    if (Finite(volume, "SetVoiceVolume")) m_Current.m_VoiceVolume = volume;
}

void CGameOptions::SetBrightness(float brightness)
{
    if (Finite(brightness, "SetBrightness")) m_Current.m_Brightness = brightness;
}

const ProfileOptions* CGameOptions::FindProfileOptions(const std::u16string& guid) const
{
    auto it = m_ProfileOptions.find(guid);
    // std::map keeps this pointer valid across later inserts; Load's clear invalidates it.
    return it == m_ProfileOptions.end() ? nullptr : &it->second;
}

} // namespace game
