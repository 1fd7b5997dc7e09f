// A grid of cells in rows and columns, each cell a container widget over its own background picture.
// Columns take their cells' preferred widths ("flex" columns share what is left), rows the height of
// their tallest cell; a 15-piece strip draws the grid lines. An optional title row stays put while the
// rows below it scroll by pixels; whole rows can be selected and double clicks on cells are reported.
#pragma once

#include "core/settings/SettingsGroup.h"
#include "graphics/images/Image.h"
#include "gui/Widget.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace ko::gui
{

class CImageWidget;
class CScrollWidget;

class CTableWidget : public CWidget
{
public:
    // One grid position. A default record (null widgets) stands where a row declared no cell.
    struct CCell
    {
        CWidgetPtr content; // the cell's widgets are its children
        boost::intrusive_ptr<CImageWidget> back;
        int flex = 0;           // the column's share weight; 0 = fixed
        StringA88 backImage;    // the cell's own background, restored on deselection
        misc::FloatVector size; // as the layout last gave it
    };
    typedef std::vector<CCell> Row;

    enum
    {
        LinePieces = 15,
        // A strip narrower than this leaves pieces without pixels.
        MinLinesImageWidth = 3 * LinePieces,
    };

    CTableWidget() : CTableWidget(StringA88(), LayerTop, 0) {}
    CTableWidget(const StringA88& id, uint32_t layer, int broadcastMask);
    ~CTableWidget() override;

    void SetSize(float width, float height) override;
    misc::FloatVector GetPreferredSize() const override;
    void OnChildAction(const char* action, CWidget* sender) override;
    bool OnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnDoubleClick(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseWheel(const misc::IntVector& pos, int steps, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoDraw(graphics::CRenderer* renderer) override;
    // Tells the parent "row_selected".
    virtual void OnRowSelected();

    // The content of a cell; null outside the grid or where the position holds no cell.
    CWidget* GetCell(int row, int column);
    const CWidget* GetCell(int row, int column) const;
    // (columns, rows).
    misc::IntVector GetCellsCount() const { return m_CellsCount; }
    int GetSelectedRow() const { return m_SelectedRow; }
    // Moves the selection; rows outside the grid, the selected row and a title row are ignored.
    void SelectRow(int row);
    // Appends one row built from a "row" element; FitCells lays the table out afterwards.
    void LoadRow(const core::CSettingsGroup& row, const core::CSettingsGroup& templates);
    // Appends again the row element that the last Load read at that position.
    void ReloadRow(unsigned index);
    // Takes a row out; the selection follows its row or is cleared with it.
    void RemoveRow(int index);
    // Lays the table out at its preferred size.
    void FitCells();
    void ClearTable();

    const std::vector<Row>& GetRows() const { return m_Rows; }
    const std::vector<float>& GetColumnWidths() const { return m_ColumnWidths; }
    const std::vector<float>& GetRowHeights() const { return m_RowHeights; }
    int GetTableHeight() const { return m_TableHeight; }
    bool HasTitle() const { return m_HasTitle; }
    bool IsSelectionEnabled() const { return m_EnableSelection; }
    CScrollWidget* GetScroll() const { return m_Scroll.get(); }
    // Piece k of the grid strip; an empty image outside 0 to 14.
    const graphics::CImage& GetLinePiece(int k) const;

protected:
    bool RouteBroadcastThrough(const MouseEvent& event, const misc::IntVector& pos) override;

private:
    // The part of the table that shows scrolled rows, in its own space.
    struct Body
    {
        float top, bottom;
    };

    // id names the table in warnings (while it loads it has not taken its element's id yet).
    void AppendRow(const core::CSettingsGroup& row, const core::CSettingsGroup& templates,
                   const std::string& id);
    void UpdateScroll();
    void UpdateCellOffsets();
    // source: the group that named the strip, for the warnings.
    void BuildLinePieces(const StringA88& name, const core::CSettingsGroup& source);
    void RemoveCellWidgets(const Row& row);
    float ColumnWidth(size_t column) const;
    float RowHeight(size_t row) const;
    // The scroll value the rows move by: 0 unless an enabled scroll bar exists.
    float ScrollValue() const;
    // True while row 0 stays put over rows that scroll under it.
    bool TitleStays() const;
    Body VisibleBody() const;
    // The rows whose band [top, top + height) meets [from, to), with the scroll applied.
    std::pair<size_t, size_t> RowsWithin(float from, float to) const;
    // The rows whose cells can be seen at a point: the title's where it stays, else the body's there.
    std::vector<size_t> RowsAt(const misc::IntVector& pos) const;
    // The column of the row's cell whose content holds the point, -1 for none.
    int CellUnder(size_t row, const misc::IntVector& pos) const;
    // The children lists below, brought up to date with the subtree.
    void RefreshChildLists() const;
    // Mouse events go only to the children that can take them: the hit test reaches cells in sight.
    bool Route(const MouseEvent& event, const misc::IntVector& pos, bool broadcast);
    void DrawRow(graphics::CRenderer* renderer, const Row& row) const;
    void DrawPiece(graphics::CRenderer* renderer, int piece, float x, float y, float w, float h) const;
    void DrawTitleLines(graphics::CRenderer* renderer, float W, float V) const;
    void DrawGrid(graphics::CRenderer* renderer, float W, float V, float H, const Body& body) const;

    std::vector<Row> m_Rows;
    StringA88 m_DefaultBackImage;
    std::string m_DefaultBackImageFile; // where the default was named
    misc::IntVector m_CellsCount;
    std::vector<float> m_ColumnWidths;
    std::vector<float> m_RowHeights;
    int m_TableHeight = 0;
    boost::intrusive_ptr<CScrollWidget> m_Scroll;
    bool m_HasTitle = false;
    bool m_EnableSelection = false;
    StringA88 m_SelectionBack;
    int m_SelectedRow = -1;
    std::array<graphics::CImage, LinePieces> m_LinePieces;
    bool m_DrawLines = false;
    // The row elements of the last Load and its templates, kept for ReloadRow. Copies share the
    // original's children, so they outlive a reload of the settings they came from.
    std::vector<core::CSettingsGroup> m_SavedRows;
    std::shared_ptr<const core::CSettingsGroup> m_SavedTemplates;
    // The content and back widgets of every cell, to tell them from the table's other children.
    std::unordered_set<const CWidget*> m_CellWidgets;
    // The children that are not cells, and those whose subtree subscribes to a broadcast, in list order;
    // kept while the subtree version stands (a change of the children list changes it).
    mutable std::vector<CWidget*> m_Others;
    mutable std::vector<CWidget*> m_Subscribers;
    mutable uint32_t m_ListsVersion = 0;
    mutable bool m_ListsKnown = false;
};

typedef boost::intrusive_ptr<CTableWidget> CTableWidgetPtr;

} // namespace ko::gui
