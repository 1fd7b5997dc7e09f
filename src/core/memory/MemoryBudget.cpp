// The count behind the native memory budget: the process's operator new and delete. Other threads
// (the frame limiter, audio, video) allocate too, so each thread counts on its own and publishes its
// count in steps; only the game's thread opens scopes. The replacements are weak so an executable may still
// bring its own.
#include "core/memory/MemoryBudget.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

// The replacements pair malloc with free; the compiler cannot see that new and delete match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace ko::core::memory
{

namespace
{
// Bytes in use as published by every thread. Each thread adds its own changes to a count of its own
// first and publishes them once they reach kPublishAt either way, since a shared atomic add at every
// allocation and free costs more than the allocation itself. What is unpublished is at most kPublishAt
// per thread, small beside the budget.
std::atomic<std::int64_t> g_Published{0};
std::atomic<std::int64_t> g_Peak{0};
constexpr std::int64_t kPublishAt = 64 << 10;

thread_local std::int64_t t_Unpublished __attribute__((tls_model("initial-exec"))) = 0;
thread_local bool t_PublishesAtExit __attribute__((tls_model("initial-exec"))) = false;

constexpr std::size_t kMiB = std::size_t(1) << 20;

void Publish() noexcept
{
    const std::int64_t now = g_Published.fetch_add(t_Unpublished, std::memory_order_relaxed) + t_Unpublished;
    t_Unpublished = 0;
    std::int64_t peak = g_Peak.load(std::memory_order_relaxed);
    while (now > peak && !g_Peak.compare_exchange_weak(peak, now, std::memory_order_relaxed))
    {
    }
}

// A thread that ends publishes what it still holds back, so threads that come and go leave no drift.
struct PublishAtExit
{
    ~PublishAtExit() { Publish(); }
};

void ArrangePublishAtExit()
{
    // Set first: registering the exit call may allocate, which comes back here.
    t_PublishesAtExit = true;
    static thread_local PublishAtExit atExit;
    (void)&atExit;
}

std::size_t InUseFromHere() noexcept
{
    const std::int64_t used = g_Published.load(std::memory_order_relaxed) + t_Unpublished;
    return used > 0 ? std::size_t(used) : 0;
}

void* Allocate(std::size_t n)
{
    if (const char* what = detail::t_Scope)
    {
        const std::size_t used = InUseFromHere();
        if (n > kBudgetBytes || used > kBudgetBytes - n) throw BudgetExceeded(what, n, used);
    }
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    if (!t_PublishesAtExit) ArrangePublishAtExit();
    t_Unpublished += std::int64_t(malloc_usable_size(p));
    if (t_Unpublished >= kPublishAt) Publish();
    return p;
}

void Free(void* p) noexcept
{
    if (!p) return;
    t_Unpublished -= std::int64_t(malloc_usable_size(p));
    std::free(p);
    if (t_Unpublished <= -kPublishAt) Publish();
}
} // namespace

namespace detail
{
thread_local const char* t_Scope __attribute__((tls_model("initial-exec"))) = nullptr;
}

BudgetExceeded::BudgetExceeded(const char* what, std::size_t asked, std::size_t inUse) noexcept
{
    std::snprintf(m_Text, sizeof m_Text,
                  "%s asked for %zu bytes, past the native memory budget of %zu MiB (%zu MiB in use)", what,
                  asked, kBudgetBytes / kMiB, inUse / kMiB);
}

std::size_t InUse()
{
    return InUseFromHere();
}

std::size_t Peak()
{
    const std::int64_t peak = g_Peak.load(std::memory_order_relaxed);
    return std::max(peak > 0 ? std::size_t(peak) : 0, InUse());
}

void ResetPeakForTests()
{
    Publish();
    g_Peak.store(g_Published.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace ko::core::memory

__attribute__((weak)) void* operator new(std::size_t n)
{
    return ko::core::memory::Allocate(n);
}
__attribute__((weak)) void* operator new[](std::size_t n)
{
    return ko::core::memory::Allocate(n);
}
__attribute__((weak)) void operator delete(void* p) noexcept
{
    ko::core::memory::Free(p);
}
__attribute__((weak)) void operator delete[](void* p) noexcept
{
    ko::core::memory::Free(p);
}
__attribute__((weak)) void operator delete(void* p, std::size_t) noexcept
{
    ko::core::memory::Free(p);
}
__attribute__((weak)) void operator delete[](void* p, std::size_t) noexcept
{
    ko::core::memory::Free(p);
}
// The sanitizers bring their own of these, which would pair their allocations with the deletes above.
__attribute__((weak)) void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try
    {
        return ko::core::memory::Allocate(n);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
__attribute__((weak)) void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return operator new(n, std::nothrow);
}
__attribute__((weak)) void operator delete(void* p, const std::nothrow_t&) noexcept
{
    ko::core::memory::Free(p);
}
__attribute__((weak)) void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    ko::core::memory::Free(p);
}
