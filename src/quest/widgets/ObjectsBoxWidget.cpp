/*
 * Lays the box's entries out from left to right in cells of equal width. The cell width is the
 * widget width divided by the visible cell count, and the cell height is the widget height. Mouse
 * handlers turn the position into an entry index through CellAt, store it as the over or selected
 * index and tell the parent; DoDraw draws each entry's inventory state centred in its cell.
 */
#include "quest/widgets/ObjectsBoxWidget.h"

#include "core/math/FloatMatrix.h"
#include "core/settings/SettingsGroup.h"
#include "core/text/NumberText.h"
#include "graphics/render/Renderer.h"
#include "gui/SelfHold.h"

#include <cmath>

namespace qe
{

using ko::misc::FloatVector;
using ko::misc::IntVector;

CObjectsBoxWidget::CObjectsBoxWidget() : CWidget(StringA88(), LayerTop, 0) {}

CObjectsBoxWidget::~CObjectsBoxWidget() = default;

void CObjectsBoxWidget::Load(const ko::core::CSettingsGroup& element,
                             const ko::core::CSettingsGroup& templates)
{
    const ko::gui::CLoadHold hold(this, element, templates);
    CWidget::Load(element, templates);
    m_CellSize.y = GetSize().y;
    // Read as the int it was written as: "-1" is the largest count, as in the original data.
    const std::string& cells = element.GetValue(StringA88("visible_cells_count"));
    if (!cells.empty()) m_VisibleCells = uint32_t(ko::core::ReadLeadingInt32(cells));
    // Example: width 400 and 5 cells give cells 80 wide. A count of 0 gives an infinite width,
    // which CellAt treats as no cell.
    m_CellSize.x = GetSize().x / float(m_VisibleCells);
}

CBaseSceneObject* CObjectsBoxWidget::ItemAt(int index) const
{
    if (!m_Box || index < 0) return nullptr;
    const BoxItem* entry = m_Box->GetObject(unsigned(index));
    return entry ? entry->Item.get() : nullptr;
}

bool CObjectsBoxWidget::CellAt(const IntVector& pos, int& index) const
{
    // A point exactly on the right or bottom edge still counts as inside.
    if (pos.x > GetSize().x || pos.y > GetSize().y) return false;
    index = -1;
    // No cells, cells of no width (or a width that is no number) and points left of the row hit none.
    if (m_VisibleCells == 0 || !(m_CellSize.x > 0) || !std::isfinite(m_CellSize.x) || pos.x < 0) return true;
    const int cell = ko::misc::detail::TruncToInt(float(pos.x) / m_CellSize.x);
    // Example: cells 80 wide and x 170 give cell 2, which stays -1 when the box holds only 2
    // entries.
    if (cell >= 0 && unsigned(cell) < m_Box->EnumObjects()) index = cell;
    return true;
}

bool CObjectsBoxWidget::OnMouseMove(const IntVector& pos, int, bool)
{
    // When pos lies beyond the widget, CellAt returns before writing, so the last over index
    // stays.
    if (!m_Box || !CellAt(pos, m_Over)) return false;
    const ko::gui::CSelfHold hold(this);
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("mouse_over", this);
    return true;
}

bool CObjectsBoxWidget::OnMouseDown(const IntVector& pos, MouseButtons, int, bool)
{
    if (!m_Box || !CellAt(pos, m_Selected)) return false;
    const ko::gui::CSelfHold hold(this);
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("object_selected", this);
    return true;
}

void CObjectsBoxWidget::DoDraw(ko::graphics::CRenderer* renderer)
{
    if (!m_Box || !renderer) return;
    const CObjectsBoxPtrT box = m_Box;
    unsigned i = 0;
    for (const BoxItemPtr& entry : box->GetItemList())
    {
        if (i >= m_VisibleCells) break;
        if (const CSceneObject* state = entry->InventState.get())
        {
            const FloatVector p = state->GetPos();
            ko::graphics::CRenderStateGuard guard(*renderer);
            // The object's position lands on its cell's centre, one unit to the right.
            renderer->ApplyMatrix(ko::misc::MatrixTranslation(
                1.0f - p.x + float(i) * m_CellSize.x + m_CellSize.x / 2, m_CellSize.y / 2 - p.y));
            state->DrawGame(renderer);
        }
        ++i;
    }
}

} // namespace qe
