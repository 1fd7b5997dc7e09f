// The scroll bar: a track, a draggable thumb and two arrow buttons, vertical or horizontal, holding a
// value in [0, max value - page size]. Moved by the thumb, a click on the track (one page), the arrows
// (one button step) and the wheel; every SetValue tells the parent "value_changed".
#pragma once

#include "gui/Widget.h"

namespace ko::graphics
{
class CImage;
}

namespace ko::gui
{

class CButtonWidget;
class CImageWidget;

class CScrollWidget : public CWidget
{
public:
    // The factory's bar: vertical, no pictures.
    CScrollWidget();
    CScrollWidget(const graphics::CImage& track, const graphics::CImage& thumb,
                  const graphics::CImage& decrement, const graphics::CImage& increment, bool vertical,
                  const StringA88& id, uint32_t layer, int broadcastMask);
    ~CScrollWidget() override;

    // A bar keeps its thickness once it has one: a vertical bar its width, a horizontal one its height.
    void SetSize(float width, float height) override;
    misc::FloatVector GetPreferredSize() const override;
    bool OnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseWheel(const misc::IntVector& pos, int steps, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    // Tells the parent "value_changed".
    virtual void OnValueChanged();

    // Clamped into [0, max value - page size]; notifies on every call, changed or not.
    void SetValue(float value);
    float GetValue() const { return m_Value; }
    // At least 1 (an infinite one is the largest float); the value is scaled with it (neither clamped nor
    // notified), the page shrinks to fit. Values that are not a number count as 0 in every setter.
    void SetMaxValue(float maxValue);
    float GetMaxValue() const { return m_MaxValue; }
    // Within [1, max value].
    void SetPageSize(float pageSize);
    float GetPageSize() const { return m_PageSize; }
    // The arrows' step.
    void SetButtonValue(float value);
    float GetButtonValue() const { return m_ButtonValue; }
    // The step per wheel notch.
    void SetWheelStep(float step) { m_WheelStep = step; }
    float GetWheelStep() const { return m_WheelStep; }
    bool IsVertical() const { return m_Vertical; }

    CButtonWidget* GetThumb() const { return m_Thumb.get(); }
    CButtonWidget* GetDecrementButton() const { return m_Decrement.get(); }
    CButtonWidget* GetIncrementButton() const { return m_Increment.get(); }
    CImageWidget* GetTrack() const { return m_Track.get(); }

private:
    // value, or 0 (with a warning naming the operation) when it is not a number.
    float Number(float value, const char* operation) const;
    // New parts from the four pictures (not yet placed or added).
    void MakeParts(const graphics::CImage& track, const graphics::CImage& thumb,
                   const graphics::CImage& decrement, const graphics::CImage& increment);
    // Places and anchors the parts along a track of the given length, then adds them.
    void PlaceParts(float trackLength);
    void UpdateThumb();
    void PlaceThumb();
    // The coordinate along the bar's axis.
    float Along(const misc::FloatVector& v) const { return m_Vertical ? v.y : v.x; }

    boost::intrusive_ptr<CButtonWidget> m_Thumb;
    boost::intrusive_ptr<CButtonWidget> m_Decrement;
    boost::intrusive_ptr<CButtonWidget> m_Increment;
    boost::intrusive_ptr<CImageWidget> m_Track;
    float m_GrabOffset = 0;
    float m_Value = 0;
    float m_MaxValue = 1;
    float m_PageSize = 1;
    float m_ButtonValue = 1;
    float m_WheelStep = 1;
    bool m_Vertical;
    StringA88 m_SoundOnDragAndDrop;
    StringA88 m_SoundOnButtonPress;
    StringA88 m_SoundOnSetValue;
};

typedef boost::intrusive_ptr<CScrollWidget> CScrollWidgetPtr;

} // namespace ko::gui
