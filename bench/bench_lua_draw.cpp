// Drawing from Lua against drawing from C++, in the same run: a frame of 500 sprites of 32 x 32 drawn by
// CRenderer.RenderTexture(texture, x, y, frame, color) from a Lua loop on the bound state "main", and the
// same calls made from C++ (targets: the Lua frame at most 1.5x the C++ frame, no allocation per call).
// Then the cost of a counted view: CWidget.GetParentWidget() makes one Lua holder that takes a
// reference (target: one Lua allocation per call, no operator new).
// The summary runs the cases in interleaved rounds (thread CPU time) and prints medians.
#include "support/BenchApp.h"
#include "support/CallCounting.h"

#include "graphics/images/Surface.h"
#include "graphics/images/Texture.h"
#include "gui/Widget.h"
#include "lua/binding/Convert.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace ko;
using ko::bench::Allocations;

namespace
{

// Sets the count of sprites for three things: the C++ loop, the Lua loop (its bound is written
// into the script text as a number) and the divisor of every per-call figure in the summary.
constexpr int Sprites = 500;
// Sets how many GetParentWidget calls one call of parent_views makes; the summary divides its time
// and allocation totals by it.
constexpr int ViewsPerRun = 1000;

// Gives the benchmark a concrete widget it can create, so it can build a parent and child pair.
class Plain : public gui::CWidget
{
public:
    Plain() : CWidget(StringA88("plain"), LayerTop, 0) {}
};

// Holds the state that all three benchmarks and the summary share; TheScene builds it only once.
struct Scene
{
    bench::BenchApp app;
    std::unique_ptr<graphics::CSurface> surface;
    std::unique_ptr<graphics::CTexture> texture;
    std::vector<float> xs, ys;
    // Only the C++ path uses this colour; the Lua script builds its own white Color value.
    const graphics::Color white{255, 255, 255, 255};
    // The child is added to the parent, so GetParentWidget on the child has a parent to return.
    gui::CWidgetPtr parent, child;

    Scene()
    {
        // Creates a 32 x 32 surface and its device texture before the pixels are uploaded.
        surface = std::make_unique<graphics::CSurface>(uint16_t(32), uint16_t(32), 0);
        surface->CreateD3DTexture();
        std::vector<uint32_t> pixels(32 * 32);
        // Every pixel has its top byte set, and its lower bits come from the index product shifted
        // right by 8; for i = 0 the pixel is 0xFF000000.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        surface->UploadPixels(pixels.data());
        texture = std::make_unique<graphics::CTexture>(surface.get());
        for (int i = 0; i < Sprites; ++i)
        {
            // Spreads x over 0..991 and y over 0..735; for example, i = 1 gives (97, 61) and i =
            // 11 gives x = 1067 % 992 = 75.
            xs.push_back(float((i * 97) % 992));
            ys.push_back(float((i * 61) % 736));
        }
        parent = new Plain;
        child = new Plain;
        parent->AddWidget(child);

        lua_State* L = app.State();
        // Pushes the renderer, the texture and the child into Lua as globals; the script copies
        // them into locals when it loads.
        mluabind::i::PushArgument(&app.Lua(), L, &app.Renderer());
        lua_setglobal(L, "bench_renderer");
        mluabind::i::PushArgument(&app.Lua(), L, texture.get());
        lua_setglobal(L, "bench_texture");
        // Casts the child so that it is pushed as a CWidget pointer, not as Plain.
        mluabind::i::PushArgument(&app.Lua(), L, static_cast<gui::CWidget*>(child.get()));
        lua_setglobal(L, "bench_child");
        // Creates two tables, xs and then ys; ys is on top, so xs is at -3 and ys at -2 after each
        // number is pushed, and the tables use 1-based keys to match the Lua loops.
        lua_newtable(L);
        lua_newtable(L);
        for (int i = 0; i < Sprites; ++i)
        {
            lua_pushnumber(L, xs[size_t(i)]);
            lua_rawseti(L, -3, i + 1);
            lua_pushnumber(L, ys[size_t(i)]);
            lua_rawseti(L, -2, i + 1);
        }
        // The globals must be set in this order: setglobal pops the top of the stack first, and
        // that is ys.
        lua_setglobal(L, "bench_ys");
        lua_setglobal(L, "bench_xs");
        // The functions hold the renderer, texture, colour and child as upvalues, not as globals;
        // the loop bounds are written in as literals taken from Sprites and ViewsPerRun.
        const bool loaded = app.Lua().Run(std::string(R"(
            local r, t, xs, ys = bench_renderer, bench_texture, bench_xs, bench_ys
            local white = ko.graphics.Color(255, 255, 255, 255)
            local child = bench_child
            function draw_sprites()
                for i = 1, )" + std::to_string(Sprites) +
                                                      R"( do r.RenderTexture(t, xs[i], ys[i], 0, white) end
            end
            function parent_views()
                for i = 1, )" + std::to_string(ViewsPerRun) +
                                                      R"( do local p = child.GetParentWidget() end
            end
        )"));
        // If loading fails, the constructor only prints this message and carries on.
        if (!loaded) std::fprintf(stderr, "bench_lua_draw: the script did not load\n");
    }
    // Clears the Lua globals before running a full collection, so Lua drops its holders of the
    // child before the C++ pointers are reset.
    ~Scene()
    {
        lua_State* L = app.State();
        for (const char* name :
             {"bench_renderer", "bench_texture", "bench_child", "draw_sprites", "parent_views"})
        {
            lua_pushnil(L);
            lua_setglobal(L, name);
        }
        // The named functions keep their upvalues alive, so the collection can free the holders
        // only after those functions have been nilled above.
        lua_gc(L, LUA_GCCOLLECT, 0);
        child.reset();
        parent.reset();
        // The texture was built from surface.get(), so it is released before the surface.
        texture.reset();
        surface.reset();
    }

    // Fetches the function by name on every call, so the lookup is part of the measured time; it
    // takes no arguments and returns no results.
    void CallLua(const char* function)
    {
        lua_State* L = app.State();
        lua_getglobal(L, function);
        lua_call(L, 0, 0);
    }
    void DrawFromCxx()
    {
        graphics::CRenderer& r = app.Renderer();
        for (int i = 0; i < Sprites; ++i)
            r.RenderTexture(texture.get(), xs[size_t(i)], ys[size_t(i)], 0, white);
    }
    // One frame: the scene begun, the sprites, the scene ended (the rasterizer's work included).
    template <class F> void Frame(F draw)
    {
        graphics::CRenderer& r = app.Renderer();
        // If BeginScene fails, the draw callback is skipped and EndScene is never called.
        if (!r.BeginScene()) return;
        draw();
        r.EndScene();
    }
    void LuaFrame()
    {
        Frame([this] { CallLua("draw_sprites"); });
    }
    void CxxFrame()
    {
        Frame([this] { DrawFromCxx(); });
    }
};

// As a function-local static, the scene is built on first use and is still alive when PrintSummary
// runs after the benchmark library shuts down.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void SpritesFromLua(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) s.LuaFrame();
}
void SpritesFromCxx(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) s.CxxFrame();
}
void ParentWidgetViews(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) s.CallLua("parent_views");
}
// The three benchmarks report in microseconds; each call of ParentWidgetViews makes ViewsPerRun
// calls to GetParentWidget.
BENCHMARK(SpritesFromLua)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpritesFromCxx)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParentWidgetViews)->Unit(benchmark::kMicrosecond);

// Keeps one CPU time for each Take and adds the allocations of all Takes together.
struct Sample
{
    std::vector<double> ns;
    Allocations allocs;
    template <class F> void Take(F run)
    {
        // The allocation snapshot is taken outside the timed span, so taking the snapshot is not
        // timed.
        const Allocations before = Allocations::Now();
        const double start = bench::ThreadCpuNs();
        run();
        const double spent = bench::ThreadCpuNs() - start;
        allocs += Allocations::Now() - before; // before the sample's own push_back
        ns.push_back(spent);
    }
};

void PrintSummary()
{
    Scene& s = TheScene();
    // Gives 41 samples per case; every frame sample covers 10 frames.
    constexpr int Rounds = 41;
    constexpr int FramesPerSample = 10;
    Sample lua, cxx, calls, cxxCalls, views;
    // Warm: method values, the renderer's buffers and the texture made before counting.
    s.LuaFrame();
    s.CxxFrame();
    s.CallLua("parent_views");
    // Collecting after the warm-up means the counting starts from a collected Lua heap.
    lua_gc(s.app.State(), LUA_GCCOLLECT, 0);
    // Each round takes one sample of each case in turn, so slow drift in the machine hits every
    // case alike.
    for (int r = 0; r < Rounds; ++r)
    {
        lua.Take(
            [&]
            {
                for (int k = 0; k < FramesPerSample; ++k) s.LuaFrame();
            });
        cxx.Take(
            [&]
            {
                for (int k = 0; k < FramesPerSample; ++k) s.CxxFrame();
            });
        views.Take([&] { s.CallLua("parent_views"); });
    }
    // The calls alone (inside one frame, so nothing is drawn twice over a frame's end): Lua's against C++'s.
    graphics::CRenderer& renderer = s.app.Renderer();
    for (int r = 0; r < Rounds; ++r)
        if (renderer.BeginScene())
        {
            // Times only the call of draw_sprites; BeginScene and EndScene fall outside the
            // sample.
            calls.Take([&] { s.CallLua("draw_sprites"); });
            renderer.EndScene();
            // If this BeginScene fails, the round has a Lua sample but no C++ sample, so calls and
            // cxxCalls can hold different numbers of samples.
            if (renderer.BeginScene())
            {
                cxxCalls.Take([&] { s.DrawFromCxx(); });
                renderer.EndScene();
            }
        }

    // Divides the median sample by 10 frames and by 1000 to get microseconds; for example,
    // 5,000,000 ns gives 500 us a frame.
    const double luaFrame = bench::Median(lua.ns) / FramesPerSample / 1000;
    const double cxxFrame = bench::Median(cxx.ns) / FramesPerSample / 1000;
    const double ratio = luaFrame / cxxFrame;
    // Totals 41 x 10 x 500 = 205,000 RenderTexture calls per case; each frame case's allocation
    // totals are divided by this number.
    const double frameCalls = double(Rounds) * FramesPerSample * Sprites;
    std::printf("\nSummary: %d interleaved rounds, thread CPU time\n", Rounds);
    std::printf("%-44s %12s %8s %8s %14s %12s\n", "case", "median", "x C++", "target", "lua allocs/call",
                "new/call");
    std::printf("%-44s %9.1f us %8s %8s %14.4f %12.4f\n", "frame of 500 sprites from C++", cxxFrame, "1.00",
                "-", double(cxx.allocs.lua) / frameCalls, double(cxx.allocs.cxx) / frameCalls);
    // Adds "!" to the target column when the Lua frame costs more than 1.5 times the C++ frame.
    std::printf("%-44s %9.1f us %8.2f %8s %14.4f %12.4f\n", "frame of 500 sprites from Lua", luaFrame, ratio,
                ratio <= 1.5 ? "<=1.5" : "<=1.5!", double(lua.allocs.lua) / frameCalls,
                double(lua.allocs.cxx) / frameCalls);
    // Divides the median time of one batch of 500 queued calls by Sprites to give nanoseconds per
    // call.
    const double luaCall = bench::Median(calls.ns) / Sprites, cxxCall = bench::Median(cxxCalls.ns) / Sprites;
    std::printf("%-44s %9.1f ns %8s %8s\n", "  one RenderTexture call from C++ (queued)", cxxCall, "1.00",
                "-");
    std::printf("%-44s %9.1f ns %8.2f %8s\n", "  one RenderTexture call from Lua (queued)", luaCall,
                luaCall / cxxCall, "-");
    // Totals 41 x 1000 = 41,000 calls to GetParentWidget across the rounds.
    const double viewCalls = double(Rounds) * ViewsPerRun;
    const double perView = bench::Median(views.ns) / ViewsPerRun;
    const double viewLua = double(views.allocs.lua) / viewCalls,
                 viewNew = double(views.allocs.cxx) / viewCalls;
    // The 1.0001 bound allows about 4 extra Lua allocations over 41,000 calls; any use of operator
    // new adds the "!".
    std::printf("%-44s %9.1f ns %8s %8s %14.4f %12.4f  (targets: 1 Lua allocation, no new%s)\n",
                "counted view: CWidget.GetParentWidget()", perView, "-", "-", viewLua, viewNew,
                viewLua <= 1.0001 && viewNew == 0 ? "" : "!");
}

} // namespace

int main(int argc, char** argv)
{
    // Pins the thread to one CPU before any benchmark runs, so the benchmark runs and the summary
    // share that CPU.
    bench::PinToOneCpu();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after Shutdown; the static scene is still alive and is used again.
    PrintSummary();
    return 0;
}
