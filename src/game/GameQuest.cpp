#include "game/GameQuest.h"

#include "core/log/Log.h"

#include <algorithm>

namespace game
{

namespace
{
bool IsLevel(const ko::core::CSettingsGroup& element)
{
    return element.GetId() == "level";
}

// A level's id as the quest loaders keep it (qe::QuestId): cut at its first zero byte and to the id's
// capacity. Cut here without a log line: only the level built from it reports the cut.
bool IdIs(const ko::core::CSettingsGroup& element, const ko::StringA88& id)
{
    const std::string& text = element.GetValue("id");
    const size_t length = std::min({text.find('\0'), text.size(), size_t(ko::StringA88::Capacity - 1)});
    return text.compare(0, length, id.c_str(), id.length()) == 0;
}
} // namespace

CGameQuest::CGameQuest() = default;
CGameQuest::~CGameQuest() = default;

void CGameQuest::Load()
{
    CLog::Instance().Print("app", LogTrace, "CGameQuest::Load(): start");
    m_Levels.clear();
    m_LevelCount = 0;
    m_QuestSettings = std::make_unique<ko::core::CSettings>();
    m_QuestSettings->LoadXml("properties/quest.xml");
    if (const ko::core::CSettingsGroup* top = m_QuestSettings->GetFirstChildRef())
        for (const auto& child : top->GetChildren())
            if (IsLevel(*child)) m_Levels.emplace_back(new qe::CLevel());
    m_LevelCount = int32_t(m_Levels.size());
    CLog::Instance().Print("app", LogTrace, "CGameQuest::Load(): done");
}

qe::CLevel* CGameQuest::GetLevelById(const ko::StringA88& id)
{
    if (!m_QuestSettings) Load();
    if (!m_QuestSettings) return nullptr;

    // The built levels fill the slots from the front; an empty id marks the first free one.
    size_t free = 0;
    for (; free < m_Levels.size() && !m_Levels[free]->GetId().empty(); ++free)
        if (m_Levels[free]->GetId() == id) return m_Levels[free].get();

    const ko::core::CSettingsGroup* element = nullptr;
    if (const ko::core::CSettingsGroup* top = m_QuestSettings->GetFirstChildRef())
        for (const auto& child : top->GetChildren())
            if (IsLevel(*child) && IdIs(*child, id))
            {
                element = child.get();
                break;
            }
    if (!element || free == m_Levels.size()) return nullptr;

    // A fresh level: a slot that still looks free (a level without an id) may be built again, and a
    // script viewing the earlier build keeps it as it was.
    qe::CLevelPtrT level(new qe::CLevel());
    level->Load(element, false);
    m_Levels[free] = level;
    return level.get();
}

} // namespace game
