/*
 * Makes the widget draggable by its background. A mouse down that no child takes starts a drag at
 * the pointer. Each later move, and the release, shifts the offset by how far the pointer is from
 * that anchor. Load rebuilds a box-picture background that fills the widget and sizes the widget
 * to the picture.
 */
#include "gui/widgets/ToolbarWidget.h"

#include "core/settings/SettingsGroup.h"
#include "graphics/images/Image.h"
#include "gui/SelfHold.h"
#include "gui/widgets/ImageWidget.h"

namespace ko::gui
{

using misc::FloatVector;
using misc::IntVector;

CToolbarWidget::CToolbarWidget() : CWidget(StringA88(), LayerTop, BroadcastOnMouseMove | BroadcastOnMouseUp)
{
}

CToolbarWidget::~CToolbarWidget() = default;

void CToolbarWidget::DragTo(const IntVector& pos)
{
    // The anchor stays fixed because pos is local and the widget moves with it: offset (100,50),
    // anchor (10,10), pointer (15,12) gives (105,52).
    const FloatVector offset = m_Offset + (FloatVector(pos) - m_DragAnchor);
    SetOffset(offset.x, offset.y);
}

bool CToolbarWidget::OnMouseDown(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    // Children and the base class get the press first; only an unhandled press starts a drag.
    if (CWidget::OnMouseDown(pos, button, modifiers, broadcast)) return true;
    if (!m_Draggable) return false;
    m_Dragging = true;
    m_DragAnchor = FloatVector(pos);
    return true;
}

bool CToolbarWidget::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    if (m_Dragging) DragTo(pos);
    return CWidget::OnMouseMove(pos, modifiers, broadcast);
}

bool CToolbarWidget::OnMouseUp(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    // The release position is applied before the drag ends, so the last bit of movement is kept.
    if (m_Dragging) DragTo(pos);
    m_Dragging = false;
    return CWidget::OnMouseUp(pos, button, modifiers, broadcast);
}

void CToolbarWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    // A second Load replaces the background.
    if (m_Background) RemoveWidget(m_Background.get());
    if (element.IsValue(StringA88("draggable")))
        m_Draggable = element.GetValue(StringA88("draggable")) == "true";

    StringA88 name;
    element.ReadFixedString(StringA88("back_image"), name);
    m_Background = new CImageWidget(name, StringA88(), LayerTop, 0);
    m_Background->GetImage().SetFlags(graphics::CImage::FlagBoxImage);
    m_Background->SetOffset(0, 0);
    m_Background->SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
    // The widget takes the picture's size, set before the base load runs.
    SetSize(m_Background->GetSize().x, m_Background->GetSize().y);
    AddWidget(m_Background);

    CWidget::Load(element, templates);
}

} // namespace ko::gui
