// Shows the first entries of an objects box as a row of equal cells and tells its parent which cell the
// mouse is over ("mouse_over") and which was clicked ("object_selected").
#pragma once

#include "quest/widgets/ObjectsBox.h"

#include "gui/Widget.h"

namespace qe
{

class CObjectsBoxWidget : public ko::gui::CWidget
{
public:
    CObjectsBoxWidget();
    ~CObjectsBoxWidget() override;

    bool OnMouseMove(const ko::misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseDown(const ko::misc::IntVector& pos, MouseButtons button, int modifiers,
                     bool broadcast) override;
    void Load(const ko::core::CSettingsGroup& element, const ko::core::CSettingsGroup& templates) override;
    void DoDraw(ko::graphics::CRenderer* renderer) override;
    void DoUpdate() override {}

    void SetObjectsBox(CObjectsBox* box) { m_Box = box; }
    CObjectsBox* GetObjectsBox() const { return m_Box.get(); }
    CBaseSceneObject* GetOverObject() const { return ItemAt(m_Over); }
    CBaseSceneObject* GetSelectedObject() const { return ItemAt(m_Selected); }
    int GetOverIndex() const { return m_Over; }
    int GetSelectedIndex() const { return m_Selected; }
    unsigned GetVisibleCells() const { return m_VisibleCells; }
    const ko::misc::FloatVector& GetCellSize() const { return m_CellSize; }

private:
    CBaseSceneObject* ItemAt(int index) const;
    // The entry index under pos, -1 for none; false when pos lies beyond the widget.
    bool CellAt(const ko::misc::IntVector& pos, int& index) const;

    // Held: a script may drop its own pointer to the box while the widget still shows it.
    CObjectsBoxPtrT m_Box;
    ko::misc::FloatVector m_CellSize;
    unsigned m_VisibleCells = 1;
    int m_Selected = -1;
    int m_Over = -1;
};

} // namespace qe
