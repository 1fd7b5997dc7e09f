// One GUI frame on the 1024 x 768 memory sink: a root with 20 panels of 25 widgets (32 x 32 image
// widgets and 50 labels), a quarter of them subscribed to mouse moves. Measured apart, in microseconds:
// the tree's Update, a routed mouse move (hit-test and broadcast pass), a click (down and up, both
// passes each), the tree's draw, and the same quads and texts drawn straight through the renderer.
// Targets: move under 20 us, update under 30 us, tree draw at most 1.25 x the direct draw.
// Also the loading of the demo's windows (properties/gui.xml with properties/guitemplates.xml), each
// window made and loaded afresh, in microseconds for all of them: compared with the code before a change.
#include "core/files/GamePack.h"
#include "core/resources/ResourceDeclarations.h"
#include "graphics/device/D3DDevice.h"
#include "graphics/images/Image.h"
#include "graphics/images/Surface.h"
#include "graphics/images/Texture.h"
#include "graphics/render/Renderer.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/resources/TexturesBlob.h"
#include "graphics/text/FontManager.h"
#include "core/settings/Settings.h"
#include "game/minigames/MiniGameWidget.h"
#include "gui/StandardWidgets.h"
#include "gui/Window.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/LabelWidget.h"
#include "quest/widgets/QuestWidgets.h"
#include "platform/d3d9/MemoryPresentSink.h"
#include "graphics/render/SinkRenderWindow.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ko;
using gui::CBaseWidget;
using gui::CImageWidget;
using gui::CLabelWidget;
using gui::CWidget;
using misc::FloatRect;
using misc::IntVector;

namespace
{

using SinkWindow = graphics::CSinkRenderWindow;

// A plain container widget named "panel" with a zero broadcast mask, used both for the root and
// for the 20 panels.
class Panel : public CWidget
{
public:
    Panel() : CWidget(StringA88("panel"), LayerTop, 0) {}
};

// 20 × 25 = 500 widgets under the panels, of which 50 are labels and 450 image widgets.
constexpr int kPanels = 20, kPerPanel = 25, kLabels = 50;

struct Text
{
    std::u16string text;
    misc::IntRect rect; // absolute
};

// The whole bench: renderer, texture, the demo's font "default", the tree; built once for all the
// measurements of the run.
struct Bench
{
    // Members are built in declaration order, so the sink exists before the window that wraps it.
    platform::CMemoryPresentSink sink{1024, 768};
    SinkWindow window{sink};
    std::unique_ptr<graphics::CRenderer> renderer;
    std::unique_ptr<graphics::CSurface> surface;
    std::unique_ptr<graphics::CTexture> texture;
    core::CTexturesBlob blob;
    const graphics::CFont* font = nullptr;
    gui::CWidgetPtr root;
    // What the widgets draw, in absolute coordinates, for the direct draw.
    std::vector<FloatRect> quads;
    std::vector<Text> texts;

    Bench()
    {
        platform::RegisterPresentSink(&sink, &sink);
        renderer = std::make_unique<graphics::CRenderer>();
        renderer->SetWindow(&window);
        renderer->SetSourceResolution(1024, 768);
        renderer->InitWindow(false, true, 1024, 768);

        surface = std::make_unique<graphics::CSurface>(uint16_t(32), uint16_t(32), 0);
        surface->CreateD3DTexture();
        std::vector<uint32_t> pixels(32 * 32);
        // Alpha is forced to 0xFF whatever the mixed index brings, so every pixel is opaque while
        // neighbouring pixels differ in colour.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        surface->UploadPixels(pixels.data());
        // The texture is made from the surface, so the destructor releases it before the surface.
        texture = std::make_unique<graphics::CTexture>(surface.get());
        const graphics::CImage picture(texture.get());

        // The working directory stays in demo afterwards, and the relative paths here and in
        // DemoWindows depend on it; if the change fails, font stays null and the labels are made
        // without one.
        if (chdir(KO_SOURCE_DIR "/demo") == 0)
        {
            core::CGamePack::ResetForTests();
            if (blob.Load()) core::CTextureManager::Instance().CreateTextureInformation(blob);
            core::CResourceDeclarations declarations;
            declarations.Load("properties/fonts.xml", nullptr);
            core::CFontManager::Instance().Load(declarations.GetRoot(), nullptr);
            font = core::CFontManager::Instance().GetItem("default");
        }
        if (!font) std::fprintf(stderr, "bench_gui: the demo font \"default\" did not load\n");

        root = new Panel;
        root->SetSize(1024, 768);
        // made counts widgets across all panels, 0 to 499, and drives the subscription choice;
        // labels numbers the label texts from 1 to 50.
        int made = 0, labels = 0;
        for (int p = 0; p < kPanels; ++p)
        {
            // 50 labels over 20 panels: three in each of the first ten, two in the others.
            const int panelLabels = p < 10 ? 3 : 2;
            gui::CWidgetPtr panel(new Panel);
            // Panels sit in 5 columns and 4 rows: panel 7 is at (408, 190); the 4-pixel gaps are
            // 204 − 200 and 190 − 186, and row 3 ends at 570 + 186 = 756, inside 768.
            const float px = float(p % 5) * 204, py = float(p / 5) * 190;
            panel->SetOffset(px, py);
            panel->SetSize(200, 186);
            root->AddWidget(panel);
            for (int i = 0; i < kPerPanel; ++i, ++made)
            {
                // Every fourth widget across the whole tree subscribes, 125 of the 500, so
                // subscribers fall among both images and labels.
                const bool subscribes = made % 4 == 0;
                const int mask = subscribes ? CWidget::BroadcastOnMouseMove : 0;
                // A 5 × 5 grid 36 pixels apart from (4, 4): slot 24 sits at (148, 148) and its
                // 32-pixel square ends at 180, inside the 200-wide panel.
                const float x = float(i % 5) * 36 + 4, y = float(i / 5) * 36 + 4;
                gui::CWidgetPtr w;
                // The last slots of each panel are labels: from slot 22 in panels 0 to 9, from
                // slot 23 in the rest, giving 30 + 20 = 50.
                if (i >= kPerPanel - panelLabels)
                {
                    const std::u16string text = u"Item " + Utf8ToWide(std::to_string(++labels));
                    CLabelWidget* label =
                        new CLabelWidget(font, text, StringA88("label"), CWidget::LayerTop, mask);
                    w = label;
                    label->SetOffset(x, y);
                    // The label is sized to its text before its rect is recorded, so the direct
                    // draw uses the same box; the rect adds the panel offset to the label's own.
                    label->ResizeToFitText(true);
                    texts.push_back({text, misc::IntRect(int(px + x), int(py + y), int(label->GetSize().x),
                                                         int(label->GetSize().y))});
                }
                else
                {
                    w = new CImageWidget(picture, StringA88("w"), CWidget::LayerTop, mask);
                    w->SetOffset(x, y);
                    quads.push_back(FloatRect(px + x, py + y, 32, 32));
                }
                // Only subscribers have FlagDisabled removed; the other widgets keep whatever
                // flags their constructor set.
                if (subscribes) w->RemFlags(CBaseWidget::FlagDisabled);
                panel->AddWidget(w);
            }
        }
    }

    ~Bench()
    {
        // Teardown runs in order: the tree first, since its image widgets were built from an image
        // of the texture, then texture and surface, the font and texture managers around the
        // renderer, the device, and last the sink registration.
        root.reset();
        texture.reset();
        surface.reset();
        core::CFontManager::ResetForTests();
        renderer.reset();
        core::CTextureManager::ResetForTests();
        graphics::CD3DDevice::DestroyInstanceForTests();
        platform::UnregisterPresentSink(&sink);
    }

    void DrawDirect()
    {
        // The direct draw issues the same 450 quads, each over the texture's whole surface rect,
        // and the same 50 texts in their recorded boxes, with no tree walk.
        const graphics::UVRect& uv = texture->GetSurfaceRect();
        for (const FloatRect& r : quads) renderer->RenderTextureUV(texture.get(), r, uv, graphics::Color());
        const graphics::Color white(255, 255, 255, 255), none(0, 0, 0, 0);
        for (const Text& t : texts)
            renderer->RenderText(font, t.text, t.rect, 0, 0, white, none, none, none, -1, -1);
    }
};

Bench& TheBench()
{
    // Built on first use by whichever benchmark runs first, before its timed loop, and shared by
    // all the others for the rest of the run.
    static Bench bench;
    return bench;
}

IntVector PointFor(int i)
{
    // Points spread over the tree, x from 3 to 1002 and y from 3 to 742: i = 11 gives (70, 674);
    // each iteration takes the next point, so hit-tests fall on different panels and widgets.
    return IntVector(int((i * 97u) % 1000u) + 3, int((i * 61u) % 740u) + 3);
}

void GuiUpdate(benchmark::State& state)
{
    Bench& b = TheBench();
    for (auto _ : state) b.root->Update();
}

void GuiRoutedMove(benchmark::State& state)
{
    Bench& b = TheBench();
    int i = 0;
    for (auto _ : state)
    {
        const IntVector p = PointFor(i++);
        // The hit-test pass first, then the broadcast pass to subscribers, both at the same point;
        // the results are kept observable so neither call is dropped.
        benchmark::DoNotOptimize(b.root->OnMouseMove(p, 0, false));
        benchmark::DoNotOptimize(b.root->OnMouseMove(p, 0, true));
    }
}

void GuiClick(benchmark::State& state)
{
    Bench& b = TheBench();
    int i = 0;
    for (auto _ : state)
    {
        const IntVector p = PointFor(i++);
        // Down for both passes, then up for both, so each iteration is one full click at one
        // point.
        for (bool broadcast : {false, true})
            benchmark::DoNotOptimize(b.root->OnMouseDown(p, CBaseWidget::LeftButton, 0, broadcast));
        for (bool broadcast : {false, true})
            benchmark::DoNotOptimize(b.root->OnMouseUp(p, CBaseWidget::LeftButton, 0, broadcast));
    }
}

void GuiDrawTree(benchmark::State& state)
{
    Bench& b = TheBench();
    for (auto _ : state)
    {
        // An iteration whose BeginScene fails is still counted, with nothing drawn.
        if (!b.renderer->BeginScene()) continue;
        b.root->Draw(b.renderer.get());
        b.renderer->EndScene();
    }
}

void GuiDrawDirect(benchmark::State& state)
{
    Bench& b = TheBench();
    for (auto _ : state)
    {
        if (!b.renderer->BeginScene()) continue;
        b.DrawDirect();
        b.renderer->EndScene();
    }
}

// The demo's window elements and templates, read once; the textures and fonts are the bench's.
struct DemoWindows
{
    core::CSettings gui, templates;
    const core::CSettingsGroup* templatesRoot = nullptr;
    std::vector<const core::CSettingsGroup*> windows;

    DemoWindows()
    {
        // Made first, so the working directory is demo and the bench's textures and fonts are
        // loaded before the XML is read.
        TheBench();
        // The widget kinds are registered before any window is loaded, so the loaded elements can
        // be built from them.
        gui::RegisterStandardWidgets();
        qe::RegisterQuestWidgets();
        kominigames::RegisterMiniGameWidget();
        if (!gui.LoadXml("properties/gui.xml") || !templates.LoadXml("properties/guitemplates.xml"))
            std::fprintf(stderr, "bench_gui: the demo's gui.xml or guitemplates.xml did not load\n");
        templatesRoot = templates.GetChildRef(StringA88("GUITemplates"));
        // Only direct children of the gui element whose id is "window" are kept, as pointers into
        // gui, which lives as long as this struct.
        if (const core::CSettingsGroup* root = gui.GetChildRef(StringA88("gui")))
            for (const core::SettingsGroupPtrT& child : root->GetChildren())
                if (child->GetId() == "window") windows.push_back(child.get());
        if (!templatesRoot || windows.empty()) std::fprintf(stderr, "bench_gui: no demo windows to load\n");
    }
};

void GuiLoadDemoWindows(benchmark::State& state)
{
    static DemoWindows demo;
    // Without templates there is nothing to load, and the benchmark returns before its loop.
    if (!demo.templatesRoot) return;
    for (auto _ : state)
        for (const core::CSettingsGroup* element : demo.windows)
        {
            // Each window is made, loaded and released within its turn, so one iteration times
            // loading every collected window afresh.
            const boost::intrusive_ptr<gui::CWindow> window(new gui::CWindow());
            window->Load(*element, *demo.templatesRoot);
            benchmark::DoNotOptimize(window->GetSize());
        }
}

// Five repetitions of each case, with only their aggregates reported.
BENCHMARK(GuiUpdate)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(GuiRoutedMove)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(GuiClick)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(GuiDrawTree)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(GuiDrawDirect)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(GuiLoadDemoWindows)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
