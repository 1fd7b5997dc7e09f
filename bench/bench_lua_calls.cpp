// Cost of a script's call into bound native code, against a plain lua_CFunction in the same run: the
// binding on its own small classes (a text result beside a raw push of the same text), then the framework's
// API on a state "main" bound as the game binds it (FloatVector.X, BitwiseAnd, CTimer.GetTime,
// CAudioManager.IsSound('x')), each beside a hand-written lua_CFunction doing the same native work;
// string.find, whose pattern is counted against a bound, beside the string library's own; and the time to
// bind the whole framework. Each case runs a Lua loop of CallsPerRun calls. After the Google Benchmark
// cases, a summary runs every case in interleaved rounds (thread CPU time, so other processes on a shared
// machine count less), prints the median and minimum per call, the ratio of the medians to the
// reference's, and the heap allocations per call (Lua heap and operator new).
#include "lua/binding/Declare.h"
#include "lua/host/Lua.h"
#include "lua/heap/LuaHeap.h"
#include "support/CallCounting.h"

#include "core/log/Log.h"
#include "core/math/Vector.h"
#include "core/time/TimeManager.h"
#include "core/time/Timer.h"
#include "sound/AudioManager.h"
#include "support/BenchApp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace mluabind;

namespace
{

// Each Lua loop makes this many calls; every per-call figure divides by it.
constexpr int CallsPerRun = 1000;

// Only Base has GetValue bound; Derived is bound with Base as its base and is the one with a
// constructor, so d.GetValue has to be found through the base.
struct Base
{
    virtual ~Base() = default;
    int GetValue() const { return value; }
    int value = 3;
};
struct Derived : Base
{
};
// Only X is bound, as a property; reading v.X is the property case.
struct Vec
{
    float X = 1, Y = 2;
};

int One(int v)
{
    return v + 1;
}
// Six overloads under one name: Six(i) passes one number, so the dispatcher must settle on the
// one-int overload among them.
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

// A text result by pointer: the push copies it before Lua allocates (a finalizer could change it).
const char* const BenchText = "a short text result";
const char* Text(int)
{
    return BenchText;
}
// The reference for Text: the same string pushed straight from a lua_CFunction.
int RawText(lua_State* L)
{
    lua_pushstring(L, BenchText);
    return 1;
}

// The reference for One: reads argument 1 as a number and pushes it plus one.
int Raw(lua_State* L)
{
    lua_pushnumber(L, lua_tonumber(L, 1) + 1);
    return 1;
}

// The method case split into its two halves, and the least a method read and call can cost: an __index that
// hands back a kept function, and that function doing no more than Raw; the floor split the same way.
int FloorIndex(lua_State* L)
{
    // Every key read hands back the kept function whatever the key, so f.GetValue costs one
    // __index call and no lookup.
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}
int FloorMethod(lua_State* L)
{
    // Pushes 3, the value Base::GetValue returns by default, with no argument checks.
    lua_pushnumber(L, 3);
    return 1;
}
void MakeFloorObject(lua_State* L)
{
    // Stack: the 8-byte userdata, its metatable, then FloorMethod, which pushcclosure takes as the
    // upvalue of FloorIndex; the closure becomes __index, the table becomes the userdata's
    // metatable, and the userdata becomes the global floor_object.
    lua_newuserdata(L, 8);
    lua_newtable(L);
    lua_pushcfunction(L, &FloorMethod);
    lua_pushcclosure(L, &FloorIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "floor_object");
}

// The global "lib_find": string.find as Lua's string library has it, taken from a plain state (the same
// statically linked function).
void RegisterLibraryFind(lua_State* L)
{
    // A throwaway state with the standard libraries; only the C function pointer is carried over,
    // so closing that state afterwards leaves lib_find usable.
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);
    lua_getglobal(plain, "string");
    lua_getfield(plain, -1, "find");
    lua_register(L, "lib_find", lua_tocfunction(plain, -1));
    lua_close(plain);
}

ko::lua::CLua& State()
{
    // Built once, on first use, by a lambda; the bench state and its loops table live for the
    // whole program.
    static std::unique_ptr<ko::lua::CLua> lua = []
    {
        message::Supress(true);
        auto l = std::make_unique<ko::lua::CLua>("bench", false);
        // Bound classes and functions go between BeginRegistration and EndRegistration; the plain
        // lua_register calls come after it.
        l->BeginRegistration();
        l->RegisterNamespace(DeclareNamespace("")
                                 .AddClass(Class<Base>("Base").Method("GetValue", &Base::GetValue))
                                 .AddClass(Class<Derived>("Derived").Base<Base>().Constructor<>())
                                 .AddClass(Class<Vec>("Vec").Constructor<>().Property("X", &Vec::X))
                                 .AddFunction(Function("One", &One))
                                 .AddFunction(Function("Text", &Text))
                                 .AddFunction(Function("Six", static_cast<int (*)(const char*)>(&Six)))
                                 .AddFunction(Function("Six", static_cast<int (*)(const Vec&)>(&Six)))
                                 .AddFunction(Function("Six", static_cast<int (*)(bool)>(&Six)))
                                 .AddFunction(Function("Six", static_cast<int (*)(int, int, int)>(&Six)))
                                 .AddFunction(Function("Six", static_cast<int (*)(int, int)>(&Six)))
                                 .AddFunction(Function("Six", static_cast<int (*)(int)>(&Six))));
        l->EndRegistration();
        lua_register(l->GetState(), "Raw", &Raw);
        lua_register(l->GetState(), "RawText", &RawText);
        MakeFloorObject(l->GetState());
        RegisterLibraryFind(l->GetState());
        // The locals are captured by the loop functions, so each loop reaches its object through
        // an upvalue, and N is spliced in as text from CallsPerRun. call_only and floor_call hoist
        // the method value and time the call alone, while read_only and floor_read time the read
        // alone. The find loops run the state's string.find or lib_find on the same subject, with
        // the plain flag, with a literal, or with a pattern holding magic characters.
        l->Run(std::string(R"(
            local d, v, f = Derived(), Vec(), floor_object
            local s = 'return quest.Find(1)'
            local N = )" + std::to_string(CallsPerRun) +
                           R"(
            loops = {
                raw = function() for i = 1, N do Raw(i) end end,
                one = function() for i = 1, N do One(i) end end,
                text = function() for i = 1, N do Text(i) end end,
                raw_text = function() for i = 1, N do RawText(i) end end,
                six = function() for i = 1, N do Six(i) end end,
                base_method = function() for i = 1, N do d.GetValue() end end,
                property = function() for i = 1, N do local x = v.X end end,
                floor_method = function() for i = 1, N do f.GetValue() end end,
                call_only = function() local g = d.GetValue for i = 1, N do g() end end,
                read_only = function() for i = 1, N do local g = d.GetValue end end,
                floor_read = function() for i = 1, N do local g = f.GetValue end end,
                floor_call = function() local g = f.GetValue for i = 1, N do g() end end,
                find_plain = function() local f = string.find for i = 1, N do f(s, 'Find', 1, true) end end,
                lib_find_plain = function() local f = lib_find for i = 1, N do f(s, 'Find', 1, true) end end,
                find_literal = function() local f = string.find for i = 1, N do f(s, 'Find') end end,
                lib_find_literal = function() local f = lib_find for i = 1, N do f(s, 'Find') end end,
                find_pattern = function() local f = string.find for i = 1, N do f(s, '%a+%(') end end,
                lib_find_pattern = function() local f = lib_find for i = 1, N do f(s, '%a+%(') end end,
            }
        )"));
        return l;
    }();
    return *lua;
}

// ---- the framework's API on a bound "main" state, each call beside its raw equivalent ----

// The raw equivalents: hand-written lua_CFunctions doing the adaptors' native work in the same Lua form.
int RawVectorIndex(lua_State* L)
{
    // The userdata holds the FloatVector itself, constructed there in App().
    const auto* v = static_cast<const ko::misc::FloatVector*>(lua_touserdata(L, 1));
    const char* key = lua_tostring(L, 2);
    // Only the exact key "X" gives a number; any other key, or a key that is not a string, reads
    // nil.
    if (key && key[0] == 'X' && key[1] == 0)
        lua_pushnumber(L, v->x);
    else
        lua_pushnil(L);
    return 1;
}
int RawBitwiseAnd(lua_State* L)
{
    // Both arguments go through int before the AND: RawBitwiseAnd(13, 7) gives 5.
    lua_pushnumber(L, lua_Number(int(lua_tointeger(L, 1)) & int(lua_tointeger(L, 2))));
    return 1;
}
// A hand-written binding of an engine-owned timer checks its life link, as the dispatcher does.
int RawGetTime(lua_State* L)
{
    // Upvalue 1 is the light userdata MakeRawObject stores: the address of the static handle made
    // in App().
    const auto* handle =
        static_cast<const ko::misc::CLifeHandle<ko::core::CTimer>*>(lua_touserdata(L, lua_upvalueindex(1)));
    const ko::core::CTimer* timer = handle->Get();
    // A null from Get() raises a Lua error instead of reading the timer.
    if (!timer) return luaL_error(L, "the timer was removed");
    lua_pushnumber(L, timer->GetTime());
    return 1;
}
int RawIsSound(lua_State* L)
{
    // A non-string argument gives a null id, which is looked up as the empty name.
    const char* id = lua_tostring(L, 1);
    lua_pushboolean(L, ko::core::CAudioManager::Instance().IsSound(ko::StringA88(id ? id : "")));
    return 1;
}
// An object whose every key reads as the method kept in __index's upvalue (the floor's shape).
void MakeRawObject(lua_State* L, const char* name, lua_CFunction method, void* upvalue)
{
    // Stack: userdata, metatable, the upvalue, then method closed over it, then FloorIndex closed
    // over that closure, so raw_timer.GetTime and any other key on raw_timer read the same method.
    lua_newuserdata(L, 8);
    lua_newtable(L);
    lua_pushlightuserdata(L, upvalue);
    lua_pushcclosure(L, method, 1);
    lua_pushcclosure(L, &FloorIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, name);
}

ko::bench::BenchApp& App()
{
    // The app and its bound state are made once; the lambda adds the raw counterparts and the
    // loops table to that state only on the first call.
    static ko::bench::BenchApp app;
    static const bool loopsMade = []
    {
        lua_State* L = app.State();
        // The FloatVector is constructed in place in the userdata memory, which RawVectorIndex
        // reads back.
        new (lua_newuserdata(L, sizeof(ko::misc::FloatVector))) ko::misc::FloatVector(1, 2);
        lua_newtable(L);
        lua_pushcfunction(L, &RawVectorIndex);
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
        lua_setglobal(L, "raw_vector");
        lua_register(L, "RawBitwiseAnd", &RawBitwiseAnd);
        lua_register(L, "Raw", &Raw);
        ko::core::CTimer* timer = ko::core::CTimeManager::Instance().AttachTimer(nullptr);
        // Static, so its address, stored as a light userdata upvalue, stays valid for the whole
        // program.
        static ko::misc::CLifeHandle<ko::core::CTimer> handle(timer);
        MakeRawObject(L, "raw_timer", &RawGetTime, &handle);
        MakeRawObject(L, "raw_audio", &RawIsSound, nullptr);
        lua_pushlightuserdata(L, timer);
        lua_setglobal(L, "bench_timer");
        // Each bound call sits beside a raw one doing the same native work: v and rv, And and
        // RawBitwiseAnd, t and rt, a and ra. found is made once outside the loops; the copy-append
        // loop copies it and appends on every call, and the find loop searches it.
        return app.Lua().Run(std::string(R"(
            local core, misc = ko.core, ko.misc
            local v = misc.FloatVector(1, 2)
            local t = core.g_Application.GetTimeManager().AttachTimer(nil)
            local a = core.g_Application.GetAudioManager()
            local And = misc.BitwiseAnd
            local rv, rt, ra = raw_vector, raw_timer, raw_audio
            local found = std.string('the tarnished watch is found')
            local N = )" + std::to_string(CallsPerRun) +
                                         R"(
            loops = {
                raw = function() for i = 1, N do Raw(i) end end,
                vector_x = function() for i = 1, N do local x = v.X end end,
                raw_vector_x = function() for i = 1, N do local x = rv.X end end,
                bitwise_and = function() for i = 1, N do And(i, 7) end end,
                raw_bitwise_and = function() for i = 1, N do RawBitwiseAnd(i, 7) end end,
                timer_get_time = function() for i = 1, N do t.GetTime() end end,
                raw_timer_get_time = function() for i = 1, N do rt.GetTime() end end,
                is_sound = function() for i = 1, N do a.IsSound('x') end end,
                raw_is_sound = function() for i = 1, N do ra.IsSound('x') end end,
                std_string_copy_append = function()
                    for i = 1, N do local s = std.string(found) s.append(' again') end
                end,
                std_string_find = function() for i = 1, N do found.find('watch', 0) end end,
            }
        )"));
    }();
    // A failed load is only reported; the app is still returned.
    if (!loopsMade) std::fprintf(stderr, "bench_lua_calls: the API loops did not load\n");
    return app;
}

void RunLoop(lua_State* L, const char* name)
{
    // Pushes loops and the named function, calls it with no results, then pops loops, so the stack
    // ends as it began and repeated runs do not grow it.
    lua_getglobal(L, "loops");
    lua_getfield(L, -1, name);
    lua_call(L, 0, 0);
    lua_pop(L, 1);
}

using ko::bench::Allocations;

void CallCase(benchmark::State& state, lua_State* L, const char* name)
{
    // A full collection first, so garbage left by earlier cases is not collected inside this one's
    // timing; one untimed run then makes method values and tables before counting starts.
    lua_gc(L, LUA_GCCOLLECT, 0);
    RunLoop(L, name);
    const Allocations before = Allocations::Now();
    for (auto _ : state) RunLoop(L, name);
    const Allocations spent = Allocations::Now() - before;
    // The call count over the timed loop; kIsRate divides it by the seconds and kInvert turns that
    // into seconds per call: 500 iterations are 500,000 calls, and 0.05 s over them gives 1e-7 s,
    // 100 ns.
    const double calls = double(state.iterations()) * CallsPerRun;
    state.counters["time_per_call"] =
        benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Allocation counts span the whole timed loop and are divided by the same call count.
    state.counters["lua_allocs_per_call"] = double(spent.lua) / calls;
    state.counters["new_per_call"] = double(spent.cxx) / calls;
}
void BindingCase(benchmark::State& state, const char* name)
{
    // BindingCase runs on the small bench state, ApiCase on the app's framework-bound state.
    CallCase(state, State().GetState(), name);
}
void ApiCase(benchmark::State& state, const char* name)
{
    CallCase(state, App().State(), name);
}

// Each capture names a case and passes its entry in loops; the floor and split cases appear only
// in the summary.
BENCHMARK_CAPTURE(BindingCase, raw_lua_CFunction, "raw");
BENCHMARK_CAPTURE(BindingCase, free_function_1_overload, "one");
BENCHMARK_CAPTURE(BindingCase, text_result, "text");
BENCHMARK_CAPTURE(BindingCase, free_function_6_overloads, "six");
BENCHMARK_CAPTURE(BindingCase, method_through_base, "base_method");
BENCHMARK_CAPTURE(BindingCase, property_read, "property");
BENCHMARK_CAPTURE(BindingCase, library_string_find_plain, "lib_find_plain");
BENCHMARK_CAPTURE(BindingCase, string_find_plain, "find_plain");
BENCHMARK_CAPTURE(BindingCase, library_string_find_literal, "lib_find_literal");
BENCHMARK_CAPTURE(BindingCase, string_find_literal, "find_literal");
BENCHMARK_CAPTURE(ApiCase, FloatVector_X, "vector_x");
BENCHMARK_CAPTURE(ApiCase, BitwiseAnd, "bitwise_and");
BENCHMARK_CAPTURE(ApiCase, CTimer_GetTime, "timer_get_time");
BENCHMARK_CAPTURE(ApiCase, CAudioManager_IsSound, "is_sound");
BENCHMARK_CAPTURE(ApiCase, std_string_copy_append, "std_string_copy_append");
BENCHMARK_CAPTURE(ApiCase, std_string_find, "std_string_find");

// A new state bound with the whole framework, as the game binds "main" (the state's own making apart).
void BindFramework(benchmark::State& state)
{
    // App() runs once before timing, so its own making falls outside every measured bind; pausing
    // around the new state's construction and destruction leaves only BindKO timed.
    App();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto lua = std::make_unique<ko::lua::CLua>("bind", false);
        state.ResumeTiming();
        ko::lua::BindKO(*lua);
        state.PauseTiming();
        lua.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BindFramework)->Unit(benchmark::kMillisecond);

struct Case
{
    const char* label;
    lua_State* L;
    const char* loop;
    int raw;       // the case this one is measured against
    double target; // at most this ratio to it; 0: no target (a reference, or for comparison)
    // One per-call time per round, in nanoseconds.
    std::vector<double> ns;
    // Summed over all rounds and divided by the total call count when printed.
    Allocations allocs;
};

// Interleaved rounds, so a slow spell of the machine touches every case alike.
void PrintTable(const char* title, std::vector<Case>& cases)
{
    using ko::bench::Median;
    // 41 rounds, each running every case once for 20 loops: 20 × 1000 = 20,000 calls per sample,
    // 820,000 per case in all.
    constexpr int Rounds = 41;
    constexpr int LoopsPerSample = 20;
    for (Case& c : cases) RunLoop(c.L, c.loop); // method values and tables made before counting
    // All cases are warmed first, then each state collected, so the rounds start from a collected
    // heap.
    for (Case& c : cases) lua_gc(c.L, LUA_GCCOLLECT, 0);
    for (int r = 0; r < Rounds; ++r)
        for (Case& c : cases)
        {
            const Allocations before = Allocations::Now();
            // Thread CPU time, so time the thread spends descheduled does not count; a sample of
            // 2,000,000 ns over 20,000 calls gives 100 ns per call.
            const double start = ko::bench::ThreadCpuNs();
            for (int k = 0; k < LoopsPerSample; ++k) RunLoop(c.L, c.loop);
            const double ns = (ko::bench::ThreadCpuNs() - start) / (double(LoopsPerSample) * CallsPerRun);
            c.allocs += Allocations::Now() - before;
            c.ns.push_back(ns);
        }
    const double calls = double(Rounds) * LoopsPerSample * CallsPerRun;
    std::printf("\n%s: %d interleaved rounds of %d calls per case, thread CPU time\n", title, Rounds,
                LoopsPerSample * CallsPerRun);
    std::printf("%-34s %10s %10s %8s %8s %14s %12s\n", "case", "median ns", "min ns", "x ref", "target",
                "lua allocs/call", "new/call");
    for (const Case& c : cases)
    {
        const double median = Median(c.ns);
        // raw is an index into this same vector, so reordering the rows means renumbering it; a
        // row whose reference is itself prints 1.00.
        const double ratio = median / Median(cases[std::size_t(c.raw)].ns);
        char target[16] = "-";
        // A case with a target prints it as "<=2.0", with "!" appended when the median ratio is
        // above it: a ratio of 2.3 against 2.0 gives "<=2.0!"; cases with no target print "-".
        if (c.target > 0)
            std::snprintf(target, sizeof target, "<=%.1f%s", c.target, ratio <= c.target ? "" : "!");
        std::printf("%-34s %10.2f %10.2f %8.2f %8s %14.4f %12.4f\n", c.label, median,
                    *std::min_element(c.ns.begin(), c.ns.end()), ratio, target, double(c.allocs.lua) / calls,
                    double(c.allocs.cxx) / calls);
    }
}

void PrintBindingTime()
{
    App();
    std::vector<double> ms;
    // 21 binds, each into a fresh state made before the clock starts and destroyed after the
    // reading, so only BindKO is timed; the median is then checked against 5 ms.
    for (int r = 0; r < 21; ++r)
    {
        auto lua = std::make_unique<ko::lua::CLua>("bind", false);
        const double start = ko::bench::ThreadCpuNs();
        ko::lua::BindKO(*lua);
        ms.push_back((ko::bench::ThreadCpuNs() - start) / 1e6);
    }
    const double median = ko::bench::Median(ms);
    std::printf(
        "\nBinding the whole framework into a new state: median %.2f ms, min %.2f ms (target <=5.0%s)\n",
        median, *std::min_element(ms.begin(), ms.end()), median <= 5.0 ? "" : "!");
}

void PrintSummary()
{
    lua_State* B = State().GetState();
    // References by index: every binding row compares with row 0 except the copied text result,
    // which compares with the raw text push at row 10.
    std::vector<Case> binding = {{"raw lua_CFunction", B, "raw", 0, 0, {}, {}},
                                 {"property read", B, "property", 0, 2.0, {}, {}},
                                 {"free function, 1 overload", B, "one", 0, 2.0, {}, {}},
                                 {"free function, 6 overloads", B, "six", 0, 2.5, {}, {}},
                                 {"method through a base class", B, "base_method", 0, 2.5, {}, {}},
                                 {"floor: bare __index + call", B, "floor_method", 0, 0, {}, {}},
                                 {"  its call alone (kept value)", B, "call_only", 0, 0, {}, {}},
                                 {"  its read alone (obj.Method)", B, "read_only", 0, 0, {}, {}},
                                 {"floor: its read alone", B, "floor_read", 0, 0, {}, {}},
                                 {"floor: its call alone", B, "floor_call", 0, 0, {}, {}},
                                 {"raw lua_CFunction, text result", B, "raw_text", 0, 0, {}, {}},
                                 {"text result (copied), 1 overload", B, "text", 10, 2.0, {}, {}}};
    PrintTable("The binding (x ref: against the raw lua_CFunction)", binding);

    // Rows pair up, 1 against 0, 3 against 2 and 5 against 4, each allowed at most 1.1 times the
    // library's own string.find on the same call.
    std::vector<Case> find = {{"library string.find, plain", B, "lib_find_plain", 0, 0, {}, {}},
                              {"string.find(s, 'Find', 1, true)", B, "find_plain", 0, 1.1, {}, {}},
                              {"library string.find, literal", B, "lib_find_literal", 2, 0, {}, {}},
                              {"string.find(s, 'Find')", B, "find_literal", 2, 1.1, {}, {}},
                              {"library string.find, pattern", B, "lib_find_pattern", 4, 0, {}, {}},
                              {"string.find(s, '%a+%(')", B, "find_pattern", 4, 1.1, {}, {}}};
    PrintTable("string.find (x ref: against the string library's own, above)", find);

    lua_State* M = App().State();
    // Each raw row refers to itself, and the bound call after it to that raw row: 2 to 1, 4 to 3,
    // 6 to 5, 8 to 7.
    std::vector<Case> api = {{"raw lua_CFunction", M, "raw", 0, 0, {}, {}},
                             {"raw FloatVector.X", M, "raw_vector_x", 1, 0, {}, {}},
                             {"FloatVector.X", M, "vector_x", 1, 2.0, {}, {}},
                             {"raw BitwiseAnd(i, 7)", M, "raw_bitwise_and", 3, 0, {}, {}},
                             {"BitwiseAnd(i, 7)", M, "bitwise_and", 3, 2.0, {}, {}},
                             {"raw CTimer.GetTime()", M, "raw_timer_get_time", 5, 0, {}, {}},
                             {"CTimer.GetTime()", M, "timer_get_time", 5, 2.5, {}, {}},
                             {"raw CAudioManager.IsSound('x')", M, "raw_is_sound", 7, 0, {}, {}},
                             {"CAudioManager.IsSound('x')", M, "is_sound", 7, 2.5, {}, {}}};
    PrintTable("The framework's API on the bound state \"main\" (x ref: against the raw equivalent above)",
               api);
    PrintBindingTime();
}

} // namespace

int main(int argc, char** argv)
{
    ko::bench::PinToOneCpu();
    benchmark::Initialize(&argc, argv);
    // Unrecognised flags end the run with exit status 1 before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The summary runs after the library's cases whatever filter was given, so it always builds
    // both states and runs every loop.
    PrintSummary();
    return 0;
}
