#include "game/profiles/ProfileManager.h"

#include "core/files/Crc.h"
#include "core/files/Files.h"
#include "core/log/Log.h"
#include "core/text/String.h"
#include "core/xml/XmlElement.h"
#include "core/xml/XmlWriter.h"
#include "game/options/GameOptions.h"
#include "game/profiles/SaveFiles.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace game
{

namespace
{
constexpr const char16_t* kSavesXml = u"saves.xml";
constexpr const char16_t* kSavesCrc = u"saves.xml.crc";
constexpr const char16_t* kBackupXml = u"saves.xml.bak";
constexpr const char16_t* kBackupCrc = u"saves.xml.crc.bak";

// Far beyond what a game's name field takes: a damaged store's huge name costs no more than this.
constexpr size_t kMaxNameLength = 256;

// A name of the store cut to the limit, converting only the bytes that can be kept; cut counts the
// names that were longer.
std::u16string BoundedName(const std::string& utf8, int& cut)
{
    // No UTF-16 unit takes more than three bytes (a four-byte character gives two): these bytes hold more
    // than the limit.
    const size_t bytes = std::min(utf8.size(), kMaxNameLength * 4);
    std::u16string name = ko::Utf8ToWide(utf8.substr(0, bytes));
    if (bytes == utf8.size() && name.size() <= kMaxNameLength) return name;
    ++cut;
    size_t keep = std::min(name.size(), kMaxNameLength);
    // A pair of surrogates stays whole or goes whole.
    if (keep > 0 && keep < name.size() && name[keep - 1] >= 0xD800 && name[keep - 1] <= 0xDBFF) --keep;
    name.resize(keep);
    return name;
}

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

bool CProfileManager::HasSavesFolder(const char* operation) const
{
    if (!m_SavesFolder.empty()) return true;
    // Without a folder the names would be bare and the files would land in the working folder.
    // A script may ask again and again: reported once per start.
    if (CLog::Instance().IsFirstReport("no saves folder", operation))
        CLog::Instance().Print("game", LogError, "%s: no saves folder is set, nothing is done", operation);
    return false;
}

bool CProfileManager::WritePair(const ko::misc::CXmlWriter& writer, const char16_t* xml,
                                const char16_t* crc) const
{
    const std::u16string xmlPath = PathOf(xml);
    // Something that is no file in a place of the store (a folder, say) is cleared at the next start; until
    // then each save would only say again that it cannot write there.
    for (const std::u16string& path : {xmlPath, PathOf(crc)})
        if (HoldsNoFile(path))
        {
            if (CLog::Instance().IsFirstReport("store place", ko::WideToUtf8(path)))
                CLog::Instance().PrintW("game", LogError,
                                        u"%ls is no file: that part of the store is not written until the "
                                        u"next start clears its place",
                                        path.c_str());
            return false;
        }
    if (!writer.SaveToFile(xmlPath)) return false;
    ko::core::SetNamedFullAccess(xmlPath, false);
    uint32_t checksum = 0;
    if (ko::core::CalcFileCRC(xmlPath, checksum) && WriteCrcFile(PathOf(crc), static_cast<int32_t>(checksum)))
        return true;
    CLog::Instance().PrintW("game", LogError, u"cannot write the checksum of %ls", xmlPath.c_str());
    return false;
}

bool CProfileManager::Save() const
{
    if (!HasSavesFolder("CProfileManager::Save")) return false;
    // The store that could not be read may hold every player: a save now would write over it.
    if (!m_ReadFailure.empty())
    {
        if (CLog::Instance().IsFirstReport("store unread", m_ReadFailure))
            CLog::Instance().Print("game", LogError, "the profiles are not saved: %s at the start",
                                   m_ReadFailure.c_str());
        return false;
    }
    ko::misc::CXmlWriter writer(true);
    {
        ko::misc::CXmlElement root(writer, "Profiles");
        root.AttrW("current_profile_name", m_Current ? m_Current->GetName() : std::u16string());
        for (const ProfilePtrT& profile : m_Profiles) profile->Save(root);
    }
    // One pair is written whole before the other is touched, starting with the one the last good copy
    // is not in: whenever a write is cut short, the other pair still loads. After a load from the
    // backup the main pair is the broken one, so it goes first. A pair that cannot be written does not
    // stop the other, unless the last pair that loads would go with it.
    const std::string text = writer.GetText();
    const int32_t checksum = static_cast<int32_t>(ko::core::CalcCRC(text.data(), text.size()));
    ko::core::CSettings scratch;
    if (ReadUsablePair(kSavesXml, kSavesCrc, scratch))
    {
        WritePair(writer, kBackupXml, kBackupCrc);
        if (!WritePair(writer, kSavesXml, kSavesCrc)) RetireMainPair(checksum);
    }
    else if (WritePair(writer, kSavesXml, kSavesCrc) || RetireMainPair(checksum))
        WritePair(writer, kBackupXml, kBackupCrc);
    if (!WouldLoad(checksum))
    {
        CLog::Instance().Print("game", LogError,
                               "the profiles could not be saved: the store loads as it was");
        return false;
    }
    // The level saves the new store names are committed with it: their copies follow. Without a copy the
    // next stop between a save and its store loses the level, so the save is told as failed.
    bool kept = true;
    for (const ProfilePtrT& profile : m_Profiles) kept = profile->KeepSaveFiles() && kept;
    if (!kept)
    {
        CLog::Instance().Print(
            "game", LogError,
            "the profiles are saved, but the kept copy of a level save could not be written");
        return false;
    }
    return true;
}

bool CProfileManager::RetireMainPair(int32_t checksum) const
{
    // The backup must load on its own before the main checksum changes: one that verifies only against
    // it (a save cut short while the main document could not be written) gets its own checksum first.
    // Without it, the backup would then verify against nothing until its new document is written.
    std::string bytes;
    if (!ReadVerifiedPair(kBackupXml, kBackupCrc, bytes) && ReadVerifiedPair(kBackupXml, kSavesCrc, bytes) &&
        !WriteCrcFile(PathOf(kBackupCrc),
                      static_cast<int32_t>(ko::core::CalcCRC(bytes.data(), bytes.size()))))
    {
        CLog::Instance().Print("game", LogError,
                               "saves.xml was not written and its backup cannot get its own checksum: the "
                               "profiles are not saved");
        return false;
    }
    // The main checksum names the new document: an older main document no longer loads over the backup,
    // and the new backup document verifies against it while its own checksum is not yet written.
    if (!WriteCrcFile(PathOf(kSavesCrc), checksum))
        CLog::Instance().Print("game", LogError,
                               "saves.xml was not written and its checksum cannot be changed");
    return true;
}

bool CProfileManager::WouldLoad(int32_t checksum) const
{
    // The pairs in the order Load tries them; an older document that verifies is taken if it parses.
    const std::pair<const char16_t*, const char16_t*> pairs[] = {
        {kSavesXml, kSavesCrc}, {kBackupXml, kBackupCrc}, {kBackupXml, kSavesCrc}};
    for (const auto& [xml, crc] : pairs)
    {
        std::string bytes;
        if (!ReadVerifiedPair(xml, crc, bytes)) continue;
        if (static_cast<int32_t>(ko::core::CalcCRC(bytes.data(), bytes.size())) == checksum) return true;
        ko::core::CSettings settings;
        if (ko::core::ParseSettingsXml(settings, bytes.data(), bytes.size())) return false;
    }
    return false;
}

bool CProfileManager::ReadVerifiedPair(const char16_t* xml, const char16_t* crc, std::string& bytes) const
{
    // The bytes checked are the bytes parsed afterwards.
    int32_t stored = 0;
    return ReadCrcFile(PathOf(crc), stored) && ReadWholeFile(PathOf(xml), bytes) && !bytes.empty() &&
           static_cast<int32_t>(ko::core::CalcCRC(bytes.data(), bytes.size())) == stored;
}

std::string CProfileManager::PairProblem(const char16_t* xml, const char16_t* crc,
                                         ko::core::CSettings& settings, std::string* failure) const
{
    settings = ko::core::CSettings();
    const std::string xmlPath = ko::WideToUtf8(PathOf(xml));
    int32_t stored = 0;
    if (!ReadCrcFile(PathOf(crc), stored, failure))
        return ko::WideToUtf8(PathOf(crc)) + " is missing or holds no checksum";
    std::string bytes;
    if (!ReadWholeFile(PathOf(xml), bytes, failure) || bytes.empty())
        return xmlPath + " is missing, empty or unreadable";
    if (static_cast<int32_t>(ko::core::CalcCRC(bytes.data(), bytes.size())) != stored)
        return xmlPath + " does not match the checksum in " + ko::WideToUtf8(crc);
    // A document cut short or nested too deep may still match its checksum: it is damage all the same.
    if (ko::core::ParseSettingsXml(settings, bytes.data(), bytes.size())) return std::string();
    settings = ko::core::CSettings();
    return xmlPath + " matches its checksum but cannot be parsed";
}

bool CProfileManager::ReadUsablePair(const char16_t* xml, const char16_t* crc, ko::core::CSettings& settings,
                                     std::string* failure) const
{
    return PairProblem(xml, crc, settings, failure).empty();
}

void CProfileManager::Load()
{
    Clear();
    m_Settings = ko::core::CSettings();
    m_ReadFailure.clear();
    if (!HasSavesFolder("CProfileManager::Load")) return;
    // Whatever stands in a place of the store that is no file (a folder, say) would fail every save: it is
    // cleared once, here, as the places of level saves are. What stood in the main pair's place is what
    // damaged it: said once, with what the load does instead.
    std::string cleared;
    for (const char16_t* name : {kSavesXml, kSavesCrc, kBackupXml, kBackupCrc})
    {
        const bool main = name == kSavesXml || name == kSavesCrc;
        std::string told;
        if (HoldsNoFile(PathOf(name)) && ClearFilePlace(PathOf(name), main ? &told : nullptr) && main)
            cleared += (cleared.empty() ? "" : "; ") + told;
    }
    std::string failure;
    const std::string found = PairProblem(kSavesXml, kSavesCrc, m_Settings, &failure);
    const std::string problem = cleared.empty() ? found : cleared;
    const char* const joint = cleared.empty() ? ": " : "; ";
    if (found.empty())
    {
        if (!cleared.empty()) CLog::Instance().Print("game", LogWarning, "%s", cleared.c_str());
        LoadProfiles(kSavesXml);
        return;
    }
    // The backup document may also be the one the main checksum names (see RetireMainPair). A file that
    // could not be read tells nothing of the store: it is left as it is.
    const bool backup = failure.empty() && (ReadUsablePair(kBackupXml, kBackupCrc, m_Settings, &failure) ||
                                            ReadUsablePair(kBackupXml, kSavesCrc, m_Settings, &failure));
    if (!failure.empty())
    {
        m_Settings = ko::core::CSettings();
        m_ReadFailure = failure;
        CLog::Instance().Print("game", LogError,
                               "%s: the profiles are not loaded, and the store is left as it is",
                               failure.c_str());
        return;
    }
    if (backup)
    {
        LoadProfiles(kBackupXml);
        std::string done = "the backup is loaded";
        if (!cleared.empty() && PutBackMainPair())
            done += ", and " + ko::WideToUtf8(PathOf(kSavesXml)) + " is put back from its backup";
        CLog::Instance().Print("game", LogWarning, "%s%s%s", problem.c_str(), joint, done.c_str());
        return;
    }
    // A first run has neither file (a first save cut short may have left an unfinished backup).
    if (!ko::core::PathExists(PathOf(kSavesXml)) && !ko::core::PathExists(PathOf(kSavesCrc)))
    {
        if (!cleared.empty()) CLog::Instance().Print("game", LogWarning, "%s", cleared.c_str());
        return;
    }
    CLog::Instance().Print("game", LogError, "%s, and the store has no backup that verifies",
                           problem.c_str());
    m_CorruptFlag = true;
    // The damaged store goes aside with the save files, before any save can write over it.
    const std::vector<std::string> store{"saves.xml", "saves.xml.crc", "saves.xml.bak", "saves.xml.crc.bak"};
    MoveSaveFilesAside(m_SavesFolder, store);
}

bool CProfileManager::PutBackMainPair() const
{
    // The document first: cut short before its checksum, the backup still loads next time.
    std::string bytes;
    return ReadWholeFile(PathOf(kBackupXml), bytes) &&
           ko::core::WriteFileAtomic(PathOf(kSavesXml), bytes.data(), bytes.size()) &&
           WriteCrcFile(PathOf(kSavesCrc),
                        static_cast<int32_t>(ko::core::CalcCRC(bytes.data(), bytes.size())));
}

void CProfileManager::LoadProfiles(const char16_t* file)
{
    const std::string document = ko::WideToUtf8(PathOf(file));
    const ko::core::CSettingsGroup& root = m_Settings.GetChild("Profiles");
    int cut = 0;
    std::set<std::u16string> guids;
    for (const ko::core::SettingsGroupPtrT& child : root.GetChildren())
        if (child->GetId() == "profile")
        {
            CProfile* profile = CreateProfile(BoundedName(child->GetValue("name"), cut), false);
            profile->Load(*child, document, &guids);
            guids.insert(profile->GetGUID());
        }
    SetCurrentProfile(BoundedName(root.GetValue("current_profile_name"), cut));
    if (cut > 0)
        CLog::Instance().Print("game", LogWarning, "%s: %d names longer than %zu characters are cut",
                               document.c_str(), cut, kMaxNameLength);
    ReportUnheldSaves(document, guids);
}

void CProfileManager::ReportUnheldSaves(const std::string& document,
                                        const std::set<std::u16string>& guids) const
{
    // A save of no profile is progress no one can reach (a GUID damaged in the store, say): kept, and named
    // once, with all its files on one line.
    std::map<std::string, std::string> unheld;
    for (const std::string& name : ListSaveFiles(m_SavesFolder))
    {
        const std::string guid = SaveFileGuid(name);
        if (guids.count(ko::Utf8ToWide(guid))) continue;
        std::string& files = unheld[guid];
        files += (files.empty() ? "" : ", ") + name;
    }
    for (const auto& [guid, files] : unheld)
        CLog::Instance().Print(
            "game", LogWarning,
            "%s: no profile has the guid \"%s\" of the save files %s: they are kept, unused",
            document.c_str(), guid.c_str(), files.c_str());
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
    // Without a saves folder there is no save file of it to delete; the profile still leaves the list.
    if (HasSavesFolder("CProfileManager::DeleteProfile"))
    {
        const std::u16string save = profile->GetSaveFileName();
        ko::core::DeleteFileByName(save);
        ko::core::DeleteFileByName(KeptCopyOf(save));
    }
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
