// The texture manager over the software device: textures from the resources cache, loading on first use,
// the video-memory budget, preloading by prefix and the surfaces made outside the cache.
#include "graphics/resources/TextureManager.h"
#include "graphics/resources/TexturesBlob.h"

#include "core/time/TimeManager.h"
#include "graphics/GraphicsDeviceFixture.h"
#include "graphics/ImageWriters.h"
#include "support/ManualClock.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using ko::core::CTextureManager;
using ko::core::CTexturesBlob;
using ko::core::CTimeManager;
using ko::graphics::CSurface;
using ko::graphics::CTexture;
using ko::graphics::TextureFrameInfo;
using ko::test::Bytes;

// A PNG whose pixel (x, y) is opaque with red = x and green = y.
Bytes GradientPNG(uint32_t width, uint32_t height)
{
    // Samples are appended in row-major order with four per pixel (red, green, blue, alpha). For
    // example, pixel (5, 9) contributes 5, 9, 0, 255, which PixelAt later reads back as
    // 0xFF050900.
    ko::test::PngImage image;
    image.width = width;
    image.height = height;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            image.samples.insert(image.samples.end(), {uint16_t(x), uint16_t(y), 0, 255});
    return ko::test::EncodePNG(image);
}

// A PVR file of pixel type 1 (16-bit A1R5G5B5) whose pixel data counts up.
Bytes Pvr16(uint32_t width, uint32_t height)
{
    // Two bytes per pixel. For 8 x 4 that gives 64 bytes of pixel data, stored after the first 52
    // bytes of header.
    const uint32_t size = width * height * 2;
    Bytes b(52 + size, 0);
    const uint32_t header[] = {52, height, width, 1, 1, size};
    std::memcpy(b.data(), header, sizeof(header));
    std::memcpy(&b[44], "PVR!", 4);
    b[48] = 1;
    // Each data byte holds its own offset from the data start, truncated to 8 bits. For 8 x 4 the
    // 64 bytes never wrap, so any byte's expected value equals its position.
    for (uint32_t i = 0; i < size; ++i) b[52 + i] = uint8_t(i);
    return b;
}

// Gives the string's characters without a terminating zero, which is the form the scratch folder
// writes as a file.
Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Every test starts and ends with freshly reset time and texture manager singletons. Each test
// gets its own manual clock, scratch folder and resources blob.
class TextureManagerTest : public ko::graphics::testing::GraphicsDeviceTest
{
protected:
    // The device fixture is set up first and the singletons reset after it. TearDown reverses
    // this, so the texture manager is reset before the device fixture is torn down.
    void SetUp() override
    {
        GraphicsDeviceTest::SetUp();
        CTimeManager::ResetForTests();
        CTextureManager::ResetForTests();
    }
    void TearDown() override
    {
        CTextureManager::ResetForTests();
        CTimeManager::ResetForTests();
        GraphicsDeviceTest::TearDown();
    }

    // Declares one 16 x 16 image per surface "gfx/<name>.png" and writes the files.
    void Declare(const std::vector<std::string>& names, const std::string& extra = "")
    {
        // Builds two lists: one surface entry per file, and one image entry naming that file. Both
        // lists go into a single resources.xml.
        std::string surfaces, images;
        for (const std::string& name : names)
        {
            const std::string path = "gfx/" + name + ".png";
            m_Folder.Write(path, GradientPNG(16, 16));
            surfaces += "<surface path=\"" + path + "\"/>";
            images += "<image id=\"" + name + "\" path=\"" + path + "\"/>";
        }
        // The extra text is placed inside the group after the generated images. Tests use it to
        // add images that share a declared file or name an undeclared one.
        m_Folder.Write("properties/resources.xml",
                       Text("<?xml version=\"1.0\"?><r><surfaces>" + surfaces +
                            "</surfaces><group id=\"g\">" + images + extra + "</group></r>"));
        // The game pack is reset before each load, so the blob loads through a fresh pack.
        // ASSERT_TRUE here only returns from Declare, so a failed load does not stop the calling
        // test by itself.
        ko::core::CGamePack::ResetForTests();
        ASSERT_TRUE(m_Blob.Load());
    }

    // The on-demand mode is set before the texture information is built from the blob. It decides
    // whether surfaces load at once or on first use.
    CTextureManager& Create(bool allOnDemand = true)
    {
        CTextureManager& manager = CTextureManager::Instance();
        manager.SetAllOnDemand(allOnDemand);
        manager.CreateTextureInformation(m_Blob);
        return manager;
    }

    // Precondition: the name must resolve to a texture, because GetItem's result is dereferenced
    // directly. GetSurface can still be null for an image whose path has no declared surface.
    CSurface* SurfaceOf(const char* name) { return CTextureManager::Instance().GetItem(name)->GetSurface(); }

    // Moves the time manager's "now" on, so a use marks a surface most recently used again.
    void NextFrame()
    {
        // The clock is moved and then the time manager is updated, so its notion of "now" changes
        // only when Update reads the clock.
        m_Clock.Advance(100);
        CTimeManager::Instance().Update();
    }

    // Reads the 32-bit word at column x of row y, stepping rows by the pitch the lock reports.
    // GetTexture does not load anything, so the surface must already be loaded, for example by a
    // prior GetD3DTexture call.
    uint32_t PixelAt(CSurface* surface, int x, int y)
    {
        ko::platform::LockedRect locked;
        surface->GetTexture()->LockRect(0, &locked, nullptr, 0);
        const uint32_t value = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                                 y * locked.Pitch)[x];
        surface->GetTexture()->UnlockRect(0);
        return value;
    }

    // The manual clock starts at 1000; NextFrame moves it in steps of 100.
    ko::test::ManualClock m_Clock{1000};
    ko::test::ScratchFolder m_Folder{"texman"};
    CTexturesBlob m_Blob;
};

TEST_F(TextureManagerTest, TexturesComeFromTheCacheAndLoadOnFirstUse)
{
    // Three files are declared as surfaces and five images are created: door_anim reuses a_door's
    // file, and lost names a path no surface declares. That gives 3 surfaces and 5 textures.
    Declare({"b_room", "a_door", "c_fire!nearest"},
            "<image id=\"door_anim\" path=\"gfx/a_door.png\" cols=\"2\" rows=\"1\" anim_type=\"loop\"/>"
            "<image id=\"lost\" path=\"gfx/undeclared.png\"/>");
    CTextureManager& manager = CTextureManager::Instance();
    EXPECT_EQ(manager.GetItem("b_room"), nullptr); // not created yet
    Create();
    Create(); // a second creation changes nothing
    ASSERT_TRUE(manager.IsReady());
    EXPECT_EQ(manager.GetSurfaces().Size(), 3u);
    EXPECT_EQ(manager.GetTextureCount(), 5u);
    // An image naming no declared surface has a texture without one.
    ASSERT_NE(manager.GetItem("lost"), nullptr);
    EXPECT_EQ(manager.GetItem("lost")->GetSurface(), nullptr);
    EXPECT_STREQ(manager.GetItemId(manager.GetItem("lost")), "lost");

    const ko::graphics::CResourcesCache cache = m_Blob.GetCache();
    for (const char* name : {"a_door", "b_room", "c_fire!nearest", "door_anim"})
    {
        SCOPED_TRACE(name);
        CTexture* texture = manager.GetItem(name);
        ASSERT_NE(texture, nullptr);
        EXPECT_STREQ(manager.GetItemId(texture), name);
        // The frame information is the cache's own block.
        EXPECT_EQ(static_cast<const void*>(texture->GetFrameInfo()),
                  cache.Data() + cache.Image(uint32_t(cache.FindImage(name)))->blockOffset);
        CSurface* surface = texture->GetSurface();
        ASSERT_NE(surface, nullptr);
        // Only the names containing "!nearest" get the other flag value.
        EXPECT_EQ(surface->GetFlags(), std::string(name).find("!nearest") != std::string::npos ? 22 : 6);
        EXPECT_EQ(surface->GetWidth(), 16);
    }
    EXPECT_EQ(SurfaceOf("a_door"), SurfaceOf("door_anim"));
    // Two images, a_door and door_anim, refer to one surface, so its reference count is 2.
    EXPECT_EQ(SurfaceOf("a_door")->GetRefCount(), 2);
    // The absent names include the empty string, prefixes, and extended forms of real names, so a
    // lookup succeeds only on an exact id.
    for (const char* absent : {"", "a", "a_doo", "b_room2", "door_anim_", "zzz"})
        EXPECT_EQ(manager.GetItem(absent), nullptr) << absent;
    EXPECT_EQ(manager.GetItem(nullptr), nullptr);
    EXPECT_STREQ(manager.GetItemId(nullptr), "");

    // Nothing is loaded until first use; then the file's pixels are in the texture.
    CSurface* room = SurfaceOf("b_room");
    // Before first use, GetTexture is null and nothing is charged. GetD3DTexture is the call that
    // loads the surface.
    EXPECT_EQ(room->GetTexture(), nullptr);
    EXPECT_EQ(manager.GetUsedMemory(), 0u);
    ASSERT_NE(room->GetD3DTexture(), nullptr);
    EXPECT_EQ(room->GetFlags() & CSurface::FlagUnloaded, 0);
    EXPECT_EQ(PixelAt(room, 5, 9), 0xFF050900u);
    // One 16 x 16 surface at four bytes per pixel charges 1024 bytes.
    EXPECT_EQ(manager.GetUsedMemory(), 16u * 16 * 4);
}

TEST_F(TextureManagerTest, PVRSurfacesKeepTheirFormatAndUploadAsStored)
{
    m_Folder.Write("gfx/tiles.pvr", Pvr16(8, 4));
    m_Folder.Write("properties/resources.xml",
                   Text("<?xml version=\"1.0\"?><r><surfaces><surface path=\"gfx/tiles.pvr\"/></surfaces>"
                        "<group><image id=\"tiles\" path=\"gfx/tiles.pvr\"/></group></r>"));
    ko::core::CGamePack::ResetForTests();
    ASSERT_TRUE(m_Blob.Load());
    Create();
    CSurface* tiles = SurfaceOf("tiles");
    EXPECT_EQ(tiles->GetFormat(), ko::graphics::FormatA1R5G5B5);
    EXPECT_EQ(tiles->GetWidth(), 8);
    ASSERT_NE(tiles->GetD3DTexture(), nullptr);
    // Charged at the stored two bytes per pixel: 8 x 4 x 2 = 64 bytes.
    EXPECT_EQ(CTextureManager::Instance().GetUsedMemory(), 8u * 4 * 2);
    ko::platform::LockedRect locked;
    tiles->GetTexture()->LockRect(0, &locked, nullptr, 0);
    const uint8_t* row1 = static_cast<const uint8_t*>(locked.pBits) + locked.Pitch;
    EXPECT_EQ(row1[0], 16); // row 1 starts 8 pixels of 2 bytes into the data
    // The last byte of row 1 is at data offset 16 + 15 = 31.
    EXPECT_EQ(row1[15], 31);
    tiles->GetTexture()->UnlockRect(0);
}

TEST_F(TextureManagerTest, WithoutAllOnDemandSurfacesLoadAtOnce)
{
    Declare({"room", "fire!nearest"});
    Create(false);
    // With on-demand off, the flag values are 0 and 16 instead of the 6 and 22 seen in on-demand
    // mode.
    EXPECT_EQ(SurfaceOf("room")->GetFlags(), 0);
    EXPECT_EQ(SurfaceOf("fire!nearest")->GetFlags(), 16);
    ASSERT_NE(SurfaceOf("room")->GetTexture(), nullptr);
    EXPECT_EQ(PixelAt(SurfaceOf("room"), 15, 3), 0xFF0F0300u);
    // Both surfaces are loaded and charged during creation, with no use needed: 2 x 1024 bytes.
    EXPECT_EQ(CTextureManager::Instance().GetUsedMemory(), 2u * 16 * 16 * 4);
}

TEST_F(TextureManagerTest, LoadFailuresAreLoggedAndRetried)
{
    Declare({"room", "gone"});
    Create();
    // The file went after the cache was made: the surface keeps a texture without its pixels.
    std::filesystem::remove(m_Folder.Path() / "gfx/gone.png");
    EXPECT_NE(SurfaceOf("gone")->GetD3DTexture(), nullptr);
    EXPECT_EQ(CountLog("[texman][3]: Cannot load surface data: \"gfx/gone.png\""), 1);

    // No texture can be made: the surface stays without one and is tried again on its next use.
    ko::platform::GetD3D9Faults().failCreateTexture = 1;
    EXPECT_EQ(SurfaceOf("room")->GetD3DTexture(), nullptr);
    EXPECT_EQ(CountLog("[texman][3]: Can't create surface"), 1);
    EXPECT_NE(SurfaceOf("room")->GetD3DTexture(), nullptr);
}

TEST_F(TextureManagerTest, BudgetEvictsOnDemandSurfacesLeastRecentlyUsedFirst)
{
    Declare({"a", "b", "c", "d"});
    CTextureManager& manager = Create();
    const uint32_t each = 16 * 16 * 4;
    // High mark 4096 bytes, low mark 2048 bytes, i.e. four and two 16 x 16 surfaces.
    manager.SetMemoryMarksForTests(4 * each, 2 * each);

    // A surface that is not on demand, used before all others: it heads the list but is never evicted.
    CSurface* fixed = manager.CreateSurface(16, 16);
    ASSERT_NE(fixed, nullptr);
    fixed->GetD3DTexture();
    for (const char* name : {"a", "b", "c"})
    {
        // Each use happens in its own frame, so the surfaces get distinct use times and a definite
        // order.
        NextFrame();
        SurfaceOf(name)->GetD3DTexture();
    }
    NextFrame();
    SurfaceOf("a")->GetD3DTexture(); // order now: fixed, b, c, a
    EXPECT_EQ(manager.GetUsedMemory(), 4 * each);

    NextFrame();
    // Loading d raises the total to 5 x 1024, above the high mark. Evicting b, c and a in that
    // order leaves fixed plus d at 2048, which is the low mark. The fixed surface is skipped even
    // though it heads the list.
    SurfaceOf("d")->GetD3DTexture(); // over the high mark: b, c and a go, until the low mark is reached
    EXPECT_EQ(manager.GetUsedMemory(), 2 * each);
    EXPECT_NE(fixed->GetTexture(), nullptr);
    EXPECT_NE(SurfaceOf("d")->GetTexture(), nullptr);
    for (const char* name : {"a", "b", "c"})
    {
        EXPECT_EQ(SurfaceOf(name)->GetTexture(), nullptr) << name;
        EXPECT_NE(SurfaceOf(name)->GetFlags() & CSurface::FlagUnloaded, 0) << name;
        EXPECT_FALSE(SurfaceOf(name)->IsInUsedList()) << name;
    }
    EXPECT_EQ(CSurface::GetLeastRecentlyUsed(), fixed);

    // An evicted surface comes back on its next use.
    NextFrame();
    EXPECT_NE(SurfaceOf("b")->GetD3DTexture(), nullptr);
    EXPECT_EQ(PixelAt(SurfaceOf("b"), 1, 2), 0xFF010200u);
    // Only b is reloaded, so the account grows from 2048 to 3 x 1024.
    EXPECT_EQ(manager.GetUsedMemory(), 3 * each);
}

TEST_F(TextureManagerTest, EvictionStartsAbove128MiB)
{
    Declare({"a", "b"});
    CTextureManager& manager = Create();
    const uint32_t MiB = 1024 * 1024, each = 16 * 16 * 4;
    SurfaceOf("a")->GetD3DTexture();
    SurfaceOf("b")->GetD3DTexture();
    // 127 MiB plus 2048 bytes is still below 128 MiB, so no eviction happens.
    manager.AddUsedMemory(127 * MiB); // charges held elsewhere, not evictable here
    EXPECT_NE(SurfaceOf("a")->GetTexture(), nullptr);
    // Now 129 MiB plus 2048 bytes. Both on-demand surfaces are evicted, and only the 129 MiB of
    // outside charges remain.
    manager.AddUsedMemory(2 * MiB);
    EXPECT_EQ(SurfaceOf("a")->GetTexture(), nullptr);
    EXPECT_EQ(SurfaceOf("b")->GetTexture(), nullptr);
    EXPECT_EQ(manager.GetUsedMemory(), 129 * MiB);
    // Subtracting more than is held clamps the account at 0 rather than wrapping.
    manager.SubUsedMemory(129 * MiB + each); // never below 0
    EXPECT_EQ(manager.GetUsedMemory(), 0u);
}

TEST_F(TextureManagerTest, OnlyNonOnDemandSurfacesLeftMeansTheAccountStaysHigh)
{
    Declare({"a"});
    CTextureManager& manager = Create();
    const uint32_t each = 16 * 16 * 4;
    // Three fixed surfaces (3 x 1024) exceed the 2048 high mark. Since none can be evicted, all
    // keep their textures.
    manager.SetMemoryMarksForTests(2 * each, each);
    std::vector<CSurface*> fixed;
    for (int i = 0; i < 3; ++i)
    {
        fixed.push_back(manager.CreateSurface(16, 16));
        fixed.back()->GetD3DTexture();
    }
    EXPECT_EQ(manager.GetUsedMemory(), 3 * each);
    for (CSurface* surface : fixed) EXPECT_NE(surface->GetTexture(), nullptr);
}

TEST_F(TextureManagerTest, UnloadAllOnDemandKeepsTheOthers)
{
    Declare({"a", "b"});
    CTextureManager& manager = Create();
    // CreateSurface makes and charges its texture at once, without a use: the 256 bytes of this 8
    // x 8 surface remain below.
    CSurface* fixed = manager.CreateSurface(8, 8);
    SurfaceOf("a")->GetD3DTexture();
    SurfaceOf("b")->GetD3DTexture();
    manager.UnloadAllOnDemandSurfaces();
    EXPECT_EQ(SurfaceOf("a")->GetTexture(), nullptr);
    EXPECT_EQ(SurfaceOf("b")->GetTexture(), nullptr);
    EXPECT_NE(fixed->GetTexture(), nullptr);
    EXPECT_EQ(manager.GetUsedMemory(), 8u * 8 * 4);
}

TEST_F(TextureManagerTest, PreloadingWorksOffTheQueueWithinTenMillisecondsAFrame)
{
    Declare({"pre/a", "pre/b", "pre/c", "pre/d", "other"});
    m_Folder.Write("gfx/pre/undeclared.png", GradientPNG(4, 4));
    CTextureManager& manager = Create();
    CTimeManager::Instance();

    // Every clock reading moves the clock on by 4 ms: three surfaces fit in one frame's 10 ms.
    double now = 5000;
    // The lambda captures now by reference, so each clock reading advances the test's local value
    // by 4.
    ko::core::SetClockSourceForTests([&] { return now += 4; });
    manager.PreloadSurfacesByPrefix("gfx/pre");
    ASSERT_TRUE(manager.IsPreloading());
    manager.UpdatePreloading();
    for (const char* name : {"pre/a", "pre/b", "pre/c"})
        EXPECT_NE(SurfaceOf(name)->GetTexture(), nullptr) << name;
    EXPECT_EQ(SurfaceOf("pre/d")->GetTexture(), nullptr);
    // The second frame loads pre/d, which empties the queue and ends preloading.
    manager.UpdatePreloading();
    EXPECT_NE(SurfaceOf("pre/d")->GetTexture(), nullptr);
    EXPECT_FALSE(manager.IsPreloading());
    // other lies outside the gfx/pre prefix and is never queued.
    EXPECT_EQ(SurfaceOf("other")->GetTexture(), nullptr);

    // A slow clock still loads one surface a frame; stopping drops the rest.
    manager.UnloadAllOnDemandSurfaces();
    // Even when one reading exceeds the 10 ms budget, a frame still loads one surface before
    // stopping.
    ko::core::SetClockSourceForTests([&] { return now += 50; });
    manager.PreloadSurfacesByPrefix("gfx/pre");
    manager.UpdatePreloading();
    EXPECT_NE(SurfaceOf("pre/a")->GetTexture(), nullptr);
    EXPECT_EQ(SurfaceOf("pre/b")->GetTexture(), nullptr);
    manager.StopSurfacesPreloading();
    manager.UpdatePreloading();
    EXPECT_EQ(SurfaceOf("pre/b")->GetTexture(), nullptr);

    // A prefix without declared surfaces makes no queue.
    manager.PreloadSurfacesByPrefix("gfx/none");
    EXPECT_FALSE(manager.IsPreloading());
    // The clock source is restored to the fixture's clock, because the lambdas above refer to a
    // local that no longer exists once the test returns.
    ko::core::SetClockSourceForTests([this] { return m_Clock.Now(); });
}

TEST_F(TextureManagerTest, SurfacesMadeOutsideTheCache)
{
    Declare({"a"});
    CTextureManager& manager = Create();
    SurfaceOf("a")->GetD3DTexture();

    CSurface* plain = manager.CreateSurface(8, 4);
    CSurface* target = manager.CreateRenderTarget(8, 4);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(plain->GetFlags(), 0);
    EXPECT_EQ(target->GetFlags(), CSurface::FlagRenderTarget);
    // The render target can be looked up through its own texture in the manager's surface list.
    EXPECT_EQ(manager.GetSurfaces().FindByTexture(target->GetTexture()), target);

    CSurface* copy = manager.CopySurface(SurfaceOf("a"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetWidth(), 16);
    EXPECT_EQ(PixelAt(copy, 7, 3), 0xFF070300u);

    manager.ReleaseRenderTargets();
    EXPECT_EQ(target->GetTexture(), nullptr);
    EXPECT_NE(plain->GetTexture(), nullptr);

    ko::platform::GetD3D9Faults().failCreateTexture = 1;
    EXPECT_EQ(manager.CreateSurface(8, 8), nullptr);
    // The failed creation returns null and adds nothing. The count stays at a, plain, target and
    // copy.
    EXPECT_EQ(manager.GetSurfaces().Size(), 4u);

    // Unreferenced surfaces go, also from a preload queue; the cache's surfaces stay with their textures.
    manager.PreloadSurfacesByPrefix("gfx");
    // The extra reference lets plain survive the sweep, while target and copy go. That leaves
    // plain and the cache's surface.
    plain->AddRef();
    manager.DeleteUnreferencedSurfaces();
    EXPECT_EQ(manager.GetSurfaces().Size(), 2u);
    EXPECT_NE(manager.GetSurfaces().FindByPath("gfx/a.png"), nullptr);
    // A queue made before the sweep may name deleted surfaces; this update runs after deletion
    // with no crash expected.
    manager.UpdatePreloading();
    plain->Release();

    manager.ReleaseAllTextures();
    // After every texture is released, the account is back to 0.
    EXPECT_EQ(manager.GetUsedMemory(), 0u);
}

TEST_F(TextureManagerTest, LocalizedFilesGiveTheirOwnSizeAndAWholeSurfaceFrame)
{
    ko::test::ScopedEnv language("LANGUAGE", "de");
    // The localized file is 32 x 8, while the default file written by Declare is 16 x 16.
    m_Folder.Write("!langs/de/gfx/sign.png", GradientPNG(32, 8));
    Declare({"sign", "plain"});
    Create();
    CTexture* sign = CTextureManager::Instance().GetItem("sign");
    ASSERT_NE(sign, nullptr);
    EXPECT_TRUE(sign->GetSurface()->IsLocalized());
    EXPECT_EQ(sign->GetSurface()->GetWidth(), 32);
    EXPECT_EQ(sign->GetWidth(), 32);
    EXPECT_EQ(sign->GetHeight(), 8);
    // Although it was declared as "sign", this texture's id comes back empty, and its size follows
    // the localized file.
    EXPECT_STREQ(CTextureManager::Instance().GetItemId(sign), "");
    EXPECT_FALSE(SurfaceOf("plain")->IsLocalized());
    ASSERT_NE(sign->GetSurface()->GetD3DTexture(), nullptr);
    // Column 31 is 0x1F, so the last pixel of the 32 x 8 gradient reads 0xFF1F0700.
    EXPECT_EQ(PixelAt(sign->GetSurface(), 31, 7), 0xFF1F0700u);
}

} // namespace
