#include "game/profiles/ProfileManager.h"

#include "core/files/Crc.h"
#include "core/files/Files.h"
#include "core/log/Log.h"
#include "core/text/String.h"
#include "core/xml/XmlElement.h"
#include "core/xml/XmlWriter.h"
#include "game/options/GameOptions.h"
#include "game/profiles/SaveFiles.h"

#include <array>
#include <memory>

namespace game
{

namespace
{
constexpr const char16_t* kSavesXml = u"saves.xml";
constexpr const char16_t* kSavesCrc = u"saves.xml.crc";
constexpr const char16_t* kBackupXml = u"saves.xml.bak";
constexpr const char16_t* kBackupCrc = u"saves.xml.crc.bak";

std::unique_ptr<CProfileManager>& Holder()
{
    static std::unique_ptr<CProfileManager> manager;
    return manager;
}
} // namespace

CProfileManager& CProfileManager::Instance()
{
    std::unique_ptr<CProfileManager>& manager = Holder();
    if (!manager) manager.reset(new CProfileManager());
    return *manager;
}

void CProfileManager::ResetForTests()
{
    Holder().reset();
}

void CProfileManager::SetSavesFolder(const std::u16string& folder)
{
    m_SavesFolder = folder;
    if (!ko::core::PathExists(folder)) ko::core::CreateDirectoryTree(folder);
}

std::u16string CProfileManager::PathOf(const char16_t* name) const
{
    return ko::core::AppendPath(m_SavesFolder, name);
}

void CProfileManager::Save() const
{
    ko::misc::CXmlWriter writer(true);
    {
        ko::misc::CXmlElement root(writer, "Profiles");
        root.AttrW("current_profile_name", m_Current ? m_Current->GetName() : std::u16string());
        for (const ProfilePtrT& profile : m_Profiles) profile->Save(root);
    }
    // One pair is written whole before the other is touched, starting with the one the last good copy
    // is not in: whenever a write is cut short, the other pair still verifies. After a load from the
    // backup the main pair is the broken one, so it goes first.
    std::string current;
    const bool mainVerifies = ReadVerifiedPair(kSavesXml, kSavesCrc, current);
    const std::pair<const char16_t*, const char16_t*> backup{kBackupXml, kBackupCrc}, main{kSavesXml, kSavesCrc};
    for (const auto& [xml, crc] : mainVerifies ? std::array{backup, main} : std::array{main, backup})
    {
        const std::u16string xmlPath = PathOf(xml);
        if (!writer.SaveToFile(xmlPath)) return;
        ko::core::SetNamedFullAccess(xmlPath, false);
        uint32_t checksum = 0;
        if (!ko::core::CalcFileCRC(xmlPath, checksum) ||
            !WriteCrcFile(PathOf(crc), static_cast<int32_t>(checksum)))
        {
            CLog::Instance().PrintW("game", LogError, u"cannot write the checksum of %ls", xmlPath.c_str());
            return;
        }
    }
}

bool CProfileManager::ReadVerifiedPair(const char16_t* xml, const char16_t* crc, std::string& bytes) const
{
    // The bytes checked are the bytes parsed afterwards.
    int32_t stored = 0;
    return ReadCrcFile(PathOf(crc), stored) && ReadWholeFile(PathOf(xml), bytes) && !bytes.empty() &&
           static_cast<int32_t>(ko::core::CalcCRC(bytes.data(), bytes.size())) == stored;
}

void CProfileManager::Load()
{
    Clear();
    m_Settings = ko::core::CSettings();
    std::string bytes;
    if (ReadVerifiedPair(kSavesXml, kSavesCrc, bytes))
    {
        LoadProfiles(bytes);
        return;
    }
    if (ReadVerifiedPair(kBackupXml, kBackupCrc, bytes))
    {
        CLog::Instance().Print("game", LogWarning,
                               "saves.xml does not match its checksum: the backup is loaded");
        LoadProfiles(bytes);
        return;
    }
    // A first run has neither file (a first save cut short may have left an unfinished backup).
    if (!ko::core::PathExists(PathOf(kSavesXml)) && !ko::core::PathExists(PathOf(kSavesCrc))) return;
    CLog::Instance().Print("game", LogError, "saves.xml does not match its checksum and has no backup");
    m_CorruptFlag = true;
    MoveSaveFilesAside(m_SavesFolder);
}

void CProfileManager::LoadProfiles(const std::string& bytes)
{
    if (!ko::core::ParseSettingsXml(m_Settings, bytes.data(), bytes.size()))
    {
        CLog::Instance().Print("game", LogError, "saves.xml cannot be parsed: no profiles loaded");
        return;
    }
    const ko::core::CSettingsGroup& root = m_Settings.GetChild("Profiles");
    for (const ko::core::SettingsGroupPtrT& child : root.GetChildren())
        if (child->GetId() == "profile") CreateProfile(child->GetWString("name"), false)->Load(*child);
    SetCurrentProfile(root.GetWString("current_profile_name"));
}

CProfile* CProfileManager::CreateProfile(const std::u16string& name, bool select)
{
    m_Profiles.push_back(ProfilePtrT(new CProfile(name)));
    CProfile* profile = m_Profiles.back().get();
    if (select) SetCurrentProfile(EnumProfiles() - 1);
    return profile;
}

CProfile* CProfileManager::FindProfile(const std::u16string& name) const
{
    for (const ProfilePtrT& profile : m_Profiles)
        if (profile->GetName() == name) return profile.get();
    return nullptr;
}

void CProfileManager::DeleteProfile(const std::u16string& name)
{
    CProfile* profile = FindProfile(name);
    if (!profile) return;
    ko::core::DeleteFileByName(profile->GetSaveFileName());
    if (m_Current && m_Current->GetName() == name) m_Current = nullptr;
    for (auto it = m_Profiles.begin(); it != m_Profiles.end(); ++it)
        if (it->get() == profile)
        {
            // A script's view keeps the profile alive, detached from the list.
            m_Profiles.erase(it);
            break;
        }
}

void CProfileManager::Rename(const std::u16string& oldName, const std::u16string& newName)
{
    if (CProfile* profile = FindProfile(oldName)) profile->SetName(newName);
}

const CProfile* CProfileManager::GetProfile(unsigned index) const
{
    return index < m_Profiles.size() ? m_Profiles[index].get() : nullptr;
}

const CProfile* CProfileManager::GetProfile(const std::u16string& name) const
{
    return FindProfile(name);
}

void CProfileManager::SetCurrentProfile(unsigned index)
{
    if (index >= m_Profiles.size()) return;
    m_Current = m_Profiles[index].get();
    CGameOptions::Instance().SetCurrentProfile(m_Current->GetGUID());
}

void CProfileManager::SetCurrentProfile(const std::u16string& name)
{
    if (CProfile* profile = FindProfile(name))
    {
        m_Current = profile;
        CGameOptions::Instance().SetCurrentProfile(profile->GetGUID());
    }
    else if (!m_Profiles.empty())
        m_Current = m_Profiles.front().get();
}

void CProfileManager::Clear()
{
    m_Current = nullptr;
    m_Profiles.clear();
}

} // namespace game
