// The process's monotonic millisecond clock. Everything that reads time goes through here, so tests
// can put a manual clock in its place.
#pragma once

#include <cstdint>
#include <functional>

namespace ko::core
{

// Milliseconds since an arbitrary start, exact to well below a millisecond for years of uptime.
double NowMs();

// The 32-bit millisecond tick count; it wraps after about 49 days, like the counter it stands for.
uint32_t GetTickCountMs();

// Replaces the clock (an empty function restores the real one). Tests only.
void SetClockSourceForTests(std::function<double()> source);

} // namespace ko::core
