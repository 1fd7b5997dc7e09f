// The GUI's Lua side. BindFramework: the whole framework bound into a new state named "main" (target at
// most 5 ms), with the state's Lua memory after it as the counter lua_kb (target under 1024). RoutedMove:
// a routed mouse move (hit-test and broadcast pass) through a window of 20 panels of 25 image widgets,
// a quarter of them subscribed to moves; /0 without a Lua handler, /1 with a Lua OnMouseMove that
// answers every move through SuperOnMouseMove (target: /1 at most 1.5 x /0); /2 with a handler that
// answers false at once, the cost of the call into Lua alone.
#include "gui/Widget.h"
#include "gui/Window.h"
#include "gui/widgets/ImageWidget.h"
#include "lua/host/Lua.h"
#include "luaapi/FrameworkLuaApi.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace ko;

namespace
{

void BindFramework(benchmark::State& state)
{
    luaapi::InstallFrameworkLuaApi();
    double kb = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto lua = std::make_unique<lua::CLua>("main", false);
        state.ResumeTiming();
        lua::BindKO(*lua);
        state.PauseTiming();
        lua_State* L = lua->GetState();
        kb = lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0;
        lua.reset();
        state.ResumeTiming();
    }
    state.counters["lua_kb"] = kb;
}

struct MoveBench
{
    MoveBench()
    {
        luaapi::InstallFrameworkLuaApi();
        lua = std::make_unique<lua::CLua>("main", false);
        lua::BindKO(*lua);
        lua->Run(std::string("handlers = {}\n"
                             "function handlers.OnMouseMove(w, pos, modifiers, broadcast)\n"
                             "  return w.SuperOnMouseMove(pos, modifiers, broadcast)\n"
                             "end\n"
                             "bare = {}\n"
                             "function bare.OnMouseMove() return false end\n"));
        window = new gui::CWindow();
        window->SetSize(1024, 768);
        for (int p = 0; p < 20; ++p)
        {
            gui::CWidgetPtr panel(new gui::CWidget(StringA88(), gui::CWidget::LayerTop, 0));
            panel->SetOffset(float(p % 5) * 200, float(p / 5) * 190);
            panel->SetSize(200, 190);
            for (int k = 0; k < 25; ++k)
            {
                const int mask = k % 4 == 0 ? gui::CWidget::BroadcastOnMouseMove : 0;
                gui::CWidgetPtr w(
                    new gui::CImageWidget(StringA88(), StringA88(), gui::CWidget::LayerTop, mask));
                w->RemFlags(gui::CBaseWidget::FlagDisabled);
                w->SetOffset(float(k % 5) * 38 + 4, float(k / 5) * 36 + 4);
                w->SetSize(32, 32);
                panel->AddWidget(w);
            }
            window->AddWidget(panel);
        }
        window->Update();
    }
    std::unique_ptr<lua::CLua> lua;
    boost::intrusive_ptr<gui::CWindow> window;
};

void RoutedMove(benchmark::State& state)
{
    MoveBench b;
    if (state.range(0))
    {
        b.window->SetLua(b.lua.get());
        b.window->SetLuaTable(state.range(0) == 1 ? "handlers" : "bare");
    }
    int i = 0;
    for (auto _ : state)
    {
        const misc::IntVector p(int((i * 97u) % 1000u) + 3, int((i * 61u) % 740u) + 3);
        ++i;
        benchmark::DoNotOptimize(b.window->OnMouseMove(p, 0, false));
        benchmark::DoNotOptimize(b.window->OnMouseMove(p, 0, true));
    }
    b.window.reset();
}

BENCHMARK(BindFramework)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(RoutedMove)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
