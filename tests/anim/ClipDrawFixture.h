// Clips drawn by the real renderer onto the memory sink, their images declared and loaded through the
// texture manager from PNG files the test writes.
#pragma once

#include "ClipFixture.h"

#include "graphics/resources/TextureManager.h"
#include "graphics/resources/TexturesBlob.h"
#include "support/RendererFixture.h"

#include <functional>
#include <map>

namespace ko::anim_test
{

// An image as rows of 0xAARRGGBB pixels.
struct TestImage
{
    // pixels holds width * height entries, row by row.
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

inline TestImage SolidImage(int w, int h, uint32_t argb)
{
    // Multiplied as size_t, so a large width times height cannot overflow int.
    return TestImage{w, h, std::vector<uint32_t>(size_t(w) * h, argb)};
}

// Quadrants: top-left red, top-right green, bottom-left blue, bottom-right white.
inline TestImage QuadrantImage(int size)
{
    TestImage image{size, size, {}};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // Split at size / 2, so an odd size gives the right and bottom parts the extra line:
            // size 5 leaves columns 0..1 left and 2..4 right.
            const bool right = x >= size / 2, bottom = y >= size / 2;
            image.pixels.push_back(!bottom ? (right ? 0xFF00FF00u : 0xFFFF0000u)
                                           : (right ? 0xFFFFFFFFu : 0xFF0000FFu));
        }
    return image;
}

class ClipDrawTest : public graphics::testing::RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // Texture and clip singletons are reset so no test sees images or clips another test
        // declared.
        core::CTextureManager::ResetForTests();
        CClipsLoader::ResetForTests();
        CClip::SetLoadHiddenObjects(true);
        core::CTimeManager::Instance().Update();
        // A 1024 by 768 target, the size Frame reads back.
        Open(1024, 768);
    }
    void TearDown() override
    {
        // Clips are reset before textures, and the blob released before the renderer goes.
        CClipsLoader::ResetForTests();
        core::CTextureManager::ResetForTests();
        m_Blob.Release();
        RendererTest::TearDown();
    }

    // Writes each image as "gfx/<name>.png", declares them all and makes their textures.
    void DeclareImages(const std::map<std::string, TestImage>& images)
    {
        std::string surfaces, declared;
        for (const auto& [name, image] : images)
        {
            ko::test::PngImage png;
            png.width = uint32_t(image.width);
            png.height = uint32_t(image.height);
            // Each ARGB pixel becomes four 16-bit samples in R, G, B, A order: 0xFFFF0000 gives
            // 255, 0, 0, 255.
            for (uint32_t argb : image.pixels)
                png.samples.insert(png.samples.end(),
                                   {uint16_t((argb >> 16) & 0xFF), uint16_t((argb >> 8) & 0xFF),
                                    uint16_t(argb & 0xFF), uint16_t(argb >> 24)});
            const std::string path = "gfx/" + name + ".png";
            m_Folder.Write(path, ko::test::EncodePNG(png));
            surfaces += "<surface path=\"" + path + "\"/>";
            declared += "<image id=\"" + name + "\" path=\"" + path + "\"/>";
        }
        m_Folder.Write("properties/resources.xml",
                       ToBytes("<?xml version=\"1.0\"?><r><surfaces>" + surfaces +
                               "</surfaces><group id=\"g\">" + declared + "</group></r>"));
        // Reset after writing, so the next reads go through a fresh pack that sees the new files.
        core::CGamePack::ResetForTests();
        // A failed ASSERT here returns only from this helper; the test that called it carries on.
        ASSERT_TRUE(m_Blob.Load());
        core::CTextureManager::Instance().CreateTextureInformation(m_Blob);
    }

    void LoadClips(const std::string& body)
    {
        m_Folder.Write("properties/clips.xml", ToBytes(ClipsXml(body)));
        core::CGamePack::ResetForTests();
        ASSERT_TRUE(CClipsLoader::Instance().Load());
    }

    // Draws one frame and returns its pixels, alpha forced opaque.
    std::vector<uint32_t> Frame(const std::function<void()>& draw)
    {
        std::vector<uint32_t> pixels;
        // If the scene cannot begin, the frame is empty and nothing is drawn.
        if (!m_Renderer->BeginScene()) return pixels;
        draw();
        m_Renderer->EndScene();
        pixels.reserve(1024 * 768);
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) pixels.push_back(Px(x, y));
        return pixels;
    }

    void Tick(int ms) { TickClock(m_Clock, ms); }

    // The manual clock starts at 1000; Tick moves it forward.
    ko::test::ManualClock m_Clock{1000};
    ko::test::ScratchFolder m_Folder{"clipdraw"};
    core::CTexturesBlob m_Blob;
};

} // namespace ko::anim_test
