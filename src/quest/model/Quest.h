// The whole quest: every level, read from "properties/quest.xml" and written back in the full form.
//
// Copies: a quest's copy (the copy constructor, also Lua's CQuest(quest)) shares its levels: a level
// changed through the copy is changed in the original, while inserting or removing levels changes only
// the list of the quest it is done on. A level's copy, by contrast, clones its scenes (see CLevel).
#pragma once

#include "quest/model/Level.h"

#include "lua/binding/std/GenericIterator.h"

#include <list>
#include <string>

namespace qe
{

class CQuest : public CTreeNode
{
public:
    using LevelList = std::list<CLevelPtrT>;
    using LevelIterator = ko::misc::CGenericIterator<LevelList>;
    using ConstLevelIterator = ko::misc::CConstGenericIterator<LevelList>;

    CQuest() = default;
    // A copy holds the same levels in a list of its own.
    CQuest(const CQuest& other) : CTreeNode(other), m_Levels(other.m_Levels) {}
    ~CQuest() override;

    virtual void RemoveLevel(CLevel* level);
    virtual void InsertLevel(const CLevelPtrT& level, const CLevel* after);

    void Load();
    // False when the file could not be written (the old one stays whole).
    bool Save(const std::u16string& path) const;
    unsigned EnumLevels() const { return unsigned(m_Levels.size()); }
    const LevelList& GetLevelList() const { return m_Levels; }
    LevelIterator GetLevels() { return LevelIterator(m_Levels); }
    ConstLevelIterator GetLevels() const { return ConstLevelIterator(m_Levels); }
    CLevel* GetLevelById(const StringA88& id) const;
    void UpdateLinks();

private:
    LevelList m_Levels;
};

using CQuestPtrT = boost::intrusive_ptr<CQuest>;

} // namespace qe
