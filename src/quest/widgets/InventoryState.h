// Which child of a group stands for it in the objects box and on the game cursor: a child named for the
// place ("__inv", "__cur"), else the first visible child, else the first child.
#pragma once

#include "quest/model/BaseSceneObject.h"

namespace qe
{

// The object itself when it is no group. For a group: the child with id first, then the child with id
// second, the first child without ObjectFlagHidden, the first child. A choice that is no picture or
// area (a group a script put inside the group), and a group without children, give null.
CSceneObject* ChooseGroupState(CBaseSceneObject* object, const char* first, const char* second);

// The state the objects box gives an item: "__inv" before "__cur".
inline CSceneObject* GetInventoryState(CBaseSceneObject* object)
{
    return ChooseGroupState(object, "__inv", "__cur");
}
// What the game cursor draws for an object: "__cur" before "__inv".
inline CSceneObject* GetCursorState(CBaseSceneObject* object)
{
    return ChooseGroupState(object, "__cur", "__inv");
}

} // namespace qe
