// The frame scale at the top of the time line: a bar as wide as the whole time line, scrolled sideways
// with it, carrying the tick drawer and the thumb on the current frame. Pressing or dragging on it sets
// the time line's current frame.
#pragma once

#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/ThumbWidget.h"
#include "gui/widgets/TimeLineWidget.h"

#include <string>

namespace ko::gui
{

class CTimeLineWidget::CScaleBarWidget : public CImageWidget
{
public:
    CScaleBarWidget(CTimeLineWidget* timeLine, const StringA88& textureName);
    ~CScaleBarWidget() override;

    void SetOffset(float x, float y) override;
    void SetSize(float width, float height) override;
    void OnChildAction(const char* action, CWidget* sender) override;
    bool OnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    // Builds the drawer and the thumb ("thumb_image") from the time line's own element.
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoUpdate() override;

    CThumbWidget* GetThumb() const { return m_Thumb.get(); }
    CScaleDrawerWidget* GetDrawer() const;
    bool IsDragging() const { return m_Dragging; }

private:
    friend class CTimeLineWidget;

    // Tells the drawer which frames the visible part of the scale shows.
    void UpdateDrawerRange();
    void SetFrameAt(int x);

    CTimeLineWidget* m_TimeLine;
    boost::intrusive_ptr<CThumbWidget> m_Thumb;
    bool m_Dragging = false;
};

class CTimeLineWidget::CScaleDrawerWidget : public CWidget
{
public:
    explicit CScaleDrawerWidget(CTimeLineWidget* timeLine);
    ~CScaleDrawerWidget() override;

    // Ticks for the frame range, a longer tick and a time mark every whole number of seconds that
    // leaves room for a mark; no children.
    void DoDraw(graphics::CRenderer* renderer) override;

    void SetFrameRange(int first, int last);
    int GetFirstFrame() const { return m_FirstFrame; }
    int GetLastFrame() const { return m_LastFrame; }

    // "MM:SS".
    static std::u16string FormatTime(float seconds);

private:
    friend class CTimeLineWidget;

    CTimeLineWidget* m_TimeLine;
    int m_FirstFrame = -1;
    int m_LastFrame = -1;
};

} // namespace ko::gui
