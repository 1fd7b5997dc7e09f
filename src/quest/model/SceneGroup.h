// A group of image or clip objects standing for the states of one thing: the child without
// ObjectFlagHidden is the current state. It is hit through its children, which the scene's total
// child list holds.
#pragma once

#include "quest/model/BaseSceneObject.h"

#include "lua/binding/std/GenericIterator.h"

#include <vector>

namespace ko::core
{
class CGroupTimer;
}

namespace qe
{

class CSceneGroup : public CBaseSceneObject
{
public:
    using ChildList = std::vector<CBaseSceneObjectPtrT>;

    CSceneGroup() = default;
    ~CSceneGroup() override;

    FloatVector GetPos() const override;
    void Update() override;
    void DrawWithState(ko::graphics::CRenderer* renderer) const override;
    void SetParentScene(CScene* scene) override;
    int GetType() const override { return GroupType; }
    bool IsContains(const FloatVector&) override { return false; }
    void Save(ko::misc::CXmlElement& element, bool partial) const override;
    void Load(const ko::core::CSettingsGroup* node, bool partial) override;
    CBaseSceneObject* Clone() const override;

    // Groups nest at most this deep: the copy, the clone and the walks over a group recurse.
    static constexpr int MaxDepth = 256;

    // A frame's walk from one group reaches at most this many objects, counting each path to a group
    // held twice (or by two holders) again: far beyond any game's scenes, and short of a frame that
    // never ends.
    static constexpr int MaxWalk = 100000;

    // The insertion rule; the caller sets the child's parent group. A group that is this one or holds
    // it would make a cycle, one that would nest groups deeper than MaxDepth, and any child that would
    // take a walk from a group above past MaxWalk: refused and logged.
    void InsertChild(const CBaseSceneObjectPtrT& child, const CBaseSceneObject* after);
    void RemoveChild(const CBaseSceneObject* child);
    unsigned EnumChilds() const { return unsigned(m_Children.size()); }
    const ChildList& GetChildList() const { return m_Children; }
    ko::misc::CGenericIterator<ChildList> GetChilds()
    {
        return ko::misc::CGenericIterator<ChildList>(m_Children);
    }
    ko::misc::CConstGenericIterator<ChildList> GetChilds() const
    {
        return ko::misc::CConstGenericIterator<ChildList>(m_Children);
    }

    CBaseSceneObject* GetStateById(const StringA88& id) const;
    bool FindState(const StringA88& id) const { return GetStateById(id) != nullptr; }
    bool IsCurrent(const StringA88& id) const;
    // A copy: the id lives in a child that a script may remove while it keeps the answer.
    StringA88 GetFirstVisibleState() const;
    // Counting from 1; any other number hides every child.
    void SetCurrentByNumber(int number);
    // Shows the children with that id and hides the others, fading each change when fadeTime > 0.01.
    void SetCurrent(const StringA88& id, bool hold, float fadeTime, const ko::core::CGroupTimer* group);

private:
    CSceneGroup(const CSceneGroup& other);
    // Levels of groups above this one, at most limit + 1.
    int LevelsAbove(int limit) const;
    // Levels of groups from this one down, at most limit + 1; cycle tells whether target lies among them.
    int LevelsFrom(const CSceneGroup* target, int limit, bool& cycle) const;
    // Whether inserting child here would take the walk from some group past MaxWalk.
    bool WalkWouldPassBound(const CBaseSceneObject& child) const;
    void AddHolder(CSceneGroup* holder) { m_Holders.push_back(holder); }
    void DropHolder(const CSceneGroup* holder);

    using HolderList = std::vector<CSceneGroup*>;
    struct WalkCounts;

    ChildList m_Children;
    // The groups that list this one among their children, once per entry: the walk up for the depth.
    HolderList m_Holders;
};

using CSceneGroupPtrT = boost::intrusive_ptr<CSceneGroup>;

} // namespace qe
