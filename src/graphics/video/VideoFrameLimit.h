// The largest video frame worth decoding: what the device can hold as a texture.
#pragma once

#include <cstdint>

namespace ko::graphics
{

struct VideoFrameLimit
{
    uint32_t width;
    uint32_t height;
};

// The device's texture limits; before a device exists, 4096 on each side.
VideoFrameLimit GetVideoFrameLimit();

} // namespace ko::graphics
