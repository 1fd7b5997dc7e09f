#include "platform/d3d9/RasterKernels.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace ko::platform::raster
{

// In RasterKernelsSsse3.cpp and RasterKernelsAvx2.cpp: null when the build has no such kernels.
const RowKernels* Ssse3KernelTable();
const RowKernels* Avx2KernelTable();

namespace
{

bool EnvironmentIs(const char* name, const char* value)
{
    const char* set = std::getenv(name);
    return set && std::strcmp(set, value) == 0;
}

// The widest table the CPU runs, at most the one the environment names.
const RowKernels& Chosen()
{
    static const RowKernels* chosen = []
    {
        const bool sse2Only = EnvironmentIs("KO_RASTER_PATH", "sse2");
        const bool noAvx2 =
            sse2Only || EnvironmentIs("KO_RASTER_PATH", "ssse3") || EnvironmentIs("KO_RASTER_FALLBACK", "1");
        if (const RowKernels* avx2 = Avx2Kernels(); avx2 && !noAvx2) return avx2;
        if (const RowKernels* ssse3 = Ssse3Kernels(); ssse3 && !sse2Only) return ssse3;
        return &FallbackKernels();
    }();
    return *chosen;
}

std::atomic<const RowKernels*>& Current()
{
    static std::atomic<const RowKernels*> current{&Chosen()};
    return current;
}

} // namespace

const RowKernels* Ssse3Kernels()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool supported = __builtin_cpu_supports("ssse3");
    return supported ? Ssse3KernelTable() : nullptr;
#else
    return nullptr;
#endif
}

const RowKernels* Avx2Kernels()
{
#if defined(__x86_64__) || defined(__i386__)
    // Checks the operating system keeps the wide registers too, not only the CPU flag.
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported ? Avx2KernelTable() : nullptr;
#else
    return nullptr;
#endif
}

const RowKernels& Kernels()
{
    return *Current().load(std::memory_order_relaxed);
}

void UseKernels(const RowKernels* table)
{
    Current().store(table ? table : &Chosen(), std::memory_order_relaxed);
}

} // namespace ko::platform::raster
