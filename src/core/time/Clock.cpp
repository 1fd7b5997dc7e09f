/*
 * NowMs reads a test source when one is set, else a steady clock counted from its first reading;
 * GetTickCountMs floors that to a 32-bit count that wraps modulo 2^32.
 */
#include "core/time/Clock.h"

#include <chrono>
#include <cmath>

namespace ko::core
{
namespace
{
std::function<double()>& Source()
{
    static std::function<double()> source;
    return source;
}

double RealNowMs()
{
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return duration<double, std::milli>(steady_clock::now() - start).count();
}
} // namespace

double NowMs()
{
    const auto& source = Source();
    return source ? source() : RealNowMs();
}

uint32_t GetTickCountMs()
{
    const double ms = std::floor(NowMs());
    // NaN or a negative reading from a test source gives 0.
    if (!(ms >= 0)) return 0;
    return static_cast<uint32_t>(std::fmod(ms, 4294967296.0));
}

void SetClockSourceForTests(std::function<double()> source)
{
    Source() = std::move(source);
}

} // namespace ko::core
