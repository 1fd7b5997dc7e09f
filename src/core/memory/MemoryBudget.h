// The one budget for native memory that scripts and data size. Every operator new of the process is
// counted here, where it is allocated and freed, so strings, containers, XML writers, widget texts,
// settings trees and surface buffers all count without a type of their own. The budget is enforced
// where a script's work runs: inside a BudgetScope, an allocation that would take the native heap past
// kBudgetBytes throws BudgetExceeded instead, and the binding turns it into a Lua error.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

namespace ko::core::memory
{

// 512 MiB: far below what a player's machine holds, and ten times what the demo holds at its peak (48 MiB,
// engine, textures and scripts together, over both of its replays), so a game's own work has room to grow.
constexpr std::size_t kBudgetBytes = std::size_t(512) << 20;

// Bytes the native heap holds now, and the most it has held. Other threads' latest changes, up to
// 64 KiB each, may not be in them yet.
std::size_t InUse();
std::size_t Peak();

// A script's allocation that the budget refused; what() names the budget, the work and what it asked.
class BudgetExceeded : public std::bad_alloc
{
public:
    BudgetExceeded(const char* what, std::size_t asked, std::size_t inUse) noexcept;
    const char* what() const noexcept override { return m_Text; }

private:
    // Made without allocating: the heap is at its budget.
    char m_Text[192];
};

namespace detail
{
extern thread_local const char* t_Scope __attribute__((tls_model("initial-exec")));
}

// While one is open on a thread, allocations there are held to the budget; what names the work in the
// error. Scopes nest; the innermost names it.
class BudgetScope
{
public:
    explicit BudgetScope(const char* what) noexcept : m_Outer(detail::t_Scope) { detail::t_Scope = what; }
    ~BudgetScope() { detail::t_Scope = m_Outer; }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

private:
    const char* m_Outer;
};

// Tests only: the peak starts again from what is in use now.
void ResetPeakForTests();

} // namespace ko::core::memory
