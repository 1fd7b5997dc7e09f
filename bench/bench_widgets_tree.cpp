// The tree widget on the 1024 x 768 memory sink, one core: 10,000 nodes in 100 expanded groups of 100,
// with the demo's font, 12 x 12 icons, a two-frame expander and scroll bars, scrolled to the middle.
// Measured: the AddNode calls that build it (ms in all), a frame (Update and Draw, us), the floor (the
// same visible rows drawn straight through the renderer, and the scroll bars by their own widgets; us),
// the rows alone, and a drag move at the bottom of the view through the root's hit-test and broadcast
// passes (us). Targets: building under 200 ms, a frame under 1 ms and within 1.5 x the floor, a drag
// move under 100 us.
#include "BenchWidgets.h"

#include "core/settings/Settings.h"
#include "graphics/images/Image.h"
#include "graphics/text/Font.h"
#include "gui/widgets/ScrollWidget.h"
#include "gui/widgets/TreeWidget.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace ko;
using gui::CTreeWidget;
using misc::FloatRect;
using misc::FloatVector;
using misc::IntVector;
typedef CTreeWidget::CNode CNode;

namespace
{

constexpr int kGroups = 100, kPerGroup = 100;
constexpr float kTreeX = 100, kTreeY = 100, kTreeW = 400, kTreeH = 500;

class Root : public gui::CWidget
{
public:
    Root() : CWidget(StringA88("root"), LayerTop, 0) {}
};

// One row as the tree draws it, in the screen's coordinates, for the floor.
struct Row
{
    bool group;
    int frame;
    FloatVector expander, icon, text;
    const std::u16string* label;
};

struct Bench
{
    bench::WidgetScene scene;
    graphics::CRenderer* renderer = scene.renderer.get();
    const graphics::CFont* font = scene.font;
    core::CSettings templates, element;
    gui::CWidgetPtr root;
    boost::intrusive_ptr<CTreeWidget> tree;
    graphics::CImage icon;
    std::vector<std::u16string> labels;
    float middle = 0;

    Bench()
    {
        graphics::CTexture* iconTexture = Solid("bench_icon", 12, 12, 0xFF3060C0u);
        Solid("bench_thumb", 64, 16, 0xFFC0C0C0u);
        Solid("bench_arrow", 64, 16, 0xFF808080u);
        Solid("bench_vtrack", 16, 32, 0xFF404040u);
        Solid("bench_htrack", 32, 16, 0xFF404040u);
        Solid("bench_back", 48, 48, 0xFF202020u);
        graphics::CTexture* expander = Solid("bench_expander", 20, 10, 0xFFE0E0E0u);
        graphics::TextureFrameInfo* info = graphics::TextureFrameInfo::Allocate(2);
        info->width = info->height = 10;
        info->cellCount = 2;
        info->Rects()[0] = graphics::UVRect{0.0f, 0.0f, 0.5f, 1.0f};
        info->Rects()[1] = graphics::UVRect{0.5f, 0.0f, 1.0f, 1.0f};
        expander->SetFrameInfo(info);
        icon = graphics::CImage(iconTexture);

        Parse(templates,
              "<GUITemplates><tree_template id='bench' font='default' offset='16' drag_line_length='60'"
              " check_texture='bench_expander' color_text_normal='#255 220 220 220'"
              " color_text_selected='#255 255 255 255' color_selection='#255 40 80 160'"
              " color_drag_target='#255 255 160 0'>"
              "<named_object name='insets'><insets left='4' top='4' right='4' bottom='4'/></named_object>"
              "<named_object name='vertical_scroll'><scroll_widget scroll_template='v'/></named_object>"
              "<named_object name='horizontal_scroll'><scroll_widget scroll_template='h'/></named_object>"
              "</tree_template>"
              "<scroll_template id='v' thumb_image='bench_thumb' back_image='bench_vtrack'"
              " top_image='bench_arrow' bottom_image='bench_arrow'/>"
              "<scroll_template id='h' vertical='false' thumb_image='bench_thumb' back_image='bench_htrack'"
              " top_image='bench_arrow' bottom_image='bench_arrow'/></GUITemplates>");
        Parse(element, "<tree_widget tree_template='bench'/>");

        for (int g = 0; g < kGroups; ++g) labels.push_back(u"Group " + Utf8ToWide(std::to_string(g + 1)));
        for (int i = 0; i < kPerGroup; ++i)
            labels.push_back(u"Scene object " + Utf8ToWide(std::to_string(i + 1)));

        root = new Root;
        root->SetSize(1024, 768);
        tree = NewTree();
        Fill(*tree);
        root->AddWidget(tree);
        // A whole pixel, as wheel and arrow steps of a row's height give: between pixels every picture
        // and glyph of the rows would be filtered.
        middle = std::floor(tree->GetScroll(true)->GetMaxValue() / 2);
        tree->SetScrollValue(true, middle);
    }

    ~Bench()
    {
        tree.reset();
        root.reset();
    }

    static void Parse(core::CSettings& into, const std::string& xml)
    {
        const std::string document = "<?xml version=\"1.0\"?>" + xml;
        core::ParseSettingsXml(into, document.data(), document.size());
    }

    graphics::CTexture* Solid(const char* name, int w, int h, uint32_t argb)
    {
        return scene.Solid(name, w, h, argb);
    }

    boost::intrusive_ptr<CTreeWidget> NewTree()
    {
        boost::intrusive_ptr<CTreeWidget> t(new CTreeWidget());
        t->Load(element.GetFirstChild(), templates.GetFirstChild());
        t->SetOffset(kTreeX, kTreeY);
        t->SetSize(kTreeW, kTreeH);
        return t;
    }

    // The 10,000 AddNode calls: each group expanded before its children come.
    void Fill(CTreeWidget& t)
    {
        for (int g = 0; g < kGroups; ++g)
        {
            CNode* group = t.AddNode(icon, labels[size_t(g)], nullptr, 0, g);
            group->RaiseFlag(CNode::FlagGroup | CNode::FlagExpanded);
            for (int i = 0; i < kPerGroup; ++i)
                t.AddNode(icon, labels[size_t(kGroups + i)], group, 1, g * kPerGroup + i);
        }
    }

    // The rows in view, laid out as the tree lays them out, in screen coordinates.
    std::vector<Row> VisibleRows() const
    {
        std::vector<Row> rows;
        const float fontH = float(font->GetPixHeight()), level = tree->GetLevelOffset();
        const FloatVector origin(kTreeX + 4 - tree->GetScrollValue(false),
                                 kTreeY + 4 - tree->GetScrollValue(true));
        const float viewH = kTreeH - tree->GetScroll(false)->GetSize().y - 8;
        int index = 0;
        for (const CNode* g = tree->GetFirstNode(); g; g = g->GetNextSibling())
        {
            auto add = [&](const CNode& n, int depth)
            {
                const float y = float(index++) * fontH;
                if (y + fontH < tree->GetScrollValue(true) || y > tree->GetScrollValue(true) + viewH) return;
                const float x = origin.x + float(depth + 1) * level;
                const bool group = n.ReadFlag(CNode::FlagGroup);
                rows.push_back({group, n.GetFirstChild() && !n.ReadFlag(CNode::FlagExpanded) ? 1 : 0,
                                FloatVector(x - level + (level - 10) / 2, origin.y + y + (fontH - 10) / 2),
                                FloatVector(x, origin.y + y + (fontH - 12) / 2),
                                FloatVector(x + 12, origin.y + y), &n.GetText()});
            };
            add(*g, 0);
            for (const CNode* c = g->GetFirstChild(); c; c = c->GetNextSibling()) add(*c, 1);
        }
        return rows;
    }
};

Bench& TheBench()
{
    static Bench bench;
    return bench;
}

void TreeAddNodes(benchmark::State& state)
{
    Bench& b = TheBench();
    for (auto _ : state)
    {
        state.PauseTiming();
        boost::intrusive_ptr<CTreeWidget> t = b.NewTree();
        state.ResumeTiming();
        b.Fill(*t);
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
}

void TreeFrame(benchmark::State& state)
{
    Bench& b = TheBench();
    b.tree->SetScrollValue(true, b.middle);
    for (auto _ : state)
    {
        b.root->Update();
        if (!b.renderer->BeginScene()) continue;
        b.root->Draw(b.renderer);
        b.renderer->EndScene();
    }
}

// The same rows straight through the renderer, inside the same clip; with bars, the two scroll bars
// drawn by their own widgets at the tree's place, so that what the floor leaves out is the tree's own
// work alone.
void DrawFloor(benchmark::State& state, bool bars)
{
    Bench& b = TheBench();
    b.tree->SetScrollValue(true, b.middle);
    const std::vector<Row> rows = b.VisibleRows();
    const graphics::CTexture* expander = b.tree->GetExpanderTexture();
    const graphics::CTexture* icon = b.icon.GetTexture();
    const graphics::Color white(255, 255, 255, 255), text(220, 220, 220, 255), none(0, 0, 0, 0);
    const float barW = b.tree->GetScroll(true)->GetSize().x, barH = b.tree->GetScroll(false)->GetSize().y;
    const misc::Poly4 clip =
        misc::Poly4FromRect(FloatRect(kTreeX + 4, kTreeY + 4, kTreeW - barW - 8, kTreeH - barH - 8));
    for (auto _ : state)
    {
        if (!b.renderer->BeginScene()) continue;
        if (bars)
        {
            b.renderer->PushState();
            b.renderer->ApplyMatrix(misc::MatrixTranslation(kTreeX, kTreeY));
            b.tree->GetScroll(true)->Draw(b.renderer);
            b.tree->GetScroll(false)->Draw(b.renderer);
            b.renderer->PopState();
        }
        b.renderer->PushState();
        b.renderer->SetClipPoly(clip);
        for (const Row& r : rows)
        {
            if (r.group) b.renderer->RenderTexture(expander, r.expander.x, r.expander.y, r.frame, white);
            b.renderer->RenderTexture(icon, r.icon.x, r.icon.y, 0, white);
            b.renderer->RenderString(b.font, *r.label, r.text.x, r.text.y, -1, -1, 1, text, none);
        }
        b.renderer->PopState();
        b.renderer->EndScene();
    }
    state.counters["rows"] = double(rows.size());
}

void TreeFloor(benchmark::State& state)
{
    DrawFloor(state, true);
}

void TreeFloorRowsOnly(benchmark::State& state)
{
    DrawFloor(state, false);
}

// A drag from a row near the top to the bottom of the view: each move scrolls one pixel and looks for
// the row under the pointer again. The scroll goes back to the middle every 1,000 moves, untimed.
void TreeDragMove(benchmark::State& state)
{
    Bench& b = TheBench();
    b.tree->SetScrollValue(true, b.middle);
    const float fontH = float(b.font->GetPixHeight());
    const IntVector press(int(kTreeX + 4 + 16 + 12 + 8), int(kTreeY + 4 + fontH * 2 + fontH / 2));
    b.root->OnMouseDown(press, gui::CBaseWidget::LeftButton, 0, false);
    b.root->OnMouseDown(press, gui::CBaseWidget::LeftButton, 0, true);
    const float bottomBand = kTreeH - b.tree->GetScroll(false)->GetSize().y - fontH;
    const IntVector at(press.x + 40, int(kTreeY + bottomBand + 2));
    int moves = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(b.root->OnMouseMove(at, 0, false));
        benchmark::DoNotOptimize(b.root->OnMouseMove(at, 0, true));
        if (++moves % 1000 == 0)
        {
            state.PauseTiming();
            b.tree->SetScrollValue(true, b.middle);
            state.ResumeTiming();
        }
    }
    if (!b.tree->IsDragging()) state.SkipWithError("the drag did not start");
    for (bool broadcast : {false, true})
        b.root->OnMouseUp(IntVector(900, 700), gui::CBaseWidget::LeftButton, 0, broadcast);
}

BENCHMARK(TreeAddNodes)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TreeFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TreeFloor)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TreeFloorRowsOnly)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TreeDragMove)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto us = [&](const char* name) { return reporter.Micros(name); };
    const double frame = us("TreeFrame"), floor = us("TreeFloor"), rowsOnly = us("TreeFloorRowsOnly");
    std::printf(
        "\nmedians: %d AddNode calls (%d groups, %d nodes in them) %.1f ms (target: 10,000 under 200 ms)\n",
        kGroups * (kPerGroup + 1), kGroups, kGroups * kPerGroup, us("TreeAddNodes") / 1000.0);
    std::printf(
        "frame %.1f us (target < 1000 us); floor (rows direct, bars by their widgets) %.1f us, ratio %.2f "
        "(target <= 1.50)\n",
        frame, floor, floor > 0 ? frame / floor : 0.0);
    std::printf("floor of the rows alone %.1f us, ratio %.2f (the difference is the scroll bars' pictures)\n",
                rowsOnly, rowsOnly > 0 ? frame / rowsOnly : 0.0);
    std::printf("drag move at the bottom %.1f us (target < 100 us)\n", us("TreeDragMove"));
    benchmark::Shutdown();
    return 0;
}
