/*
 * Exercises CSurface on a renderer opened at 64 x 48 with the test D3D9 fault hooks. Each device
 * format is uploaded and read back through the pixel copy, with and without padded pitches. Other
 * tests cover UploadPixels' size and length checks, video memory charged to an ISurfaceOwner while
 * a texture exists, on-demand loading and unloading, and the least-to-most-recently-used list kept
 * up by GetD3DTexture. The last two cover CopyInto and PVR files loaded into a surface. The
 * surface owner and fault settings are global and are set back at the end of tests that change
 * them.
 */
#include "support/RendererFixture.h"

#include "graphics/ImageWriters.h"
#include "graphics/images/PVRLoader.h"

#include <cstring>

namespace ko::graphics::testing
{
namespace
{

class SurfaceTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // Every test needs an open renderer before it creates surfaces.
        Open(64, 48);
    }
};

struct FormatCase
{
    uint8_t format;
    int width, height;
    std::vector<uint8_t> bytes;     // as uploaded, rows packed
    std::vector<uint32_t> expected; // read back into the pixel copy
};

std::vector<uint8_t> Words16(std::initializer_list<uint16_t> words)
{
    // Lays out each word low byte first.
    std::vector<uint8_t> b;
    for (uint16_t w : words)
    {
        b.push_back(uint8_t(w));
        b.push_back(uint8_t(w >> 8));
    }
    return b;
}

std::vector<FormatCase> FormatCases()
{
    std::vector<FormatCase> cases;
    {
        // Each pixel's word is stored little-endian and must read back unchanged; pixel 1 is
        // 0x80102030.
        FormatCase c{FormatA8R8G8B8, 3, 2, {}, {}};
        for (uint32_t i = 0; i < 6; ++i)
        {
            const uint32_t p = 0x80000000u | (i * 0x102030u);
            c.expected.push_back(p);
            for (int k = 0; k < 4; ++k) c.bytes.push_back(uint8_t(p >> (8 * k)));
        }
        cases.push_back(c);
    }
    // 16-bit formats expand to full 8-bit channels, so R5G6B5 0xF800, all red bits, reads back as
    // 0xFFFF0000.
    cases.push_back({FormatR5G6B5,
                     2,
                     2,
                     Words16({0xF800, 0x07E0, 0x001F, 0xFFFF}),
                     {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}});
    // A4R4G4B4 0x8F00 has alpha 8 and red F, and each nibble is repeated, giving 0x88FF0000.
    cases.push_back({FormatA4R4G4B4, 2, 1, Words16({0xF00F, 0x8F00}), {0xFF0000FFu, 0x88FF0000u}});
    // In A1R5G5B5 0x03E0 the alpha bit is clear, so pure green reads back with alpha 0.
    cases.push_back({FormatA1R5G5B5, 2, 1, Words16({0xFC00, 0x03E0}), {0xFFFF0000u, 0x0000FF00u}});
    {
        // Two DXT1 blocks side by side: solid red and solid blue.
        FormatCase c{FormatDXT1, 8, 4, {}, {}};
        for (uint16_t colour : {uint16_t(0xF800), uint16_t(0x001F)})
        {
            // A DXT1 block is two 16-bit colours followed by 4 bytes of 2-bit indexes; with every
            // index 0, all 16 texels take the first colour.
            const std::vector<uint8_t> block = Words16({colour, colour, 0, 0});
            c.bytes.insert(c.bytes.end(), block.begin(), block.end());
        }
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) c.expected.push_back(x < 4 ? 0xFFFF0000u : 0xFF0000FFu);
        cases.push_back(c);
    }
    return cases;
}

TEST_F(SurfaceTest, UploadsEveryDeviceFormatWithAnyPitchAndReadsItBack)
{
    // Each row is padded with 12 extra bytes, so uploads and readbacks must step by the pitch and
    // not by width times pixel size.
    for (int extraPitch : {0, 12})
        for (const FormatCase& c : FormatCases())
        {
            SCOPED_TRACE(::testing::Message() << "format " << int(c.format) << " pitch +" << extraPitch);
            platform::GetD3D9Faults().extraPitchBytes = extraPitch;
            CSurface surface(uint16_t(c.width), uint16_t(c.height), 0);
            surface.SetFormat(c.format);
            ASSERT_TRUE(surface.CreateD3DTexture());
            EXPECT_TRUE(surface.UploadPixels(c.bytes.data(), uint32_t(c.bytes.size()), c.width, c.height, 0));
            // CreateBuffer makes the pixel copy, and LoadBuffer fills it from the texture.
            surface.CreateBuffer();
            surface.LoadBuffer();
            ASSERT_NE(surface.GetBuffer(), nullptr);
            for (size_t i = 0; i < c.expected.size(); ++i)
                EXPECT_EQ(surface.GetBuffer()[i], c.expected[i]) << "pixel " << i;
        }
    // The fault setting is global, so it is reset for later tests.
    platform::GetD3D9Faults().extraPitchBytes = 0;
}

TEST_F(SurfaceTest, UploadRefusesAnotherSizeAndShortData)
{
    CSurface surface(4, 4, 0);
    ASSERT_TRUE(surface.CreateD3DTexture());
    std::vector<uint32_t> pixels(16, 0xFF112233u);
    // The default format takes 4 bytes per pixel, so a 4 x 3 upload into a 4 x 4 texture and 63 of
    // 64 bytes are both refused.
    EXPECT_FALSE(surface.UploadPixels(pixels.data(), 64, 4, 3, 1));
    EXPECT_FALSE(surface.UploadPixels(pixels.data(), 63, 4, 4, 1));
    EXPECT_TRUE(surface.UploadPixels(pixels.data(), 64, 4, 4, 1));

    CSurface blocks(8, 8, 0);
    blocks.SetFormat(FormatDXT5);
    ASSERT_TRUE(blocks.CreateD3DTexture());
    std::vector<uint8_t> data(64);
    EXPECT_FALSE(blocks.UploadPixels(data.data(), 63, 8, 8, 15)); // 2 x 2 blocks of 16 bytes
    EXPECT_TRUE(blocks.UploadPixels(data.data(), 64, 8, 8, 15));
}

TEST_F(SurfaceTest, FormatsWithoutADeviceFormatAreReported)
{
    // None of these format numbers has a device format. Creation fails, nothing is charged, and
    // exactly one log line names the format.
    for (uint8_t format : {2, 4, 7, 8, 9, 10, 0, 12})
    {
        CSurface surface(8, 8, 0);
        surface.SetFormat(format);
        EXPECT_FALSE(surface.CreateD3DTexture());
        EXPECT_EQ(surface.GetTexture(), nullptr);
        EXPECT_EQ(surface.GetVideoMemory(), 0u);
        EXPECT_EQ(CountLog("unknown format for windows texture: " + std::to_string(format)), 1)
            << int(format);
    }
}

class CountingOwner : public ISurfaceOwner
{
public:
    void LoadSurface(CSurface& surface) override
    {
        // Fills the whole surface with opaque green, creating the texture first when it is
        // missing.
        ++loads;
        if (!surface.GetTexture()) surface.CreateD3DTexture();
        std::vector<uint32_t> fill(size_t(surface.GetWidth()) * surface.GetHeight(), 0xFF00FF00u);
        surface.UploadPixels(fill.data());
    }
    void AddUsedMemory(uint32_t bytes) override { used += bytes; }
    void SubUsedMemory(uint32_t bytes) override { used -= bytes; }
    void ReleaseRenderTargets() override {}
    void ReleaseAllTextures() override {}
    int64_t used = 0;
    int loads = 0;
};

TEST_F(SurfaceTest, VideoMemoryIsChargedWhileTheTextureExists)
{
    CountingOwner owner;
    SetSurfaceOwner(&owner);
    // Bytes charged for 64 x 32: 4 bytes per pixel, 2, half a byte for DXT1 and one byte for DXT5.
    const struct
    {
        uint8_t format;
        uint32_t bytes;
    } cases[] = {{FormatA8R8G8B8, 64 * 32 * 4},
                 {FormatR5G6B5, 64 * 32 * 2},
                 {FormatDXT1, 64 * 32 / 2},
                 {FormatDXT5, 64 * 32}};
    for (const auto& c : cases)
    {
        CSurface surface(64, 32, 0);
        surface.SetFormat(c.format);
        ASSERT_TRUE(surface.CreateD3DTexture());
        EXPECT_EQ(surface.GetVideoMemory(), c.bytes);
        EXPECT_EQ(owner.used, int64_t(c.bytes));
        surface.ReleaseTexture();
        EXPECT_EQ(surface.GetVideoMemory(), 0u);
        EXPECT_EQ(owner.used, 0);
    }
    {
        // The default format charges 16 x 16 x 4 = 1024 bytes, and destroying the surface alone
        // refunds it.
        CSurface dying(16, 16, 0);
        ASSERT_TRUE(dying.CreateD3DTexture());
        EXPECT_EQ(owner.used, 1024);
    }
    EXPECT_EQ(owner.used, 0);
    // A failed creation charges nothing.
    platform::GetD3D9Faults().failCreateTexture = 1;
    CSurface failing(16, 16, 0);
    EXPECT_FALSE(failing.CreateD3DTexture());
    EXPECT_EQ(owner.used, 0);
    EXPECT_EQ(CountLog("Create texture failed"), 1);
    // The owner is global state and is cleared before the local owner goes out of scope.
    SetSurfaceOwner(nullptr);
}

TEST_F(SurfaceTest, PixelCopyIsCreatedCommittedAndDropped)
{
    CSurface surface(4, 2, 0);
    ASSERT_TRUE(surface.CreateD3DTexture());
    surface.CreateBuffer();
    ASSERT_NE(surface.GetBuffer(), nullptr);
    // A new copy starts zeroed.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(surface.GetBuffer()[i], 0u);
    for (int i = 0; i < 8; ++i) surface.GetBuffer()[i] = 0xFF000000u | uint32_t(i * 0x111111);
    // CommitBits writes the copy into the texture. Reading it back after DropBuffer shows the
    // values reached the texture.
    surface.CommitBits();
    surface.DropBuffer();
    EXPECT_EQ(surface.GetBuffer(), nullptr);
    surface.CreateBuffer();
    surface.LoadBuffer();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(surface.GetBuffer()[i], 0xFF000000u | uint32_t(i * 0x111111));
    // Releasing the texture takes the copy with it.
    surface.ReleaseTexture();
    EXPECT_EQ(surface.GetBuffer(), nullptr);
}

TEST_F(SurfaceTest, OnDemandSurfacesLoadOnUseAndUnload)
{
    CountingOwner owner;
    SetSurfaceOwner(&owner);
    // The first GetD3DTexture asks the owner to load the surface and clears FlagUnloaded. The
    // second call does not load again.
    CSurface onDemand(8, 8, CSurface::FlagOnDemand | CSurface::FlagUnloaded);
    CSurface fixed(8, 8, 0);
    EXPECT_EQ(fixed.GetD3DTexture(), nullptr); // never loaded by use
    EXPECT_NE(onDemand.GetD3DTexture(), nullptr);
    EXPECT_EQ(owner.loads, 1);
    EXPECT_EQ(onDemand.GetFlags(), CSurface::FlagOnDemand);
    EXPECT_NE(onDemand.GetD3DTexture(), nullptr);
    EXPECT_EQ(owner.loads, 1);

    // Unload drops the texture, refunds the owner, sets FlagUnloaded again and takes the surface
    // off the used list.
    onDemand.Unload();
    EXPECT_EQ(onDemand.GetTexture(), nullptr);
    EXPECT_EQ(onDemand.GetFlags(), CSurface::FlagOnDemand | CSurface::FlagUnloaded);
    EXPECT_EQ(owner.used, 0);
    EXPECT_FALSE(onDemand.IsInUsedList());

    // Creating a pixel copy loads it first, so the copy reads the loaded pixels back.
    onDemand.CreateBuffer();
    EXPECT_EQ(owner.loads, 2);
    onDemand.LoadBuffer();
    // Index 63 is the last of the 8 x 8 pixels the owner filled with green.
    EXPECT_EQ(onDemand.GetBuffer()[63], 0xFF00FF00u);
    SetSurfaceOwner(nullptr);
}

std::vector<const CSurface*> UsedOrder()
{
    std::vector<const CSurface*> order;
    // Walks the list from least to most recently used, then checks it backwards.
    for (const CSurface* s = CSurface::GetLeastRecentlyUsed(); s; s = s->GetMoreRecentlyUsed())
        order.push_back(s);
    // The backward links agree.
    std::vector<const CSurface*> back;
    for (const CSurface* s = CSurface::GetMostRecentlyUsed(); s; s = s->GetLessRecentlyUsed())
        back.insert(back.begin(), s);
    EXPECT_EQ(order, back);
    return order;
}

TEST_F(SurfaceTest, UseMovesASurfaceToTheRecentEndOncePerFrame)
{
    // A manual clock lets the test decide when a frame passes; nextFrame advances it by 16 and
    // updates the time manager.
    test::ManualClock clock(1000);
    core::CTimeManager::ResetForTests();
    core::CTimeManager& time = core::CTimeManager::Instance();
    auto nextFrame = [&]
    {
        clock.Advance(16);
        time.Update();
    };
    CSurface a(4, 4, 0), b(4, 4, 0), c(4, 4, 0);
    for (CSurface* s : {&a, &b, &c}) ASSERT_TRUE(s->CreateD3DTexture());
    // Creating textures puts nothing on the list; only use does.
    EXPECT_TRUE(UsedOrder().empty());

    // At start-up "now" equals a new surface's time; it still joins the list.
    EXPECT_EQ(a.GetLastUsed(), core::CTimeManager::GetNowCopy());
    a.GetD3DTexture();
    b.GetD3DTexture();
    c.GetD3DTexture();
    EXPECT_EQ(UsedOrder(), (std::vector<const CSurface*>{&a, &b, &c}));
    a.GetD3DTexture(); // same frame: no move
    EXPECT_EQ(UsedOrder(), (std::vector<const CSurface*>{&a, &b, &c}));

    nextFrame();
    // It moves only because a new frame has begun since its last use.
    a.GetD3DTexture(); // the head moves
    EXPECT_EQ(UsedOrder(), (std::vector<const CSurface*>{&b, &c, &a}));
    EXPECT_EQ(a.GetLastUsed(), core::CTimeManager::GetNowCopy());
    c.GetD3DTexture(); // the middle moves
    EXPECT_EQ(UsedOrder(), (std::vector<const CSurface*>{&b, &a, &c}));
    c.GetD3DTexture(); // the tail stays
    EXPECT_EQ(UsedOrder(), (std::vector<const CSurface*>{&b, &a, &c}));

    a.ReleaseTexture(); // leaves the list
    EXPECT_EQ(UsedOrder(), (std::vector<const CSurface*>{&b, &c}));
    {
        CSurface d(4, 4, 0);
        d.GetD3DTexture(); // no texture, still marked used
        EXPECT_EQ(UsedOrder(), (std::vector<const CSurface*>{&b, &c, &d}));
    }
    EXPECT_EQ(UsedOrder(), (std::vector<const CSurface*>{&b, &c})); // destroyed: unlinked
    b.ReleaseTexture();
    c.ReleaseTexture();
    EXPECT_TRUE(UsedOrder().empty());
}

TEST_F(SurfaceTest, CopyIntoGivesTheDestinationTheSourcePixels)
{
    std::vector<uint32_t> pixels(12);
    for (int i = 0; i < 12; ++i) pixels[i] = 0xFF000000u | uint32_t(i * 0x0A0B0C);
    // Runs with and without a pixel copy on the source; CopyInto must leave the source's copy as
    // it found it.
    for (bool sourceHasCopy : {true, false})
    {
        SCOPED_TRACE(sourceHasCopy);
        CSurface source(4, 3, CSurface::FlagRenderTarget | CSurface::FlagNearest);
        ASSERT_TRUE(source.CreateD3DTexture());
        ASSERT_TRUE(source.UploadPixels(pixels.data()));
        if (sourceHasCopy)
        {
            source.CreateBuffer();
            source.LoadBuffer();
        }
        CSurface destination(1, 1, CSurface::FlagOnDemand);
        // Afterwards the destination has the source's size and only FlagRenderTarget. Its own
        // FlagOnDemand and the source's FlagNearest are both gone.
        ASSERT_TRUE(source.CopyInto(destination));
        EXPECT_EQ(destination.GetWidth(), 4);
        EXPECT_EQ(destination.GetHeight(), 3);
        EXPECT_EQ(destination.GetFlags(), CSurface::FlagRenderTarget);
        EXPECT_EQ(destination.GetBuffer(), nullptr); // its temporary copy is gone
        EXPECT_EQ(source.GetBuffer() != nullptr, sourceHasCopy);
        destination.CreateBuffer();
        destination.LoadBuffer();
        for (int i = 0; i < 12; ++i) EXPECT_EQ(destination.GetBuffer()[i], pixels[i]) << i;
        source.ReleaseTexture();
        destination.ReleaseTexture();
    }
}

TEST_F(SurfaceTest, PVRFilesUploadIntoTheSurface)
{
    test::ScratchFolder folder("surface_pvr");
    // A 2 x 2 PVR of pixel type 5 (A8R8G8B8), as stored.
    std::vector<uint8_t> file(52 + 16, 0);
    auto put32 = [&](size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
    };
    put32(0, 52);
    put32(4, 2);
    put32(8, 2);
    put32(16, 5);
    put32(20, 16);
    std::memcpy(&file[44], "PVR!", 4);
    put32(48, 1);
    const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80FFFFFFu};
    // The texels are copied in host byte order, and the readback compares the same words.
    std::memcpy(&file[52], texels, 16);
    folder.Write("t.pvr", file);

    CSurface surface(2, 2, 0);
    ASSERT_TRUE(surface.CreateD3DTexture());
    EXPECT_TRUE(LoadPVR("t.pvr", &surface));
    surface.CreateBuffer();
    surface.LoadBuffer();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(surface.GetBuffer()[i], texels[i]);

    CSurface wrongSize(4, 4, 0);
    ASSERT_TRUE(wrongSize.CreateD3DTexture());
    // The file's 2 x 2 level does not match a 4 x 4 surface, so the load is refused.
    EXPECT_FALSE(LoadPVR("t.pvr", &wrongSize));
    // A null surface, an empty path or a missing file all fail.
    EXPECT_FALSE(LoadPVR("t.pvr", static_cast<CSurface*>(nullptr)));
    EXPECT_FALSE(LoadPVR("", &surface));
    EXPECT_FALSE(LoadPVR("missing.pvr", &surface));
}

} // namespace
} // namespace ko::graphics::testing
