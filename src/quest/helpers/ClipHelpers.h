// Fitting effect clips onto scene objects and changing the named objects of a clip, for the scripts'
// "qe.misc" table.
#pragma once

#include "core/math/Vector.h"
#include "core/text/String.h"

#include <string>

namespace ko::misc::anim
{
class CClip;
}

namespace qe
{
class CBaseSceneObject;

// Every object of the clip takes the object's bounding box (moved by offset): its polygon about the
// box's centre, its position at the centre, and its key point at time 0 from that new state.
void InitObjectEffectS14(ko::misc::anim::CClip& clip, const CBaseSceneObject& object,
                         const ko::misc::FloatVector& offset);
void InitLeaveAreaEffectS15(ko::misc::anim::CClip& clip, const CBaseSceneObject& object);

// True when at least one object of that kind and id was changed.
bool ReplaceImageInClip(ko::misc::anim::CClip& clip, const ko::StringA88& objectId,
                        const ko::StringA88& imageId);
bool ReplaceTextInClip(ko::misc::anim::CClip& clip, const ko::StringA88& objectId, const std::string& text);

// The inner clip of the first nested-clip object with that id, or null.
ko::misc::anim::CClip* FindChildClipById(ko::misc::anim::CClip& clip, const ko::StringA88& id);

} // namespace qe
