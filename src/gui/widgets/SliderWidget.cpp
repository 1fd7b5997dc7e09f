/*
 * Builds a horizontal slider from a track picture and a thumb picture held as children. The value
 * in [0, 1] maps linearly onto the thumb's left edge between the left and right insets. SetValue
 * clamps the value and moves the thumb, and notifies the parent only when asked. Pointer input
 * turns an x position into a value through SetValueFromPosition, centring the thumb on the
 * pointer. Whatever height SetSize is given, the slider is as tall as the taller texture, and Load
 * rebuilds both pictures from a template before applying the element's value.
 */
#include "gui/widgets/SliderWidget.h"

#include "core/math/Geometry.h"
#include "core/settings/SettingsGroup.h"
#include "graphics/images/Image.h"
#include "gui/SelfHold.h"
#include "gui/WidgetLoading.h"
#include "gui/WidgetSound.h"
#include "gui/WidgetWarning.h"
#include "gui/widgets/ImageWidget.h"

#include <algorithm>
#include <cmath>

namespace ko::gui
{

using misc::FloatRect;
using misc::FloatVector;
using misc::IntVector;

namespace
{
const char* const kKind = "slider_widget";
const int kAllAnchors =
    CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;
// A drag goes on, and ends, wherever the pointer is.
const int kSliderMask = CWidget::BroadcastOnMouseMove | CWidget::BroadcastOnMouseUp;

// Makes a picture child from a template key. It warns once when a name is given but has no
// texture; an empty name passes silently.
boost::intrusive_ptr<CImageWidget> MakePicture(const core::CSettingsGroup& t, const char* key)
{
    StringA88 name;
    t.ReadFixedString(StringA88(key), name);
    boost::intrusive_ptr<CImageWidget> picture(new CImageWidget(name, StringA88(), CWidget::LayerTop, 0));
    if (!name.empty() && !picture->GetImage().GetTexture())
        WarnOnce("image", name.c_str(), "names no texture");
    return picture;
}

float TextureHeight(const CImageWidget& picture)
{
    return float(picture.GetImage().GetTextureSize().y);
}
} // namespace

CSliderWidget::CSliderWidget()
    : CSliderWidget(graphics::CImage(), graphics::CImage(), StringA88(), LayerTop, 0)
{
}

CSliderWidget::CSliderWidget(const graphics::CImage& trackImage, const graphics::CImage& thumbImage,
                             const StringA88& id, uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask | kSliderMask),
      m_Thumb(new CImageWidget(thumbImage, StringA88(), LayerTop, 0)),
      m_Track(new CImageWidget(trackImage, StringA88(), LayerTop, 0))
{
    // Anchored on every side, the track stretches with the slider.
    m_Track->SetAnchors(kAllAnchors);
    const IntVector texture = m_Track->GetImage().GetTextureSize();
    // The track texture gives the starting width; SetSize replaces the height with the preferred
    // one.
    CSliderWidget::SetSize(float(texture.x), float(texture.y));
    PlaceParts();
    AddWidget(m_Track);
    AddWidget(m_Thumb);
    UpdateThumb();
}

CSliderWidget::~CSliderWidget() = default;

void CSliderWidget::PlaceParts()
{
    // Thumb and track are each centred vertically: a slider 30 high with a 20-high thumb puts the
    // thumb 5 down.
    m_Thumb->SetOffset(0, (m_Size.y - m_Thumb->GetSize().y) / 2);
    m_Thumb->SetAnchors(AnchorLeft | AnchorTop);
    graphics::CImage& thumb = m_Thumb->GetImage();
    thumb.SetFlags(thumb.GetFlags() | graphics::CImage::FlagIntDest);
    graphics::CImage& track = m_Track->GetImage();
    track.SetFlags(track.GetFlags() | graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest);
    m_Track->SetOffset(0, (m_Size.y - m_Track->GetSize().y) / 2);
}

FloatRect CSliderWidget::GetWidgetRect(const CWidget& widget)
{
    return FloatRect(widget.GetOffset().x, widget.GetOffset().y, widget.GetSize().x, widget.GetSize().y);
}

// ---- value -----------------------------------------------------------------------------------------

float CSliderWidget::GetRange() const
{
    const FloatInsets& in = GetInsets();
    // The range is how far the thumb's left edge can travel: width 200, insets 10 and 10 and a
    // thumb 20 wide give 160.
    return m_Size.x - in.left - in.right - m_Thumb->GetSize().x;
}

void CSliderWidget::UpdateThumb()
{
    // In that example, value 0.5 puts the thumb at 10 + 160 × 0.5 = 90.
    m_Thumb->SetOffset(GetInsets().left + GetRange() * m_Value, m_Thumb->GetOffset().y);
}

void CSliderWidget::SetValue(float value, bool notify)
{
    // NaN passes every clamp; left in, it would put the thumb nowhere.
    if (std::isnan(value))
    {
        WarnWidget(kKind, GetId().c_str(), "SetValue", "value nan is not a number; 0 is used");
        value = 0;
    }
    m_Value = misc::ClampFloat(value, 0, 1);
    UpdateThumb();
    if (notify) OnValueChanged();
}

void CSliderWidget::OnValueChanged()
{
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("value_changed", this);
}

void CSliderWidget::SetValueFromPosition(float x)
{
    const float range = GetRange();
    // Subtracting half the thumb centres it on the pointer: x 100 gives 100 - 10 - 10 = 80, and
    // the value is 80 / 160 = 0.5. Positions past either end clamp to 0 or the range.
    const float v = misc::ClampFloat(x - GetInsets().left - m_Thumb->GetSize().x / 2, 0, range);
    // A zero range, with the thumb filling the space between the insets, gives value 0 and no
    // division.
    SetValue(range == 0 ? 0 : v / range, true);
}

// ---- size ------------------------------------------------------------------------------------------

void CSliderWidget::SetSize(float width, float)
{
    // The height argument is ignored.
    CBaseWidget::SetSize(width, GetPreferredSize().y);
    UpdateThumb();
}

FloatVector CSliderWidget::GetPreferredSize() const
{
    return FloatVector(float(m_Track->GetImage().GetTextureSize().x),
                       std::max(TextureHeight(*m_Track), TextureHeight(*m_Thumb)));
}

// ---- mouse -----------------------------------------------------------------------------------------

bool CSliderWidget::OnMouseDown(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    // The parent hears of the change and may drop the slider.
    CSelfHold hold(this);
    // The children's result is ignored. The thumb is tested first, so a press on it starts a drag
    // without a jump; a press elsewhere in the track's horizontal band jumps the thumb there.
    CWidget::OnMouseDown(pos, button, modifiers, broadcast);
    const FloatRect trackBand(0, m_Track->GetOffset().y, m_Size.x, m_Track->GetSize().y);
    if (GetWidgetRect(*m_Thumb).IsContains(float(pos.x), float(pos.y)))
        m_Dragging = true;
    else if (trackBand.IsContains(float(pos.x), float(pos.y)))
        SetValueFromPosition(float(pos.x));
    else
        return false;
    // The sound plays for a grab or a jump, never for a declined press.
    PlayWidgetSound(m_Sound);
    return true;
}

bool CSliderWidget::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    CWidget::OnMouseMove(pos, modifiers, broadcast);
    // Moves are broadcast to the slider, so a drag follows the pointer even outside it.
    if (!m_Dragging) return false;
    SetValueFromPosition(float(pos.x));
    return true;
}

bool CSliderWidget::OnMouseUp(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    CWidget::OnMouseUp(pos, button, modifiers, broadcast);
    // Only the release that ends a drag sets the final value and plays the sound.
    if (!m_Dragging) return false;
    SetValueFromPosition(float(pos.x));
    PlayWidgetSound(m_Sound);
    m_Dragging = false;
    return true;
}

// ---- loading ---------------------------------------------------------------------------------------

void CSliderWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    const core::HeldGroupPtrT held = FindTemplate(element, templates, "slider_template");
    const core::CSettingsGroup& t = *held;
    m_Sound = StringA88(t.GetValue(StringA88("sound")).c_str());
    FloatInsets insets;
    ReadNamedInsets(t, "insets", insets);
    // The insets narrow the range the thumb travels.
    SetInsets(insets);

    // The parts of the constructor or of an earlier load give way to the new ones.
    RemoveWidget(m_Track);
    RemoveWidget(m_Thumb);
    PurgeDeadWidgets();
    m_Track = MakePicture(t, "slider_image");
    m_Track->SetAnchors(kAllAnchors);
    // Both pictures exist before the slider takes its height, so a thumb taller than the track is
    // centred inside the slider rather than above it.
    m_Thumb = MakePicture(t, "thumb_image");
    // Both pictures exist before the slider takes its height, which comes from the larger texture
    // height.
    const IntVector texture = m_Track->GetImage().GetTextureSize();
    SetSize(float(texture.x), float(texture.y));
    PlaceParts();
    AddWidget(m_Track);
    AddWidget(m_Thumb);

    // The loaded value is reported to the parent like any other change.
    SetValue(element.GetFloat(StringA88("value")), true);
    UpdateThumb();
    CWidget::Load(element, templates);
}

} // namespace ko::gui
