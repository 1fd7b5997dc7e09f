/*
 * Shows one image inside the widget by a stretch rule. Every change of size, image or stretch type
 * runs ApplyStretch again, which writes the image's destination rectangle in widget coordinates.
 * Load runs the base load first, then sets the texture, and fills zero dimensions from the image.
 * The image is drawn beneath the children.
 */
#include "gui/widgets/ImageWidget.h"

#include "core/settings/SettingsGroup.h"
#include "gui/SelfHold.h"
#include "gui/WidgetLoading.h"

#include <algorithm>

namespace ko::gui
{

using misc::FloatRect;
using misc::FloatVector;

CImageWidget::CImageWidget(const StringA88& imageName, const StringA88& id, uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask), m_Image(imageName)
{
    // Disabled from the start, as the header states, so the picture takes no input.
    AddFlags(FlagDisabled);
    SetSize(m_Image.GetRect().width, m_Image.GetRect().height);
}

CImageWidget::CImageWidget(const graphics::CImage& image, const StringA88& id, uint32_t layer,
                           int broadcastMask)
    : CWidget(id, layer, broadcastMask), m_Image(image)
{
    AddFlags(FlagDisabled);
    SetSize(m_Image.GetRect().width, m_Image.GetRect().height);
}

CImageWidget::~CImageWidget() = default;

void CImageWidget::SetSize(float width, float height)
{
    CBaseWidget::SetSize(width, height);
    ApplyStretch();
}

FloatVector CImageWidget::GetPreferredSize() const
{
    // Without stretching, the preferred size is the image's current rectangle; the other rules
    // defer to the base.
    if (m_StretchType == StretchNo) return FloatVector(m_Image.GetRect().width, m_Image.GetRect().height);
    return CWidget::GetPreferredSize();
}

void CImageWidget::SetImage(const StringA88& name)
{
    m_Image.SetTexture(name, true);
    ApplyStretch();
}

void CImageWidget::SetImage(const graphics::CImage& image)
{
    m_Image = image;
    ApplyStretch();
}

void CImageWidget::SetStretchType(int type)
{
    m_StretchType = type;
    ApplyStretch();
}

void CImageWidget::ApplyStretch()
{
    const float W = m_Size.x, H = m_Size.y;
    const float dw = m_Image.GetRect().width, dh = m_Image.GetRect().height;
    int rule = m_StretchType;
    // Shrink only when too big: a 300 x 50 image in a 200 x 100 widget is scaled proportionally,
    // while a 50 x 50 one is only centred.
    if (rule == StretchOnlyDecrease) rule = W < dw || H < dh ? StretchProportional : StretchNo;
    // A zero image dimension would divide by zero below, so the image is centred unscaled instead.
    if (rule == StretchProportional && (dw == 0 || dh == 0)) rule = StretchNo;
    switch (rule)
    {
    case StretchProportional:
    {
        const float sx = W / dw, sy = H / dh;
        // The smaller factor keeps the whole image inside: a 300 x 50 image in 200 x 100 gives s =
        // 2/3, a 200 x 33.3 rectangle at (0, 33.3).
        const float s = sx <= sy ? sx : sy;
        m_Image.SetRect(FloatRect((W - s * dw) / 2, (H - s * dh) / 2, s * dw, s * dh));
        break;
    }
    case StretchNo:
        // Centred at its own size; a larger image overhangs equally on both sides.
        m_Image.SetRect(FloatRect((W - dw) / 2, (H - dh) / 2, dw, dh));
        break;
    default:
        // StretchMaximum and any unknown type fill the whole widget, ignoring the aspect ratio.
        m_Image.SetRect(FloatRect(0, 0, W, H));
        break;
    }
}

void CImageWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    // The base load runs first, so its size is known before zero dimensions are filled from the
    // image.
    CWidget::Load(element, templates);
    StringA88 name;
    element.ReadFixedString(StringA88("image"), name);
    m_Image.SetTexture(name, true);
    if (!name.empty() && !m_Image.GetTexture()) WarnOnce("image", name.c_str(), "names no texture");
    float W = m_Size.x, H = m_Size.y;
    if (W == 0) W = m_Image.GetRect().width;
    if (H == 0) H = m_Image.GetRect().height;
    SetSize(W, H);
}

void CImageWidget::DoDraw(graphics::CRenderer* renderer)
{
    // Drawn before the base pass, so the children appear on top of the image.
    m_Image.Draw(*renderer);
    CWidget::DoDraw(renderer);
}

} // namespace ko::gui
