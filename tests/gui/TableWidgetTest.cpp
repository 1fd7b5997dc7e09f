// The table through real mouse messages and on the memory sink: column widths from the cells and the
// flexible columns, the title row over rows that scroll by pixels, selection and double clicks (only
// where a cell can be seen), rows added, removed and reloaded, the 15-piece grid probed pixel by pixel,
// and broken definitions.
#include "support/GuiHarness.h"

#include "core/settings/Settings.h"
#include "gui/BaseWindow.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/ScrollWidget.h"
#include "gui/widgets/TableWidget.h"

namespace ko::test
{
namespace
{
using gui::CBaseWidget;
using gui::CScrollWidget;
using gui::CTableWidget;
using gui::CTableWidgetPtr;
using misc::FloatVector;
using misc::IntRect;
typedef std::vector<std::string> Events;

const uint32_t kBack = 0xFF303030u, kSelection = 0xFF6060C0u, kOverflow = 0xFFFF00FFu;

// One colour per piece of the grid strip.
const uint32_t kPiece[15] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu,
                             0xFFFF8000u, 0xFF8000FFu, 0xFF0080FFu, 0xFFFFFFFFu, 0xFF800000u,
                             0xFF008000u, 0xFF000080u, 0xFF808000u, 0xFF008080u, 0xFFC0C0C0u};

// Row i's own background.
uint32_t RowColour(int i)
{
    return 0xFF000000u | uint32_t(40 + 15 * i) << 16 | uint32_t(200 - 10 * i) << 8 | 0x20u;
}

// Collects the table's own reports; the scroll bar's and the cells' pass by.
class TableLog : public ActionLog
{
public:
    void OnChildAction(const char* action, CWidget* sender) override
    {
        const std::string a(action);
        if (a == "row_selected" || a == "table_double_click") ActionLog::OnChildAction(action, sender);
    }
};

// Pieces 6 wide (4 drawn, a pixel off each side) and 4 high. The scroll bar is 16 wide.
const char* const kTemplates =
    "<GUITemplates>"
    "<table_template id='grid' default_back_image='back' default_selection_back='sel' lines_image='lines'"
    " scroll_template='bar'/>"
    "<table_template id='framed' default_back_image='back' lines_image='lines'/>"
    "<table_template id='plain' default_back_image='back' default_selection_back='sel'/>"
    "<table_template id='scrolled' default_back_image='back' default_selection_back='sel'"
    " scroll_template='bar'/>"
    "<table_template id='thin' lines_image='thin'/>"
    "<table_template id='narrow' lines_image='narrow'/>"
    "<table_template id='enough' lines_image='enough'/>"
    "<table_template id='lost' lines_image='nowhere'/>"
    "<scroll_template id='bar' thumb_image='thumb' back_image='track' top_image='arrow' "
    "bottom_image='arrow'/>"
    "<label_template id='caption' font='blocks'/>"
    "</GUITemplates>";

// A "rows" child of n rows; cell(i, j) gives the attributes (and inner elements) of each cell.
std::string Rows(int n, int columns, const std::function<std::string(int, int)>& cell)
{
    std::string xml = "<named_object name='rows'><rows>";
    for (int i = 0; i < n; ++i)
    {
        xml += "<row>";
        for (int j = 0; j < columns; ++j) xml += cell(i, j);
        xml += "</row>";
    }
    return xml + "</rows></named_object>";
}

// Cells of the given widths, 20 high, each row on its own background.
std::string Coloured(int n, std::vector<int> widths, const std::string& extra = "")
{
    return Rows(n, int(widths.size()),
                [widths, extra](int i, int j)
                {
                    return "<cell width='" + std::to_string(widths[size_t(j)]) +
                           "' height='20' back_image='row" + std::to_string(i) + "'" + extra + "/>";
                });
}

class Tables : public LoggedWindowTest<TableLog>
{
protected:
    void SetUp() override
    {
        LoggedWindowTest::SetUp();
        if (HasFatalFailure()) return;
        gui::WidgetFactory::Instance().Register(StringA88("probe_widget"), &gui::CreateWidget<ProbeWidget>);
        // Backgrounds are box images: 3 x 3 tiles any size in whole pixels.
        Texture("back", 3, 3, kBack);
        Texture("sel", 3, 3, kSelection);
        Texture("over", 3, 3, kOverflow);
        for (int i = 0; i < 12; ++i) Texture("row" + std::to_string(i), 3, 3, RowColour(i));
        Texture("lines", 90, 4, [](int x, int) { return kPiece[x / 6]; });
        Texture("thin", 10, 4, 0xFF123456u);
        Texture("narrow", 44, 4, 0xFF123456u);
        Texture("enough", 45, 4, 0xFF654321u);
        Texture("track", 16, 32, 0xFF102030u);
        Texture("thumb", 64, 16, 0xFFC0C000u);
        Texture("arrow", 48, 12, 0xFF00A000u);
        Font();
        OpenWindow();
    }

    // A table from its element, through the factory, at (x, 100).
    CTableWidgetPtr Make(const std::string& attributes, const std::string& inner, int x = 100)
    {
        const core::CSettingsGroup& e = Xml("<table_widget id='table' x='" + std::to_string(x) +
                                            "' y='100' " + attributes + ">" + inner + "</table_widget>");
        gui::CWidgetPtr w = gui::WidgetFactory::Instance().Create(StringA88("table_widget"));
        CTableWidgetPtr table(dynamic_cast<CTableWidget*>(w.get()));
        EXPECT_TRUE(table);
        if (!table) return table;
        table->Load(e, Xml(kTemplates));
        log->AddWidget(table);
        return table;
    }

    // The offset of row i (its first cell's content).
    float RowY(const CTableWidget& t, int i) const { return t.GetCell(i, 0)->GetOffset().y; }
    // The texture name shown behind cell (i, j), by its colour.
    uint32_t BackColour(const CTableWidget& t, int i, int j)
    {
        const graphics::CImage& image = t.GetRows()[size_t(i)][size_t(j)].back->GetImage();
        for (const auto& [name, colour] :
             std::map<std::string, uint32_t>{{"back", kBack}, {"sel", kSelection}})
            if (image.GetTexture() == m_Textures.GetItem(name.c_str())) return colour;
        for (int k = 0; k < 12; ++k)
            if (image.GetTexture() == m_Textures.GetItem(("row" + std::to_string(k)).c_str()))
                return RowColour(k);
        return 0;
    }
};

// ---- layout ----------------------------------------------------------------------------------------

TEST_F(Tables, FactoryMakesAnEmptyTableThatClipsItsDrawing)
{
    gui::CWidgetPtr w = gui::WidgetFactory::Instance().Create(StringA88("table_widget"));
    auto* table = dynamic_cast<CTableWidget*>(w.get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetFlags(), CBaseWidget::FlagClipDraw);
    EXPECT_EQ(table->GetCellsCount(), misc::IntVector(0, 0));
    EXPECT_EQ(table->GetSelectedRow(), -1);
    EXPECT_EQ(table->GetScroll(), nullptr);
    EXPECT_FALSE(table->HasTitle());
    EXPECT_FALSE(table->IsSelectionEnabled());
    EXPECT_EQ(table->GetPreferredSize(), FloatVector(0, 0));
    EXPECT_EQ(table->GetCell(0, 0), nullptr);
}

// Preferred widths add the fixed columns to the width the flexible ones need for their shares; a given
// width beyond the fixed columns is shared by weight.
TEST_F(Tables, ColumnWidthsFromTheCellsAndTheFlexibleShares)
{
    struct Case
    {
        std::vector<int> widths, flex;
        const char* templ;
        float preferred;
        float given;
        std::vector<float> columns;
    };
    const Case cases[] = {
        {{50, 30}, {0, 1}, "plain", 80, 200, {50, 150}},
        {{50, 30}, {0, 1}, "scrolled", 96, 200, {50, 150}}, // the bar is counted, but off while all rows show
        {{30, 30}, {1, 2}, "plain", 90, 90, {30, 60}},
        {{30, 30}, {1, 2}, "plain", 90, 300, {100, 200}},
        {{40, 25}, {0, 0}, "plain", 65, 300, {40, 25}},  // no flexible column: the rest stays unused
        {{30, 30}, {-3, 1}, "plain", 60, 100, {30, 70}}, // a weight below 0 is no weight
    };
    for (const Case& c : cases)
    {
        auto cell = [&c](int j)
        {
            return "<cell width='" + std::to_string(c.widths[size_t(j)]) + "' height='10' flex='" +
                   std::to_string(c.flex[size_t(j)]) + "'/>";
        };
        CTableWidgetPtr t = Make("table_template='" + std::string(c.templ) + "'",
                                 Rows(2, 2, [&cell](int, int j) { return cell(j); }));
        SCOPED_TRACE(std::to_string(c.widths[0]) + "/" + std::to_string(c.flex[1]) + " " + c.templ);
        // Loading lays the table out at its preferred size.
        EXPECT_EQ(t->GetSize(), FloatVector(c.preferred, 20));
        // So does FitCells after rows added one by one.
        CTableWidgetPtr byRows(new CTableWidget());
        for (int i = 0; i < 2; ++i)
            byRows->LoadRow(Xml("<row>" + cell(0) + cell(1) + "</row>"), Xml(kTemplates));
        const float bar = std::string(c.templ) == "scrolled" ? 16 : 0;
        EXPECT_EQ(byRows->GetPreferredSize(), FloatVector(c.preferred - bar, 20));
        byRows->FitCells();
        EXPECT_EQ(byRows->GetSize(), FloatVector(c.preferred - bar, 20));
        t->SetSize(c.given, 20);
        EXPECT_EQ(t->GetColumnWidths(), c.columns);
        // Each cell takes its column's width and its row's height, and sits where its column starts.
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
            {
                const CTableWidget::CCell& cell = t->GetRows()[size_t(i)][size_t(j)];
                EXPECT_EQ(cell.size, FloatVector(c.columns[size_t(j)], 10));
                EXPECT_EQ(cell.content->GetSize(), cell.size);
                EXPECT_EQ(cell.back->GetSize(), cell.size);
                const FloatVector at(j == 0 ? 0 : c.columns[0], float(10 * i));
                EXPECT_EQ(cell.content->GetOffset(), at);
                EXPECT_EQ(cell.back->GetOffset(), at);
            }
    }
}

// Cells are hidden children of the table, their backgrounds box images; a title row stays on top.
TEST_F(Tables, CellsAreHiddenChildrenOverTheirBackgrounds)
{
    CTableWidgetPtr t =
        Make("table_template='plain' has_title='true' table_height='2'",
             Rows(3, 2, [](int i, int) { return i == 1 ? "<cell back_image='row1'/>" : "<cell/>"; }));
    ASSERT_EQ(t->GetCellsCount(), misc::IntVector(2, 3));
    EXPECT_EQ(t->GetWidgets().size(), 12u);
    for (const CTableWidget::Row& row : t->GetRows())
        for (const CTableWidget::CCell& cell : row)
        {
            EXPECT_EQ(cell.content->GetParentWidget(), t.get());
            EXPECT_EQ(cell.back->GetParentWidget(), t.get());
            EXPECT_TRUE(cell.content->GetFlags() & CBaseWidget::FlagHidden);
            EXPECT_TRUE(cell.back->GetFlags() & CBaseWidget::FlagHidden);
            EXPECT_EQ(cell.back->GetImage().GetFlags(), 3u);
        }
    EXPECT_EQ(t->GetRows()[1][0].backImage, StringA88("row1"));
    EXPECT_EQ(t->GetRows()[2][0].backImage, StringA88("back"));
    EXPECT_EQ(t->GetRows()[0][1].content->GetLayer(), gui::CWidget::LayerAlwaysOnTop);
    EXPECT_NE(t->GetRows()[1][1].content->GetLayer(), gui::CWidget::LayerAlwaysOnTop);
}

// Ten rows of 20 under a title, three shown: the bar runs over the 180 pixels below the title, a page of
// 40, 8 a notch; row 0 stays at the top while the others move by the value.
TEST_F(Tables, TheTitleStaysWhileTheRowsScrollByPixels)
{
    CTableWidgetPtr t =
        Make("table_template='scrolled' has_title='true' table_height='3'", Coloured(10, {40, 60}));
    CScrollWidget* bar = t->GetScroll();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(t->GetSize(), FloatVector(116, 60));
    EXPECT_EQ(bar->GetMaxValue(), 180.0f);
    EXPECT_EQ(bar->GetPageSize(), 40.0f);
    EXPECT_EQ(bar->GetWheelStep(), 8.0f);
    EXPECT_EQ(bar->GetButtonValue(), 35.0f);
    EXPECT_EQ(bar->GetFlags() & (CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled), 0);
    EXPECT_EQ(bar->GetOffset(), FloatVector(100, 20));
    EXPECT_EQ(bar->GetSize(), FloatVector(16, 40));
    EXPECT_EQ(bar->GetAnchors(), 14);
    EXPECT_EQ(bar->GetParentWidget(), t.get());
    // Fixed columns keep their widths whether the bar is on or not.
    EXPECT_EQ(t->GetColumnWidths(), (std::vector<float>{40, 60}));

    bar->SetValue(30);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(RowY(*t, i), i == 0 ? 0.0f : float(20 * i - 30)) << i;
    EXPECT_EQ(t->GetCell(3, 1)->GetOffset(), FloatVector(40, 30));
    bar->SetValue(1000);
    EXPECT_EQ(RowY(*t, 9), 180.0f - 140.0f);

    // With every row shown the bar is off and the rows stay where they are.
    CTableWidgetPtr all = Make("table_template='scrolled' has_title='true'", Coloured(4, {40}));
    EXPECT_EQ(all->GetScroll()->GetFlags() & (CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled), 3);
    EXPECT_EQ(all->GetSize(), FloatVector(56, 80));
    EXPECT_EQ(RowY(*all, 3), 60.0f);

    // Rows taken out of a scrolled table until all show: the bar goes off, and what is left of its
    // value (scaled down with its maximum) moves the rows no more than it moves the grid.
    for (int i = 0; i < 7; ++i) t->RemoveRow(9 - i);
    t->FitCells();
    EXPECT_EQ(bar->GetFlags() & CBaseWidget::FlagDisabled, CBaseWidget::FlagDisabled);
    EXPECT_GT(bar->GetValue(), 0.0f);
    EXPECT_EQ(RowY(*t, 1), 20.0f);
    EXPECT_EQ(RowY(*t, 2), 40.0f);
}

// Loading again replaces the grid, the saved rows and the scroll bar.
TEST_F(Tables, LoadingAgainReplacesTheGridAndTheBar)
{
    CTableWidgetPtr t = Make("table_template='scrolled' table_height='2'", Coloured(5, {40, 40}));
    gui::CScrollWidget* first = t->GetScroll();
    ASSERT_NE(first, nullptr);
    t->Load(Xml("<table_widget id='table' table_template='scrolled' table_height='2'>" + Coloured(3, {40}) +
                "</table_widget>"),
            Xml(kTemplates));
    EXPECT_NE(t->GetScroll(), first);
    EXPECT_EQ(t->GetCellsCount(), misc::IntVector(1, 3));
    // Three cells over their backgrounds, and one bar.
    EXPECT_EQ(t->GetWidgets().size(), 7u);
    int bars = 0;
    for (const gui::CWidgetPtr& w : t->GetWidgets()) bars += dynamic_cast<CScrollWidget*>(w.get()) != nullptr;
    EXPECT_EQ(bars, 1);
    t->ReloadRow(4); // the first load's rows are gone
    EXPECT_EQ(t->GetCellsCount(), misc::IntVector(1, 3));
    Frame();
}

// ---- input -----------------------------------------------------------------------------------------

// A notch towards the user scrolls the rows up by the wheel step; the title does not move.
TEST_F(Tables, AWheelNotchMovesTheBodyEightPixels)
{
    CTableWidgetPtr t =
        Make("table_template='scrolled' has_title='true' table_height='3'", Coloured(10, {40, 60}));
    t->GetScroll()->SetValue(40);
    Frame();
    EXPECT_EQ(LitBox(RowColour(0)), IntRect(100, 100, 100, 20));
    EXPECT_EQ(LitBox(RowColour(3)), IntRect(100, 120, 100, 20));
    EXPECT_EQ(LitBox(RowColour(4)), IntRect(100, 140, 100, 20));

    Wheel(150, 130, -120);
    Frame();
    EXPECT_EQ(t->GetScroll()->GetValue(), 48.0f);
    EXPECT_EQ(LitBox(RowColour(0)), IntRect(100, 100, 100, 20));
    EXPECT_EQ(LitBox(RowColour(3)), IntRect(100, 120, 100, 12));
    EXPECT_EQ(LitBox(RowColour(4)), IntRect(100, 132, 100, 20));
    EXPECT_EQ(LitBox(RowColour(5)), IntRect(100, 152, 100, 8));

    Wheel(150, 110, 120); // over the title: the same bar
    Frame();
    EXPECT_EQ(t->GetScroll()->GetValue(), 40.0f);
    EXPECT_EQ(LitBox(RowColour(4)), IntRect(100, 140, 100, 20));
}

// A press selects the row under it: its cells take the selection background, the row before gets its
// own again, and each move is reported. The title row is never selected.
TEST_F(Tables, APressSelectsTheRowUnderThePointer)
{
    CTableWidgetPtr t =
        Make("table_template='plain' has_title='true' enable_selection='true'", Coloured(8, {40, 60}));
    Click(150, 150); // row 2
    Frame();
    EXPECT_EQ(t->GetSelectedRow(), 2);
    EXPECT_EQ(LitBox(kSelection), IntRect(100, 140, 100, 20));
    EXPECT_EQ(BackColour(*t, 2, 1), kSelection);
    EXPECT_EQ(t->GetRows()[2][1].back->GetImage().GetFlags(), 3u);

    Click(120, 210); // row 5
    Frame();
    EXPECT_EQ(t->GetSelectedRow(), 5);
    EXPECT_EQ(LitBox(kSelection), IntRect(100, 200, 100, 20));
    EXPECT_EQ(LitBox(RowColour(2)), IntRect(100, 140, 100, 20));
    EXPECT_EQ(t->GetRows()[2][0].back->GetImage().GetFlags(), 3u);

    Click(120, 210); // the selected row again
    Click(150, 110); // the title
    t->SelectRow(0);
    t->SelectRow(8);
    t->SelectRow(-1);
    Frame();
    EXPECT_EQ(t->GetSelectedRow(), 5);
    EXPECT_EQ(log->actions, (Events{"row_selected table", "row_selected table"}));

    // Without "enable_selection" presses select nothing; SelectRow still does.
    CTableWidgetPtr off = Make("table_template='plain'", Coloured(3, {40}), 400);
    Click(420, 130);
    Frame();
    EXPECT_EQ(off->GetSelectedRow(), -1);
    off->SelectRow(0);
    EXPECT_EQ(off->GetSelectedRow(), 0);
    EXPECT_EQ(log->actions.size(), 3u);
}

// A double click on a cell is reported once, one on the title not at all.
TEST_F(Tables, DoubleClicksOnCellsAreReportedButNotOnTheTitle)
{
    CTableWidgetPtr t = Make("table_template='plain' has_title='true'", Coloured(4, {40, 60}));
    DoubleClick(150, 110);
    Frame();
    EXPECT_TRUE(log->actions.empty());
    DoubleClick(150, 150);
    Frame();
    EXPECT_EQ(log->actions, (Events{"table_double_click table"}));
    DoubleClick(250, 150); // beside the table
    Frame();
    EXPECT_EQ(log->actions.size(), 1u);
}

// Scrolled rows under the title or out of the body are hidden: presses and double clicks there reach
// the title's cells only, select nothing and report nothing.
TEST_F(Tables, OnlyCellsInSightTakeThePointer)
{
    CTableWidgetPtr t = Make(
        "table_template='scrolled' has_title='true' table_height='3' enable_selection='true'",
        Rows(10, 1,
             [](int i, int) {
                 return "<cell><probe_widget id='p" + std::to_string(i) + "' width='40' height='20'/></cell>";
             }));
    t->GetScroll()->SetValue(30); // row 1 lies wholly under the title, row 2 half
    auto probe = [&t](int i) {
        return static_cast<ProbeWidget*>(
            t->GetCell(i, 0)->GetWidget(StringA88("p" + std::to_string(i))).get());
    };

    struct Case
    {
        int y;        // in the table
        int downs[3]; // presses seen by the probes of rows 0, 1 and 2
        int selected;
        int reports;
    };
    const Case cases[] = {
        {5, {1, 0, 0}, -1, 0},  // the title over row 1
        {15, {1, 0, 0}, -1, 0}, // the title over the hidden half of row 2
        {25, {0, 0, 1}, 2, 1},  // the shown half of row 2
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.y);
        for (int i = 0; i < 3; ++i) probe(i)->events.clear();
        log->actions.clear();
        Press(120, 100 + c.y);
        Frame();
        for (int i = 0; i < 3; ++i)
        {
            int downs = 0;
            for (const std::string& e : probe(i)->events) downs += e.rfind("down", 0) == 0 && e.back() != 'b';
            EXPECT_EQ(downs, c.downs[i]) << "row " << i;
        }
        EXPECT_EQ(t->GetSelectedRow(), c.selected);
        Release(120, 100 + c.y);
        DoubleClick(120, 100 + c.y);
        Frame();
        int reports = 0;
        for (const std::string& a : log->actions) reports += a == "table_double_click table";
        EXPECT_EQ(reports, c.reports);
    }
}

// Broadcasts reach subscribers in every cell, in sight or not, and in cells that gained them later; the
// table draws each cell in sight once, the others not at all, and its other children as the base does.
TEST_F(Tables, BroadcastsReachEveryCellAndCellsInSightAreDrawnOnce)
{
    CTableWidgetPtr t = Make("table_template='scrolled' has_title='true' table_height='3'",
                             Rows(10, 1,
                                  [](int i, int) {
                                      return "<cell><probe_widget id='p" + std::to_string(i) +
                                             "' width='40' height='20'/></cell>";
                                  }));
    t->GetScroll()->SetValue(40); // rows 3 and 4 in the body
    auto probe = [&t](int i) {
        return static_cast<ProbeWidget*>(
            t->GetCell(i, 0)->GetWidget(StringA88("p" + std::to_string(i))).get());
    };
    Frame();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(probe(i)->draws, i == 0 || i == 3 || i == 4 ? 1 : 0) << i;

    boost::intrusive_ptr<ProbeWidget> far(
        new ProbeWidget("far", gui::CWidget::LayerTop, gui::CWidget::BroadcastOnMouseUp));
    Click(600, 600); // nothing subscribes yet
    Frame();
    t->GetCell(8, 0)->AddWidget(far);
    boost::intrusive_ptr<ProbeWidget> beside(new ProbeWidget("beside"));
    beside->SetOffset(60, 0);
    beside->SetSize(10, 10);
    t->AddWidget(beside);
    Click(600, 600);
    Frame();
    ASSERT_EQ(far->events.size(), 1u);
    EXPECT_EQ(far->events[0].substr(0, 3), "up ");
    EXPECT_EQ(far->events[0].back(), 'b');
    EXPECT_EQ(beside->draws, 1);

    t->GetCell(8, 0)->RemoveWidget(far.get());
    Frame();
    Click(600, 600);
    Frame();
    EXPECT_EQ(far->events.size(), 1u);
}

// ---- rows ------------------------------------------------------------------------------------------

// LoadRow appends a row without laying it out; FitCells does. A longer row grows the column count and
// leaves the earlier rows' new positions empty.
TEST_F(Tables, LoadRowThenFitCells)
{
    CTableWidgetPtr t = Make("table_template='plain'", Coloured(2, {30, 40}));
    const core::CSettingsGroup& row =
        Xml("<row><cell width='10' height='30'/><cell width='50' height='30'>"
            "<label_widget label_template='caption' text='AB'/></cell><cell width='20' height='5'/></row>");
    const core::CSettingsGroup& templates = Xml(kTemplates);
    t->LoadRow(row, templates);
    EXPECT_EQ(t->GetCellsCount(), misc::IntVector(3, 3));
    EXPECT_EQ(t->GetWidgets().size(), 14u);
    EXPECT_EQ(t->GetCell(0, 2), nullptr);
    ASSERT_NE(t->GetCell(2, 1), nullptr);
    EXPECT_EQ(t->GetSize(), FloatVector(70, 40)); // not laid out yet
    EXPECT_EQ(
        CountLog("table_widget \"table\" LoadRow: row 2 has 3 cells, more than the 2 columns before it"), 1);
    Frame(); // sizes it does not have yet count as 0

    t->FitCells();
    EXPECT_EQ(t->GetSize(), FloatVector(100, 70));
    EXPECT_EQ(t->GetColumnWidths(), (std::vector<float>{30, 50, 20}));
    EXPECT_EQ(t->GetRowHeights(), (std::vector<float>{20, 20, 30}));
    EXPECT_EQ(t->GetCell(2, 2)->GetOffset(), FloatVector(80, 40));
    auto* label = dynamic_cast<gui::CLabelWidget*>(t->GetCell(2, 1)->GetWidgets()[0].get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), u"AB");
    EXPECT_NE(label->GetFont(), nullptr);
    Frame();
    EXPECT_EQ(LitBox(kBack), IntRect(100, 140, 100, 30));
}

// The selection stays on its row when a row above goes, and goes with its row; the rows below move up
// by the height of the row taken out.
TEST_F(Tables, RemoveRowKeepsTheSelectionOnItsRow)
{
    // Rows 10, 20, ..., 60 high, each on its own background.
    CTableWidgetPtr t = Make("table_template='plain' enable_selection='true'",
                             Rows(6, 2,
                                  [](int i, int)
                                  {
                                      return "<cell width='30' height='" + std::to_string(10 * (i + 1)) +
                                             "' back_image='row" + std::to_string(i) + "'/>";
                                  }));
    t->SelectRow(3);
    t->RemoveRow(1); // above the selection
    EXPECT_EQ(t->GetSelectedRow(), 2);
    EXPECT_EQ(t->GetCellsCount(), misc::IntVector(2, 5));
    EXPECT_EQ(t->GetWidgets().size(), 20u);
    EXPECT_EQ(BackColour(*t, 2, 0), kSelection);
    const float tops[] = {0, 10, 40, 80, 130};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(RowY(*t, i), tops[i]) << i;

    t->SelectRow(4); // the old row gets its own background back
    EXPECT_EQ(BackColour(*t, 2, 0), RowColour(3));
    EXPECT_EQ(BackColour(*t, 2, 1), RowColour(3));
    EXPECT_EQ(BackColour(*t, 3, 0), RowColour(4));
    EXPECT_EQ(BackColour(*t, 4, 0), kSelection);

    t->RemoveRow(4); // the selected row
    EXPECT_EQ(t->GetSelectedRow(), -1);
    t->SelectRow(3);
    EXPECT_EQ(t->GetSelectedRow(), 3);
    EXPECT_EQ(BackColour(*t, 2, 0), RowColour(3));
    EXPECT_EQ(log->actions.size(), 3u);
    Frame();

    // The last row: the columns follow the longest row left.
    CTableWidgetPtr ragged = Make("table_template='plain'", Coloured(1, {30, 30}), 400);
    ragged->LoadRow(Xml("<row><cell width='10' height='10'/></row>"), Xml(kTemplates));
    ragged->RemoveRow(0);
    EXPECT_EQ(ragged->GetCellsCount(), misc::IntVector(1, 1));
    ragged->RemoveRow(0);
    EXPECT_EQ(ragged->GetCellsCount(), misc::IntVector(0, 0));
    EXPECT_TRUE(ragged->GetWidgets().empty());
    Frame();
}

// ReloadRow appends again a row of the last Load with the templates of that Load, which it keeps even
// when the settings they came from are gone.
TEST_F(Tables, ReloadRowAfterTheSettingsAreReloaded)
{
    auto parse = [](const std::string& text)
    {
        auto tree = std::make_unique<core::CSettings>();
        const std::string document = "<?xml version=\"1.0\"?>" + text;
        EXPECT_TRUE(core::ParseSettingsXml(*tree, document.data(), document.size()));
        return tree;
    };
    std::unique_ptr<core::CSettings> gui =
        parse("<table_widget id='table' table_template='plain'>" +
              Rows(3, 1,
                   [](int i, int)
                   {
                       return "<cell back_image='row" + std::to_string(i) +
                              "'><label_widget label_template='caption' text='R" + std::to_string(i) +
                              "'/></cell>";
                   }) +
              "</table_widget>");
    std::unique_ptr<core::CSettings> templates = parse(kTemplates);
    CTableWidgetPtr t(new CTableWidget());
    t->Load(gui->GetFirstChild(), templates->GetFirstChild());
    log->AddWidget(t);
    gui.reset();
    templates.reset();

    t->ReloadRow(1);
    t->ReloadRow(3); // beyond the saved rows
    t->FitCells();
    ASSERT_EQ(t->GetCellsCount(), misc::IntVector(1, 4));
    auto* label = dynamic_cast<gui::CLabelWidget*>(t->GetCell(3, 0)->GetWidgets()[0].get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), u"R1");
    EXPECT_NE(label->GetFont(), nullptr); // the label template was found
    EXPECT_EQ(t->GetRows()[3][0].backImage, StringA88("row1"));
    EXPECT_EQ(t->GetRowHeights()[3], 16.0f);
    Frame();
}

// ---- drawing ---------------------------------------------------------------------------------------

// The grid of a 40 + 60 + 50 by 3 x 20 table at (100, 100): each piece where the strip's table puts it.
TEST_F(Tables, GridPiecesAtCornersCrossingsAndLineEnds)
{
    CTableWidgetPtr t = Make("table_template='framed'",
                             Rows(3, 3,
                                  [](int, int j)
                                  {
                                      const int w[] = {40, 60, 50};
                                      return "<cell width='" + std::to_string(w[j]) + "' height='20'/>";
                                  }));
    for (int k = 0; k < 15; ++k) EXPECT_EQ(t->GetLinePiece(k).GetSourceRect().x, 6 * k + 1) << k;
    Frame();
    struct Probe
    {
        int x, y, piece;
    };
    const Probe probes[] = {
        {1, 1, 0},     {147, 1, 1},      {1, 57, 2},    {148, 58, 3}, // corners
        {1, 19, 4},    {148, 38, 4 + 2}, {39, 0, 5},    {99, 3, 5},   // line ends
        {39, 58, 7},   {39, 19, 8},      {98, 41, 8},   {20, 1, 9},   // crossings, top edge
        {70, 58, 10},  {2, 30, 11},      {149, 50, 12}, {20, 18, 13}, // edges, inner horizontal
        {130, 41, 13}, {38, 10, 14},     {101, 50, 14},               // inner lines
    };
    for (const Probe& p : probes)
        EXPECT_EQ(Px(100 + p.x, 100 + p.y), kPiece[p.piece]) << p.x << "," << p.y << " piece " << p.piece;
    EXPECT_EQ(Px(120, 110), kBack);             // a cell
    EXPECT_EQ(Px(100 + 150, 110), 0xFF000000u); // the grid ends with the columns
}

// Under a title the frame and the title's line stay while the inner lines move with the rows.
TEST_F(Tables, TheTitleLineStaysAndTheInnerLinesMoveWithTheScroll)
{
    CTableWidgetPtr t = Make("table_template='grid' has_title='true' table_height='4'",
                             Rows(10, 3,
                                  [](int, int j)
                                  {
                                      const int w[] = {40, 60, 50};
                                      return "<cell width='" + std::to_string(w[j]) + "' height='20'/>";
                                  }));
    ASSERT_EQ(t->GetSize(), FloatVector(166, 80));
    struct Probe
    {
        int x, y;
        uint32_t still, scrolled; // by 0 and by 6
    };
    const Probe probes[] = {
        {20, 1, kPiece[9], kPiece[9]},    // the top edge
        {20, 18, kPiece[13], kPiece[13]}, // the title's line
        {20, 19, kPiece[13], kPiece[13]},
        {39, 10, kPiece[14], kPiece[14]}, // a vertical line through the title
        {39, 18, kPiece[8], kPiece[8]},   // its crossing with the title's line
        {1, 18, kPiece[4], kPiece[4]},    // the ends of the title's line
        {148, 18, kPiece[6], kPiece[6]},
        {20, 21, kPiece[13], kBack},     // the line's lower half under row 1 moves off
        {20, 39, kPiece[13], kBack},     // the line under row 1 ...
        {20, 33, kBack, kPiece[13]},     // ... moves up by 6
        {39, 33, kPiece[14], kPiece[8]}, // so does its crossing
        {1, 39, kPiece[4], kPiece[11]},  // and its ends
        {1, 33, kPiece[11], kPiece[4]},
        {148, 33, kPiece[12], kPiece[6]},
        {20, 77, kPiece[10], kPiece[10]}, // the bottom edge, its corners and line ends stay
        {1, 77, kPiece[2], kPiece[2]},
        {148, 77, kPiece[3], kPiece[3]},
        {39, 77, kPiece[7], kPiece[7]},
        {1, 50, kPiece[11], kPiece[11]}, // the side edges
        {149, 50, kPiece[12], kPiece[12]},
    };
    Frame();
    for (const Probe& p : probes)
        EXPECT_EQ(Px(100 + p.x, 100 + p.y), p.still) << p.x << "," << p.y << " still";
    t->GetScroll()->SetValue(6);
    Frame();
    for (const Probe& p : probes)
        EXPECT_EQ(Px(100 + p.x, 100 + p.y), p.scrolled) << p.x << "," << p.y << " scrolled";
}

// The table draws its rows itself, the last first, so a cell reaching below its row lies over the
// next row's cells.
TEST_F(Tables, UpperRowsAreDrawnOverLowerOnes)
{
    CTableWidgetPtr t =
        Make("table_template='plain'",
             Rows(3, 1,
                  [](int i, int)
                  {
                      std::string cell =
                          "<cell width='40' height='20' back_image='row" + std::to_string(i) + "'>";
                      if (i == 1)
                          cell += "<image_widget image='over' abs_pos='true' width='10' height='30'/>";
                      return cell + "</cell>";
                  }));
    Frame();
    EXPECT_EQ(LitBox(kOverflow), IntRect(100, 120, 10, 30));
    EXPECT_EQ(Px(120, 145), RowColour(2));
}

// ---- broken definitions ----------------------------------------------------------------------------

TEST_F(Tables, BrokenDefinitionsAndCallsOutsideTheGrid)
{
    struct Case
    {
        const char* what;
        std::string attributes;
        std::function<void(CTableWidget&)> act;
        const char* warning; // the line the case logs, or none
    };
    const std::string three = Coloured(3, {30, 30});
    const Case cases[] = {
        {"no template", "", [](CTableWidget&) {}, nullptr},
        {"a template that is not there", "table_template='absent'", [](CTableWidget&) {},
         "[gui][2]: table_template \"absent\" names no template"},
        {"a lines image 10 pixels wide", "table_template='thin'", [](CTableWidget&) {},
         "[gui][2]: lines image \"thin\" is under 45 pixels wide; the table draws no grid"},
        {"a lines image 44 pixels wide", "table_template='narrow'", [](CTableWidget&) {},
         "lines image \"narrow\" is under 45 pixels wide"},
        {"a lines image of no texture", "table_template='lost'", [](CTableWidget&) {},
         "[gui][2]: lines image \"nowhere\" names no texture"},
        {"a shorter row", "table_template='plain'",
         [this](CTableWidget& t)
         {
             t.LoadRow(Xml("<row><cell width='5' height='5'/></row>"), Xml(kTemplates));
             EXPECT_EQ(t.GetCell(3, 1), nullptr);
         },
         "[gui][2]: table_widget \"table\" LoadRow: row 3 has 1 cells and the table 2 columns"},
        {"a longer row", "table_template='plain'",
         [this](CTableWidget& t)
         {
             t.LoadRow(Xml("<row><cell/><cell/><cell/></row>"), Xml(kTemplates));
             EXPECT_EQ(t.GetCell(0, 2), nullptr);
             t.FitCells();
         },
         "[gui][2]: table_widget \"table\" LoadRow: row 3 has 3 cells, more than the 2 columns before it"},
        {"rows of different lengths", "table_template='framed'",
         [this](CTableWidget& t)
         {
             t.Load(Xml("<table_widget id='table' table_template='framed' enable_selection='true'>"
                        "<named_object name='rows'><rows><row><cell width='10' height='10'/></row>"
                        "<row><cell width='10' height='10'/><cell width='20' height='10'/><cell width='5' "
                        "height='10'/></row><row/></rows></named_object></table_widget>"),
                    Xml(kTemplates));
             EXPECT_EQ(t.GetCellsCount(), misc::IntVector(3, 3));
             EXPECT_EQ(t.GetCell(0, 1), nullptr); // padded
             EXPECT_EQ(t.GetCell(2, 0), nullptr);
             EXPECT_EQ(t.GetSize(), FloatVector(35, 20));
             t.SelectRow(0);
             t.SelectRow(2);
             EXPECT_EQ(t.GetSelectedRow(), 2);
         },
         nullptr},
        {"cells outside the grid", "table_template='plain'",
         [](CTableWidget& t)
         {
             for (auto [row, column] : {std::pair(-1, 0), std::pair(0, -1), std::pair(3, 0), std::pair(0, 2)})
                 EXPECT_EQ(t.GetCell(row, column), nullptr) << row << "," << column;
         },
         nullptr},
        {"RemoveRow(-1)", "table_template='plain'", [](CTableWidget& t) { t.RemoveRow(-1); },
         "[gui][2]: table_widget \"table\" RemoveRow: row -1 is outside its 3 rows; ignored"},
        {"RemoveRow(rows)", "table_template='plain'", [](CTableWidget& t) { t.RemoveRow(3); },
         "[gui][2]: table_widget \"table\" RemoveRow: row 3 is outside its 3 rows; ignored"},
        {"ReloadRow(999)", "table_template='plain'", [](CTableWidget& t) { t.ReloadRow(999); }, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Log.clear();
        gui::ResetGuiWarningsForTests();
        CTableWidgetPtr t = Make(c.attributes, three);
        const size_t children = t->GetWidgets().size();
        c.act(*t);
        Frame();
        Frame();
        if (c.warning)
        {
            EXPECT_EQ(CountLog(c.warning), 1);
        }
        EXPECT_EQ(CountLog("[gui][2]"), c.warning ? 1 : 0);
        EXPECT_EQ(CountLog("[gui][3]"), 0);
        if (std::string(c.what).rfind("Re", 0) == 0 || std::string(c.what) == "cells outside the grid")
        {
            EXPECT_EQ(t->GetCellsCount(), misc::IntVector(2, 3));
            EXPECT_EQ(t->GetWidgets().size(), children);
        }
        log->RemoveWidget(t.get());
    }
}

// A strip narrower than 45 pixels draws no grid (and says so once); one of 45 draws pieces 1 wide.
TEST_F(Tables, AStripUnder45PixelsDrawsNoGrid)
{
    CTableWidgetPtr thin = Make("table_template='thin'", Coloured(2, {30}));
    CTableWidgetPtr again = Make("table_template='thin'", Coloured(2, {30}), 200);
    CTableWidgetPtr enough = Make("table_template='enough'", Coloured(2, {30}), 300);
    Frame();
    EXPECT_EQ(CountLog("lines image \"thin\""), 1);
    EXPECT_EQ(LitBox(0xFF123456u), IntRect(0, 0, 0, 0));
    EXPECT_EQ(LitBox(0xFF654321u), IntRect(300, 100, 30, 40)); // the frame and the line between the rows
    EXPECT_EQ(enough->GetLinePiece(14).GetSourceRect().width, 1);
    EXPECT_EQ(LitBox(RowColour(0), 300, 0, 1024, 768), IntRect(301, 104, 28, 14));
}

} // namespace
} // namespace ko::test
