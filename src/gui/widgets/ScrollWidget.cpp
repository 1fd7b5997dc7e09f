/*
 * Builds the scroll bar from four children: a track picture, a thumb button and two arrow buttons.
 * MakeParts creates them and PlaceParts lays them out along one axis. Value, maximum and page size
 * are one state: SetMaxValue and SetPageSize resize the thumb through UpdateThumb, while SetValue
 * only moves it through PlaceThumb and then notifies the parent. The mouse handlers let the
 * children react first and compare the buttons' pressed states before and after, to tell an arrow
 * click, a thumb grab or a click on the bare track. Load replaces the parts from a template, then
 * applies the element's numbers in the order max, page, value, so each clamp sees the bounds
 * already set.
 */
#include "gui/widgets/ScrollWidget.h"

#include "core/settings/SettingsGroup.h"
#include "graphics/images/Image.h"
#include "gui/SelfHold.h"
#include "gui/WidgetLoading.h"
#include "gui/WidgetSound.h"
#include "gui/WidgetWarning.h"
#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/LabelWidget.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace ko::gui
{

using misc::FloatVector;
using misc::IntVector;

namespace
{
// The bar always hears broadcast mouse moves and mouse-ups, so a thumb drag goes on outside it.
const int kScrollMask = CWidget::BroadcastOnMouseMove | CWidget::BroadcastOnMouseUp;

const char* const kKind = "scroll_widget";

float Max3(float a, float b, float c)
{
    return std::max(a, std::max(b, c));
}
} // namespace

// NaN passes every comparison of the clamps; left in, it would place the thumb nowhere. It is taken as
// 0 (the low end once clamped), as the slider takes it.
float CScrollWidget::Number(float value, const char* operation) const
{
    // NaN is the only input replaced; infinities pass through to the callers' own clamps.
    if (!std::isnan(value)) return value;
    WarnWidget(kKind, GetId().c_str(), operation, "value nan is not a number; 0 is used");
    return 0;
}

CScrollWidget::CScrollWidget()
    : CScrollWidget(graphics::CImage(), graphics::CImage(), graphics::CImage(), graphics::CImage(), true,
                    StringA88(), LayerTop, 0)
{
}

CScrollWidget::CScrollWidget(const graphics::CImage& track, const graphics::CImage& thumb,
                             const graphics::CImage& decrement, const graphics::CImage& increment,
                             bool vertical, const StringA88& id, uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask | kScrollMask), m_Vertical(vertical)
{
    // The parts exist before the bar sizes itself, since the size below is taken from their sizes.
    MakeParts(track, thumb, decrement, increment);
    const FloatVector thumbSize = m_Thumb->GetSize(), trackSize = m_Track->GetSize();
    const FloatVector dec = m_Decrement->GetSize(), inc = m_Increment->GetSize();
    // a and b are the larger of thumb and track along x and y. The one along the bar's axis
    // becomes the track length; the arrows' lengths are added to it for the bar's full length.
    const float a = std::max(thumbSize.x, trackSize.x), b = std::max(thumbSize.y, trackSize.y);
    float length;
    if (m_Vertical)
    {
        // A vertical bar is as wide as the widest of track and arrows: track 12, arrows 16 and 14
        // give 16.
        CScrollWidget::SetSize(Max3(trackSize.x, inc.x, dec.x), b + dec.y + inc.y);
        length = b;
    }
    else
    {
        CScrollWidget::SetSize(a + dec.x + inc.x, Max3(trackSize.y, inc.y, dec.y));
        length = a;
    }
    PlaceParts(length);
}

CScrollWidget::~CScrollWidget() = default;

void CScrollWidget::MakeParts(const graphics::CImage& track, const graphics::CImage& thumb,
                              const graphics::CImage& decrement, const graphics::CImage& increment)
{
    m_Thumb = new CButtonWidget(thumb, CLabelWidgetPtr(), StringA88(), LayerTop, 0);
    m_Decrement = new CButtonWidget(decrement, CLabelWidgetPtr(), StringA88(), LayerTop, 0);
    m_Increment = new CButtonWidget(increment, CLabelWidgetPtr(), StringA88(), LayerTop, 0);
    m_Track = new CImageWidget(track, StringA88(), LayerTop, 0);
}

void CScrollWidget::PlaceParts(float length)
{
    const FloatVector size = m_Size;
    const FloatVector dec = m_Decrement->GetSize(), inc = m_Increment->GetSize(), thumb = m_Thumb->GetSize();
    if (m_Vertical)
    {
        // Arrows are centred across the thickness and anchored to their own ends. The track,
        // anchored to both ends, fills the space between the arrows, so the track stretches when
        // the bar is resized.
        m_Decrement->SetOffset((size.x - dec.x) / 2, 0);
        m_Decrement->SetAnchors(AnchorTop);
        m_Track->SetOffset(0, dec.y);
        m_Track->SetSize(size.x, length);
        m_Track->SetAnchors(AnchorTop | AnchorBottom);
        m_Increment->SetOffset((size.x - inc.x) / 2, dec.y + length);
        m_Increment->SetAnchors(AnchorBottom);
        // The thumb starts at the track's start; UpdateThumb at the end gives it its length and
        // position.
        m_Thumb->SetOffset((size.x - thumb.x) / 2, dec.y);
        m_Thumb->SetAnchors(AnchorTop);
    }
    else
    {
        m_Decrement->SetOffset(0, (size.y - dec.y) / 2);
        m_Decrement->SetAnchors(AnchorLeft);
        m_Track->SetOffset(dec.x, 0);
        m_Track->SetSize(length, size.y);
        m_Track->SetAnchors(AnchorLeft | AnchorRight);
        m_Increment->SetOffset(dec.x + length, (size.y - inc.y) / 2);
        m_Increment->SetAnchors(AnchorRight);
        m_Thumb->SetOffset(dec.x, (size.y - thumb.y) / 2);
        m_Thumb->SetAnchors(AnchorLeft);
    }
    graphics::CImage& picture = m_Track->GetImage();
    picture.SetFlags(picture.GetFlags() | graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest);
    // Each in front of the one before: the increment button ends topmost, the track lowest.
    AddWidget(m_Track);
    AddWidget(m_Thumb);
    AddWidget(m_Decrement);
    AddWidget(m_Increment);
    UpdateThumb();
}

// ---- value -----------------------------------------------------------------------------------------

void CScrollWidget::SetValue(float value)
{
    value = Number(value, "SetValue");
    // The upper bound is max minus page: with max 100 and page 10, 250 becomes 90 and -5 becomes
    // 0. When the page equals the max, 0 is the only value left.
    if (value < 0) value = 0;
    if (value > m_MaxValue - m_PageSize) value = m_MaxValue - m_PageSize;
    m_Value = value;
    PlaceThumb();
    OnValueChanged();
}

void CScrollWidget::SetMaxValue(float maxValue)
{
    maxValue = Number(maxValue, "SetMaxValue");
    if (maxValue < 1) maxValue = 1;
    // Infinity becomes the largest float, so the ratio below has a finite maximum to work with.
    if (std::isinf(maxValue)) maxValue = std::numeric_limits<float>::max();
    // The value keeps its proportion of the max: 30 of 100 becomes 60 when the max is 200.
    // m_MaxValue is at least 1, so the division is defined.
    const float scaled = m_Value * maxValue / m_MaxValue;
    // At the largest maximum the product overflows: the same ratio taken the other way round.
    m_Value = std::isfinite(scaled) ? scaled : m_Value / m_MaxValue * maxValue;
    m_MaxValue = maxValue;
    // The page only ever shrinks here, to the new max; a larger max leaves it unchanged.
    if (maxValue < m_PageSize) SetPageSize(maxValue);
    UpdateThumb();
}

void CScrollWidget::SetPageSize(float pageSize)
{
    pageSize = Number(pageSize, "SetPageSize");
    // The page is kept within [1, max]: 0 becomes 1, and 500 with a max of 100 becomes 100.
    if (pageSize < 1) pageSize = 1;
    if (pageSize > m_MaxValue) pageSize = m_MaxValue;
    m_PageSize = pageSize;
    UpdateThumb();
}

void CScrollWidget::SetButtonValue(float value)
{
    m_ButtonValue = Number(value, "SetButtonValue");
}

void CScrollWidget::OnValueChanged()
{
    // The action reaches scripts, which may drop the bar from its parent.
    CSelfHold hold(this);
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("value_changed", this);
}

// ---- thumb -----------------------------------------------------------------------------------------

void CScrollWidget::UpdateThumb()
{
    if (!m_Thumb || !m_Track) return;
    const FloatVector track = m_Track->GetSize(), thumb = m_Thumb->GetSize();
    // The thumb's length is the page's share of the track, rounded up: page 10 of max 100 on a
    // 200-pixel track gives 20 pixels.
    if (m_Vertical)
        m_Thumb->SetSize(thumb.x, std::ceil(m_PageSize / m_MaxValue * track.y));
    else
        m_Thumb->SetSize(std::ceil(track.x * m_PageSize / m_MaxValue), thumb.y);
    PlaceThumb();
}

void CScrollWidget::PlaceThumb()
{
    if (!m_Thumb || !m_Track) return;
    // The thumb's start is the track's start plus the value's share of the track. With track 200,
    // max 100 and page 10, value 45 sits 90 pixels in. The highest value, 90, sits 180 in, where
    // the 20-pixel thumb ends at the track's end.
    const FloatVector& track = m_Track->GetOffset();
    const FloatVector& thumb = m_Thumb->GetOffset();
    if (m_Vertical)
        m_Thumb->SetOffset(thumb.x, track.y + m_Track->GetSize().y * m_Value / m_MaxValue);
    else
        m_Thumb->SetOffset(track.x + m_Track->GetSize().x * m_Value / m_MaxValue, thumb.y);
}

// ---- size ------------------------------------------------------------------------------------------

void CScrollWidget::SetSize(float width, float height)
{
    // A zero thickness is still free to take the given width or height.
    if (m_Vertical && m_Size.x != 0) width = m_Size.x;
    if (!m_Vertical && m_Size.y != 0) height = m_Size.y;
    CBaseWidget::SetSize(width, height);
    UpdateThumb();
}

FloatVector CScrollWidget::GetPreferredSize() const
{
    const FloatVector thumb = m_Thumb->GetPreferredSize();
    const FloatVector dec = m_Decrement->GetPreferredSize(), inc = m_Increment->GetPreferredSize();
    // The track's texture size is used, not its current size, so the preferred size does not
    // depend on how far the track has been stretched.
    const IntVector texture = m_Track->GetImage().GetTextureSize();
    const FloatVector track(float(texture.x), float(texture.y));
    if (m_Vertical)
        return FloatVector(Max3(dec.x, inc.x, track.x), std::max(track.y, thumb.y) + dec.y + inc.y);
    return FloatVector(std::max(track.x, thumb.x) + dec.x + inc.x, Max3(dec.y, inc.y, track.y));
}

// ---- mouse -----------------------------------------------------------------------------------------

bool CScrollWidget::OnMouseDown(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    // Read before the children see the press: a thumb that is pressed afterwards but not before
    // was grabbed by this press.
    const int thumbBefore = m_Thumb->GetButtonState();
    const FloatVector point(float(pos.x), float(pos.y));
    if (!CWidget::OnMouseDown(pos, button, modifiers, broadcast))
    {
        // No child took the press: a press on the bare track pages, and a press anywhere else is
        // declined.
        if (!IsInsideQuad(m_Track->GetPoly(), pos)) return false;
        PlayWidgetSound(m_SoundOnSetValue);
        // One page towards the click.
        const float direction = Along(m_Thumb->GetOffset()) <= Along(point) ? 1.0f : -1.0f;
        SetValue(m_Value + direction * m_PageSize);
        return true;
    }
    if (thumbBefore != CButtonWidget::StatePressed &&
        m_Thumb->GetButtonState() == CButtonWidget::StatePressed)
    {
        PlayWidgetSound(m_SoundOnDragAndDrop);
        // The grab offset is where on the thumb the press landed, so the drag keeps that point
        // under the pointer instead of jumping the thumb's start to it.
        m_GrabOffset = Along(point) - Along(m_Thumb->GetOffset());
    }
    return true;
}

bool CScrollWidget::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    CWidget::OnMouseMove(pos, modifiers, broadcast);
    // Moves are broadcast to the bar, so a drag goes on with the pointer outside; only a pressed
    // thumb drags.
    if (m_Thumb->GetButtonState() != CButtonWidget::StatePressed) return false;
    const float travel = Along(m_Track->GetSize()) - Along(m_Thumb->GetSize());
    // A thumb as long as the track cannot move, and the division below would have no divisor.
    if (std::fabs(travel) < 0.01f) return false;
    const float at = float(m_Vertical ? pos.y : pos.x) - m_GrabOffset - Along(m_Track->GetOffset());
    // The thumb's start maps linearly from [0, travel] onto [0, max - page]. With track 200, thumb
    // 20, max 100 and page 10, a start 90 pixels in gives 90 × 90 / 180 = 45.
    SetValue(at * (m_MaxValue - m_PageSize) / travel);
    return true;
}

bool CScrollWidget::OnMouseUp(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    // The pressed states are recorded before the children handle the release, so each part's
    // change can be read afterwards.
    const bool decrementWas = m_Decrement->GetButtonState() == CButtonWidget::StatePressed;
    const bool incrementWas = m_Increment->GetButtonState() == CButtonWidget::StatePressed;
    const bool thumbWas = m_Thumb->GetButtonState() == CButtonWidget::StatePressed;
    const bool handled = CWidget::OnMouseUp(pos, button, modifiers, broadcast);
    const bool thumbReleased = thumbWas && m_Thumb->GetButtonState() != CButtonWidget::StatePressed;
    // A release no child handled (a drag let go off the bar) ends the drag silently.
    if (!handled) return false;
    // An arrow whose press ended with this release steps the value by the button step. The else-if
    // chain allows one action per release.
    if (decrementWas && m_Decrement->GetButtonState() != CButtonWidget::StatePressed)
    {
        PlayWidgetSound(m_SoundOnButtonPress);
        SetValue(m_Value - m_ButtonValue);
    }
    else if (incrementWas && m_Increment->GetButtonState() != CButtonWidget::StatePressed)
    {
        PlayWidgetSound(m_SoundOnButtonPress);
        SetValue(m_Value + m_ButtonValue);
    }
    else if (thumbReleased)
        PlayWidgetSound(m_SoundOnDragAndDrop);
    return true;
}

bool CScrollWidget::OnMouseWheel(const IntVector& pos, int steps, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    if (!CWidget::OnMouseWheel(pos, steps, modifiers, broadcast))
        SetValue(m_Value - float(steps) * m_WheelStep);
    return true;
}

// ---- loading ---------------------------------------------------------------------------------------

void CScrollWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    // The old parts leave the bar and are purged before MakeParts replaces the pointers.
    for (CWidget* part : {static_cast<CWidget*>(m_Track.get()), static_cast<CWidget*>(m_Thumb.get()),
                          static_cast<CWidget*>(m_Decrement.get()), static_cast<CWidget*>(m_Increment.get())})
        RemoveWidget(part);
    PurgeDeadWidgets();

    const core::HeldGroupPtrT held = FindTemplate(element, templates, "scroll_template");

    const core::CSettingsGroup& t = *held;
    m_SoundOnDragAndDrop = StringA88(t.GetValue(StringA88("sound_on_drag_and_drop")).c_str());
    m_SoundOnButtonPress = StringA88(t.GetValue(StringA88("sound_on_button_press")).c_str());
    m_SoundOnSetValue = StringA88(t.GetValue(StringA88("sound_on_set_value")).c_str());
    // The template's orientation overrides the one the bar had until now.
    t.ReadBool(StringA88("vertical"), m_Vertical);

    // One line for a bar whose pictures are missing, however many of the four are.
    std::string missing;
    auto picture = [&t, &missing](const char* key)
    {
        StringA88 name;
        t.ReadFixedString(StringA88(key), name);
        graphics::CImage image(name);
        // An empty name means no picture and is not reported; a name with no texture joins the one
        // warning line.
        if (!name.empty() && !image.GetTexture())
            missing += (missing.empty() ? "" : ", ") + std::string(name.c_str());
        return image;
    };
    const graphics::CImage thumb = picture("thumb_image"), track = picture("back_image");
    const graphics::CImage decrement = picture("top_image"), increment = picture("bottom_image");
    if (!missing.empty()) WarnOnce("scroll bar images", missing, "name no texture");
    MakeParts(track, thumb, decrement, increment);

    const FloatVector preferred = GetPreferredSize();
    // SetSize keeps a thickness the bar already has, so only the length always follows the
    // preferred size.
    SetSize(preferred.x, preferred.y);
    const FloatVector dec = m_Decrement->GetSize(), inc = m_Increment->GetSize();
    // The track takes whatever length is left after both arrows.
    PlaceParts(m_Vertical ? m_Size.y - dec.y - inc.y : m_Size.x - dec.x - inc.x);

    // Max, then page, then value: each setter clamps against the bounds set just before it.
    SetMaxValue(element.GetFloat(StringA88("max_value")));
    SetPageSize(element.GetFloat(StringA88("page_size")));
    SetValue(element.GetFloat(StringA88("value")));
    // Reset to 1 before each read, so a reload whose element lacks the key does not keep the
    // earlier step.
    m_WheelStep = 1;
    element.ReadFloat(StringA88("mouse_wheel_k"), m_WheelStep);
    m_ButtonValue = 1;
    element.ReadFloat(StringA88("button_value"), m_ButtonValue);

    CWidget::Load(element, templates);
}

} // namespace ko::gui
