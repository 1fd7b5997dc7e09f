// A group of image or clip objects standing for the states of one thing: the child without
// ObjectFlagHidden is the current state. It is hit through its children, which the scene's total
// child list holds.
#pragma once

#include "quest/model/BaseSceneObject.h"

#include "lua/GenericIterator.h"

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

    // The insertion rule; the caller sets the child's parent group. A group that is this one or holds
    // it would make a cycle: refused and logged.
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
    const StringA88& GetFirstVisibleState() const;
    // Counting from 1; any other number hides every child.
    void SetCurrentByNumber(int number);
    // Shows the children with that id and hides the others, fading each change when fadeTime > 0.01.
    void SetCurrent(const StringA88& id, bool hold, float fadeTime, const ko::core::CGroupTimer* group);

private:
    CSceneGroup(const CSceneGroup& other);
    // Whether group is this one or lies somewhere inside it.
    bool Holds(const CBaseSceneObject* object) const;

    ChildList m_Children;
};

using CSceneGroupPtrT = boost::intrusive_ptr<CSceneGroup>;

} // namespace qe
