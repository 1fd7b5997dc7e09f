/*
 * Builds two lines of text that tell machines apart and hands them to Google Benchmark as custom
 * context. The first is the processor's name with its family, model and a few instruction-set
 * flags; the second names the raster and YUV paths in use. A namespace-scope initialiser does the
 * registration at program start, so linking the file is enough and nothing has to call it.
 */
#include "support/BenchMachine.h"

#include "platform/d3d9/RasterKernels.h"
#include "platform/video/YuvToBgra.h"

#include <benchmark/benchmark.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <fstream>

namespace ko::bench
{

namespace
{

// Returns the text after the colon of the first "model name" line in /proc/cpuinfo, with leading
// spaces skipped. With no such line, or no readable file, it returns "unknown processor".
std::string ModelName()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0)
        {
            const size_t colon = line.find(':');
            if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
        }
    return "unknown processor";
}

} // namespace

std::string ProcessorDescription()
{
    std::string text = ModelName();
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx))
    {
        // The displayed family and model, extended fields included.
        const unsigned base = (eax >> 8) & 0xF;
        // Per CPUID leaf 1, the extended family is added only when the base family is 15, and the
        // extended model is prefixed only for base family 6 or 15. For example, base 6 with
        // extended model 9 and model 14 gives model 9 << 4 | 14 = 158.
        const unsigned family = base == 0xF ? base + ((eax >> 20) & 0xFF) : base;
        const unsigned model =
            base == 0xF || base == 0x6 ? (((eax >> 16) & 0xF) << 4) | ((eax >> 4) & 0xF) : (eax >> 4) & 0xF;
        text += " (family " + std::to_string(family) + " model " + std::to_string(model) + ")";
    }
    std::string flags;
    const auto add = [&flags](bool has, const char* name)
    {
        if (has) flags += std::string(flags.empty() ? "" : " ") + name;
    };
    add(__builtin_cpu_supports("sse2"), "sse2");
    add(__builtin_cpu_supports("ssse3"), "ssse3");
    add(__builtin_cpu_supports("avx2"), "avx2");
    add(__builtin_cpu_supports("fma"), "fma");
    add(__builtin_cpu_supports("avx512f"), "avx512f");
    add(__builtin_cpu_supports("avx512bw"), "avx512bw");
    text += ", " + flags;
#endif
    return text;
}

std::string ChosenPaths()
{
    return std::string("raster ") + platform::raster::Kernels().name + ", yuv " +
           platform::YuvPathName(platform::GetFastestYuvPath());
}

namespace
{

// Runs during static initialisation, so the context is in place before any benchmark reports.
const bool kContextAdded = []
{
    benchmark::AddCustomContext("processor", ProcessorDescription());
    benchmark::AddCustomContext("paths", ChosenPaths());
    return true;
}();

} // namespace

} // namespace ko::bench
