// The levels of "properties/quest.xml" one by one, for the scripts' screens that show a level outside the
// running game: a level is built the first time a script asks for it.
#pragma once

#include "core/settings/Settings.h"
#include "core/text/String.h"
#include "quest/model/Level.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace game
{

class CGameQuest
{
public:
    CGameQuest();
    ~CGameQuest();
    CGameQuest(const CGameQuest&) = delete;
    CGameQuest& operator=(const CGameQuest&) = delete;

    // Parses the quest anew: one empty slot per "level" element; the levels built so far are dropped.
    void Load();
    // The level with that id, built on the first request; null when no "level" element carries the id
    // or every slot is taken.
    qe::CLevel* GetLevelById(const ko::StringA88& id);

    int32_t GetLevelCount() const { return m_LevelCount; }

private:
    std::unique_ptr<ko::core::CSettings> m_QuestSettings;
    // A script may hold a level it was given past a new Load or the list's end: the slots share it.
    std::vector<qe::CLevelPtrT> m_Levels;
    int32_t m_LevelCount = 0;
};

} // namespace game
