// A group of image or clip objects standing for the states of one thing: the child without
// ObjectFlagHidden is the current state. It is hit through its children, which the scene's total
// child list holds.
#pragma once

#include "quest/model/BaseSceneObject.h"

#include "core/memory/TreeLevels.h"
#include "lua/binding/std/GenericIterator.h"

#include <cstdint>
#include <list>
#include <string>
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

    // A frame's walk from one group, or over one scene's objects, reaches at most this many objects,
    // counting each path to a group held twice (or by two holders, or listed twice by a scene) again:
    // far beyond any game's scenes, and short of a frame that never ends. Kept however the groups are
    // built: inserted, loaded, listed by a scene or cloned (a clone reaches what its source reached).
    static constexpr int MaxWalk = 100000;

    // What a frame's walk reaches from objects: each group's counts are worked out once, however often
    // it is held, so a shared group costs no more here than any other; the recursion is as deep as the
    // groups nest.
    class WalkCounts;
    // A walk's objects and how many times it comes to one group.
    struct Walk
    {
        uint64_t visits;
        uint64_t toHere;
    };
    // The walk over a scene's objects, each group's walk taken whole.
    static Walk WalkOver(const std::list<CBaseSceneObjectPtrT>& objects, WalkCounts& counts);
    // Whether a walk that comes `times` times to a place takes `added` more objects there and stays
    // within MaxWalk.
    static bool WalkTakes(const Walk& walk, uint64_t added);

    // The insertion rule; the caller sets the child's parent group. A group that is this one or holds
    // it would make a cycle, one that would nest groups deeper than MaxDepth, and any child that would
    // take a walk from a group above (or over the scene that lists one) past MaxWalk: refused and
    // logged (a walk refused in a script's call is its error: core::SayRefusedCall); false then.
    bool InsertChild(const CBaseSceneObjectPtrT& child, const CBaseSceneObject* after);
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
    // The walks that reach this group: from each group nobody holds above it, and over the scene that
    // lists such a group; each with how many times it comes here.
    std::vector<Walk> WalksThrough(WalkCounts& counts) const;
    // Why child cannot go here for its nesting (a cycle, the depth), else empty.
    std::string NestingRefusal(const CBaseSceneObject& child, int levelsAbove) const;
    // Why child cannot go here for the walks, which grow by added objects, else empty.
    std::string WalkRefusal(const CBaseSceneObject& child, uint64_t added,
                            const std::vector<Walk>& walks) const;
    void Adopt(const CBaseSceneObjectPtrT& child);
    void AddHolder(CSceneGroup* holder) { m_Holders.push_back(holder); }
    void DropHolder(const CSceneGroup* holder);

    using HolderList = std::vector<CSceneGroup*>;

    ChildList m_Children;
    // The groups that list this one among their children, once per entry: the walk up for the depth.
    HolderList m_Holders;
};

class CSceneGroup::WalkCounts
{
public:
    using Counts = ko::core::PathCounts<CSceneGroup>::Counts;
    // Counts of the walks that come to target.
    explicit WalkCounts(const CSceneGroup* target = nullptr);
    // An object that is no group is one visit.
    Counts Of(const CBaseSceneObject& object);
    // Counts past the bound are all alike, so sums and products never wrap.
    static uint64_t Sum(uint64_t a, uint64_t b);
    static uint64_t Product(uint64_t a, uint64_t b);

private:
    ko::core::PathCounts<CSceneGroup> m_Counts;
};

using CSceneGroupPtrT = boost::intrusive_ptr<CSceneGroup>;

} // namespace qe
