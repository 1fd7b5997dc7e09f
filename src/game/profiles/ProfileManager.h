// The profile store: the players' profiles and the current one, kept in "saves.xml" in the saves folder
// and guarded by its checksum in "saves.xml.crc". The last pair that verifies is also kept as
// "saves.xml.bak" and "saves.xml.crc.bak", so a save cut short never loses the profiles. A level's save
// is committed with the store that holds its checksum: until then its kept copy holds the save before.
#pragma once

#include "core/settings/Settings.h"
#include "game/profiles/Profile.h"

#include <set>
#include <string>
#include <vector>

namespace ko::misc
{
class CXmlWriter;
}

namespace game
{

class CProfileManager
{
public:
    static CProfileManager& Instance();
    // Tests only: the next Instance starts afresh.
    static void ResetForTests();

    void SetSavesFolder(const std::u16string& folder);
    const std::u16string& GetSavesFolder() const { return m_SavesFolder; }

    void Load();
    // True when a load now finds the profiles as they are and every level save they commit has its kept
    // copy; false when they could not be saved (the store on disk then still loads as it was) or a kept
    // copy could not be written.
    bool Save() const;

    CProfile* CreateProfile(const std::u16string& name, bool select);
    void DeleteProfile(const std::u16string& name);
    void Rename(const std::u16string& oldName, const std::u16string& newName);
    unsigned EnumProfiles() const { return static_cast<unsigned>(m_Profiles.size()); }
    const CProfile* GetProfile(unsigned index) const;
    const CProfile* GetProfile(const std::u16string& name) const;
    CProfile* GetCurrentProfile() { return m_Current; }
    void SetCurrentProfile(unsigned index);
    void SetCurrentProfile(const std::u16string& name);
    void Clear();
    bool GetCorruptFlag() const { return m_CorruptFlag; }
    // The store file that was there but could not be read at the last Load, with the reason; empty when
    // the store was read (or was not there). While it is set, the store is neither judged nor written.
    const std::string& GetReadFailure() const { return m_ReadFailure; }
    void SetCorruptFlag(bool corrupt) { m_CorruptFlag = corrupt; }

private:
    CProfileManager() = default;
    ~CProfileManager() = default;
    CProfileManager(const CProfileManager&) = delete;
    CProfileManager& operator=(const CProfileManager&) = delete;
    friend struct std::default_delete<CProfileManager>;

    std::u16string PathOf(const char16_t* name) const;
    // False, with a log line, while no saves folder is set.
    bool HasSavesFolder(const char* operation) const;
    // The bytes of the document when the pair holds a stored checksum that matches it.
    bool ReadVerifiedPair(const char16_t* xml, const char16_t* crc, std::string& bytes) const;
    // What keeps the pair from giving a store, naming the file at fault; empty when it verifies and parses
    // whole, with settings holding the document.
    // failure, when given, takes the first file of the pair that is there but cannot be read.
    std::string PairProblem(const char16_t* xml, const char16_t* crc, ko::core::CSettings& settings,
                            std::string* failure = nullptr) const;
    bool ReadUsablePair(const char16_t* xml, const char16_t* crc, ko::core::CSettings& settings,
                        std::string* failure = nullptr) const;
    // The document and its checksum; false when either was not written.
    bool WritePair(const ko::misc::CXmlWriter& writer, const char16_t* xml, const char16_t* crc) const;
    // After the main document could not be written: the main checksum becomes the new document's. False,
    // with nothing changed, when the backup cannot first be made to load on its own.
    bool RetireMainPair(int32_t checksum) const;
    // Whether a load would now take the document of that checksum.
    bool WouldLoad(int32_t checksum) const;
    // file: the document the settings were read from, for the log.
    void LoadProfiles(const char16_t* file);
    // Names, once, each GUID of the save files in the folder that no profile of document holds.
    void ReportUnheldSaves(const std::string& document, const std::set<std::u16string>& guids) const;
    // After the backup loaded in place of a main pair whose place held no file: the main pair again. True
    // when it is written.
    bool PutBackMainPair() const;
    CProfile* FindProfile(const std::u16string& name) const;

    ko::core::CSettings m_Settings;
    std::vector<ProfilePtrT> m_Profiles;
    CProfile* m_Current = nullptr;
    std::u16string m_SavesFolder;
    bool m_CorruptFlag = false;
    std::string m_ReadFailure;
};

} // namespace game
