/*
 * Fits the objects of an effect clip onto a scene object's box, and changes a clip's image, text
 * or nested-clip objects by id. EffectBox finds the box: for an area, the bounds of its points;
 * for a group, the box of its first visible state; otherwise position plus or minus half the size.
 * InitObjectEffectS14 centres that box at the origin, gives it to every clip object that has a key
 * point at time 0, and copies the new state into that key point.
 */
#include "quest/helpers/ClipHelpers.h"

#include "quest/model/Area.h"
#include "quest/model/SceneGroup.h"

#include "anim/Clip.h"
#include "anim/ClipViewObject.h"
#include "anim/ImageObject.h"
#include "anim/TextObject.h"

#include <algorithm>
#include <cstring>

namespace qe
{
namespace
{
using ko::misc::FloatRect;
using ko::misc::anim::CClip;
using ko::misc::anim::CClipObject;

bool IsKind(const CClipObject* object, const char* kind, const ko::StringA88& id)
{
    // Both the class type string and the id must match.
    return std::strcmp(object->GetType(), kind) == 0 && object->GetId() == id;
}

// The box an effect covers; false when there is nothing to place it on (a group with no visible state).
bool EffectBox(const CBaseSceneObject& object, FloatVector& min, FloatVector& max)
{
    // An area with no points keeps these values and still returns true: an inverted box from
    // (5000,5000) to (-5000,-5000).
    min = FloatVector(5000, 5000);
    max = FloatVector(-5000, -5000);
    if (const auto* area = dynamic_cast<const CArea*>(&object))
    {
        for (const CAreaPointPtrT& point : area->GetPointList())
        {
            const FloatVector p = point->GetPos();
            min = FloatVector(std::min(min.x, p.x), std::min(min.y, p.y));
            max = FloatVector(std::max(max.x, p.x), std::max(max.y, p.y));
        }
        return true;
    }
    const CBaseSceneObject* shown = &object;
    if (object.GetType() == CBaseSceneObject::GroupType)
    {
        const auto* group = dynamic_cast<const CSceneGroup*>(&object);
        const bool anyVisible =
            group && std::any_of(group->GetChildList().begin(), group->GetChildList().end(),
                                 [](const CBaseSceneObjectPtrT& c)
                                 { return !c->ReadObjectFlag(CBaseSceneObject::ObjectFlagHidden); });
        // The state is looked up only when some child is not hidden; a null state also gives
        // false.
        shown = anyVisible ? group->GetStateById(group->GetFirstVisibleState()) : nullptr;
        if (!shown) return false;
    }
    // Example: position (100,50) and size (40,20) give min (80,40) and max (120,60).
    const FloatVector half = shown->GetSize() / 2.0f;
    min = shown->GetPos() - half;
    max = shown->GetPos() + half;
    return true;
}
} // namespace

void InitObjectEffectS14(CClip& clip, const CBaseSceneObject& object, const FloatVector& offset)
{
    FloatVector min, max;
    if (!EffectBox(object, min, max)) return;
    min += offset;
    max += offset;
    const FloatVector centre = (min + max) / 2.0f;
    const FloatVector a = min - centre, b = max - centre;
    // Ordering corners undoes an inverted box. Example: min (90,40) and max (130,60) give centre
    // (110,50), a (-20,-10), b (20,10), and the rect (-20,-10,40,20).
    const FloatVector lo(std::min(a.x, b.x), std::min(a.y, b.y));
    const FloatVector hi(std::max(a.x, b.x), std::max(a.y, b.y));
    const ko::misc::Poly4 poly = ko::misc::Poly4FromRect(FloatRect(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y));
    for (CClipObject* item : clip.GetObjects())
    {
        // Objects with no key point at time 0 keep their polygon and position.
        CClipObject::KeyPoint* start = item->FindKeyPoint(0);
        if (!start) continue;
        item->SetPoly(poly);
        item->SetPos(centre);
        const CClipObject::KeyPoint state = item->GetState();
        // FindKeyPoint gave the object its own key points; the pointer stays valid.
        start->pos = state.pos;
        start->poly = state.poly;
    }
}

void InitLeaveAreaEffectS15(CClip& clip, const CBaseSceneObject& object)
{
    // No offset: the box as the object itself gives it.
    InitObjectEffectS14(clip, object, FloatVector(0, 0));
}

bool ReplaceImageInClip(CClip& clip, const ko::StringA88& objectId, const ko::StringA88& imageId)
{
    bool changed = false;
    // Every matching object is changed, not only the first.
    for (CClipObject* item : clip.GetObjects())
        if (IsKind(item, ko::misc::anim::CImageObject::GetClassType(), objectId))
        {
            static_cast<ko::misc::anim::CImageObject*>(item)->SetImage(imageId.c_str());
            changed = true;
        }
    return changed;
}

bool ReplaceTextInClip(CClip& clip, const ko::StringA88& objectId, const std::string& text)
{
    bool changed = false;
    for (CClipObject* item : clip.GetObjects())
        if (IsKind(item, ko::misc::anim::CTextObject::GetClassType(), objectId))
        {
            static_cast<ko::misc::anim::CTextObject*>(item)->SetText(text);
            changed = true;
        }
    return changed;
}

CClip* FindChildClipById(CClip& clip, const ko::StringA88& id)
{
    for (CClipObject* item : clip.GetObjects())
        if (IsKind(item, ko::misc::anim::CClipViewObject::GetClassType(), id))
        {
            // The inner clip lives in that object: the clip keeps it while a script may hold the view.
            clip.KeepForScripts(item);
            return &static_cast<ko::misc::anim::CClipViewObject*>(item)->GetClip();
        }
    return nullptr;
}

} // namespace qe
