/*
 * Keeps a list of check boxes built from the element's "buttons" children, with at most one of
 * them checked. Both Check and a mouse press clear every button before checking one, then report
 * "change_checked" to the parent. Load reads the column count, rebuilds the list, unchecks all and
 * lays the buttons out column by column, each full column holding the same number of rows. The
 * bounding box of the buttons' offsets plus sizes becomes the group's own size.
 */
#include "gui/widgets/RadioButtonGroupWidget.h"

#include "core/memory/Snapshot.h"
#include "core/settings/SettingsGroup.h"
#include "graphics/images/Image.h"
#include "gui/SelfHold.h"
#include "gui/WidgetWarning.h"

#include <algorithm>

namespace ko::gui
{

using misc::FloatVector;
using misc::IntVector;

namespace
{
const char* const kKind = "radio_group_widget";
// Pixels between two columns of buttons.
constexpr float kColumnGap = 10;
// The mark's fade of every button, so a switch shows the old mark going and the new one coming.
constexpr float kButtonCheckTime = 5;
} // namespace

CRadioButtonGroupWidget::CRadioButtonGroupWidget(const std::u16string&, const std::u16string&,
                                                 const graphics::CFont*, const StringA88& id, uint32_t layer,
                                                 int broadcastMask)
    : CWidget(id, layer, broadcastMask)
{
}

CRadioButtonGroupWidget::~CRadioButtonGroupWidget() = default;

int CRadioButtonGroupWidget::GetChecked() const
{
    for (size_t i = 0; i < m_Buttons.size(); ++i)
        if (m_Buttons[i]->IsChecked()) return int(i);
    return -1;
}

void CRadioButtonGroupWidget::Check(int index)
{
    if (index < -1)
    {
        WarnWidget(kKind, GetId().c_str(), "Check", "index %d is below -1; ignored", index);
        return;
    }
    const int count = int(m_Buttons.size());
    // Only an index above the count warns; an index equal to the count is unchecked silently, like
    // -1.
    if (index > count)
        WarnWidget(kKind, GetId().c_str(), "Check", "index %d is past the %d buttons; all are unchecked",
                   index, count);
    // Keeps the group alive through the buttons' Check calls and the report to the parent, both of
    // which may run scripts.
    CSelfHold hold(this);
    UncheckAll();
    if (index < 0 || index >= count) return;
    // A script run by the report may load the group again; the button stays alive meanwhile.
    const CCheckboxWidgetPtr button = m_Buttons[size_t(index)];
    button->Check(true, true);
    OnChangeChecked();
}

void CRadioButtonGroupWidget::UncheckAll()
{
    // The loop runs over a copy, so a button whose Check reloads the group and replaces m_Buttons
    // does not break the iteration.
    const std::vector<CCheckboxWidgetPtr> buttons = m_Buttons;
    for (const CCheckboxWidgetPtr& button : buttons) button->Check(false, true);
}

void CRadioButtonGroupWidget::OnChangeChecked()
{
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("change_checked", this);
}

void CRadioButtonGroupWidget::OnChildAction(const char*, CWidget*) {}

bool CRadioButtonGroupWidget::OnMouseDown(const IntVector& pos, MouseButtons, int, bool)
{
    CSelfHold hold(this);
    for (const CCheckboxWidgetPtr& button : m_Buttons)
    {
        // The already checked button and buttons outside the pointer are skipped; the first
        // unchecked button under the pointer wins, and a press that meets none returns false.
        if (button->IsChecked() || !IsInsideQuad(button->GetPoly(), pos)) continue;
        // Taken by value before UncheckAll, which may replace m_Buttons, so the chosen button
        // outlives that call.
        const CCheckboxWidgetPtr chosen = button;
        UncheckAll();
        chosen->Check(true, true);
        OnChangeChecked();
        return true;
    }
    return false;
}

FloatVector CRadioButtonGroupWidget::GetPreferredSize() const
{
    FloatVector size(0, 0);
    for (const CCheckboxWidgetPtr& button : m_Buttons)
    {
        const FloatVector at = button->GetOffset(), extent = button->GetSize();
        size = FloatVector(std::max(size.x, at.x + extent.x), std::max(size.y, at.y + extent.y));
    }
    return size;
}

void CRadioButtonGroupWidget::ArrangeButtons()
{
    const size_t count = m_Buttons.size();
    // Rows per column is the count divided by the columns, rounded up: 7 buttons in 3 columns give
    // 3 rows, so columns of 3, 3 and 1. Load never leaves m_ColumnsCount at 0, so the division is
    // defined.
    const size_t rows = count / m_ColumnsCount + (count % m_ColumnsCount ? 1 : 0);
    float x = 0, y = 0, columnWidth = 0;
    size_t inColumn = 0;
    for (const CCheckboxWidgetPtr& button : m_Buttons)
    {
        // A full column moves the next button to the right of the widest button so far plus
        // kColumnGap, and back to the top.
        if (inColumn == rows)
        {
            x += columnWidth + kColumnGap;
            y = 0;
            columnWidth = 0;
            inColumn = 0;
        }
        button->SetOffset(x, y);
        const FloatVector size = button->GetSize();
        columnWidth = std::max(columnWidth, size.x);
        y += size.y;
        ++inColumn;
    }
    // The group takes the bounding box just laid out as its size.
    const FloatVector size = GetPreferredSize();
    SetSize(size.x, size.y);
}

void CRadioButtonGroupWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    const core::CSettingsGroup& buttons = element.GetChild(StringA88("buttons"));
    int columns = 1;
    element.ReadInt(StringA88("columns_count"), columns);
    if (columns < 0)
        WarnWidget(kKind, LoadingId(*this, element), "Load", "columns_count %d is negative; 1 is used",
                   columns);
    // Zero and negative counts both become 1, but only a negative count warns.
    m_ColumnsCount = columns > 0 ? unsigned(columns) : 1u;

    // Buttons of an earlier load stay children; only the list starts again.
    m_Buttons.clear();
    // A button's Load may run a script that changes or frees the element's children.
    for (const core::SettingsGroupPtrT& child : misc::SnapshotOf(buttons.GetChildren()))
    {
        CCheckboxWidgetPtr button(new CCheckboxWidget());
        // Every button loads from the group's own element and templates, not from its child; the
        // child supplies only the caption.
        button->Load(element, templates);
        button->SetText(child->GetWString(StringA88("caption")));
        button->SetCheckTime(kButtonCheckTime);
        AddWidget(button);
        m_Buttons.push_back(button);
    }
    // Whatever the loaded buttons carried, the group starts with none checked.
    UncheckAll();
    ArrangeButtons();
    CWidget::Load(element, templates);
}

} // namespace ko::gui
