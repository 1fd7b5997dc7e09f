// One display mode of the adapter.
#pragma once

namespace ko::graphics
{

struct Resolution
{
    int Width = 0;
    int Height = 0;
    bool Bpp32 = false;
};

} // namespace ko::graphics
