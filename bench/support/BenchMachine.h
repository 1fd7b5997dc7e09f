// What tells one machine's figures from another's: the processor's model and the kernel paths the
// engine chose on it. Every benchmark executable links BenchMachine.cpp, which adds these lines to
// Google Benchmark's context (printed before the results) when the program starts.
#pragma once

#include <string>

namespace ko::bench
{

// "AMD EPYC 7551 32-Core Processor (family 23 model 1), avx2 fma" and the like.
std::string ProcessorDescription();
// "raster SSE2, yuv sse2" and the like: the paths in use, after the environment's caps.
std::string ChosenPaths();

} // namespace ko::bench
