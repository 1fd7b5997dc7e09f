// The player's inventory: an ordered list of taken scene objects, each with the object the box draws for
// it (for a group, one of its children: its state in the inventory). Entries are counted, so a script
// holding one keeps it after the box lets it go.
#pragma once

#include "quest/model/BaseSceneObject.h"

#include "lua/binding/std/GenericIterator.h"

#include <list>

namespace qe
{

struct BoxItem : public ko::misc::CRefCountedObj
{
    BoxItem() = default;
    BoxItem(const CBaseSceneObjectPtrT& item, const CSceneObjectPtrT& state) : Item(item), InventState(state)
    {
    }

    CBaseSceneObjectPtrT Item;
    CSceneObjectPtrT InventState;
};

using BoxItemPtr = boost::intrusive_ptr<BoxItem>;

class CObjectsBox : public ko::misc::CRefCountedObj
{
public:
    using ItemList = std::list<BoxItemPtr>;

    // A new entry right behind the entry whose item is after; at the end when after is null or not in
    // the box. An empty item is refused.
    void InsertObject(const CBaseSceneObjectPtrT& item, const CBaseSceneObject* after);
    // Identifiers are full ids ("scene/object").
    void RemoveObject(const StringA88& id);
    bool FindObjectInBox(const StringA88& id) const;
    // Moves a group item's state to the child after the current one (none after the last).
    void SetItemNextState(const StringA88& id);
    void SetItemStateById(const StringA88& itemId, const StringA88& stateId);
    BoxItem* GetObject(unsigned index) const;
    unsigned EnumObjects() const { return unsigned(m_Items.size()); }
    const ItemList& GetItemList() const { return m_Items; }
    void Clear() { m_Items.clear(); }

private:
    ItemList m_Items;
};

using CObjectsBoxPtrT = boost::intrusive_ptr<CObjectsBox>;

} // namespace qe
