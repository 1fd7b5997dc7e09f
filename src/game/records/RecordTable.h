// The high-score table of the records window: ten entries, best first, one entry per game (the profile's
// game GUID) that improves in place. It lives in memory only. Its entries are reused and never freed
// while the table lives, so an iterator or an entry a script holds stays valid across every change.
#pragma once

#include "lua/binding/std/GenericIterator.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace game
{

class CProfile;

struct RecordInfo
{
    std::u16string Name;
    int32_t Score = 0;
    std::u16string m_Key; // the game GUID of the profile that made it
};

class CRecordTable
{
public:
    using Records = std::list<RecordInfo>;
    using RecordsIteratorT = ko::misc::CGenericIterator<Records>;
    static constexpr size_t kRecordCount = 10;

    static CRecordTable& Instance();
    // Tests only: the next Instance starts afresh.
    static void ResetForTests();

    void SetFolder(const std::u16string& folder);
    void Load() {}
    void Save() const {}
    void Clear();
    // The 1-based place of the score, or -1 when it does not rank.
    int AddRecord(const CProfile& profile, int score);
    int GetLastRecordPos() { return m_LastRecordPos; }
    RecordsIteratorT GetRecords() { return RecordsIteratorT(m_Records); }
    const Records& GetList() const { return m_Records; }
    const std::u16string& GetDefaultPlayerName() const { return m_DefaultPlayerName; }

private:
    CRecordTable();
    ~CRecordTable() = default;
    CRecordTable(const CRecordTable&) = delete;
    CRecordTable& operator=(const CRecordTable&) = delete;
    friend struct std::default_delete<CRecordTable>;

    int32_t m_LastRecordPos = -1;
    Records m_Records;
    std::u16string m_Folder;
    std::u16string m_DefaultPlayerName;
};

} // namespace game
