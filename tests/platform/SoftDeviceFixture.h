// A software device on a memory sink, with the fixed-function states the renderer uses, and helpers
// to make textures and draw quads in the renderer's vertex layout.
#pragma once

#include "platform/d3d9/Direct3D9.h"
#include "platform/d3d9/MemoryPresentSink.h"

#include <gtest/gtest.h>

#include <vector>

namespace ko::platform::testing
{

// Builds a pre-transformed vertex at depth 0 with 1 in the next field; the default white colour
// lets stage 0's MODULATE return the texel unchanged.
inline TLVertex Vtx(float x, float y, float u, float v, uint32_t color = 0xFFFFFFFFu)
{
    return TLVertex{x, y, 0.0f, 1.0f, color, 0, u, v};
}

// Two triangles in the renderer's order for a rectangle, positions already shifted by half a pixel.
inline std::vector<TLVertex> QuadVertices(float x, float y, float w, float h, float u1, float v1, float u2,
                                          float v2, uint32_t color = 0xFFFFFFFFu)
{
    // Shifting by half a pixel puts texel centres on pixel centres, so a quad drawn at texture
    // size copies texels 1:1 even with linear filtering; for x = 3, w = 16 the edges are 2.5 and
    // 18.5.
    float l = x - 0.5f, t = y - 0.5f, r = x + w - 0.5f, b = y + h - 0.5f;
    // Both triangles share the top-right to bottom-left diagonal; culling is off in
    // SetRendererStates, so their winding does not matter.
    return {Vtx(l, t, u1, v1, color), Vtx(r, t, u2, v1, color), Vtx(l, b, u1, v2, color),
            Vtx(l, b, u1, v2, color), Vtx(r, t, u2, v1, color), Vtx(r, b, u2, v2, color)};
}

class SoftDeviceTest : public ::testing::Test
{
protected:
    // The sink's client size, which a windowed device takes as its back-buffer size.
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    // Settings are cleared first so that none left from before can fail creation, and the sink is
    // registered before CreateDevice because a device on an unregistered window is refused.
    void SetUp() override
    {
        ResetD3D9Faults();
        RegisterPresentSink(Window(), &m_Sink);
        m_D3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_D3D, nullptr);
        PresentParameters pp = Parameters();
        ASSERT_EQ(m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, Window(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                      &m_Device),
                  D3D_OK);
        SetRendererStates();
    }

    // Expecting 0 from Release catches any reference a test leaves behind; tests that drop the
    // device themselves set m_Device to null so it is not released twice.
    void TearDown() override
    {
        if (m_Device)
        {
            EXPECT_EQ(m_Device->Release(), 0u);
        }
        if (m_D3D) m_D3D->Release();
        UnregisterPresentSink(Window());
        ResetD3D9Faults();
    }

    // The sink's own address is the handle it is registered under.
    WindowHandle Window() { return &m_Sink; }

    // Width and height stay as the struct sets them (the reset test reads 0 back), so a windowed
    // device sizes its back buffer from the client area.
    PresentParameters Parameters()
    {
        PresentParameters pp;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        return pp;
    }

    // Sets blending by source alpha, no culling, stage 0 as texture times vertex colour with stage
    // 1 off, and clamped linear sampling on both stages; Reset restores the device defaults, so
    // LostDeviceSequence calls this again afterwards.
    void SetRendererStates()
    {
        m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        m_Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_Device->SetFVF(kTLVertexFVF);
        for (uint32_t stage = 0; stage < 2; ++stage)
        {
            m_Device->SetTextureStageState(stage, D3DTSS_COLOROP,
                                           stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE);
            m_Device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            m_Device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
            m_Device->SetTextureStageState(stage, D3DTSS_ALPHAOP,
                                           stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE);
            m_Device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            m_Device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
            m_Device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            m_Device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
            m_Device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            m_Device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        }
    }

    void SetBlend(uint32_t src, uint32_t dst)
    {
        m_Device->SetRenderState(D3DRS_SRCBLEND, src);
        m_Device->SetRenderState(D3DRS_DESTBLEND, dst);
    }

    // Rows are written at the lock's pitch rather than w * 4, since the pitch may carry padding;
    // argb must hold w * h texels row by row, and the caller owns the one reference returned.
    CDirect3DTexture9* MakeTexture(int w, int h, const std::vector<uint32_t>& argb,
                                   uint32_t pool = D3DPOOL_MANAGED)
    {
        CDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(m_Device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, pool, &texture, nullptr), D3D_OK);
        LockedRect locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                static_cast<uint32_t*>(static_cast<void*>(static_cast<uint8_t*>(locked.pBits) +
                                                          y * locked.Pitch))[x] = argb[size_t(y) * w + x];
        EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        return texture;
    }

    void Draw(const std::vector<TLVertex>& vertices, uint32_t type = D3DPT_TRIANGLELIST)
    {
        // A list takes three vertices a primitive and any other type two, so six list vertices
        // make two triangles.
        uint32_t per = type == D3DPT_TRIANGLELIST ? 3 : 2;
        ASSERT_EQ(m_Device->DrawPrimitiveUP(type, uint32_t(vertices.size() / per), vertices.data(),
                                            sizeof(TLVertex)),
                  D3D_OK);
    }

    // Clears, runs the drawing between begin and end of scene, presents; the frame is in m_Sink.
    template <class F> void Frame(uint32_t clearColor, F&& draw)
    {
        ASSERT_EQ(m_Device->BeginScene(), D3D_OK);
        ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, clearColor, 0.0f, 0), D3D_OK);
        draw();
        ASSERT_EQ(m_Device->EndScene(), D3D_OK);
        ASSERT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }

    // Reads from the last frame the sink received, not from the back buffer.
    uint32_t Pixel(int x, int y) const { return m_Sink.GetPixel(x, y); }

    CMemoryPresentSink m_Sink{kWidth, kHeight};
    CDirect3D9* m_D3D = nullptr;
    CDirect3DDevice9* m_Device = nullptr;
};

// Deterministic test pattern: every texel different, alpha varied.
inline std::vector<uint32_t> Pattern(int w, int h, bool opaque)
{
    // A linear congruential step from a fixed seed, with its high bits folded into the low ones,
    // gives the same texels on every run; opaque forces alpha to 0xFF.
    std::vector<uint32_t> px(size_t(w) * h);
    uint32_t state = 12345;
    for (auto& p : px)
    {
        state = state * 214013u + 2531011u;
        p = state ^ (state >> 15);
        if (opaque) p |= 0xFF000000u;
    }
    return px;
}

} // namespace ko::platform::testing
