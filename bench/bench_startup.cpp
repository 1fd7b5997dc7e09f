// Start-up to the first presented frame through the SDL shell: opens the window the way the game does,
// presents one 1024 x 768 frame and prints the time from process start and the peak resident size.
// Run once per process (scripts/measure-startup.sh runs it under Xvfb and takes medians).
#include "support/BenchMachine.h"
#include "platform/d3d9/PresentSink.h"
#include "platform/win32/Win32Constants.h"
#include "platform/win32/sdl/SdlShellPlatform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
// Milliseconds since the process started, from the kernel's clocks.
double MillisecondsSinceProcessStart()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    unsigned long long startTicks = 0;
    if (f)
    {
        // Field 22 is the start time in clock ticks since boot; the command name (field 2) has no spaces
        // here.
        for (int field = 1; field < 22; ++field)
            if (std::fscanf(f, "%*s") != 0) break;
        if (std::fscanf(f, "%llu", &startTicks) != 1) startTicks = 0;
        std::fclose(f);
    }
    const double start = static_cast<double>(startTicks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6 - start;
}
} // namespace

int main()
{
    using namespace ko::platform;
    const auto begin = std::chrono::steady_clock::now();
    CSdlShellPlatform platform;
    if (!platform.RegisterClass(u"KOMainWindow", CS_DBLCLKS, [](HWND, UINT, WPARAM, LPARAM) { return 0; }))
    {
        std::fprintf(stderr, "bench_startup: no SDL video\n");
        return 1;
    }
    const DWORD style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    HWND window = platform.CreateWindowEx(0, u"KOMainWindow", u"start-up", style, 0, 0, 1024, 768);
    IPresentSink* sink = window ? FindPresentSink(reinterpret_cast<WindowHandle>(window)) : nullptr;
    if (!sink)
    {
        std::fprintf(stderr, "bench_startup: no window\n");
        return 1;
    }
    std::vector<uint32_t> frame(1024 * 768, 0x00336699u);
    const bool shown = sink->Present(frame.data(), 1024, 768, 1024);
    const double inProcess =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const char* hint = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    std::printf("processor: %s\npaths: %s\n", ko::bench::ProcessorDescription().c_str(),
                ko::bench::ChosenPaths().c_str());
    std::printf("first_present_ms %.1f since_exec_ms %.1f peak_rss_mb %.1f presented %d driver %s "
                "framebuffer_acceleration %s\n",
                inProcess, MillisecondsSinceProcessStart(), usage.ru_maxrss / 1024.0, shown ? 1 : 0,
                SDL_GetCurrentVideoDriver(), hint ? hint : "(unset)");
    return shown ? 0 : 1;
}
