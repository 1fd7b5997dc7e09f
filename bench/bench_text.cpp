// Text against SDL2_ttf in the same run. Drawing: 2,000 glyphs (40 lines of 50 characters) in the demo's
// font "default" (DejaVu Sans, 18 px) at 1:1 into a cleared 1024 x 768 frame, one RenderText per line,
// flushed, never presented; SDL2_ttf draws the same lines from DejaVuSans.ttf at 18 px with
// TTF_RenderUTF8_Blended and SDL_BlitSurface into a cleared surface of the same size. Layout: the
// natural size of each line (CalcTextSize against TTF_SizeUTF8). Glyphs per millisecond are printed for
// each, and the ratios at the end (medians of the repetitions).
#include "core/files/GamePack.h"
#include "core/resources/ResourceDeclarations.h"
#include "graphics/device/D3DDevice.h"
#include "graphics/render/Renderer.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/resources/TexturesBlob.h"
#include "graphics/text/FontManager.h"
#include "graphics/text/TextRender.h"
#include "platform/d3d9/MemoryPresentSink.h"
#include "graphics/render/SinkRenderWindow.h"

#include <benchmark/benchmark.h>

#ifdef KO_HAVE_SDL2_TTF
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#endif

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ko::graphics;

namespace
{

constexpr int kLines = 40;
constexpr int kPerLine = 50;
// Held as a double so SetRate and the closing summary divide in floating point; 40 x 50 gives
// 2,000 glyphs per iteration.
constexpr double kGlyphs = kLines * kPerLine;
constexpr const char* kTtf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// 40 lines of 50 characters from a running text with the font's kerned pairs among them.
const std::vector<std::string>& LinesUtf8()
{
    // The lambda builds the lines once, on the first call, and every later caller gets the same
    // vector, including Lines and both SDL2_ttf benchmarks, so the text is never rebuilt inside a
    // timed loop.
    static const std::vector<std::string> lines = []
    {
        const std::string text =
            "The attic smelled of cedar and old rain. AVery Tall Wardrobe stood by the round window; "
            "To its left, a trunk of Yellowed letters waited. Lanterns, keys, a brass Telescope, "
            "Victorian postcards and a violin lay where the last owner left them. Every quiet evening "
            "the wind spoke through the Loose shingles, and the Whispers began again. ";
        std::vector<std::string> out;
        size_t at = 0;
        for (int i = 0; i < kLines; ++i)
        {
            std::string line;
            // The index runs on across lines and wraps to the text's start through the modulo, so
            // each line begins where the last one ended and every line is exactly 50 bytes
            // whatever the text's length.
            for (int k = 0; k < kPerLine; ++k, at = (at + 1) % text.size()) line += text[at];
            out.push_back(line);
        }
        return out;
    }();
    return lines;
}

const std::vector<std::u16string>& Lines()
{
    static const std::vector<std::u16string> lines = []
    {
        std::vector<std::u16string> out;
        // Each byte becomes one UTF-16 code unit, so the engine's lines and SDL2_ttf's lines hold
        // the same characters only while the text stays plain ASCII.
        for (const std::string& s : LinesUtf8()) out.push_back(std::u16string(s.begin(), s.end()));
        return out;
    }();
    return lines;
}

using SinkWindow = ko::graphics::CSinkRenderWindow;

// The renderer on a memory sink with the demo's fonts loaded as the game loads them.
struct Engine
{
    ko::platform::CMemoryPresentSink sink{1024, 768};
    // Declared after sink because it is built from it; members are constructed in declaration
    // order.
    SinkWindow window{sink};
    std::unique_ptr<CRenderer> renderer;
    ko::core::CTexturesBlob blob;
    // Stays null if any step of the constructor gives up early; both engine benchmarks check it
    // and skip with an error.
    const CFont* font = nullptr;

    Engine()
    {
        // The sink is registered before the renderer is made, and the destructor unregisters it
        // last.
        ko::platform::RegisterPresentSink(&sink, &sink);
        renderer = std::make_unique<CRenderer>();
        renderer->SetWindow(&window);
        renderer->SetSourceResolution(1024, 768);
        renderer->InitWindow(false, true, 1024, 768);
        // fonts.xml below is opened by a relative path, so the working directory has to be the
        // demo folder first; if it cannot be changed, font stays null.
        if (chdir(KO_SOURCE_DIR "/demo") != 0) return;
        ko::core::CGamePack::ResetForTests();
        if (!blob.Load()) return;
        ko::core::CTextureManager::Instance().CreateTextureInformation(blob);
        ko::core::CResourceDeclarations declarations;
        declarations.Load("properties/fonts.xml", nullptr);
        ko::core::CFontManager::Instance().Load(declarations.GetRoot(), nullptr);
        // Null if no font is declared under that name, which also leads to the skip.
        font = ko::core::CFontManager::Instance().GetItem("default");
    }
    // Tear-down runs roughly opposite to set-up: fonts and renderer first, then textures and the
    // device, and the sink last.
    ~Engine()
    {
        ko::core::CFontManager::ResetForTests();
        renderer.reset();
        ko::core::CTextureManager::ResetForTests();
        CD3DDevice::DestroyInstanceForTests();
        ko::platform::UnregisterPresentSink(&sink);
    }
};

Engine& TheEngine()
{
    // One engine per process, made by whichever engine benchmark runs first, reused by the other
    // and destroyed at exit.
    static Engine engine;
    return engine;
}

// Shown per second; the summary at the end gives glyphs per millisecond.
void SetRate(benchmark::State& state)
{
    // kIsRate divides by the measured time: 50 iterations in 0.25 s give 2,000 x 50 / 0.25 =
    // 400,000 glyphs per second.
    state.counters["glyphs"] =
        benchmark::Counter(kGlyphs * double(state.iterations()), benchmark::Counter::kIsRate);
}

void EngineDraw(benchmark::State& state)
{
    Engine& e = TheEngine();
    if (!e.font)
    {
        state.SkipWithError("the demo font did not load");
        return;
    }
    CRenderer& r = *e.renderer;
    const Color white(255, 255, 255, 255), none(0, 0, 0, 0);
    const Color black(0, 0, 0, 255);
    // The scene is begun once before the timed loop and ended after it, so each pass times only
    // the clear, the 40 RenderText calls and the flush.
    r.BeginScene();
    for (auto _ : state)
    {
        r.GetBatcher().Clear(black);
        for (int i = 0; i < kLines; ++i)
            r.RenderText(e.font, Lines()[size_t(i)], ko::misc::IntRect(8, 4 + i * 19, 1000, 24), 0, 0, white,
                         none, white, none, -1, -1);
        // Flushing inside the loop keeps the batched drawing within each timed pass.
        r.GetBatcher().Flush();
    }
    r.EndScene();
    SetRate(state);
}

void EngineLayout(benchmark::State& state)
{
    Engine& e = TheEngine();
    if (!e.font)
    {
        state.SkipWithError("the demo font did not load");
        return;
    }
    CTextRender& text = *e.renderer->GetTextRender();
    ko::misc::IntVector size;
    for (auto _ : state)
        for (int i = 0; i < kLines; ++i)
        {
            // Measures each line against a 1000 x 24 box at the origin; only the size written into
            // size is kept.
            text.CalcTextSize(e.font, Lines()[size_t(i)].c_str(), ko::misc::IntRect(0, 0, 1000, 24), 0, 0,
                              size);
            // Keeps the measured size live so the call is not optimised away.
            benchmark::DoNotOptimize(size);
        }
    SetRate(state);
}

#ifdef KO_HAVE_SDL2_TTF
struct Ttf
{
    TTF_Font* font = nullptr;
    SDL_Surface* target = nullptr;
    Ttf()
    {
        // On failure font and target stay null and both SDL2_ttf benchmarks skip; TtfLayout needs
        // only the font.
        if (TTF_Init() != 0) return;
        font = TTF_OpenFont(kTtf, 18);
        // ARGB8888 puts alpha in the top byte, so TtfDraw's 0xFF000000 fill is opaque black.
        target = SDL_CreateRGBSurfaceWithFormat(0, 1024, 768, 32, SDL_PIXELFORMAT_ARGB8888);
    }
    ~Ttf()
    {
        if (target) SDL_FreeSurface(target);
        if (font) TTF_CloseFont(font);
        TTF_Quit();
    }
};

Ttf& TheTtf()
{
    // Made on first use by either SDL2_ttf benchmark and kept until exit.
    static Ttf ttf;
    return ttf;
}

void TtfDraw(benchmark::State& state)
{
    Ttf& t = TheTtf();
    if (!t.font || !t.target)
    {
        state.SkipWithError("SDL2_ttf could not open DejaVuSans.ttf");
        return;
    }
    const SDL_Color white{255, 255, 255, 255};
    for (auto _ : state)
    {
        SDL_FillRect(t.target, nullptr, 0xFF000000u);
        for (int i = 0; i < kLines; ++i)
        {
            // A new surface is rendered and freed for every line of every pass, so its allocation
            // counts in SDL2_ttf's time.
            SDL_Surface* line = TTF_RenderUTF8_Blended(t.font, LinesUtf8()[size_t(i)].c_str(), white);
            // SDL_BlitSurface reads only x and y from the destination rectangle, so width and
            // height are left 0.
            SDL_Rect at{8, 4 + i * 19, 0, 0};
            SDL_BlitSurface(line, nullptr, t.target, &at);
            SDL_FreeSurface(line);
        }
    }
    SetRate(state);
}

void TtfLayout(benchmark::State& state)
{
    Ttf& t = TheTtf();
    if (!t.font)
    {
        state.SkipWithError("SDL2_ttf could not open DejaVuSans.ttf");
        return;
    }
    int w = 0, h = 0;
    for (auto _ : state)
        for (int i = 0; i < kLines; ++i)
        {
            TTF_SizeUTF8(t.font, LinesUtf8()[size_t(i)].c_str(), &w, &h);
            benchmark::DoNotOptimize(w);
        }
    SetRate(state);
}
#endif

// Wall-clock time over 7 repetitions, with only the aggregates reported; the reporter below takes
// the median row from them.
#define TEXT_BENCHMARK(f)                                                                                    \
    BENCHMARK(f)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true)

TEXT_BENCHMARK(EngineDraw);
TEXT_BENCHMARK(EngineLayout);
#ifdef KO_HAVE_SDL2_TTF
TEXT_BENCHMARK(TtfDraw);
TEXT_BENCHMARK(TtfLayout);
#endif

// Keeps the median time of each benchmark for the ratios.
class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Only median rows without an error are kept, keyed by function name; a skipped benchmark
        // leaves no entry, and its rate in main becomes 0.
        for (const Run& run : runs)
            if (run.aggregate_name == "median" && !run.error_occurred)
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> medians; // ms per 2,000 glyphs
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto rate = [&](const char* name)
    { return reporter.medians.count(name) ? kGlyphs / reporter.medians[name] : 0.0; };
    std::printf("\nglyphs/ms (medians): engine draw %.0f, engine layout %.0f", rate("EngineDraw"),
                rate("EngineLayout"));
#ifdef KO_HAVE_SDL2_TTF
    std::printf(", SDL2_ttf draw %.0f, SDL2_ttf layout %.0f\n", rate("TtfDraw"), rate("TtfLayout"));
    // Checked so that neither divisor is 0; an engine rate of 0 still prints as 0.00x.
    if (rate("TtfDraw") > 0 && rate("TtfLayout") > 0)
        std::printf("engine / SDL2_ttf: drawing %.2fx (target 1.0x), layout %.2fx (target 1.5x)\n",
                    rate("EngineDraw") / rate("TtfDraw"), rate("EngineLayout") / rate("TtfLayout"));
#else
    std::printf("\nSDL2_ttf is not installed (bash scripts/setup.sh --bench): no comparison\n");
#endif
    return 0;
}
