// Particle systems drawn by a renderer on the memory sink, with textures declared in the scratch folder
// and served by the texture manager.
#pragma once

#include "anim/particles/ParticleFixture.h"
#include "graphics/ImageWriters.h"
#include "support/RendererFixture.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/resources/TexturesBlob.h"

namespace ko::graphics::testing
{

// A PNG of one colour per frame, frames side by side, each w x h.
inline ko::test::Bytes FramesPNG(uint32_t w, uint32_t h, const std::vector<uint32_t>& argb)
{
    ko::test::PngImage image;
    image.width = w * uint32_t(argb.size());
    image.height = h;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
        {
            const uint32_t c = argb[x / w];
            image.samples.insert(image.samples.end(), {uint16_t((c >> 16) & 0xFF), uint16_t((c >> 8) & 0xFF),
                                                       uint16_t(c & 0xFF), uint16_t(c >> 24)});
        }
    return ko::test::EncodePNG(image);
}

class ParticleRenderTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        Open(1024, 768);
        // "white" 4 x 4, "frames" two 4 x 4 frames (red, then green after 100 ms), "big" 32 x 32.
        Write("gfx/white.png", FramesPNG(4, 4, {0xFFFFFFFFu}));
        Write("gfx/frames.png", FramesPNG(4, 4, {0xFFFF0000u, 0xFF00FF00u}));
        Write("gfx/big.png", FramesPNG(32, 32, {0xFFFFFFFFu}));
        world.folder.Write(
            "properties/resources.xml",
            "<?xml version=\"1.0\"?><r><surfaces><surface path=\"gfx/white.png\"/>"
            "<surface path=\"gfx/frames.png\"/><surface path=\"gfx/big.png\"/></surfaces>"
            "<group id=\"g\"><image id=\"white\" path=\"gfx/white.png\"/>"
            "<image id=\"frames\" path=\"gfx/frames.png\" cols=\"2\" rows=\"1\" anim_type=\"loop\" "
            "frame_delay=\"100 100\"/><image id=\"big\" path=\"gfx/big.png\"/></group></r>");
        core::CGamePack::ResetForTests();
        core::CTextureManager::ResetForTests();
        ASSERT_TRUE(m_Blob.Load());
        core::CTextureManager::Instance().SetAllOnDemand(false);
        core::CTextureManager::Instance().CreateTextureInformation(m_Blob);
    }

    void TearDown() override
    {
        core::CTextureManager::ResetForTests();
        m_Blob.Release();
        RendererTest::TearDown();
    }

    void Write(const std::string& name, const ko::test::Bytes& bytes)
    {
        world.folder.Write(name, std::string(bytes.begin(), bytes.end()));
    }

    // A burst of count still particles at (x, y), of one colour, from the texture.
    std::string Still(const char* id, const char* texture, float x, float y, uint32_t argb, int count = 1,
                      int flags = 0, float size = 1.0f)
    {
        char text[512];
        std::snprintf(
            text, sizeof text,
            "<particle id=\"%s\" tex_id=\"%s\" flags=\"%d\" emission=\"%d\" max_life_particles=\"%d\" "
            "emiter_type=\"2\" pos=\"%g %g\" life_time_min=\"1000\" life_time_max=\"1000\" "
            "size=\"%g %g %g 0 0\" start_color=\"%d\" mid_color=\"%d\" end_color=\"%d\" "
            "base_var_color=\"0\"/>",
            id, texture, flags | ParticleBurst, count, count, x, y, size, size, size, int(argb), int(argb),
            int(argb));
        return text;
    }

    // A system of that template with its burst emitted.
    std::unique_ptr<CParticleSystem> Emitted(const char* id)
    {
        auto system = world.Make(id);
        system->Step(0);
        return system;
    }

    ParticleWorld world; // its log capture gives way to the renderer fixture's (CountLog)
    core::CTexturesBlob m_Blob;
};

} // namespace ko::graphics::testing
