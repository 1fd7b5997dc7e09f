// What the Lua benchmarks count beside time: every operator new of the process and the Lua heap's
// allocations, thread CPU time, medians, and one pinned core. Include it in exactly one file of an
// executable: it replaces the global operator new.
#pragma once

#include "lua/heap/LuaHeap.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <new>
#include <sched.h>
#include <vector>

// The replacements pair malloc with free; the compiler cannot see that new and delete match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace ko::bench
{
inline std::atomic<std::size_t> g_NewCount{0};
}

void* operator new(std::size_t n)
{
    ko::bench::g_NewCount.fetch_add(1, std::memory_order_relaxed);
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

namespace ko::bench
{

struct Allocations
{
    std::size_t lua = 0, cxx = 0;
    static Allocations Now()
    {
        return {ko::lua::LuaHeap::Global().AllocationCount(), g_NewCount.load(std::memory_order_relaxed)};
    }
    Allocations operator-(const Allocations& o) const { return {lua - o.lua, cxx - o.cxx}; }
    Allocations& operator+=(const Allocations& o)
    {
        lua += o.lua, cxx += o.cxx;
        return *this;
    }
};

inline double ThreadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

inline double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One core, as the program runs: the lowest-numbered processor the process may use.
inline void PinToOneCpu()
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

} // namespace ko::bench
