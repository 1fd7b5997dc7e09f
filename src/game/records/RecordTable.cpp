/*
 * Keeps one table of ranked scores, created on the first Instance call and dropped by
 * ResetForTests. Clear fills the list to kRecordCount entries that carry the default name and
 * score 0. AddRecord then either raises this game's entry in place and re-sorts, or shifts lower
 * entries down to make room for a new one. AddRecord relies on Clear having filled the list: on an
 * empty list nothing ranks.
 */
#include "game/records/RecordTable.h"

#include "core/app/Application.h"
#include "core/files/Files.h"
#include "core/settings/Settings.h"
#include "core/text/StringTable.h"
#include "game/profiles/Profile.h"

#include <algorithm>
#include <vector>

namespace game
{

namespace
{
std::unique_ptr<CRecordTable>& Holder()
{
    static std::unique_ptr<CRecordTable> table;
    return table;
}
} // namespace

CRecordTable& CRecordTable::Instance()
{
    std::unique_ptr<CRecordTable>& table = Holder();
    if (!table) table.reset(new CRecordTable());
    return *table;
}

void CRecordTable::ResetForTests()
{
    Holder().reset();
}

CRecordTable::CRecordTable()
{
    ko::core::CApplication* app = ko::core::CApplication::Instance();
    const ko::core::CSettingsGroup* window =
        app ? app->GetSettings().GetChild("Constants").GetChildRef("records_window") : nullptr;
    if (!window) return;
    const std::u16string name = window->GetWString("def_player_name");
    // An empty setting falls back to u"Player"; otherwise the setting is a string-table id,
    // formatted into the shown name.
    m_DefaultPlayerName =
        name.empty() ? u"Player" : ko::misc::CStringTable::Instance().FormatByStringsID(name);
}

void CRecordTable::SetFolder(const std::u16string& folder)
{
    m_Folder = folder;
    if (!ko::core::PathExists(folder)) ko::core::CreateDirectoryTree(folder);
}

void CRecordTable::Clear()
{
    while (m_Records.size() < kRecordCount) m_Records.emplace_back();
    // Each node is reassigned rather than replaced, so the nodes themselves stay in the list.
    for (RecordInfo& record : m_Records) record = RecordInfo{m_DefaultPlayerName, 0, std::u16string()};
    m_LastRecordPos = -1;
}

int CRecordTable::AddRecord(const CProfile& profile, int score)
{
    const std::u16string& key = profile.GetGameGUID();
    // An entry of this game is improved in place; keyless entries belong to no game.
    if (!key.empty())
    {
        // Only an entry whose score is not above the new one is raised. Equal scores count, so the
        // entry is still updated and its place reported.
        auto it = std::find_if(m_Records.begin(), m_Records.end(),
                               [&](const RecordInfo& r) { return r.m_Key == key && r.Score <= score; });
        if (it != m_Records.end())
        {
            it->Score = score;
            it->Name = profile.GetName();
            // Sorted by value, so the nodes (and what scripts hold of them) stay where they are.
            std::vector<std::pair<RecordInfo, bool>> sorted;
            for (auto r = m_Records.begin(); r != m_Records.end(); ++r) sorted.emplace_back(*r, r == it);
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const auto& a, const auto& b) { return a.first.Score > b.first.Score; });
            auto node = m_Records.begin();
            for (size_t i = 0; i < sorted.size(); ++i, ++node)
            {
                *node = sorted[i].first;
                // The flag marks the raised entry so its 1-based place after sorting can be
                // reported. Ties keep their previous order.
                if (sorted[i].second) m_LastRecordPos = static_cast<int32_t>(i + 1);
            }
            return m_LastRecordPos;
        }
    }
    auto below = std::find_if(m_Records.begin(), m_Records.end(),
                              [&](const RecordInfo& r) { return r.Score < score; });
    if (below == m_Records.end()) return -1;
    // Example: scores 90, 70, 50 and a new 60 stop at the 50, at index 2, so the place is 3.
    m_LastRecordPos = static_cast<int32_t>(std::distance(m_Records.begin(), below) + 1);
    // Inserting before it and cutting the last off is moving the values below it down by one.
    RecordInfo carried{profile.GetName(), score, key};
    // Each swap writes the carried value into a node and picks up the one it held. The last swap
    // drops the former tenth value, so the length never changes.
    for (auto node = below; node != m_Records.end(); ++node) std::swap(*node, carried);
    return m_LastRecordPos;
}

} // namespace game
