/*
 * Decides mouse hits by the image's pixels. Each mouse handler first lets the base widget answer,
 * then takes an event only when it is not a broadcast and the pixel under it is opaque, so a
 * transparent pixel passes the event on. Load prepares the texture's pixel copy before the first
 * test, and IsOpaque picks the frame an animated texture shows at the image's current time.
 */
#include "quest/widgets/AlphaImageWidget.h"

#include "quest/model/PixelTest.h"

#include "graphics/images/Texture.h"
#include "graphics/images/TexturesAlpha.h"
#include "gui/SelfHold.h"

namespace qe
{

using ko::misc::IntVector;

CAlphaImageWidget::CAlphaImageWidget(const StringA88& imageName, const StringA88& id, uint32_t layer,
                                     int broadcastMask)
    : CImageWidget(imageName, id, layer, broadcastMask)
{
    RemFlags(FlagDisabled);
}

CAlphaImageWidget::CAlphaImageWidget(const ko::graphics::CImage& image, const StringA88& id, uint32_t layer,
                                     int broadcastMask)
    : CImageWidget(image, id, layer, broadcastMask)
{
    RemFlags(FlagDisabled);
}

CAlphaImageWidget::~CAlphaImageWidget() = default;

void CAlphaImageWidget::Load(const ko::core::CSettingsGroup& element,
                             const ko::core::CSettingsGroup& templates)
{
    const ko::gui::CLoadHold hold(this, element, templates);
    CImageWidget::Load(element, templates);
    // The first hit test should not have to make the pixel copy.
    auto* texture = const_cast<ko::graphics::CTexture*>(GetImage().GetTexture());
    // The copy is made only when the alpha tables are not loaded, there is a texture, and its
    // surface has no buffer yet; a later Load leaves an existing buffer alone.
    if (!ko::graphics::CTexturesAlpha::Instance().IsLoaded() && texture && !texture->SurfaceIsBuffer())
    {
        texture->CreateBuffer();
        texture->LoadBuffer();
    }
}

bool CAlphaImageWidget::IsOpaque(const IntVector& pos) const
{
    // The pixel copy is part of the texture's state, made once for every user.
    auto* texture = const_cast<ko::graphics::CTexture*>(GetImage().GetTexture());
    if (!texture) return false;
    // A still texture is tested with frame -1.
    const int frame = texture->IsAnimated() ? texture->GetFrameByTime(GetImage().GetTime()) : -1;
    return IsOpaquePixel(texture, pos.x, pos.y, frame);
}

bool CAlphaImageWidget::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    // The hold keeps this widget alive if the parent's handler removes it during "mouse_move".
    const ko::gui::CSelfHold hold(this);
    if (CBaseWidget::OnMouseMove(pos, modifiers, broadcast)) return true;
    // A broadcast is never taken, and a transparent pixel returns false so the move reaches what
    // lies below.
    if (broadcast || !IsOpaque(pos)) return false;
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("mouse_move", this);
    return true;
}

bool CAlphaImageWidget::OnMouseDown(const IntVector& pos, MouseButtons, int, bool broadcast)
{
    return !broadcast && IsOpaque(pos);
}

bool CAlphaImageWidget::OnMouseUp(const IntVector& pos, MouseButtons, int, bool broadcast)
{
    return !broadcast && IsOpaque(pos);
}

} // namespace qe
