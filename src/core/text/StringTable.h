// The localized string table: user-visible texts by integer id, held as one flat block (header, index
// sorted by id, zero-terminated UTF-16 texts) used in place. Texts refer to entries as "$<id>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ko
{
namespace misc
{

class CStringTable
{
public:
    static constexpr uint32_t kDumpMagic = 0x01363153;  // "S16" 0x01: properties/strings.bindump
    static constexpr uint32_t kUtf16Magic = 0x4C363153; // "S16L": UTF-16 dump, and the block built from XML
    static constexpr uint32_t kUtf32Magic = 0x4C323353; // "S32L": UTF-32 dump, written only

    static CStringTable& Instance();
    // Forgets the loaded table. Tests only.
    static void ResetForTests();

    // The binary forms through the game pack, else the XML source; see the sources in the .cpp.
    void Load();

    // The entry's text; a missing id gives a notice in one static buffer that the next miss overwrites.
    const char16_t* GetString(int id) const;

    // Replaces "$<digits>" by the entry's text; "$$" gives "$".
    std::u16string FormatByStringsID(const std::u16string& text) const;
    std::u16string FormatByStringsID(const char16_t* text) const;
    std::u16string FormatNarrowByStringsID(const std::string& text) const;
    // Empty for none.
    std::u16string FormatNarrowByStringsID(const char* text) const;

    // Writes "strings.xml.bin_utf16le" (the block as loaded) and "strings.xml.bin_utf32le" into the
    // working folder. False when nothing is loaded or a file could not be written.
    bool SaveDumps() const;

    bool IsLoaded() const { return m_Block != nullptr; }
    // What the last Load found wrong with the files it read (each also logged as found), or empty: the
    // table loads before the log file opens, which says it again.
    const std::string& GetLoadProblems() const { return m_LoadProblems; }
    const uint8_t* GetBlock() const { return m_Block; }
    uint32_t GetBlockSize() const { return m_Size; }
    bool IsOwned() const { return m_Owned; }

    // The XML source held in memory; replaces the loaded table. False when it cannot be read to its end;
    // the entries read before the damage are still used, and with none the table is left as it was.
    bool LoadXmlText(const char* text, size_t length);
    // A binary form held in memory, used in place (copied only when misaligned), so the data must stay
    // valid while the table uses it. False, with a log line, when the magic is not the expected one or
    // the count or an offset does not fit the data; the table is then left as it was.
    bool UseBinary(const void* data, uint32_t size, uint32_t expectedMagic, const char* name);

    // An empty table of its own (scripts may make one); the game's table is Instance().
    CStringTable() = default;
    CStringTable(const CStringTable&) = delete;
    CStringTable& operator=(const CStringTable&) = delete;

private:
    int32_t Count() const;
    void IndexEntry(int32_t i, int32_t& id, uint32_t& offset) const;
    void SetOwned(std::unique_ptr<uint32_t[]> storage, uint32_t size);
    void Clear();
    void SayLoadProblem(const std::string& text);

    const uint8_t* m_Block = nullptr;
    uint32_t m_Size = 0;
    bool m_Owned = false;
    std::unique_ptr<uint32_t[]> m_Storage; // owned block, word-aligned
    // Where the texts came from, said with a missing id: " in <file>", with what kept it from being whole.
    std::string m_Source;
    std::string m_LoadProblems;
};

} // namespace misc
} // namespace ko
