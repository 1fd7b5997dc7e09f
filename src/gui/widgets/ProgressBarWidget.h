// A progress bar: a frame picture with a fill picture in front of it, the fill uncovered from the left
// edge in proportion to a value between 0 and 1.
#pragma once

#include "gui/Widget.h"

namespace ko::graphics
{
class CImage;
}

namespace ko::gui
{

class CImageWidget;

class CProgressBarWidget : public CWidget
{
public:
    CProgressBarWidget() : CProgressBarWidget(StringA88(), LayerTop, 0) {}
    CProgressBarWidget(const StringA88& id, uint32_t layer, int broadcastMask);
    ~CProgressBarWidget() override;

    void SetSize(float width, float height) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;

    // Both pictures are drawn as boxes.
    void SetImages(const graphics::CImage& frame, const graphics::CImage& progress);
    // Clamped to [0, 1]; a value that is not a number is 0.
    void SetValue(float value);

    // For inspection.
    CImageWidget* GetFrameWidget() const { return m_Frame.get(); }
    CImageWidget* GetFillWidget() const { return m_Fill.get(); }

private:
    // The fill widget shows the left value part of the bar; its picture keeps the whole bar's size, so
    // the fill is uncovered, not squeezed.
    void UpdateProgress();

    boost::intrusive_ptr<CImageWidget> m_Frame;
    boost::intrusive_ptr<CImageWidget> m_Fill;
    float m_Value = 0;
};

typedef boost::intrusive_ptr<CProgressBarWidget> CProgressBarWidgetPtr;

} // namespace ko::gui
