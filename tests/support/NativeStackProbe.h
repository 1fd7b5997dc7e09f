// Tools for the native stack budget's tests: run code from just above this thread's floor (a worst path
// must then end in a Lua error or a quiet stop, never run off the stack), and measure how deep a path goes
// (the stack below a point is painted first; the lowest word changed tells the depth).
#pragma once

#include "lua/binding/memorysafety/MemorySafety.h"

#include <alloca.h>
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

namespace ko::test
{

namespace stackprobe
{
constexpr std::uint64_t Paint = 0x5afe57ac6b0a7d1dull;

inline std::uintptr_t Here()
{
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

// This thread's lowest stack address, 0 when unknown.
inline std::uintptr_t StackLow()
{
    std::uintptr_t low = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* at = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &at, &size) == 0) low = reinterpret_cast<std::uintptr_t>(at);
    pthread_attr_destroy(&attr);
    return low;
}

// Outside the sanitizer: the words below the running frames are nobody's locals.
__attribute__((noinline, no_sanitize_address)) inline void PaintDown(std::uintptr_t low, std::uintptr_t high)
{
    for (auto* p = reinterpret_cast<volatile std::uint64_t*>(low);
         p < reinterpret_cast<volatile std::uint64_t*>(high); ++p)
        *p = Paint;
}
__attribute__((noinline, no_sanitize_address)) inline std::uintptr_t LowestChanged(std::uintptr_t low,
                                                                                   std::uintptr_t high)
{
    for (auto* p = reinterpret_cast<volatile std::uint64_t*>(low);
         p < reinterpret_cast<volatile std::uint64_t*>(high); ++p)
        if (*p != Paint) return reinterpret_cast<std::uintptr_t>(p);
    return high;
}

__attribute__((noinline)) inline void CallAt(const std::function<void()>& f)
{
    f();
    // Not a tail call: the frame stays where it was put.
    asm volatile("" ::: "memory");
}
} // namespace stackprobe

// The floor of this thread's native stack budget (0 when the thread has none).
inline std::uintptr_t NativeStackFloor()
{
    return mluabind::i::FindNativeStackFloor();
}

// Runs f with its frame at about `target` (where the frame is already below that, where it is).
__attribute__((noinline)) inline void RunFrom(std::uintptr_t target, const std::function<void()>& f)
{
    const std::uintptr_t here = stackprobe::Here();
    const std::size_t eat = here > target + 4096 ? here - target - 4096 : 0;
    volatile char* room = static_cast<volatile char*>(alloca(eat + 16));
    room[0] = 0;
    stackprobe::CallAt(f);
}

// Runs f with its frame `above` bytes above this thread's floor.
inline void RunNearFloor(std::size_t above, const std::function<void()>& f)
{
    RunFrom(NativeStackFloor() + above, f);
}

// Runs f with its frame `above` bytes above the end of this thread's stack, far below the floor: where a
// native call a script makes with no door on the way (a bound method) may start, at the innermost of a
// chain of finalizers, and with less room than the budget leaves there.
inline void RunNearStackEnd(std::size_t above, const std::function<void()>& f)
{
    RunFrom(stackprobe::StackLow() + above, f);
}

// The bytes of native stack f took below the caller's frame: every word it wrote, its callees' too (Lua's
// own frames, which no compiler flag of ours changes, included).
__attribute__((noinline)) inline std::size_t StackUsedBy(const std::function<void()>& f)
{
    const std::uintptr_t here = stackprobe::Here();
    // Clear of this frame's own callees (the painter's frame) and of the guard page below the stack.
    const std::uintptr_t high = (here - 16384) & ~std::uintptr_t(7);
    const std::uintptr_t low = (stackprobe::StackLow() + 65536) & ~std::uintptr_t(7);
    stackprobe::PaintDown(low, high);
    stackprobe::CallAt(f);
    const std::uintptr_t lowest = stackprobe::LowestChanged(low, high);
    return lowest >= high ? 0 : here - lowest;
}

} // namespace ko::test
