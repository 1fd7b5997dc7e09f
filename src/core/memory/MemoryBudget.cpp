// The count behind the native memory budget: the process's operator new and delete. Other threads
// (the frame limiter, audio, video) allocate too, so the count is a relaxed atomic; only the main
// thread opens scopes. The replacements are weak so an executable may still bring its own.
#include "core/memory/MemoryBudget.h"

#include <cstdio>
#include <cstdlib>
#include <malloc.h>

// The replacements pair malloc with free; the compiler cannot see that new and delete match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace ko::core::memory
{

namespace
{
std::atomic<std::size_t> g_InUse{0};
std::atomic<std::size_t> g_Peak{0};

constexpr std::size_t kMiB = std::size_t(1) << 20;

void* Allocate(std::size_t n)
{
    if (const char* what = detail::t_Scope)
    {
        const std::size_t used = g_InUse.load(std::memory_order_relaxed);
        if (n > kBudgetBytes || used > kBudgetBytes - n) throw BudgetExceeded(what, n, used);
    }
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const std::size_t size = malloc_usable_size(p);
    const std::size_t now = g_InUse.fetch_add(size, std::memory_order_relaxed) + size;
    if (now > g_Peak.load(std::memory_order_relaxed)) g_Peak.store(now, std::memory_order_relaxed);
    return p;
}

void Free(void* p) noexcept
{
    if (!p) return;
    g_InUse.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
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
    return g_InUse.load(std::memory_order_relaxed);
}

std::size_t Peak()
{
    return g_Peak.load(std::memory_order_relaxed);
}

void ResetPeakForTests()
{
    g_Peak.store(InUse(), std::memory_order_relaxed);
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
