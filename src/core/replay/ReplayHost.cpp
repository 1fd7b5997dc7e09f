#include "core/replay/ReplayHost.h"

namespace ko::replay
{

namespace
{
IReplayHost* g_Host = nullptr;

// Truncates toward zero; a value the window could never hold (or NaN) must not be undefined behaviour.
int TruncToInt(float v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int>(v);
}
} // namespace

void SetReplayHost(IReplayHost* host)
{
    g_Host = host;
}

IReplayHost* GetReplayHost()
{
    return g_Host;
}

void VirtualToClient(int x, int y, const ViewMapping& view, int& clientX, int& clientY)
{
    // Scaled point truncated first, then the bar offset added, as the window's pixel grid has it.
    const int scaledX = TruncToInt(static_cast<float>(x) * view.scaleX);
    const int scaledY = TruncToInt(static_cast<float>(y) * view.scaleY);
    clientX = TruncToInt(static_cast<float>(scaledX) + view.offsetX);
    clientY = TruncToInt(static_cast<float>(scaledY) + view.offsetY);
}

} // namespace ko::replay
