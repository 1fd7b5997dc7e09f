/*
 * Gives the device's largest texture size as the video frame limit, or 4096 by 4096 when either
 * reported side is zero.
 */
#include "graphics/video/VideoFrameLimit.h"

#include "graphics/device/D3DDevice.h"

namespace ko::graphics
{

VideoFrameLimit GetVideoFrameLimit()
{
    const platform::DeviceCaps& caps = CD3DDevice::Instance().GetCaps();
    if (caps.MaxTextureWidth == 0 || caps.MaxTextureHeight == 0) return VideoFrameLimit{4096, 4096};
    return VideoFrameLimit{caps.MaxTextureWidth, caps.MaxTextureHeight};
}

} // namespace ko::graphics
