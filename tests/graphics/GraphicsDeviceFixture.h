// The device holder on a memory sink with a batcher in default states, and a capture of log lines.
#pragma once

#include "core/log/Log.h"
#include "graphics/device/D3DDevice.h"
#include "graphics/device/RenderBatcher.h"
#include "platform/d3d9/MemoryPresentSink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ko::graphics::testing
{

// Aggregate-initialises Vertex in member order: x, y, then 0 and 1, the colour, a zero, and u and
// v last. The default colour has every bit set.
inline Vertex MakeVertex(float x, float y, float u = 0, float v = 0, uint32_t color = 0xFFFFFFFFu)
{
    return Vertex{x, y, 0.0f, 1.0f, color, 0, u, v};
}

class GraphicsDeviceTest : public ::testing::Test
{
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    // Faults are cleared and the singleton destroyed first, so every test builds a fresh device.
    // Log capture is installed before CreateOrReset so that creation messages are caught. The
    // batcher is made only once a device exists, and the ASSERTs stop the test if setup fails.
    void SetUp() override
    {
        platform::ResetD3D9Faults();
        CD3DDevice::DestroyInstanceForTests();
        platform::RegisterPresentSink(Window(), &m_Sink);
        CLog::Instance().SetCaptureForTests([this](const std::string& line) { m_Log.push_back(line); });
        ASSERT_TRUE(CD3DDevice::Instance().CreateOrReset(Window(), kWidth, kHeight, false));
        m_Batcher = std::make_unique<CRenderBatcher>();
        ASSERT_TRUE(m_Batcher->SetDefaultStates());
    }

    // Teardown runs in reverse: the batcher goes before the device, and the device before its sink
    // is unregistered. The capture is removed because its lambda holds this fixture's address.
    void TearDown() override
    {
        m_Batcher.reset();
        CD3DDevice::DestroyInstanceForTests();
        platform::UnregisterPresentSink(Window());
        CLog::Instance().SetCaptureForTests(nullptr);
        platform::ResetD3D9Faults();
    }

    // The sink's own address serves as the window handle, which is how RegisterPresentSink pairs
    // the window with m_Sink.
    platform::WindowHandle Window() { return &m_Sink; }
    platform::CDirect3DDevice9* Device() { return CD3DDevice::Instance().GetDevice(); }

    // Counts lines that contain text anywhere, so a line holding it twice still counts once.
    int CountLog(const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : m_Log) n += line.find(text) != std::string::npos;
        return n;
    }

    // Fills every texel of level 0 with argb. Rows are stepped by Pitch, which may exceed w * 4
    // bytes.
    platform::CDirect3DTexture9* MakeTexture(int w, int h, uint32_t argb)
    {
        platform::CDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(Device()->CreateTexture(w, h, 1, 0, platform::D3DFMT_A8R8G8B8, platform::D3DPOOL_MANAGED,
                                          &texture, nullptr),
                  platform::D3D_OK);
        platform::LockedRect locked;
        texture->LockRect(0, &locked, nullptr, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = argb;
        texture->UnlockRect(0);
        return texture;
    }

    platform::CMemoryPresentSink m_Sink{kWidth, kHeight};
    std::unique_ptr<CRenderBatcher> m_Batcher;
    std::vector<std::string> m_Log;
};

} // namespace ko::graphics::testing
