/*
 * Picks the child that stands for a group in one pass over its children. It remembers the first
 * match for each rule and chooses by rule order afterwards, so a matching id anywhere in the list
 * beats an earlier visible child.
 */
#include "quest/widgets/InventoryState.h"

#include "quest/model/SceneGroup.h"

namespace qe
{

CSceneObject* ChooseGroupState(CBaseSceneObject* object, const char* first, const char* second)
{
    if (!object) return nullptr;
    const CSceneGroup* group = dynamic_cast<const CSceneGroup*>(object);
    if (!group) return dynamic_cast<CSceneObject*>(object);
    const StringA88 firstId(first), secondId(second);
    CBaseSceneObject *byFirst = nullptr, *bySecond = nullptr, *visible = nullptr, *any = nullptr;
    for (const CBaseSceneObjectPtrT& child : group->GetChildList())
    {
        if (!byFirst && child->GetId() == firstId) byFirst = child.get();
        if (!bySecond && child->GetId() == secondId) bySecond = child.get();
        if (!visible && !child->ReadObjectFlag(CBaseSceneObject::ObjectFlagHidden)) visible = child.get();
        if (!any) any = child.get();
    }
    // Example: children hidden "a", "__cur" and "b", looked up with first "__inv", give "__cur".
    CBaseSceneObject* chosen = byFirst ? byFirst : bySecond ? bySecond : visible ? visible : any;
    return dynamic_cast<CSceneObject*>(chosen);
}

} // namespace qe
