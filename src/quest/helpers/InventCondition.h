// The inventory state an object takes when it enters the objects box: for a group, the child drawn in
// the box ("__inv", else "__cur", else the first visible child, else the first child); else the object.
#pragma once

namespace qe
{
class CBaseSceneObject;
class CSceneObject;

// Null for null, for a group without children, or when that child is itself a group.
CSceneObject* FindObjectInventCondition(CBaseSceneObject* object);

} // namespace qe
