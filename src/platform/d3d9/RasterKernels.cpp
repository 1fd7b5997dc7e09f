#include "platform/d3d9/RasterKernels.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace ko::platform::raster
{

// In RasterKernelsAvx2.cpp: null when the build has no AVX2 kernels.
const RowKernels* Avx2KernelTable();

namespace
{

const RowKernels& Best()
{
    static const RowKernels* best = []
    {
        const RowKernels* avx2 = Avx2Kernels();
        return avx2 ? avx2 : &FallbackKernels();
    }();
    return *best;
}

bool FallbackRequested()
{
    const char* value = std::getenv("KO_RASTER_FALLBACK");
    return value && std::strcmp(value, "1") == 0;
}

std::atomic<const RowKernels*>& Current()
{
    static std::atomic<const RowKernels*> current{FallbackRequested() ? &FallbackKernels() : &Best()};
    return current;
}

} // namespace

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

void ForceFallbackKernels(bool force)
{
    Current().store(force ? &FallbackKernels() : &Best(), std::memory_order_relaxed);
}

} // namespace ko::platform::raster
