// Makes scene objects from their XML elements: "object" by its "type" ("image" or "clip"), "group";
// anything else makes nothing.
#pragma once

#include "quest/model/BaseSceneObject.h"

namespace qe
{

// The type part alone (groups use it for their children): "image" or "clip", loaded; else null.
CBaseSceneObjectPtrT CreateObjectOfType(const ko::core::CSettingsGroup& node, bool partial);
// By the element's name, loaded; else null.
CBaseSceneObjectPtrT CreateObject(const ko::core::CSettingsGroup& node, bool partial);

} // namespace qe
