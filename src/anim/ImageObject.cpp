/*
 * Implements the image clip object. It looks up a texture by id and keeps a location (position,
 * four-corner contour, angle), flip flags, colour and blend choice, then draws the texture onto
 * the located polygon. Geometry setters return early on an unchanged value and otherwise mark the
 * quad dirty. Draw therefore rebuilds and flips the quad only after a real change. Update advances
 * the animation time, Play resets it to zero, and animated textures pick their frame from it.
 */
#include "anim/ImageObject.h"

#include "core/time/TimeManager.h"
#include "core/time/Timer.h"
#include "graphics/device/BlendModes.h"
#include "graphics/images/Texture.h"
#include "graphics/render/Renderer.h"
#include "graphics/resources/TextureManager.h"

#include <cmath>
#include <utility>

namespace ko::misc::anim
{

CImageObject::CImageObject(const char* imageId)
{
    SetImage(imageId);
    ResetPoly();
}

void CImageObject::SetImage(const char* imageId)
{
    // A null or empty id clears the image; any other id takes the texture manager's item for it.
    m_Image = imageId && *imageId ? core::CTextureManager::Instance().GetItem(imageId) : nullptr;
}

StringA88 CImageObject::GetImageId() const
{
    if (!m_Image) return StringA88();
    return StringA88(core::CTextureManager::Instance().GetItemId(m_Image));
}

void CImageObject::SetPosDirect(const FloatVector& pos)
{
    if (pos == m_Location.pos) return;
    m_Location.pos = pos;
    m_QuadDirty = true;
}

void CImageObject::SetPoly(const Poly4& poly)
{
    for (int i = 0; i < 4; ++i)
    {
        const FloatVector& a = m_Location.contour.points[i];
        const FloatVector& b = poly.points[i];
        // Corners within 0.001 on both axes count as equal, so a nearly identical polygon keeps
        // the cached quad.
        if (std::fabs(a.x - b.x) > 0.001f || std::fabs(a.y - b.y) > 0.001f)
        {
            m_Location.contour = poly;
            m_QuadDirty = true;
            return;
        }
    }
}

void CImageObject::ResetPoly()
{
    if (!m_Image) return;
    // A rectangle of the texture's size is centred on the origin, e.g. 64x32 gives corners (-32,
    // -16) to (32, 16). Without an image the polygon stays as it is.
    const float w = float(m_Image->GetWidth()), h = float(m_Image->GetHeight());
    SetPoly(Poly4FromRect(FloatRect(-w / 2, -h / 2, w, h)));
}

void CImageObject::SetAngle(float angle)
{
    // The negated test also treats a NaN difference as no change.
    if (!(std::fabs(angle - m_Location.angle) > 0.001f)) return;
    m_Location.angle = angle;
    m_QuadDirty = true;
}

void CImageObject::SetFlipFlags(int flags)
{
    if (uint8_t(flags) == m_FlipFlags) return;
    m_FlipFlags = uint8_t(flags);
    m_QuadDirty = true;
}

void CImageObject::Update()
{
    m_AnimationTime = core::detail::AddTime(m_AnimationTime, core::CTimeManager::Instance().GetFrameDelta());
}

void CImageObject::Play()
{
    CClipObject::Play();
    m_AnimationTime = 0;
}

void CImageObject::Load(const ClipObjectBase* record, const LoadPathHelper& paths)
{
    SetImage(record->PayloadAs<ImagePayload>().imageId.c_str());
    CClipObject::Load(record, paths);
}

void CImageObject::Draw(graphics::CRenderer& renderer)
{
    if (!IsVisible() || !m_Image) return;
    if (m_QuadDirty)
    {
        m_Quad = m_Location.GetPoly();
        FloatVector* c = m_Quad.points;
        // Vertical flip exchanges the pairs (0, 1) and (3, 2). Horizontal flip exchanges the
        // corners within each pair.
        if (m_FlipFlags & FlipVertical)
        {
            std::swap(c[0], c[3]);
            std::swap(c[1], c[2]);
        }
        if (m_FlipFlags & FlipHorizontal)
        {
            std::swap(c[0], c[1]);
            std::swap(c[3], c[2]);
        }
        m_QuadDirty = false;
    }
    // Pushed so that the pop below restores whatever blend mode was active before this object.
    if (m_Additive)
    {
        renderer.PushBlendMode();
        renderer.SetBlendMode(graphics::BlendAdditive);
    }
    if (m_Image->IsAnimated())
        renderer.RenderTexture(m_Image, m_Quad, m_Image->GetFrameByTime(m_AnimationTime), m_Color);
    else
        renderer.RenderTexturePolyUV(m_Image, m_Quad, m_Image->GetSurfaceRect(), m_Color);
    if (m_Additive) renderer.PopBlendMode();
}

} // namespace ko::misc::anim
