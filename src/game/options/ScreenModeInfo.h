// The screen mode the options keep: size and colour depth (never stored), full screen and the
// keep-proportions flag (stored for all players).
#pragma once

#include <cstdint>

namespace game
{

struct ScreenModeInfo
{
    int32_t Width = 1024;
    int32_t Height = 768;
    bool Bpp32 = false;
    bool FullScreen = false;
    bool KeepProportions = true;
};

} // namespace game
