// The device holder as the application's screen-mode change calls it.
#pragma once

#include "core/app/AppServices.h"
#include "graphics/device/D3DDevice.h"

namespace ko::graphics
{

class CGraphicsDeviceService : public core::IGraphicsDevice
{
public:
    bool CreateOrReset(platform::HWND window, int width, int height, bool fullscreen) override
    {
        return CD3DDevice::Instance().CreateOrReset(static_cast<platform::WindowHandle>(window), width,
                                                    height, fullscreen);
    }
};

} // namespace ko::graphics
