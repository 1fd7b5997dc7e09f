// A panel on a box-picture background that the user drags with any mouse button. It subscribes to the
// broadcast moves and releases, so a drag goes on, and ends, outside it.
#pragma once

#include "gui/Widget.h"

namespace ko::gui
{

class CImageWidget;

class CToolbarWidget : public CWidget
{
public:
    CToolbarWidget();
    ~CToolbarWidget() override;

    bool OnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;

    // Switching it off during a drag does not end the drag.
    void SetDraggable(bool draggable) { m_Draggable = draggable; }

    // For inspection.
    bool IsDraggable() const { return m_Draggable; }
    bool IsDragging() const { return m_Dragging; }
    CImageWidget* GetBackground() const { return m_Background.get(); }

private:
    // Keeps the grab point under the pointer: pos is widget-local, so pos - anchor is how far it moved.
    void DragTo(const misc::IntVector& pos);

    bool m_Draggable = true;
    bool m_Dragging = false;
    misc::FloatVector m_DragAnchor;
    boost::intrusive_ptr<CImageWidget> m_Background;
};

} // namespace ko::gui
