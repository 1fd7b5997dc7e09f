#include "quest/helpers/InventCondition.h"

#include "quest/model/SceneGroup.h"

namespace qe
{

CSceneObject* FindObjectInventCondition(CBaseSceneObject* object)
{
    if (!object) return nullptr;
    auto* group =
        object->GetType() == CBaseSceneObject::GroupType ? dynamic_cast<CSceneGroup*>(object) : nullptr;
    if (!group) return dynamic_cast<CSceneObject*>(object);
    static const StringA88 inv("__inv"), cur("__cur");
    CBaseSceneObject *invState = nullptr, *curState = nullptr, *visible = nullptr, *first = nullptr;
    for (const CBaseSceneObjectPtrT& child : group->GetChildList())
    {
        if (!invState && child->GetId() == inv) invState = child.get();
        if (!curState && child->GetId() == cur) curState = child.get();
        if (!visible && !child->ReadObjectFlag(CBaseSceneObject::ObjectFlagHidden)) visible = child.get();
        if (!first) first = child.get();
    }
    CBaseSceneObject* state = invState ? invState : curState ? curState : visible ? visible : first;
    return dynamic_cast<CSceneObject*>(state);
}

} // namespace qe
