// A renderer on a memory present sink, with the frame helpers and pixel checks the renderer, image
// and surface tests share.
#pragma once

#include "core/log/Log.h"
#include "core/time/TimeManager.h"
#include "graphics/device/D3DDevice.h"
#include "graphics/render/Renderer.h"
#include "graphics/images/Surface.h"
#include "graphics/images/SurfaceOwner.h"
#include "graphics/images/Texture.h"
#include "platform/d3d9/MemoryPresentSink.h"
#include "support/ManualClock.h"
#include "graphics/render/SinkRenderWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ko::graphics::testing
{

using SinkWindow = graphics::CSinkRenderWindow;

// Shifts the channels without masking them, so a value outside 0..255 spills into its neighbour;
// Argb(255, 16, 32, 48) gives 0xFF102030.
inline uint32_t Argb(int a, int r, int g, int b)
{
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// Each channel of a and b within tolerance of each other.
inline ::testing::AssertionResult NearArgb(uint32_t a, uint32_t b, int tolerance)
{
    // Walks blue, green, red and then alpha (shifts 0, 8, 16, 24), so alpha is compared too; the
    // first channel out of tolerance fails and reports both whole values in hex.
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance)
        {
            char text[64];
            std::snprintf(text, sizeof text, "%08X vs %08X", a, b);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

class RendererTest : public ::testing::Test
{
protected:
    // Global state is reset before the sink is registered and the renderer made, so no device,
    // time or fault setting carries over from an earlier test; every log line goes into m_Log for
    // CountLog.
    void SetUp() override
    {
        platform::ResetD3D9Faults();
        CD3DDevice::DestroyInstanceForTests();
        core::CTimeManager::ResetForTests();
        platform::RegisterPresentSink(&m_Sink, &m_Sink);
        CLog::Instance().SetCaptureForTests([this](const std::string& line) { m_Log.push_back(line); });
        m_Renderer = std::make_unique<CRenderer>();
        m_Renderer->SetWindow(&m_Window);
        m_Renderer->SetSourceResolution(1024, 768);
    }

    // Textures go before the surfaces they point at, and the renderer before the device instance
    // it uses; then the globals SetUp touched are put back.
    void TearDown() override
    {
        m_Textures.clear();
        m_Surfaces.clear();
        m_Renderer.reset();
        CD3DDevice::DestroyInstanceForTests();
        platform::UnregisterPresentSink(&m_Sink);
        CLog::Instance().SetCaptureForTests(nullptr);
        platform::ResetD3D9Faults();
        SetSurfaceOwner(nullptr);
        core::CTimeManager::ResetForTests();
    }

    // The sink gets its client size before InitWindow reads it; a failing ASSERT here only returns
    // from Open, so the calling test goes on unless it checks for a fatal failure.
    void Open(int width, int height)
    {
        m_Sink.SetClientSize(width, height);
        ASSERT_TRUE(m_Renderer->InitWindow(false, true, width, height));
        ASSERT_NE(Device(), nullptr);
    }

    platform::CDirect3DDevice9* Device() { return CD3DDevice::Instance().GetDevice(); }

    // The 32-bit pixel (x, y) of the last presented frame, alpha forced opaque.
    uint32_t Px(int x, int y) const { return m_Sink.GetPixel(x, y) | 0xFF000000u; }

    // A format-1 surface filled from pixels and a texture over all of it.
    CTexture* MakeTexture(int width, int height, const std::vector<uint32_t>& pixels)
    {
        // The fixture owns each surface until TearDown; unique_ptr elements keep the pointer
        // handed to CTexture valid as the vector grows; sizes are cut to 16 bits.
        m_Surfaces.push_back(std::make_unique<CSurface>(uint16_t(width), uint16_t(height), 0));
        CSurface* surface = m_Surfaces.back().get();
        EXPECT_TRUE(surface->CreateD3DTexture());
        EXPECT_TRUE(surface->UploadPixels(pixels.data()));
        m_Textures.push_back(std::make_unique<CTexture>(surface));
        return m_Textures.back().get();
    }

    int CountLog(const std::string& text) const
    {
        int n = 0;
        // A line counts once, however often the text occurs in it.
        for (const std::string& line : m_Log) n += line.find(text) != std::string::npos;
        return n;
    }

    // Declared before m_Window, which is built from it; members are built in declaration order.
    platform::CMemoryPresentSink m_Sink{1024, 768};
    SinkWindow m_Window{m_Sink};
    std::unique_ptr<CRenderer> m_Renderer;
    std::vector<std::unique_ptr<CSurface>> m_Surfaces;
    std::vector<std::unique_ptr<CTexture>> m_Textures;
    std::vector<std::string> m_Log;
};

} // namespace ko::graphics::testing
