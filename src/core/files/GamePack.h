// Access to the game's data files: the read-only container "game.pack" in the working folder, mapped
// whole and used in place, then loose files; each name may have an override under "!langs/<language>/".
#pragma once

#include "core/files/Files.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ko
{
namespace core
{

class CGamePack
{
public:
    static constexpr uint32_t kHeaderSize = 12;
    static constexpr uint32_t kEntrySize = 128;
    static constexpr uint32_t kNameCapacity = 112;

    // Built on first use from "game.pack" in the working folder and the language of the environment.
    static CGamePack& Instance();
    // Drops the instance so the next Instance() reads the working folder and environment again. Tests only.
    static void ResetForTests();

    // Bytes of a data file and their count, in this order: language override in the pack, the pack,
    // loose language override, loose file. nullptr when none exists; size is then left untouched.
    // Names that are absolute or contain a ".." component are refused.
    const void* LoadFile(const std::string& name, uint32_t* size = nullptr) const;
    // Releases a LoadFile result (nothing to do for pack data).
    void FreeFile(const void* data) const;
    uint32_t GetFileSize(const void* data) const;
    bool IsFileExist(const std::string& name) const;
    bool IsLocalized(const std::string& name) const;
    // callback(user, name) for every file whose name starts with prefix: the pack's entries in directory
    // order (all of them for an empty prefix), or without a pack the loose files directly in the folder
    // prefix.
    void EnumFiles(const std::string& prefix, EnumFilesCallback callback, void* user) const;

    bool HasPack() const { return m_Pack != nullptr; }
    const char* GetLanguage() const { return m_Language; }
    bool IsLanguageActive() const { return m_LanguageActive; }

    CGamePack(const CGamePack&) = delete;
    CGamePack& operator=(const CGamePack&) = delete;

private:
    CGamePack();
    ~CGamePack();

    struct Entry;
    Entry EntryAt(uint32_t index) const;
    uint32_t EntryCount() const;
    // Index of the first entry within [first, end) whose name does not sort before name.
    uint32_t LowerBound(const std::string& name, uint32_t first, uint32_t end) const;
    // Index of the entry named exactly name within [first, end), or end.
    uint32_t FindExact(const std::string& name, uint32_t first, uint32_t end) const;
    // The run of entries whose names start with prefix.
    void FindRun(const std::string& prefix, uint32_t& first, uint32_t& end) const;
    bool FindOverride(const std::string& name, uint32_t& index) const;
    std::string LooseOverrideName(const std::string& name) const;
    bool Validate(const uint8_t* data, uint32_t size, std::string& why) const;

    char m_Language[64];
    bool m_LanguageActive;
    uint32_t m_LanguageFirst; // run of "!langs/<language>/" entries; empty when first == end
    uint32_t m_LanguageEnd;
    const uint8_t* m_Pack;
    uint32_t m_PackSize;
};

} // namespace core
} // namespace ko
