/*
 * Lays out and drives a grid of cells loaded from "row" children: each cell is a content widget
 * with a back image, both kept as hidden children so that the table sizes, draws and hit-tests
 * them itself. MeasureCells gives column widths and row heights, SetSize turns them into cell
 * sizes, UpdateScroll configures an optional scroll bar when table_height caps the visible rows,
 * and UpdateCellOffsets places the cells by the scroll value. Mouse input goes to the non-cell
 * children and to the cells visible at the point, and drawing clips the body under a title row
 * that can stay put. The loaded rows and templates are kept so ReloadRow can append a saved row
 * again, and RefreshChildLists caches child lists keyed on the subtree version.
 */
#include "gui/widgets/TableWidget.h"

#include "core/memory/Snapshot.h"
#include "graphics/render/Renderer.h"
#include "gui/LayoutBox.h"
#include "gui/SelfHold.h"
#include "gui/WidgetLoading.h"
#include "gui/WidgetWarning.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/ScrollWidget.h"

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <limits>
#include <strings.h>

namespace ko::gui
{

using misc::FloatRect;
using misc::FloatVector;
using misc::IntVector;

namespace
{
const char* const kKind = "table_widget";
const uint32_t kBoxFlags = graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest;
const int kScrollAnchors = CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;
// The arrows of the table's scroll bar step by this many pixels.
const float kScrollButtonStep = 35;
// The wheel step is this share of the visible body height: a 60-pixel page scrolls 12 pixels per
// step.
const float kWheelShare = 0.2f;

// Room for 16 entries before allocating; entries are counted references, so the widgets stay alive
// while a handler reached from routing changes the lists.
typedef boost::container::small_vector<CWidgetPtr, 16> Candidates;

FloatVector PreferredCellSize(const CTableWidget::CCell& cell)
{
    // Held: a script the measure runs may load the content again, which drops its box.
    const CWidget::LayoutBoxPtr box = cell.content ? cell.content->GetLayoutBox() : nullptr;
    // A position Load padded with an empty cell has no content and measures 0 by 0.
    return box ? box->GetPreferredSize() : FloatVector(0, 0);
}

// The box flags are added after each image change, as AppendRow does for the first image.
void SetBackImage(CImageWidget& back, const StringA88& name)
{
    back.SetImage(name);
    graphics::CImage& image = back.GetImage();
    image.SetFlags(image.GetFlags() | kBoxFlags);
}

// Column widths, flex weights and row heights from the cells' preferred sizes. Rows are walked by their
// own length: a row added by LoadRow may be shorter than the others. A cell's measure may run a script
// that changes the rows, so a snapshot is measured.
struct Preferred
{
    std::vector<float> widths, heights;
    std::vector<int> flex;
    double flexSum = 0; // wide: weights come from data and must not wrap
    float fixed = 0;    // the preferred widths of the fixed columns
    float flexible = 0; // the width the flexible columns need for their shares
};

Preferred MeasureCells(const std::vector<CTableWidget::Row>& table, size_t columns)
{
    const auto rows = misc::SnapshotOf(table);
    Preferred p;
    p.widths.assign(columns, 0);
    p.flex.assign(columns, 0);
    p.heights.assign(rows.size(), 0);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const CTableWidget::Row& row = rows[i];
        // Cells past the column count are ignored, and a short row leaves its missing columns
        // unmeasured.
        for (size_t j = 0; j < row.size() && j < columns; ++j)
        {
            const FloatVector size = PreferredCellSize(row[j]);
            p.heights[i] = std::max(p.heights[i], size.y);
            p.widths[j] = std::max(p.widths[j], size.x);
            // A column's weight is the largest flex any of its cells asks for.
            p.flex[j] = std::max(p.flex[j], row[j].flex);
        }
    }
    for (size_t j = 0; j < columns; ++j)
    {
        p.flexSum += p.flex[j];
        if (p.flex[j] == 0) p.fixed += p.widths[j];
    }
    // The flexible total must give each flexible column at least its preferred width through its
    // share flex/flexSum: widths 50 (flex 1) and 120 (flex 3) need 50*4/1 = 200 and 120*4/3 = 160,
    // so 200, which gives shares of 50 and 150.
    for (size_t j = 0; j < columns; ++j)
        if (p.flex[j] > 0) p.flexible = std::max(p.flexible, float(p.widths[j] * p.flexSum / p.flex[j]));
    return p;
}

} // namespace

CTableWidget::CTableWidget(const StringA88& id, uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask)
{
    // Clipping also bounds VisibleBody, and so decides which rows are drawn and take input.
    AddFlags(FlagClipDraw);
}

CTableWidget::~CTableWidget() = default;

// ---- cells -----------------------------------------------------------------------------------------

CWidget* CTableWidget::GetCell(int row, int column)
{
    // The non-const form reuses the const bounds checks.
    return const_cast<CWidget*>(static_cast<const CTableWidget*>(this)->GetCell(row, column));
}

const CWidget* CTableWidget::GetCell(int row, int column) const
{
    // Bounds are checked against the column count and then the row's own length, since rows added
    // by LoadRow may be shorter; padded empty cells return null.
    if (row < 0 || column < 0 || row >= m_CellsCount.y || column >= m_CellsCount.x) return nullptr;
    const Row& cells = m_Rows[size_t(row)];
    if (size_t(column) >= cells.size()) return nullptr;
    return cells[size_t(column)].content.get();
}

void CTableWidget::SelectRow(int row)
{
    // Out-of-range rows and the current row change nothing, and the title row cannot be selected.
    if (row < 0 || row >= int(m_Rows.size()) || row == m_SelectedRow) return;
    if (m_HasTitle && row == 0) return;
    CSelfHold hold(this);
    // The old row's cells get back their own back images, which already fell back to the default
    // at load time.
    if (m_SelectedRow >= 0 && m_SelectedRow < int(m_Rows.size()))
        for (const CCell& cell : m_Rows[size_t(m_SelectedRow)])
            if (cell.back) SetBackImage(*cell.back, cell.backImage);
    for (const CCell& cell : m_Rows[size_t(row)])
        if (cell.back) SetBackImage(*cell.back, m_SelectionBack);
    // Set before reporting, so the parent's handler reads the new row.
    m_SelectedRow = row;
    OnRowSelected();
}

void CTableWidget::OnRowSelected()
{
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("row_selected", this);
}

void CTableWidget::AppendRow(const core::CSettingsGroup& element, const core::CSettingsGroup& templates,
                             const std::string& id)
{
    Row row;
    // A cell's Load may run a script that changes or frees the element's children.
    for (const core::SettingsGroupPtrT& child : misc::SnapshotOf(element.GetChildren()))
    {
        // Children other than "cell" add no cell.
        if (child->GetId() != "cell") continue;
        CCell cell;
        cell.content = new CWidget(StringA88(), LayerTop, 0);
        cell.content->Load(*child, templates);
        // Cells are kept hidden; DoDraw draws them itself from their rows after the other
        // children.
        cell.content->AddFlags(FlagHidden);
        child->ReadFixedString(StringA88("back_image"), cell.backImage);
        // A cell without its own back_image takes the template's default_back_image, read before
        // the rows.
        if (cell.backImage.empty()) cell.backImage = m_DefaultBackImage;
        cell.back = new CImageWidget(cell.backImage, StringA88(), LayerTop, 0);
        if (!cell.backImage.empty() && !cell.back->GetImage().GetTexture())
            WarnOnce("cell back image", cell.backImage.c_str(), "names no texture");
        cell.back->AddFlags(FlagHidden);
        graphics::CImage& image = cell.back->GetImage();
        image.SetFlags(image.GetFlags() | kBoxFlags);
        // flex defaults to 0, a fixed-width column.
        cell.flex = ReadIntClamped(*child, "flex", 0, kKind, id);
        AddWidget(cell.back);
        AddWidget(cell.content);
        // Registering both parts lets RefreshChildLists tell cells from the table's other
        // children.
        m_CellWidgets.insert(cell.back.get());
        m_CellWidgets.insert(cell.content.get());
        row.push_back(std::move(cell));
    }
    m_Rows.push_back(std::move(row));
    // The column count never shrinks here; RemoveRow and ClearTable are what lower it.
    m_CellsCount.x = std::max(m_CellsCount.x, int(element.GetChildren().size()));
    m_CellsCount.y = int(m_Rows.size());
}

void CTableWidget::LoadRow(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    // The count before appending tells whether this row widened the table.
    const int columnsBefore = m_CellsCount.x;
    AppendRow(element, templates, GetId().c_str());
    // The grid takes uneven rows (positions without a cell stay empty), but a script rarely means them.
    const int row = m_CellsCount.y - 1, cells = int(m_Rows.back().size());
    // Example: a 3-column table given a 2-cell row warns with the first message; a 4-cell row
    // after 3 columns warns with the second. Row 0 never warns about widening, as nothing comes
    // before it.
    if (cells < m_CellsCount.x)
        WarnWidget(kKind, GetId().c_str(), "LoadRow",
                   "row %d has %d cells and the table %d columns; the positions without a cell stay empty",
                   row, cells, m_CellsCount.x);
    else if (row > 0 && m_CellsCount.x > columnsBefore)
        WarnWidget(
            kKind, GetId().c_str(), "LoadRow",
            "row %d has %d cells, more than the %d columns before it; the other rows' new positions stay "
            "empty",
            row, cells, columnsBefore);
}

void CTableWidget::ReloadRow(unsigned index)
{
    // The templates and the row are copied before LoadRow, because a script run by the row's cells
    // may call Load, which replaces m_SavedTemplates and clears m_SavedRows. The row is appended
    // as a new last row; the row at that index stays.
    const std::shared_ptr<const core::CSettingsGroup> templates = m_SavedTemplates;
    if (!templates || index >= m_SavedRows.size()) return;
    const core::CSettingsGroup row = m_SavedRows[index];
    LoadRow(row, *templates);
}

void CTableWidget::RemoveCellWidgets(const Row& row)
{
    // Either part may be null at positions Load padded with empty cells.
    for (const CCell& cell : row)
        for (CWidget* w : {static_cast<CWidget*>(cell.back.get()), cell.content.get()})
            if (w)
            {
                RemoveWidget(w);
                m_CellWidgets.erase(w);
            }
}

void CTableWidget::RemoveRow(int index)
{
    if (index < 0 || index >= int(m_Rows.size()))
    {
        WarnWidget(kKind, GetId().c_str(), "RemoveRow", "row %d is outside its %d rows; ignored", index,
                   int(m_Rows.size()));
        return;
    }
    CSelfHold hold(this);
    RemoveCellWidgets(m_Rows[size_t(index)]);
    PurgeDeadWidgets();
    m_Rows.erase(m_Rows.begin() + index);
    // The heights stay aligned with their rows until the next layout.
    if (size_t(index) < m_RowHeights.size()) m_RowHeights.erase(m_RowHeights.begin() + index);
    m_CellsCount.y = int(m_Rows.size());
    // The column count shrinks to the longest remaining row; column widths keep their old values
    // until the next SetSize.
    size_t longest = 0;
    for (const Row& row : m_Rows) longest = std::max(longest, row.size());
    m_CellsCount.x = int(longest);
    // The selection follows its row, or goes with it.
    if (m_SelectedRow == index)
        m_SelectedRow = -1;
    else if (m_SelectedRow > index)
        --m_SelectedRow;
    // Remaining rows move up into the gap, placed with the old column widths. For the selection
    // rule above: with row 4 selected, removing row 2 leaves row 3 selected.
    UpdateCellOffsets();
}

void CTableWidget::FitCells()
{
    // Sizing to the measure also lays out every cell and the scroll bar through SetSize.
    const FloatVector preferred = GetPreferredSize();
    SetSize(preferred.x, preferred.y);
}

void CTableWidget::ClearTable()
{
    CSelfHold hold(this);
    if (!m_Rows.empty()) SetChildFocused(nullptr);
    for (const Row& row : m_Rows) RemoveCellWidgets(row);
    PurgeDeadWidgets();
    m_Rows.clear();
    m_CellWidgets.clear();
    m_CellsCount = IntVector(0, 0);
    m_SelectedRow = -1;
}

// ---- layout ----------------------------------------------------------------------------------------

float CTableWidget::ColumnWidth(size_t column) const
{
    // Missing entries read as 0, so a table not yet sized places every cell at x 0.
    return column < m_ColumnWidths.size() ? m_ColumnWidths[column] : 0.0f;
}

float CTableWidget::RowHeight(size_t row) const
{
    return row < m_RowHeights.size() ? m_RowHeights[row] : 0.0f;
}

float CTableWidget::ScrollValue() const
{
    // A hidden, disabled bar counts as unscrolled, so offsets and hit tests ignore any value it
    // kept.
    return m_Scroll && !(m_Scroll->GetFlags() & FlagDisabled) ? m_Scroll->GetValue() : 0.0f;
}

bool CTableWidget::TitleStays() const
{
    // The title stays in place only when table_height caps the rows, which is also when
    // UpdateScroll enables the bar; example: a title, table_height 5 and 12 rows.
    return m_HasTitle && m_TableHeight > 0 && m_TableHeight < int(m_Rows.size());
}

FloatVector CTableWidget::GetPreferredSize() const
{
    const Preferred p = MeasureCells(m_Rows, size_t(std::max(0, m_CellsCount.x)));
    float width = p.flexible + p.fixed;
    // The bar's width is added whether or not the bar will be shown.
    if (m_Scroll) width += m_Scroll->GetSize().x;
    size_t shown = p.heights.size();
    // table_height, which counts the title row, caps the preferred height; 0 or less means every
    // row.
    if (m_TableHeight > 0 && size_t(m_TableHeight) < shown) shown = size_t(m_TableHeight);
    float height = 0;
    for (size_t i = 0; i < shown; ++i) height += p.heights[i];
    return FloatVector(width, height);
}

void CTableWidget::SetSize(float width, float height)
{
    CSelfHold hold(this);
    CBaseWidget::SetSize(width, height);
    float avail = width;
    // The bar's width comes off only while it is enabled, that is while rows are capped.
    if (m_Scroll && !(m_Scroll->GetFlags() & FlagDisabled)) avail -= m_Scroll->GetSize().x;

    const size_t columns = size_t(std::max(0, m_CellsCount.x));
    Preferred p = MeasureCells(m_Rows, columns);
    m_RowHeights = p.heights;
    m_ColumnWidths = p.widths;
    for (size_t j = 0; j < columns; ++j)
        if (p.flex[j] > 0) m_ColumnWidths[j] = float(p.flex[j] * double(avail - p.fixed) / p.flexSum);

    // Sizes are stored from the live rows first; positions past a short row are skipped.
    for (size_t i = 0; i < m_Rows.size(); ++i)
        for (size_t j = 0; j < m_Rows[i].size(); ++j)
            m_Rows[i][j].size = FloatVector(ColumnWidth(j), RowHeight(i));
    // Sizing a cell lays it out, which may run a script that changes the rows.
    for (const Row& row : misc::SnapshotOf(m_Rows))
        for (const CCell& cell : row)
        {
            if (cell.content) cell.content->SetSize(cell.size.x, cell.size.y);
            if (cell.back) cell.back->SetSize(cell.size.x, cell.size.y);
        }
    // Scroll range and cell offsets depend on the new row heights, so they are refreshed last.
    UpdateScroll();
}

void CTableWidget::UpdateScroll()
{
    // An empty grid keeps its offsets and bar as they are.
    if (m_CellsCount.x < 1 || m_CellsCount.y < 1) return;
    if (!m_Scroll)
    {
        UpdateCellOffsets();
        return;
    }
    const boost::intrusive_ptr<CScrollWidget> scroll = m_Scroll;
    if (m_TableHeight > 0 && m_TableHeight < int(m_Rows.size()))
    {
        // Same cap as TitleStays. Example: 10 rows of 20, table_height 4 and a title give a range
        // of 200 - 20 = 180, a page of 80 - 20 = 60 and a wheel step of 12, with the bar starting
        // 20 pixels down, below the title.
        float total = 0, visible = 0;
        for (size_t i = 0; i < m_Rows.size(); ++i)
        {
            total += RowHeight(i);
            if (i < size_t(m_TableHeight)) visible += RowHeight(i);
        }
        const float title = m_HasTitle ? RowHeight(0) : 0.0f;
        total -= title;
        visible -= title;
        scroll->RemFlags(FlagHidden | FlagDisabled);
        scroll->SetMaxValue(total);
        scroll->SetPageSize(visible);
        scroll->SetWheelStep(visible * kWheelShare);
        const float width = scroll->GetSize().x;
        scroll->SetOffset(m_Size.x - width, title);
        scroll->SetSize(width, m_Size.y - title);
    }
    else
    {
        // With every row shown, the bar is emptied and switched off, so ScrollValue reads 0.
        scroll->SetMaxValue(0);
        scroll->SetPageSize(0);
        scroll->AddFlags(FlagHidden | FlagDisabled);
    }
    UpdateCellOffsets();
}

void CTableWidget::UpdateCellOffsets()
{
    const float s = ScrollValue();
    float y = -s;
    for (size_t i = 0; i < m_Rows.size(); ++i)
    {
        // With a title, the first row stays at 0 while the others move by the scroll value and
        // pass under it. Example: title 20 high, scroll 30: row 1 sits at -10.
        const float rowY = m_HasTitle && i == 0 ? 0.0f : y;
        float x = 0;
        for (size_t j = 0; j < m_Rows[i].size(); ++j)
        {
            const CCell& cell = m_Rows[i][j];
            if (cell.content) cell.content->SetOffset(x, rowY);
            if (cell.back) cell.back->SetOffset(x, rowY);
            x += ColumnWidth(j);
        }
        y += RowHeight(i);
    }
}

void CTableWidget::OnChildAction(const char* action, CWidget* sender)
{
    CSelfHold hold(this);
    CWidget::OnChildAction(action, sender);
    // Only the table's own bar repositions cells; other children's value changes go through the
    // base alone.
    if (sender && sender == m_Scroll.get() && strcasecmp(action, "value_changed") == 0) UpdateCellOffsets();
}

// ---- input -----------------------------------------------------------------------------------------

CTableWidget::Body CTableWidget::VisibleBody() const
{
    // Without clipping the body is unbounded; clipping limits it to the widget's height, and a
    // staying title cuts it to the span between the title and the last shown row.
    const float inf = std::numeric_limits<float>::infinity();
    Body body{-inf, inf};
    if (GetFlags() & FlagClipDraw) body = Body{0, m_Size.y};
    if (TitleStays())
    {
        float shown = 0;
        for (size_t i = 0; i < size_t(m_TableHeight); ++i) shown += RowHeight(i);
        body.top = std::max(body.top, RowHeight(0));
        body.bottom = std::min(body.bottom, shown);
    }
    return body;
}

std::pair<size_t, size_t> CTableWidget::RowsWithin(float from, float to) const
{
    // Returns [first, end) of the rows whose span meets [from, to), walking down from the scroll
    // origin; a staying title is skipped but its height still counts. Example: rows of 20, scroll
    // 30, title staying, from 25 to 26: row 1 spans -10..10 and is passed, row 2 spans 10..30, so
    // the result is (2, 3).
    const size_t rows = m_Rows.size();
    size_t i = TitleStays() ? 1 : 0;
    float top = -ScrollValue();
    for (size_t k = 0; k < i; ++k) top += RowHeight(k);
    // A row ending exactly at from is passed, so a touching edge does not count.
    while (i < rows && top + RowHeight(i) <= from)
    {
        top += RowHeight(i);
        ++i;
    }
    const size_t first = i;
    while (i < rows && top < to)
    {
        top += RowHeight(i);
        ++i;
    }
    return std::make_pair(first, i);
}

int CTableWidget::CellUnder(size_t row, const IntVector& pos) const
{
    // A handler reached from an earlier row may have changed the grid.
    if (row >= m_Rows.size()) return -1;
    for (size_t j = 0; j < m_Rows[row].size(); ++j)
    {
        const CCell& cell = m_Rows[row][j];
        // The first cell whose content quad holds the point wins.
        if (cell.content && IsInsideQuad(cell.content->GetPoly(), pos)) return int(j);
    }
    return -1;
}

void CTableWidget::RefreshChildLists() const
{
    // The lists are rebuilt only when the subtree version has moved since the last build;
    // m_ListsKnown covers the first call.
    if (m_ListsKnown && m_ListsVersion == GetSubtreeVersion()) return;
    m_Others.clear();
    m_Subscribers.clear();
    for (const CWidgetPtr& child : GetWidgets())
    {
        // A cell widget can still be a subscriber: the second list holds every child with a
        // broadcast mask.
        if (!m_CellWidgets.count(child.get())) m_Others.push_back(child.get());
        if (child->GetChildrenBroadcastMask()) m_Subscribers.push_back(child.get());
    }
    m_ListsVersion = GetSubtreeVersion();
    m_ListsKnown = true;
}

bool CTableWidget::Route(const MouseEvent& e, const IntVector& pos, bool broadcast)
{
    CSelfHold hold(this);
    RefreshChildLists();
    Candidates children;
    // Broadcasts skip hit testing and go to every subscriber.
    if (broadcast) return RouteBroadcastThrough(e, pos);
    // The table's own children, then the cells that can be seen at the point: the title's, or the
    // body's rows there. Cells scrolled out of sight (under the title, beyond the shown rows) take
    // nothing. Layers order them as the children list does; within a layer the other children come
    // first and the cells last row first, as a table's Load adds them.
    children.assign(m_Others.begin(), m_Others.end());
    for (size_t row : RowsAt(pos))
        for (size_t j = m_Rows[row].size(); j-- > 0;)
        {
            const CCell& cell = m_Rows[row][j];
            // A cell whose widget has left the table, as a handler may cause, takes no event.
            if (cell.content && cell.content->GetParentWidget() == this) children.push_back(cell.content);
            if (cell.back && cell.back->GetParentWidget() == this) children.push_back(cell.back);
        }
    std::stable_sort(children.begin(), children.end(),
                     [](const CWidgetPtr& a, const CWidgetPtr& b) { return a->GetLayer() > b->GetLayer(); });
    for (const CWidgetPtr& child : children)
    {
        if (child->GetFlags() & (FlagDisabled | FlagDead)) continue;
        if (!IsInsideQuad(child->GetPoly(), pos)) continue;
        // The first child to handle the event ends the walk.
        if (RouteMouseToChild(*child, e, pos, false)) return true;
    }
    return false;
}

bool CTableWidget::RouteBroadcastThrough(const MouseEvent& e, const IntVector& pos)
{
    // Only children whose subtree subscribes to something can take a broadcast.
    CSelfHold hold(this);
    RefreshChildLists();
    // Copied so a handler that rebuilds the cached lists does not disturb the walk.
    const Candidates children(m_Subscribers.begin(), m_Subscribers.end());
    bool handled = false;
    for (const CWidgetPtr& child : children)
        if (!(child->GetFlags() & (FlagDisabled | FlagDead)))
            handled |= RouteMouseToChild(*child, e, pos, true);
    return handled;
}

std::vector<size_t> CTableWidget::RowsAt(const IntVector& pos) const
{
    std::vector<size_t> rows;
    if (m_Rows.empty()) return rows;
    // A staying title takes the points within its own height before the body is checked.
    if (TitleStays() && pos.y >= 0 && float(pos.y) < RowHeight(0))
    {
        rows.push_back(0);
        return rows;
    }
    const Body body = VisibleBody();
    if (float(pos.y) < body.top || float(pos.y) >= body.bottom) return rows;
    // A one-pixel band at the point; rows are listed last first, matching the order Route builds.
    const std::pair<size_t, size_t> band = RowsWithin(float(pos.y), float(pos.y) + 1);
    for (size_t i = band.second; i-- > band.first;) rows.push_back(i);
    return rows;
}

bool CTableWidget::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    return Route(MouseEvent{MouseEvent::Move, BroadcastOnMouseMove, LeftButton, 0, modifiers}, pos,
                 broadcast);
}

bool CTableWidget::OnMouseDown(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    // Selection happens before routing, so "row_selected" reaches the parent before the cell sees
    // the press; only a point over a cell's content selects.
    if (m_EnableSelection)
        for (size_t row : RowsAt(pos))
            if (CellUnder(row, pos) >= 0) SelectRow(int(row));
    return Route(MouseEvent{MouseEvent::Down, BroadcastOnMouseDown, button, 0, modifiers}, pos, broadcast);
}

bool CTableWidget::OnMouseUp(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    return Route(MouseEvent{MouseEvent::Up, BroadcastOnMouseUp, button, 0, modifiers}, pos, broadcast);
}

bool CTableWidget::OnDoubleClick(const IntVector& pos, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    // The parent hears "table_double_click" for each body row under the point before the cells get
    // the event; the title row never reports.
    for (size_t row : RowsAt(pos))
        if (!(m_HasTitle && row == 0) && CellUnder(row, pos) >= 0)
            if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("table_double_click", this);
    return Route(MouseEvent{MouseEvent::DoubleClick, BroadcastOnDoubleClick, LeftButton, 0, modifiers}, pos,
                 broadcast);
}

bool CTableWidget::OnMouseWheel(const IntVector& pos, int steps, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    if (Route(MouseEvent{MouseEvent::Wheel, BroadcastOnMouseWheel, LeftButton, steps, modifiers}, pos,
              broadcast))
        return true;
    // When no child takes the wheel, the bar scrolls the table; a present bar claims the event
    // even while disabled.
    if (!m_Scroll) return false;
    const boost::intrusive_ptr<CScrollWidget> scroll = m_Scroll;
    scroll->OnMouseWheel(scroll->AdaptPos(pos), steps, modifiers, broadcast);
    return true;
}

// ---- loading ---------------------------------------------------------------------------------------

void CTableWidget::BuildLinePieces(const StringA88& name)
{
    // Earlier pieces are cleared first, so a failed or empty name leaves the table with no grid.
    m_DrawLines = false;
    for (graphics::CImage& piece : m_LinePieces) piece = graphics::CImage();
    if (name.empty()) return;
    graphics::CImage strip(name);
    if (!strip.GetTexture())
    {
        WarnOnce("lines image", name.c_str(), "names no texture");
        return;
    }
    const IntVector size = strip.GetTextureSize();
    if (size.x < MinLinesImageWidth)
    {
        // Its fifteenths, less a pixel at each side, would have no width.
        WarnOnce("lines image", name.c_str(), "is under 45 pixels wide; the table draws no grid");
        return;
    }
    // Each piece is one slice of the strip, read one pixel in from each side: a 90-pixel strip in
    // fifteenths gives 6-pixel slices read as 4 pixels, the k-th starting at origin x + 6k + 1.
    const int width = size.x / LinePieces;
    const misc::ShortRect origin = strip.GetSourceRect();
    // The pieces are copies of the strip and carry this flag setting.
    strip.SetFlags(graphics::CImage::FlagIntDest);
    for (int k = 0; k < LinePieces; ++k)
    {
        graphics::CImage& piece = m_LinePieces[size_t(k)];
        piece = strip;
        piece.SetSourceRect(misc::IntRect(origin.x + k * width + 1, origin.y, width - 2, size.y));
    }
    m_DrawLines = true;
}

void CTableWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    // The old cells go first, and the templates are copied so ReloadRow can use them after the
    // caller's copy is gone.
    ClearTable();
    m_SavedTemplates = std::make_shared<const core::CSettingsGroup>(templates);
    const core::HeldGroupPtrT held = FindTemplate(element, templates, "table_template");
    const core::CSettingsGroup& t = *held;

    m_DefaultBackImage = StringA88();
    t.ReadFixedString(StringA88("default_back_image"), m_DefaultBackImage);
    StringA88 lines;
    t.ReadFixedString(StringA88("lines_image"), lines);
    BuildLinePieces(lines);

    // The current table_height is passed as the default, so a reload without the key keeps it.
    m_TableHeight = ReadIntClamped(element, "table_height", m_TableHeight, kKind, LoadingId(*this, element));
    element.ReadBool(StringA88("has_title"), m_HasTitle);
    element.ReadBool(StringA88("enable_selection"), m_EnableSelection);
    m_SelectionBack = StringA88();
    element.ReadFixedString(StringA88("selection_back"), m_SelectionBack);
    // The element's selection_back wins over the template's default_selection_back.
    if (m_SelectionBack.empty()) t.ReadFixedString(StringA88("default_selection_back"), m_SelectionBack);

    // A bar is made only when the template names a scroll template.
    if (!t.GetValue(StringA88("scroll_template")).empty())
    {
        // A bar of an earlier load would stay drawn and take input beside the new one.
        if (m_Scroll)
        {
            RemoveWidget(m_Scroll.get());
            PurgeDeadWidgets();
        }
        m_Scroll = new CScrollWidget();
        m_Scroll->Load(t, templates);
        // It starts hidden and disabled; UpdateScroll enables it once the rows exceed
        // table_height.
        m_Scroll->AddFlags(FlagHidden | FlagDisabled);
        m_Scroll->SetButtonValue(kScrollButtonStep);
    }

    m_SavedRows.clear();
    const core::HeldGroupPtrT rows = FindNamedChild(element, "rows");
    for (const core::SettingsGroupPtrT& row : misc::SnapshotOf(rows->GetChildren()))
    {
        if (row->GetId() != "row") continue;
        // Each row is kept by value for ReloadRow.
        m_SavedRows.push_back(*row);
        AppendRow(*row, templates, LoadingId(*this, element));
        // Title cells are hit before the cells that scroll under them.
        if (m_HasTitle && m_Rows.size() == 1)
            for (const CCell& cell : m_Rows[0])
                for (CWidget* w : {static_cast<CWidget*>(cell.back.get()), cell.content.get()})
                    if (w) w->SetLayer(LayerAlwaysOnTop);
    }
    // Loaded rows are padded with empty cells to the column count, so they share one length; rows
    // added later by LoadRow are not padded.
    for (Row& row : m_Rows) row.resize(size_t(m_CellsCount.x));

    FitCells();
    if (m_Scroll)
    {
        const boost::intrusive_ptr<CScrollWidget> scroll = m_Scroll;
        // The bar is reset to the top, pinned to the right edge and added after the cells;
        // UpdateScroll then sets its range and place.
        scroll->SetValue(0);
        scroll->SetAnchors(kScrollAnchors);
        scroll->SetOffset(m_Size.x - scroll->GetSize().x, 0);
        scroll->SetSize(0, m_Size.y);
        AddWidget(scroll);
        UpdateScroll();
    }
    // Common keys are read after the table is built.
    CWidget::Load(element, templates);
}

// ---- drawing ---------------------------------------------------------------------------------------

const graphics::CImage& CTableWidget::GetLinePiece(int k) const
{
    static const graphics::CImage none;
    // Indices outside the pieces get an empty image.
    return k >= 0 && k < LinePieces ? m_LinePieces[size_t(k)] : none;
}

void CTableWidget::DrawRow(graphics::CRenderer* renderer, const Row& row) const
{
    // Each back is drawn before its content, so the content lies on top.
    for (const CCell& cell : row)
    {
        if (cell.back) cell.back->Draw(renderer);
        if (cell.content) cell.content->Draw(renderer);
    }
}

void CTableWidget::DrawPiece(graphics::CRenderer* renderer, int piece, float x, float y, float w,
                             float h) const
{
    // Piece indices as the draw calls place them: 0 to 3 the corners, 4 and 6 the left and right
    // ends of a row line, 5 and 7 the top and bottom ends of a column line, 8 a crossing, 9 to 12
    // the top, bottom, left and right edges, 13 a row line and 14 a column line.
    m_LinePieces[size_t(piece)].Draw(*renderer, FloatRect(x, y, w, h));
}

void CTableWidget::DoDraw(graphics::CRenderer* renderer)
{
    // The other children as the base draws them; the cells, hidden, are drawn below.
    DrawDebugOutline(renderer);
    RefreshChildLists();
    Candidates others(m_Others.begin(), m_Others.end());
    for (auto it = others.rbegin(); it != others.rend(); ++it)
        if (!((*it)->GetFlags() & FlagHidden)) (*it)->Draw(renderer);
    if (m_Rows.empty()) return;
    // A cell's drawing may run a script that changes the rows: they are drawn from a snapshot.
    const auto shown = misc::SnapshotOf(m_Rows);
    const size_t columns = size_t(std::max(0, m_CellsCount.x));
    // W is the grid width, H the height of all rows and V the visible height: the first
    // table_height rows, or H when no cap applies (a cap of 0 or less, or not fewer rows than the
    // cap). Example: 10 rows of 20 and table_height 4 give H = 200 and V = 80.
    float W = 0, H = 0, V = 0;
    for (size_t j = 0; j < columns; ++j) W += ColumnWidth(j);
    for (size_t i = 0; i < m_Rows.size(); ++i)
    {
        H += RowHeight(i);
        if (i < size_t(m_TableHeight)) V += RowHeight(i);
    }
    if (!(m_TableHeight > 0 && m_TableHeight < int(m_Rows.size()))) V = H;

    const bool title = TitleStays();
    if (title)
    {
        DrawRow(renderer, shown[0]);
        if (m_DrawLines) DrawTitleLines(renderer, W, V);
        renderer->PushState();
        renderer->SetClipPoly(misc::Poly4FromRect(FloatRect(0, RowHeight(0), W, V - RowHeight(0))));
    }
    const Body body = VisibleBody();
    // Rows outside the body would be clipped away whole: they are not drawn at all. Upper rows lie
    // over lower ones.
    const std::pair<size_t, size_t> rows = RowsWithin(body.top, body.bottom);
    // The end is capped by the snapshot's size, as the count taken from the live table may exceed
    // it.
    for (size_t i = std::min(rows.second, shown.size()); i-- > rows.first;) DrawRow(renderer, shown[i]);
    if (m_DrawLines) DrawGrid(renderer, W, V, H, body);
    // The clip pushed for the title is popped only after the grid, so body lines stay below the
    // title.
    if (title) renderer->PopState();
}

void CTableWidget::DrawTitleLines(graphics::CRenderer* renderer, float W, float V) const
{
    const graphics::CImage& any = m_LinePieces[0];
    // p is a piece's width and t the strip's height; lines are centred on boundaries by half of
    // each, rounded down.
    const float p = float(any.GetSourceRect().width), t = float(any.GetTextureSize().y);
    const float halfP = float(int(p) / 2), halfT = float(int(t) / 2);
    // The title's lower line is centred on its bottom edge.
    const float h0 = RowHeight(0), line = h0 - halfT;
    DrawPiece(renderer, 9, 0, 0, W, t);
    DrawPiece(renderer, 11, 0, 0, p, V);
    DrawPiece(renderer, 12, W - p, 0, p, V);
    DrawPiece(renderer, 13, 0, line, W, t);
    const size_t columns = size_t(std::max(0, m_CellsCount.x));
    float x = 0;
    // Column separators within the title, with a crossing where each meets the title's line.
    for (size_t j = 0; j + 1 < columns; ++j)
    {
        x += ColumnWidth(j);
        DrawPiece(renderer, 14, x - halfP, 0, p, h0);
        DrawPiece(renderer, 8, x - halfP, line, p, t);
    }
    // The row-line ends come last so they lie over the frame's left and right edges.
    DrawPiece(renderer, 4, 0, line, p, t);
    DrawPiece(renderer, 6, W - p, line, p, t);
}

void CTableWidget::DrawGrid(graphics::CRenderer* renderer, float W, float V, float H, const Body& body) const
{
    const graphics::CImage& any = m_LinePieces[0];
    const float p = float(any.GetSourceRect().width), t = float(any.GetTextureSize().y);
    const float halfP = float(int(p) / 2), halfT = float(int(t) / 2);
    const float s = ScrollValue();
    const size_t columns = size_t(std::max(0, m_CellsCount.x));

    // Inner boundaries: the columns', and the rows' whose line meets the body (the others are clipped).
    boost::container::small_vector<float, 16> xs;
    float x = 0;
    // Example of the filter below: with t 4 and a body from 20 to 100, a boundary at 19 draws from
    // 17 to 21 and is kept; the walk stops at the first line starting at or past 100.
    for (size_t j = 0; j + 1 < columns; ++j) xs.push_back(x += ColumnWidth(j));
    boost::container::small_vector<float, 64> ys;
    float y = -s;
    for (size_t i = 0; i + 1 < m_Rows.size(); ++i)
    {
        y += RowHeight(i);
        if (y - halfT + t > body.top && y - halfT < body.bottom) ys.push_back(y);
        if (y - halfT >= body.bottom) break;
    }

    for (float b : ys) DrawPiece(renderer, 13, 0, b - halfT, W, t);
    // Column lines run from the scrolled top over the height of every row.
    for (float b : xs) DrawPiece(renderer, 14, b - halfP, -s, p, H);
    // The drawing order layers the pieces: inner lines, then crossings, the outer frame, the ends
    // of inner lines on the frame, and the corners last, on top.
    for (float by : ys)
        for (float bx : xs) DrawPiece(renderer, 8, bx - halfP, by - halfT, p, t);
    DrawPiece(renderer, 9, 0, 0, W, t);
    DrawPiece(renderer, 10, 0, V - t, W, t);
    DrawPiece(renderer, 11, 0, 0, p, V);
    DrawPiece(renderer, 12, W - p, 0, p, V);
    for (float b : xs)
    {
        DrawPiece(renderer, 5, b - halfP, 0, p, t);
        DrawPiece(renderer, 7, b - halfP, V - t, p, t);
    }
    for (float b : ys)
    {
        DrawPiece(renderer, 4, 0, b - halfT, p, t);
        DrawPiece(renderer, 6, W - p, b - halfT, p, t);
    }
    DrawPiece(renderer, 0, 0, 0, p, t);
    DrawPiece(renderer, 1, W - p, 0, p, t);
    DrawPiece(renderer, 2, 0, V - t, p, t);
    DrawPiece(renderer, 3, W - p, V - t, p, t);
}

} // namespace ko::gui
