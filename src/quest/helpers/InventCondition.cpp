/*
 * Hands the object to GetInventoryState and returns its answer unchanged.
 */
#include "quest/helpers/InventCondition.h"

#include "quest/widgets/InventoryState.h"

namespace qe
{

CSceneObject* FindObjectInventCondition(CBaseSceneObject* object)
{
    return GetInventoryState(object);
}

} // namespace qe
