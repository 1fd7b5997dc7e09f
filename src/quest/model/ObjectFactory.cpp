/*
 * Builds scene objects from settings nodes. CreateObject chooses by the element's name and
 * CreateObjectOfType by its "type" attribute, and each loads what it makes in the full or partial
 * form.
 */
#include "quest/model/ObjectFactory.h"

#include "quest/model/ClipObject.h"
#include "quest/model/ImageObject.h"
#include "quest/model/SceneGroup.h"

#include "core/settings/SettingsGroup.h"

namespace qe
{

CBaseSceneObjectPtrT CreateObjectOfType(const ko::core::CSettingsGroup& node, bool partial)
{
    const std::string& type = node.GetString("type");
    CBaseSceneObjectPtrT object;
    if (type == "image")
        object = new CImageObject();
    else if (type == "clip")
        object = new CClipObject();
    // An unknown type leaves object null, so Load is skipped and null is returned.
    if (object) object->Load(&node, partial);
    return object;
}

CBaseSceneObjectPtrT CreateObject(const ko::core::CSettingsGroup& node, bool partial)
{
    const StringA88 name = node.GetId();
    if (name == "object") return CreateObjectOfType(node, partial);
    // Any element name other than "object" or "group" gives a null pointer.
    if (name != "group") return CBaseSceneObjectPtrT();
    CBaseSceneObjectPtrT group(new CSceneGroup());
    group->Load(&node, partial);
    return group;
}

} // namespace qe
