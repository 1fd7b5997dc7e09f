/*
 * Keeps the box's entries in a list and finds them by the item's full id. The state setters switch
 * a group item to another child and keep the group's current child in step through SwitchState.
 */
#include "quest/widgets/ObjectsBox.h"

#include "quest/model/SceneGroup.h"
#include "quest/widgets/InventoryState.h"

#include "core/log/Log.h"

#include <algorithm>

namespace qe
{

namespace
{
bool HasFullId(const BoxItemPtr& entry, const StringA88& id)
{
    // An entry without an item matches no id.
    return entry->Item && entry->Item->GetFullId() == id.str();
}

// Makes child the entry's state and the group's current child at once.
void SwitchState(BoxItem& entry, CSceneGroup& group, CBaseSceneObject* child)
{
    CSceneObject* state = dynamic_cast<CSceneObject*>(child);
    // A child that is no CSceneObject leaves both the entry and the group unchanged.
    if (!state) return;
    entry.InventState = state;
    group.SetCurrent(state->GetId(), false, 0, nullptr);
}
} // namespace

void CObjectsBox::InsertObject(const CBaseSceneObjectPtrT& item, const CBaseSceneObject* after)
{
    if (!item)
    {
        CLog::Instance().Print("quest", LogWarning, "CObjectsBox::InsertObject: no item, nothing inserted");
        return;
    }
    BoxItemPtr entry(new BoxItem(item, CSceneObjectPtrT(GetInventoryState(item.get()))));
    auto it = after ? std::find_if(m_Items.begin(), m_Items.end(),
                                   [after](const BoxItemPtr& e) { return e->Item.get() == after; })
                    : m_Items.end();
    // Example: with entries A, B and C and after pointing to B, the new entry goes between B and
    // C.
    if (it != m_Items.end()) ++it;
    m_Items.insert(it, entry);
}

void CObjectsBox::RemoveObject(const StringA88& id)
{
    // Every entry with that id is removed, not only the first.
    m_Items.remove_if([&id](const BoxItemPtr& e) { return HasFullId(e, id); });
}

bool CObjectsBox::FindObjectInBox(const StringA88& id) const
{
    return std::any_of(m_Items.begin(), m_Items.end(),
                       [&id](const BoxItemPtr& e) { return HasFullId(e, id); });
}

void CObjectsBox::SetItemNextState(const StringA88& id)
{
    // A copy of the list is walked, and it holds each entry, so changes to the box during a switch
    // do not touch the list being walked.
    for (const BoxItemPtr& entry : ItemList(m_Items))
    {
        if (!HasFullId(entry, id)) continue;
        const CSceneGroupPtrT group(dynamic_cast<CSceneGroup*>(entry->Item.get()));
        if (!group || !entry->InventState) continue;
        const CSceneGroup::ChildList children = group->GetChildList();
        // The test i + 1 < size runs no step for an empty list and stops before the last child,
        // which has no next child.
        for (size_t i = 0; i + 1 < children.size(); ++i)
            if (children[i]->GetId() == entry->InventState->GetId())
            {
                SwitchState(*entry, *group, children[i + 1].get());
                break;
            }
    }
}

void CObjectsBox::SetItemStateById(const StringA88& itemId, const StringA88& stateId)
{
    for (const BoxItemPtr& entry : ItemList(m_Items))
    {
        if (!HasFullId(entry, itemId)) continue;
        const CSceneGroupPtrT group(dynamic_cast<CSceneGroup*>(entry->Item.get()));
        if (!group) continue;
        // An unknown state id changes nothing.
        if (CBaseSceneObject* child = group->GetStateById(stateId)) SwitchState(*entry, *group, child);
    }
}

BoxItem* CObjectsBox::GetObject(unsigned index) const
{
    if (index >= m_Items.size()) return nullptr;
    return std::next(m_Items.begin(), index)->get();
}

} // namespace qe
