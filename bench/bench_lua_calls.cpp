// Cost of a script's call into bound native code, against a plain lua_CFunction in the same run.
#include "lua/Declare.h"
#include "lua/Lua.h"
#include "lua/LuaHeap.h"

#include "core/log/Log.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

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
        l->Run(std::string(R"(
            local d, v = Derived(), Vec()
            local N = )" + std::to_string(CallsPerRun) +
                           R"(
            loops = {
                raw = function() for i = 1, N do Raw(i) end end,
                one = function() for i = 1, N do One(i) end end,
                six = function() for i = 1, N do Six(i) end end,
                base_method = function() for i = 1, N do d.GetValue() end end,
                property = function() for i = 1, N do local x = v.X end end,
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

// ns per call of the raw function, measured once so every case can be given as a ratio to it.
double RawNsPerCall()
{
    static const double ns = []
    {
        for (int k = 0; k < 200; ++k) RunLoop("raw");
        const int runs = 2000;
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < runs; ++k) RunLoop("raw");
        const std::chrono::duration<double, std::nano> d = std::chrono::steady_clock::now() - start;
        return d.count() / (double(runs) * CallsPerRun);
    }();
    return ns;
}

void CallCase(benchmark::State& state, const char* name)
{
    const double raw = RawNsPerCall();
    const ko::lua::LuaHeap& heap = ko::lua::LuaHeap::Global();
    lua_gc(State().GetState(), LUA_GCCOLLECT, 0);
    const std::size_t allocsBefore = heap.AllocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) RunLoop(name);
    const std::chrono::duration<double, std::nano> d = std::chrono::steady_clock::now() - start;
    const double calls = double(state.iterations()) * CallsPerRun;
    const double ns = d.count() / calls;
    state.counters["ns_per_call"] = ns;
    state.counters["x_raw"] = ns / raw;
    state.counters["heap_allocs_per_call"] = double(heap.AllocationCount() - allocsBefore) / calls;
}

BENCHMARK_CAPTURE(CallCase, raw_lua_CFunction, "raw");
BENCHMARK_CAPTURE(CallCase, free_function_1_overload, "one");
BENCHMARK_CAPTURE(CallCase, free_function_6_overloads, "six");
BENCHMARK_CAPTURE(CallCase, method_through_base, "base_method");
BENCHMARK_CAPTURE(CallCase, property_read, "property");

} // namespace

BENCHMARK_MAIN();
