// Cost of a script's call into bound native code, against a plain lua_CFunction in the same run.
// Each case runs a Lua loop of CallsPerRun calls. After the Google Benchmark cases, a summary runs
// every case in interleaved rounds (thread CPU time, so other processes on a shared machine count
// less), prints the median and minimum per call, the ratio of the medians to the raw function's,
// and the heap allocations per call (Lua heap and operator new).
#include "lua/Declare.h"
#include "lua/Lua.h"
#include "lua/LuaHeap.h"

#include "core/log/Log.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <sched.h>
#include <vector>

// The replacements pair malloc with free; the compiler cannot see that new and delete match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Every operator new of the process is counted, so a call that allocates shows in the summary.
namespace
{
std::atomic<std::size_t> g_NewCount{0};
}
void* operator new(std::size_t n)
{
    g_NewCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    return operator new(n);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

using namespace mluabind;

namespace
{

constexpr int CallsPerRun = 1000;

struct Base
{
    virtual ~Base() = default;
    int GetValue() const { return value; }
    int value = 3;
};
struct Derived : Base
{
};
struct Vec
{
    float X = 1, Y = 2;
};

int One(int v)
{
    return v + 1;
}
int Six(int a)
{
    return a;
}
int Six(int a, int b)
{
    return a + b;
}
int Six(const char*)
{
    return 0;
}
int Six(const Vec&)
{
    return 0;
}
int Six(bool)
{
    return 0;
}
int Six(int, int, int)
{
    return 0;
}

int Raw(lua_State* L)
{
    lua_pushnumber(L, lua_tonumber(L, 1) + 1);
    return 1;
}

// The method case split into its two halves, and the least a method read and call can cost: an __index that
// hands back a kept function, and that function doing no more than Raw; the floor split the same way.
int FloorIndex(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}
int FloorMethod(lua_State* L)
{
    lua_pushnumber(L, 3);
    return 1;
}
void MakeFloorObject(lua_State* L)
{
    lua_newuserdata(L, 8);
    lua_newtable(L);
    lua_pushcfunction(L, &FloorMethod);
    lua_pushcclosure(L, &FloorIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "floor_object");
}

ko::lua::CLua& State()
{
    static std::unique_ptr<ko::lua::CLua> lua = []
    {
        message::Supress(true);
        auto l = std::make_unique<ko::lua::CLua>("bench", false);
        l->BeginRegistration();
        l->RegisterNamespace(DeclareNamespace("")
                                 .AddClass(Class<Base>("Base").Method("GetValue", &Base::GetValue))
                                 .AddClass(Class<Derived>("Derived").Base<Base>().Constructor<>())
                                 .AddClass(Class<Vec>("Vec").Constructor<>().Property("X", &Vec::X))
                                 .AddFunction(Function("One", &One))
                                 .AddFunction(Function("Six", static_cast<int (*)(const char*)>(&Six)))
                                 .AddFunction(Function("Six", static_cast<int (*)(const Vec&)>(&Six)))
                                 .AddFunction(Function("Six", static_cast<int (*)(bool)>(&Six)))
                                 .AddFunction(Function("Six", static_cast<int (*)(int, int, int)>(&Six)))
                                 .AddFunction(Function("Six", static_cast<int (*)(int, int)>(&Six)))
                                 .AddFunction(Function("Six", static_cast<int (*)(int)>(&Six))));
        l->EndRegistration();
        lua_register(l->GetState(), "Raw", &Raw);
        MakeFloorObject(l->GetState());
        l->Run(std::string(R"(
            local d, v, f = Derived(), Vec(), floor_object
            local N = )" + std::to_string(CallsPerRun) +
                           R"(
            loops = {
                raw = function() for i = 1, N do Raw(i) end end,
                one = function() for i = 1, N do One(i) end end,
                six = function() for i = 1, N do Six(i) end end,
                base_method = function() for i = 1, N do d.GetValue() end end,
                property = function() for i = 1, N do local x = v.X end end,
                floor_method = function() for i = 1, N do f.GetValue() end end,
                call_only = function() local g = d.GetValue for i = 1, N do g() end end,
                read_only = function() for i = 1, N do local g = d.GetValue end end,
                floor_read = function() for i = 1, N do local g = f.GetValue end end,
                floor_call = function() local g = f.GetValue for i = 1, N do g() end end,
            }
        )"));
        return l;
    }();
    return *lua;
}

void RunLoop(const char* name)
{
    lua_State* L = State().GetState();
    lua_getglobal(L, "loops");
    lua_getfield(L, -1, name);
    lua_call(L, 0, 0);
    lua_pop(L, 1);
}

struct Allocations
{
    std::size_t lua = 0, cxx = 0;
    static Allocations Now()
    {
        return {ko::lua::LuaHeap::Global().AllocationCount(), g_NewCount.load(std::memory_order_relaxed)};
    }
};

void CallCase(benchmark::State& state, const char* name)
{
    lua_gc(State().GetState(), LUA_GCCOLLECT, 0);
    RunLoop(name);
    const Allocations before = Allocations::Now();
    for (auto _ : state) RunLoop(name);
    const Allocations after = Allocations::Now();
    const double calls = double(state.iterations()) * CallsPerRun;
    state.counters["time_per_call"] =
        benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["lua_allocs_per_call"] = double(after.lua - before.lua) / calls;
    state.counters["new_per_call"] = double(after.cxx - before.cxx) / calls;
}

BENCHMARK_CAPTURE(CallCase, raw_lua_CFunction, "raw");
BENCHMARK_CAPTURE(CallCase, free_function_1_overload, "one");
BENCHMARK_CAPTURE(CallCase, free_function_6_overloads, "six");
BENCHMARK_CAPTURE(CallCase, method_through_base, "base_method");
BENCHMARK_CAPTURE(CallCase, property_read, "property");

double ThreadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Interleaved rounds, so a slow spell of the machine touches every case alike.
void PrintSummary()
{
    struct Case
    {
        const char* label;
        const char* loop;
        double target; // at most this ratio to raw; 0: no target (the reference, or for comparison)
        std::vector<double> ns;
        Allocations allocs;
    };
    std::vector<Case> cases = {{"raw lua_CFunction", "raw", 0, {}, {}},
                               {"property read", "property", 2.0, {}, {}},
                               {"free function, 1 overload", "one", 2.0, {}, {}},
                               {"free function, 6 overloads", "six", 2.5, {}, {}},
                               {"method through a base class", "base_method", 2.5, {}, {}},
                               {"floor: bare __index + call", "floor_method", 0, {}, {}},
                               {"  its call alone (kept value)", "call_only", 0, {}, {}},
                               {"  its read alone (obj.Method)", "read_only", 0, {}, {}},
                               {"floor: its read alone", "floor_read", 0, {}, {}},
                               {"floor: its call alone", "floor_call", 0, {}, {}}};
    constexpr int Rounds = 41;
    constexpr int LoopsPerSample = 20;
    for (Case& c : cases) RunLoop(c.loop); // method values and tables made before counting
    lua_gc(State().GetState(), LUA_GCCOLLECT, 0);
    for (int r = 0; r < Rounds; ++r)
        for (Case& c : cases)
        {
            const Allocations before = Allocations::Now();
            const double start = ThreadCpuNs();
            for (int k = 0; k < LoopsPerSample; ++k) RunLoop(c.loop);
            const double ns = (ThreadCpuNs() - start) / (double(LoopsPerSample) * CallsPerRun);
            const Allocations after = Allocations::Now();
            c.ns.push_back(ns);
            c.allocs.lua += after.lua - before.lua;
            c.allocs.cxx += after.cxx - before.cxx;
        }
    const double calls = double(Rounds) * LoopsPerSample * CallsPerRun;
    const double raw = Median(cases[0].ns);
    std::printf("\nSummary: %d interleaved rounds of %d calls per case, thread CPU time\n", Rounds,
                LoopsPerSample * CallsPerRun);
    std::printf("%-30s %10s %10s %8s %8s %14s %12s\n", "case", "median ns", "min ns", "x raw", "target",
                "lua allocs/call", "new/call");
    for (const Case& c : cases)
    {
        const double median = Median(c.ns);
        const double ratio = median / raw;
        char target[16] = "-";
        if (c.target > 0)
            std::snprintf(target, sizeof target, "<=%.1f%s", c.target, ratio <= c.target ? "" : "!");
        std::printf("%-30s %10.2f %10.2f %8.2f %8s %14.4f %12.4f\n", c.label, median,
                    *std::min_element(c.ns.begin(), c.ns.end()), ratio, target, double(c.allocs.lua) / calls,
                    double(c.allocs.cxx) / calls);
    }
}

// One core, as the program runs: the lowest-numbered processor the process may use.
void PinToOneCpu()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
        {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
            return;
        }
}

} // namespace

int main(int argc, char** argv)
{
    PinToOneCpu();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
