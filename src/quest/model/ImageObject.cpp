/*
 * Shows a named texture as a scene object, animating through its frames when the texture has them.
 * SetTextureId resolves the name through the surface owner and sets the source size on which
 * GetScale, Draw and IsContains depend. Update adds the frame delta to the animation time for
 * animated textures, and Frame turns that time into the frame that is both drawn and hit-tested.
 * Draw centres the texture on the origin and scales it to the drawn size. IsContains checks the
 * polygon, then the opaque pixel found by ToLocal.
 */
#include "quest/model/ImageObject.h"

#include "quest/model/PixelTest.h"
#include "quest/model/QuestId.h"

#include "core/log/Log.h"
#include "core/math/FloatMatrix.h"
#include "core/settings/SettingsGroup.h"
#include "core/time/TimeManager.h"
#include "core/xml/XmlElement.h"
#include "core/xml/XmlValueFormat.h"
#include "graphics/images/SurfaceOwner.h"
#include "graphics/images/Texture.h"
#include "graphics/render/Renderer.h"

namespace qe
{

using ko::misc::detail::TruncToInt;

StringA88 CImageObject::GetSourceId() const
{
    // While the name is unresolved this answers empty. m_TextureId still keeps the name for Save.
    return m_Texture ? m_TextureId : StringA88();
}

void CImageObject::SetTextureId(const StringA88& id)
{
    // An empty id skips the lookup.
    m_Texture = id.empty() ? nullptr : ko::graphics::GetSurfaceOwner().GetItem(id.c_str());
    // Kept even when no texture has the name: a save writes the reference back as the data gave it.
    m_TextureId = id;
    if (m_Texture)
    {
        SetSourceSize(FloatVector(float(m_Texture->GetWidth()), float(m_Texture->GetHeight())));
        return;
    }
    // A zero source size makes GetScale fail, so an unresolved image neither draws nor hits.
    SetSourceSize(FloatVector());
    CLog::Instance().Print("quest", LogWarning, "Error using texture tex_id=%s", id.c_str());
}

float CImageObject::GetTotalTime() const
{
    return m_Texture ? float(m_Texture->GetAnimTime()) : 0.0f;
}

int CImageObject::Frame() const
{
    // Non-animated textures answer -1.
    return m_Texture && m_Texture->IsAnimated() ? m_Texture->GetFrameByTime(m_AnimationTime) : -1;
}

void CImageObject::Update()
{
    if (m_Texture && m_Texture->IsAnimated())
        m_AnimationTime =
            int32_t(uint32_t(m_AnimationTime) + uint32_t(ko::core::CTimeManager::Instance().GetFrameDelta()));
}

void CImageObject::Draw(ko::graphics::CRenderer* renderer) const
{
    FloatVector scale;
    if (!renderer || !m_Texture || !GetScale(scale)) return;
    const FloatVector source = GetSourceSize();
    renderer->PushMatrix();
    // The shift is half the source size times the scale, which is half the drawn size. For
    // example, source 100x50 at scale 2 shifts by (-100,-50), centring the picture.
    renderer->ApplyMatrix(ko::misc::MatrixTranslation(-source.x / 2 * scale.x, -source.y / 2 * scale.y));
    renderer->ApplyMatrix(ko::misc::MatrixScale(scale.x, scale.y));
    const ko::graphics::UVRect& uv = m_Texture->IsAnimated()
                                         ? m_Texture->GetFrameSurfaceRect(unsigned(Frame()))
                                         : m_Texture->GetSurfaceRect();
    renderer->RenderTextureUV(m_Texture,
                              ko::misc::FloatRect(0, 0, m_Texture->GetWidth(), m_Texture->GetHeight()), uv,
                              ko::graphics::Color());
    renderer->PopMatrix();
}

bool CImageObject::IsContains(const FloatVector& point)
{
    FloatVector scale;
    // The polygon check rejects most points before any pixel is read.
    if (!m_Texture || !GetScale(scale) || !GetPoly().IsContains(point.x, point.y)) return false;
    // The point is mapped into source pixels. At angle 0, the object's centre maps to (w/2,h/2).
    const FloatVector pixel = ToLocal(point, GetSourceSize());
    return IsOpaquePixel(m_Texture, TruncToInt(pixel.x), TruncToInt(pixel.y), Frame());
}

void CImageObject::Load(const ko::core::CSettingsGroup* node, bool partial)
{
    if (!node) return;
    CObject::Load(node, partial);
    SetColor(node->IsValue("color") ? node->GetColor("color") : ko::graphics::Color());
    // A partial load keeps the current texture.
    if (!partial) SetTextureId(QuestId(node->GetString("image_id")));
}

void CImageObject::Save(ko::misc::CXmlElement& element, bool partial) const
{
    ko::misc::CXmlElement e(element, "object");
    SaveObjectAttributes(e, partial);
    e.Attr("type", "image");
    if (GetColor() != ko::graphics::Color() || !partial) e.Attr("color", ko::misc::FormatColor(GetColor()));
    if (!partial) e.Attr("image_id", m_TextureId.str());
}

} // namespace qe
