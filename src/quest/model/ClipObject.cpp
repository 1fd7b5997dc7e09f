/*
 * Plays an animation clip as a scene object and provides a pixel-level hit test over clips.
 * SetClipId loads the clip and runs it silently through its run-once part. It then records the
 * clip size as the source size, which GetScale and ToLocal rely on. Update works out whether
 * sounds are muted from the object's and its group's hidden flags, then advances the clip. Draw
 * scales the clip from its natural size to the drawn size inside the transform that DrawWithState
 * sets. With use-alpha, IsContains maps the point into the clip's view space and calls
 * ClipPixelTest, which walks the visible objects, recursing into nested clips and ending at
 * texture pixels.
 */
#include "quest/model/ClipObject.h"

#include "quest/model/PixelTest.h"
#include "quest/model/QuestId.h"
#include "quest/model/SceneGroup.h"

#include "anim/ClipViewObject.h"
#include "anim/ImageObject.h"
#include "core/math/FloatMatrix.h"
#include "core/settings/SettingsGroup.h"
#include "core/xml/XmlElement.h"
#include "core/xml/XmlValueFormat.h"
#include "graphics/images/Texture.h"
#include "graphics/render/Renderer.h"

#include <cmath>
#include <cstring>

namespace qe
{

using ko::misc::anim::CClip;
using ko::misc::detail::TruncToInt;

namespace
{
// (point - pos) turned back by angle and scaled by scale, moved by half.
FloatVector Unturn(const FloatVector& point, const FloatVector& pos, float angle, const FloatVector& scale,
                   const FloatVector& half)
{
    // This is the same inverse turn as CObject::ToLocal. At angle 0, with scale (2,2) and half
    // (50,50), a point 10 units right of pos maps to (70,50).
    const FloatVector d = point - pos;
    const float c = std::cos(angle), s = std::sin(angle);
    return FloatVector((c * d.x + s * d.y) * scale.x + half.x, (c * d.y - s * d.x) * scale.y + half.y);
}

bool Wide(const FloatVector& size)
{
    // A size of 0.1 or less in either axis counts as empty. This also keeps the later divisions by
    // that size away from zero.
    return std::fabs(size.x) > 0.1f && std::fabs(size.y) > 0.1f;
}
} // namespace

bool ClipPixelTest(const CClip& clip, const FloatVector& q)
{
    if (!Wide(clip.GetSize())) return false;
    // The first visible object found opaque under the point ends the search with true.
    for (ko::misc::anim::CClipObject* object : clip.GetObjects())
    {
        if (!object->IsVisible()) continue;
        const char* type = object->GetType();
        if (std::strcmp(type, ko::misc::anim::CClipViewObject::GetClassType()) == 0)
        {
            const CClip& inner = static_cast<ko::misc::anim::CClipViewObject*>(object)->GetClip();
            // A nested clip is tested only where its own hit area contains q. Then q is moved into
            // the inner clip's view coordinates, using its position, angle and view-to-size ratio,
            // and the test recurses.
            if (!object->IsContains(q) || !Wide(inner.GetSize())) continue;
            const FloatVector v = inner.GetViewSize();
            const FloatVector local =
                Unturn(q, inner.GetPos(), inner.GetAngle(),
                       FloatVector(v.x / inner.GetSize().x, v.y / inner.GetSize().y), v / 2.0f);
            if (ClipPixelTest(inner, local)) return true;
        }
        else if (std::strcmp(type, ko::misc::anim::CImageObject::GetClassType()) == 0)
        {
            auto* image = static_cast<ko::misc::anim::CImageObject*>(object);
            const ko::misc::Poly4 poly = image->GetPoly();
            // Opposite polygon corners 0 and 2 give the image's drawn extent, which is compared
            // against the texture's pixel size.
            const FloatVector s(std::fabs(poly.points[2].x - poly.points[0].x),
                                std::fabs(poly.points[2].y - poly.points[0].y));
            ko::graphics::CTexture* texture = const_cast<ko::graphics::CTexture*>(image->GetImage());
            // The test skips an image without a texture, an image of degenerate size, or one whose
            // location does not contain q.
            if (!texture || !(s.x > 0.1f && s.y > 0.1f) || !image->GetLocation().IsContains(q)) continue;
            const int w = texture->GetWidth(), h = texture->GetHeight();
            const FloatVector local =
                Unturn(q, image->GetPos(), image->GetAngle(), FloatVector(float(w) / s.x, float(h) / s.y),
                       FloatVector(w / 2, h / 2));
            // The frame comes from the image's animation time, so the test checks the frame
            // currently shown.
            const int frame = texture->GetFrameByTime(image->GetAnimationTime());
            if (IsOpaquePixel(texture, TruncToInt(local.x), TruncToInt(local.y), frame)) return true;
        }
    }
    return false;
}

void CClipObject::SetClipId(const StringA88& id)
{
    // Kept for saving, also when no clip has that id (the clip's own id is then empty).
    m_ClipId = id;
    m_Clip.Load(id, true);
    // Sounds are muted around the jump so the fast-forward plays nothing. Anything it queued is
    // stopped before sounds are enabled again.
    m_Clip.DisableSounds(true);
    m_Clip.SetTime(0);
    // For a clip whose longest run-once period is 1500, the clip moves to 1500. A clip with no
    // run-once objects gives -1, so it is not moved.
    const int t = TruncToInt(GetClipTime());
    if (t > 0) m_Clip.MoveTime(t);
    m_Clip.StopAllSounds();
    m_Clip.DisableSounds(false);
    SetSourceSize(m_Clip.GetSize());
}

float CClipObject::GetClipTime() const
{
    bool any = false;
    int32_t longest = 0;
    for (const ko::misc::anim::CClipObject* object : m_Clip.GetObjects())
        if (object->GetAnimationType() == ko::misc::anim::CClipObject::AnimationTypeOnce)
            if (!any || object->GetPeriodTime() > longest) longest = object->GetPeriodTime(), any = true;
    return any ? float(longest) : -1.0f;
}

void CClipObject::DisableSounds(bool disable)
{
    // The clip is only told when its state differs. The request is remembered so Update keeps
    // honouring it.
    if (disable != m_Clip.IsSoundsDisabled()) m_Clip.DisableSounds(disable);
    m_SoundsDisabled = disable;
}

void CClipObject::Update()
{
    const CSceneGroup* group = GetParentGroup();
    // Sounds are off while requested, or while the object or its parent group carries
    // ObjectFlagHidden. The clip is switched only when that changes.
    const bool off = m_SoundsDisabled || (group && group->ReadObjectFlag(ObjectFlagHidden)) ||
                     ReadObjectFlag(ObjectFlagHidden);
    if (off != m_Clip.IsSoundsDisabled()) m_Clip.DisableSounds(off);
    m_Clip.Update();
}

void CClipObject::Draw(ko::graphics::CRenderer* renderer) const
{
    FloatVector scale;
    // When GetScale fails, because a size is zero or not finite, nothing is drawn.
    if (!renderer || !GetScale(scale)) return;
    renderer->PushMatrix();
    renderer->ApplyMatrix(ko::misc::MatrixScale(scale.x, scale.y));
    m_Clip.Draw(*renderer);
    renderer->PopMatrix();
}

bool CClipObject::IsContains(const FloatVector& point)
{
    if (!m_UseAlpha) return CSceneObject::IsContains(point);
    // The cheap polygon check runs first. The point is then mapped into the clip's view size, with
    // its origin at the top left.
    if (!Wide(GetSize()) || !GetPoly().IsContains(point.x, point.y)) return false;
    return ClipPixelTest(m_Clip, ToLocal(point, m_Clip.GetViewSize()));
}

void CClipObject::Load(const ko::core::CSettingsGroup* node, bool partial)
{
    if (!node) return;
    CObject::Load(node, partial);
    // Color is read in partial loads too. A missing key resets the tint to the default colour.
    SetColor(node->IsValue("color") ? node->GetColor("color") : ko::graphics::Color());
    if (partial) return;
    SetClipId(QuestId(node->GetString("clip_id")));
    // Only the exact string "true" turns use-alpha on.
    m_UseAlpha = node->GetString("use_alpha") == "true";
}

void CClipObject::Save(ko::misc::CXmlElement& element, bool partial) const
{
    ko::misc::CXmlElement e(element, "object");
    SaveObjectAttributes(e, partial);
    e.Attr("type", "clip");
    // A partial save writes the colour only when it differs from the default.
    if (GetColor() != ko::graphics::Color() || !partial) e.Attr("color", ko::misc::FormatColor(GetColor()));
    if (partial) return;
    // The loaded clip's id (a script may load another into it); without one, the id the data gave.
    e.Attr("clip_id", (m_Clip.GetId().empty() ? m_ClipId : m_Clip.GetId()).str());
    e.SetAttributeBool("use_alpha", m_UseAlpha);
}

} // namespace qe
