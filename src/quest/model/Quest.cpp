/*
 * Keeps the quest's list of levels. Load replaces the list with every "level" element of
 * properties/quest.xml, read in the full form. Save writes each level in the full form under a
 * "Quest" root. Lookups and link updates walk the list in order.
 */
#include "quest/model/Quest.h"

#include "quest/model/InsertionRule.h"

#include "core/log/Log.h"
#include "core/settings/Settings.h"
#include "core/xml/XmlElement.h"
#include "core/xml/XmlWriter.h"

namespace qe
{

CQuest::~CQuest()
{
    ExpireLife();
}

void CQuest::RemoveLevel(CLevel* level)
{
    RemoveEvery(m_Levels, level);
}

void CQuest::InsertLevel(const CLevelPtrT& level, const CLevel* after)
{
    if (level) InsertBehind(m_Levels, level, after);
}

void CQuest::Load()
{
    CLog::Instance().Print("app", LogTrace, "CQuest::Load()");
    // Cleared first, so a second Load replaces the levels instead of appending to them.
    m_Levels.clear();
    ko::core::CSettings settings;
    settings.LoadXml("properties/quest.xml");
    for (const ko::core::CSettingsGroup* n = settings.GetChildRef("level", true); n;
         n = n->GetNextSiblingRef())
    {
        CLevelPtrT level(new CLevel());
        level->Load(n, false);
        m_Levels.push_back(level);
    }
    CLog::Instance().Print("app", LogTrace, "done");
}

bool CQuest::Save(const std::u16string& path) const
{
    ko::misc::CXmlWriter writer(true);
    {
        ko::misc::CXmlElement root(writer, "Quest");
        for (const CLevelPtrT& level : m_Levels) level->Save(root, false);
    }
    return writer.SaveToFile(path);
}

CLevel* CQuest::GetLevelById(const StringA88& id) const
{
    // When ids repeat, the first matching level wins; null when none matches.
    for (const CLevelPtrT& level : m_Levels)
        if (level->GetId() == id) return level.get();
    return nullptr;
}

void CQuest::UpdateLinks()
{
    for (const CLevelPtrT& level : m_Levels) level->UpdateLinks();
}

} // namespace qe
