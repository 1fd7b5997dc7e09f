// A horizontal slider: a track stretched over the widget's width and a thumb placed in proportion to a
// value between 0 and 1. The thumb can be dragged and a press on the track moves it there at once;
// every change reports "value_changed" to the parent, and a sound plays on press and on release.
#pragma once

#include "core/math/Rect.h"
#include "gui/Widget.h"

namespace ko::graphics
{
class CImage;
}

namespace ko::gui
{

class CImageWidget;

class CSliderWidget : public CWidget
{
public:
    // The factory's slider: no pictures.
    CSliderWidget();
    CSliderWidget(const graphics::CImage& trackImage, const graphics::CImage& thumbImage, const StringA88& id,
                  uint32_t layer, int broadcastMask);
    ~CSliderWidget() override;

    // The height is always the preferred one.
    void SetSize(float width, float height) override;
    misc::FloatVector GetPreferredSize() const override;
    bool OnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    // Tells the parent "value_changed".
    virtual void OnValueChanged();

    // Clamped into [0, 1]; a value that is not a number is taken as 0.
    void SetValue(float value, bool notify);
    float GetValue() const { return m_Value; }

    // A widget's offset and size as one rectangle.
    static misc::FloatRect GetWidgetRect(const CWidget& widget);

    // For inspection.
    CImageWidget* GetThumb() const { return m_Thumb.get(); }
    CImageWidget* GetTrack() const { return m_Track.get(); }
    bool IsDragging() const { return m_Dragging; }
    const StringA88& GetSound() const { return m_Sound; }

private:
    // Room the thumb moves in: the width inside the insets less the thumb's width.
    float GetRange() const;
    void UpdateThumb();
    // Puts the thumb's centre under x.
    void SetValueFromPosition(float x);
    // The track and thumb pictures get their image flags and are centred across the slider's height.
    void PlaceParts();

    float m_Value = 0;
    boost::intrusive_ptr<CImageWidget> m_Thumb;
    boost::intrusive_ptr<CImageWidget> m_Track;
    bool m_Dragging = false;
    StringA88 m_Sound;
};

typedef boost::intrusive_ptr<CSliderWidget> CSliderWidgetPtr;

} // namespace ko::gui
