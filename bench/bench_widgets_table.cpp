// The table widget on the 1024 x 768 memory sink: 10,000 rows of three label cells, the first a title,
// 25 rows shown ("table_height"), scrolled to the middle, in a window under the widget manager.
// Measured apart, in CPU microseconds per operation: the frame (Update and Draw), Update alone, Draw
// alone, the floor (the same visible rows, their backgrounds, texts and grid lines drawn straight with
// RenderTexture and RenderString under the same clip), an empty scene, and a wheel notch and a mouse
// move as window messages through the manager's HandleMessage.
// Targets: frame under 3 ms; Draw within 1.5 x the floor; a wheel notch or a mouse move under 1 ms.
#include "BenchWidgets.h"

#include "core/settings/Settings.h"
#include "gui/BaseWindow.h"
#include "gui/StandardWidgets.h"
#include "gui/WidgetManager.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/ScrollWidget.h"
#include "gui/widgets/TableWidget.h"
#include "platform/win32/Win32Constants.h"

#include <chrono>

using namespace ko;
using gui::CTableWidget;
using misc::FloatRect;

namespace
{

// kShown has to match table_height='25' in the XML below. BuildFloor sums the first kShown row
// heights, title row included, to get the height of the table's visible area.
constexpr int kRows = 10000, kColumns = 3, kShown = 25;

platform::LPARAM Point(int x, int y)
{
    // Packs x into the low 16 bits and y into the high 16 bits, as mouse messages carry them. For
    // example, Point(200, 300) = 300 << 16 | 200 = 19661000. Coordinates outside 0..65535 wrap to
    // 16 bits.
    return platform::LPARAM((uint32_t(uint16_t(y)) << 16) | uint16_t(x));
}

// The single fixture shared by every benchmark. The table, its scroll position and the manager's
// state carry over from one benchmark to the next.
struct TableBench
{
    bench::WidgetScene scene;
    core::CSettings gui, templates;
    gui::CWidgetManager manager;
    boost::intrusive_ptr<gui::CBaseWindow> window;
    boost::intrusive_ptr<CTableWidget> table;
    graphics::CTexture* back = nullptr;
    graphics::CTexture* lines = nullptr;
    // The direct-draw version of the visible table, recorded once by BuildFloor and replayed by
    // TableFloor.
    bench::Floor floor;
    double loadSeconds = 0;

    TableBench()
    {
        // Backgrounds larger than a cell stretch as one quad; the grid strip has pieces 4 x 2.
        back =
            scene.Texture("cell", 128, 32, [](int x, int y) { return 0xFF203040u + uint32_t((x ^ y) & 7); });
        // There are 15 grid pieces across the 90-pixel strip, each 6 pixels wide. The line lambda
        // in BuildFloor takes the inner 4 columns of each piece.
        lines = scene.Texture("grid", 90, 2, [](int x, int) { return 0xFF000000u | uint32_t(x * 0x020406); });
        scene.Texture("track", 16, 64, [](int, int) { return 0xFF404040u; });
        scene.Texture("thumb", 64, 16, [](int, int) { return 0xFFC0C0C0u; });
        scene.Texture("arrow", 64, 16, [](int, int) { return 0xFF808080u; });
        // Registration happens before the template XML and the table are parsed and loaded.
        gui::RegisterStandardWidgets();

        std::string t = "<?xml version=\"1.0\"?><GUITemplates>"
                        "<table_template id='table' default_back_image='cell' lines_image='grid'"
                        " scroll_template='bar'/>"
                        "<scroll_template id='bar' thumb_image='thumb' back_image='track' top_image='arrow'"
                        " bottom_image='arrow'/>"
                        "<label_template id='text' font='default'/></GUITemplates>";
        core::ParseSettingsXml(templates, t.data(), t.size());
        // has_title='true' makes row 0 the title row, which is why that row's cells read "Column
        // j".
        std::string x = "<?xml version=\"1.0\"?><table_widget table_template='table' x='40' y='60'"
                        " has_title='true' table_height='25'><named_object name='rows'><rows>";
        for (int i = 0; i < kRows; ++i)
        {
            x += "<row>";
            for (int j = 0; j < kColumns; ++j)
            {
                // The texts go into the attribute unescaped; they contain no quotes or ampersands.
                const std::string text = i == 0 ? "Column " + std::to_string(j)
                                                : "Row " + std::to_string(i) + " cell " + std::to_string(j);
                x += "<cell><label_widget label_template='text' text='" + text + "'/></cell>";
            }
            x += "</row>";
        }
        x += "</rows></named_object></table_widget>";
        core::ParseSettingsXml(gui, x.data(), x.size());

        // Only Load is timed. Building and parsing the XML string above are not, and main prints
        // the result next to the table's size.
        const auto start = std::chrono::steady_clock::now();
        table = new CTableWidget();
        table->Load(gui.GetFirstChild(), templates.GetFirstChild());
        loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        gui::CScrollWidget* bar = table->GetScroll();
        // Places the scroll value halfway between 0 and GetMaxValue() - GetPageSize().
        bar->SetValue((bar->GetMaxValue() - bar->GetPageSize()) / 2);

        window = new gui::CBaseWindow(StringA88("main"));
        window->SetSize(1024, 768);
        window->AddWidget(table);
        manager.SetViewport(FloatRect(0, 0, 1024, 768), misc::FloatVector(1, 1));
        manager.SetMainWindow(core::MainWindowPtr(window.get()));
        // BuildFloor runs after this first Update and reads the positions, widths and heights the
        // table has at that point.
        manager.Update();
        BuildFloor();
    }

    ~TableBench()
    {
        // The manager is cleared before the fixture drops its own references to the table and the
        // window.
        manager.Clear();
        table.reset();
        window.reset();
    }

    // What the table shows, drawn straight: the title, the rows in the body last first under the body's
    // clip, then the grid lines, all where the table puts them.
    void BuildFloor()
    {
        const misc::FloatVector at = table->GetAbsPos(true);
        const std::vector<float>& widths = table->GetColumnWidths();
        const std::vector<float>& heights = table->GetRowHeights();
        const float s = table->GetScroll()->GetValue();
        // W is the sum of the column widths. V is the height of the first kShown rows, title
        // included. H is the height of all rows.
        float W = 0, V = 0, H = 0;
        for (float w : widths) W += w;
        for (size_t i = 0; i < heights.size(); ++i) H += heights[i], V += i < size_t(kShown) ? heights[i] : 0;
        const float h0 = heights[0];
        // For row i, each cell's background is stretched over the cell's size at the content's
        // position. The content's first child is then treated as the label, and its text is drawn
        // at its own position.
        auto row = [&](size_t i)
        {
            for (size_t j = 0; j < table->GetRows()[i].size(); ++j)
            {
                const CTableWidget::CCell& cell = table->GetRows()[i][j];
                const misc::FloatVector p = cell.content->GetAbsPos(true);
                floor.Quad(back, FloatRect(p.x, p.y, cell.size.x, cell.size.y));
                const auto* label =
                    static_cast<const gui::CLabelWidget*>(cell.content->GetWidgets()[0].get());
                const misc::FloatVector q = label->GetAbsPos(true);
                floor.Text(label->GetText(), q.x, q.y);
            }
        };
        const graphics::CImage& piece = table->GetLinePiece(0);
        // p is one piece's source width, used as the thickness of vertical lines. t is the strip's
        // height, used as the thickness of horizontal lines.
        const float p = float(piece.GetSourceRect().width), t = float(piece.GetTextureSize().y);
        const int pw = 90 / 15;
        // k picks grid piece k (source x = 6k + 1, width 4). x and y are relative to the table's
        // absolute position.
        auto line = [&](int k, float x, float y, float w, float h)
        {
            floor.Quad(lines, FloatRect(at.x + x, at.y + y, w, h),
                       misc::ShortRect(short(k * pw + 1), 0, short(pw - 2), short(t)));
        };
        std::vector<float> xs;
        float x = 0;
        // These are the inner column boundaries, one fewer than the columns. Widths 100, 150, 120
        // give xs = {100, 250}.
        for (size_t j = 0; j + 1 < widths.size(); ++j) xs.push_back(x += widths[j]);

        // The title row and its lines are drawn before the clip is set, so scrolling never hides
        // them.
        row(0);
        line(9, 0, 0, W, t), line(11, 0, 0, p, V), line(12, W - p, 0, p, V), line(13, 0, h0 - 1, W, t);
        for (float b : xs) line(14, b - 2, 0, p, h0), line(8, b - 2, h0 - 1, p, t);
        line(4, 0, h0 - 1, p, t), line(6, W - p, h0 - 1, p, t);
        // The clip covers the body only: from just below the title, height V - h0.
        floor.Clip(FloatRect(at.x, at.y + h0, W, V - h0));
        std::vector<float> ys;
        float top = -s;
        size_t first = 0, last = 0;
        for (size_t i = 0; i < heights.size(); ++i)
        {
            // A row is visible when its bottom passes h0 and its top is above V. Row 0 is skipped,
            // so first == 0 means "not set yet". If every row is 20 high with s = 100000, rows
            // 5001 to 5024 qualify, giving first = 5001 and last = 5025.
            if (i > 0 && top + heights[i] > h0 && top < V) last = i + 1, first = first ? first : i;
            top += heights[i];
            // Keeps a row's bottom edge only if the line drawn at top - 1, t thick, reaches into
            // the body.
            if (i + 1 < heights.size() && top - 1 + t > h0 && top - 1 < V) ys.push_back(top);
        }
        // Draws from last - 1 down to first, the order the table's own comment gives.
        for (size_t i = last; i-- > first;) row(i);
        for (float b : ys) line(13, 0, b - 1, W, t);
        // Column separators start at -s and run the full content height H. The body clip cuts them
        // down to the visible part.
        for (float b : xs) line(14, b - 2, -s, p, H);
        for (float by : ys)
            for (float bx : xs) line(8, bx - 2, by - 1, p, t);
        // After the body lines, the outer edges, their joints with the separators and rows, and
        // finally the four corners are drawn over them.
        line(9, 0, 0, W, t), line(10, 0, V - t, W, t), line(11, 0, 0, p, V), line(12, W - p, 0, p, V);
        for (float b : xs) line(5, b - 2, 0, p, t), line(7, b - 2, V - t, p, t);
        for (float b : ys) line(4, 0, b - 1, p, t), line(6, W - p, b - 1, p, t);
        line(0, 0, 0, p, t), line(1, W - p, 0, p, t), line(2, 0, V - t, p, t), line(3, W - p, V - t, p, t);
        floor.Unclip();
    }

    void Draw()
    {
        // When BeginScene fails, the iteration still counts but draws nothing.
        if (!scene.renderer->BeginScene()) return;
        manager.Draw(*scene.renderer);
        scene.renderer->EndScene();
    }
};

TableBench& Bench()
{
    // Built on first use. main calls Bench() before any benchmark runs, so no benchmark pays for
    // the setup.
    static TableBench bench;
    return bench;
}

void TableFrame(benchmark::State& state)
{
    TableBench& b = Bench();
    for (auto _ : state)
    {
        b.manager.Update();
        b.Draw();
    }
}

void TableUpdate(benchmark::State& state)
{
    TableBench& b = Bench();
    // Update runs with no Draw, so its cost can be read apart from the frame.
    for (auto _ : state) b.manager.Update();
}

void TableDraw(benchmark::State& state)
{
    TableBench& b = Bench();
    for (auto _ : state) b.Draw();
}

void TableFloor(benchmark::State& state)
{
    TableBench& b = Bench();
    for (auto _ : state)
    {
        // Replays the recorded quads and texts under the same clip, with no widget code in
        // between.
        if (!b.scene.renderer->BeginScene()) continue;
        b.floor.Draw(*b.scene.renderer, b.scene.font);
        b.scene.renderer->EndScene();
    }
}

// A scene with nothing in it: clearing the target and presenting it, which every frame above pays.
void EmptyScene(benchmark::State& state)
{
    TableBench& b = Bench();
    for (auto _ : state)
    {
        if (!b.scene.renderer->BeginScene()) continue;
        b.scene.renderer->EndScene();
    }
}

// A notch one way, then the other: the table stays in the middle.
void TableWheelNotch(benchmark::State& state)
{
    TableBench& b = Bench();
    int direction = 1;
    for (auto _ : state)
    {
        // The first notch has delta -120, then +120, -120 and so on. After an even number of
        // iterations the table ends back where it started. The delta sits in WPARAM's high word:
        // -120 becomes 0xFF88 << 16.
        direction = -direction;
        b.manager.HandleMessage(nullptr, platform::WM_MOUSEWHEEL,
                                platform::WPARAM(uint16_t(int16_t(120 * direction))) << 16, Point(200, 300));
    }
}

// The pointer over the rows, a few pixels further each time.
void TableMouseMove(benchmark::State& state)
{
    TableBench& b = Bench();
    int i = 0;
    for (auto _ : state)
    {
        ++i;
        // x moves through 60..359 and y through 100..499, so successive moves land on different
        // points.
        b.manager.HandleMessage(nullptr, platform::WM_MOUSEMOVE, 0,
                                Point(60 + (i * 7) % 300, 100 + (i * 13) % 400));
    }
}

// Five repetitions with only aggregates printed. The reporter keeps each repetition, and main
// reads its per-name figures from it.
BENCHMARK(TableFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TableUpdate)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TableDraw)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TableFloor)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(EmptyScene)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TableWheelNotch)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TableMouseMove)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::MedianReporter reporter;
    // This first call builds the fixture, which lets the header line show the table's size, its
    // load time and the floor's item count before any benchmark starts.
    const misc::FloatVector size = Bench().table->GetSize();
    std::printf(
        "table: %d rows x %d label cells, %.0f x %.0f shown, loaded in %.2f s; the floor draws %zu items\n",
        kRows, kColumns, double(size.x), double(size.y), Bench().loadSeconds, Bench().floor.Size());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double frame = reporter.Micros("TableFrame"), draw = reporter.Micros("TableDraw");
    const double floor = reporter.Micros("TableFloor");
    std::printf("\n%-28s %10s   %s\n", "microseconds per operation", "", "target");
    std::printf("%-28s %10.1f   under 3000\n", "frame (Update + Draw)", frame);
    std::printf("%-28s %10.1f\n", "  Update", reporter.Micros("TableUpdate"));
    std::printf("%-28s %10.1f\n", "  Draw", draw);
    std::printf("%-28s %10.1f\n", "floor", floor);
    std::printf("%-28s %10.1f   (clear and present, in all three)\n", "empty scene",
                reporter.Micros("EmptyScene"));
    // The ratio prints as 0 when TableFloor has no figure, for example when a filter left it out
    // of the run.
    std::printf("%-28s %10.2f   at most 1.50\n", "Draw / floor", floor > 0 ? draw / floor : 0.0);
    std::printf("%-28s %10.1f   under 1000\n", "wheel notch", reporter.Micros("TableWheelNotch"));
    std::printf("%-28s %10.1f   under 1000\n", "mouse move", reporter.Micros("TableMouseMove"));
    benchmark::Shutdown();
    return 0;
}
