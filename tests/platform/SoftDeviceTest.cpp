/*
 * Exercises the software Direct3D 9 device through the fixture: object and device creation, caps
 * and display modes, locking and decoding of each texture format, render targets, reset and device
 * loss, scene and present rules, queries, resources that outlive the device, the cursor, shader
 * creation and the sink's PNG output. Each test starts from SetUp's device with the renderer
 * states already set. A GetD3D9Faults setting of 1 fails one matching call and the call after it
 * succeeds, and TearDown clears every setting. Pixels are checked through the memory sink after
 * Present, since Frame begins the scene, clears, draws, ends and presents in that order.
 */
#include "SoftDeviceFixture.h"

#include "platform/d3d9/TextureFormats.h"
#include "platform/shader/ShaderCompiler.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace ko::platform;
using namespace ko::platform::testing;

namespace
{

class SoftDevice : public SoftDeviceTest
{
};

TEST_F(SoftDevice, ObjectCreationChecksVersionAndFaults)
{
    // Only D3D_SDK_VERSION is accepted; the failure setting then fails the next creation only, so
    // the call after it succeeds.
    EXPECT_EQ(Direct3DCreate9(30), nullptr);
    GetD3D9Faults().failDirect3DCreate = 1;
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
    CDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    d3d->Release();
}

TEST_F(SoftDevice, WindowedBackBufferTakesTheClientSizeAndCreationFaultsFail)
{
    EXPECT_EQ(m_Device->GetBackBufferWidth(), uint32_t(kWidth));
    EXPECT_EQ(m_Device->GetBackBufferHeight(), uint32_t(kHeight));

    CDirect3DDevice9* other = nullptr;
    PresentParameters pp = Parameters();
    GetD3D9Faults().failCreateDevice = 1;
    // The failure setting fails this creation and leaves other null; the next call fails only
    // because its window was never registered.
    EXPECT_EQ(m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, Window(), 0x20, &pp, &other), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(other, nullptr);
    int unknownWindow = 0;
    EXPECT_EQ(m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, &unknownWindow, 0x20, &pp, &other), D3DERR_INVALIDCALL);
    // A full-screen device takes its back-buffer size from the parameters instead of the client
    // area.
    pp.Windowed = 0;
    pp.BackBufferWidth = 32;
    pp.BackBufferHeight = 16;
    ASSERT_EQ(m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, Window(), 0x20, &pp, &other), D3D_OK);
    EXPECT_EQ(other->GetBackBufferWidth(), 32u);
    EXPECT_EQ(other->Release(), 0u);
}

TEST_F(SoftDevice, CapsAndDisplayModes)
{
    DeviceCaps caps;
    ASSERT_EQ(m_D3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // Caps report no pixel-shader version and textures of at least 2048 texels a side.
    EXPECT_EQ(caps.PixelShaderVersion, 0u);
    EXPECT_GE(caps.MaxTextureWidth, 2048u);

    std::vector<D3DDisplayMode> saved = GetAdapterDisplayModes();
    // Four modes are installed, three of them X8R8G8B8, so the count is 3 and index 2 is the
    // third, 1024 x 768; index 3 is past the end and adapter 1 has none. The saved list is put
    // back so later tests see the usual modes.
    SetAdapterDisplayModes({{800, 600, 60, D3DFMT_X8R8G8B8},
                            {800, 600, 75, D3DFMT_X8R8G8B8},
                            {640, 480, 60, D3DFMT_R5G6B5},
                            {1024, 768, 60, D3DFMT_X8R8G8B8}});
    ASSERT_EQ(m_D3D->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 3u);
    D3DDisplayMode mode;
    ASSERT_EQ(m_D3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 2, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1024u);
    EXPECT_EQ(m_D3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 3, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_D3D->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 0u);
    SetAdapterDisplayModes(saved);
}

TEST_F(SoftDevice, LockLayoutAndPitchOfEachFormat)
{
    struct Case
    {
        uint32_t format;
        uint32_t width, height;
        // extraPitch goes into the failure settings so the lock's pitch carries that many bytes
        // past the row size rounded up to four.
        int extraPitch;
    } cases[] = {{D3DFMT_A8R8G8B8, 5, 3, 0}, {D3DFMT_R5G6B5, 5, 3, 0},   {D3DFMT_A1R5G5B5, 4, 2, 0},
                 {D3DFMT_A4R4G4B4, 3, 3, 8}, {D3DFMT_DXT1, 8, 8, 0},     {D3DFMT_DXT3, 8, 4, 0},
                 {D3DFMT_DXT5, 4, 8, 16},    {D3DFMT_A8R8G8B8, 6, 2, 12}};
    for (const Case& c : cases)
    {
        GetD3D9Faults().extraPitchBytes = c.extraPitch;
        CDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(
            m_Device->CreateTexture(c.width, c.height, 1, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
        LockedRect locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK), D3D_OK);
        uint32_t rowBytes = formats::RowBytes(c.format, c.width);
        // For example R5G6B5 at width 5 has 10 bytes a row, giving a pitch of 12; A4R4G4B4 at
        // width 3 has 6, rounded to 8, plus 8 extra, giving 16.
        EXPECT_EQ(uint32_t(locked.Pitch), ((rowBytes + 3) & ~3u) + uint32_t(c.extraPitch)) << c.format;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL); // already locked
        // Fill every row with a byte pattern; the expansion must read the rows at the pitch.
        uint32_t rows = formats::RowCount(c.format, c.height);
        // packed holds the rows with no padding; each row is copied to its pitched place, so the
        // texture must skip the padding to match DecodeToArgb run on the packed copy.
        std::vector<uint8_t> packed(size_t(rowBytes) * rows);
        for (size_t i = 0; i < packed.size(); ++i) packed[i] = uint8_t(i * 37 + 11);
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(r) * locked.Pitch,
                        &packed[size_t(r) * rowBytes], rowBytes);
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
        std::vector<uint32_t> expected(size_t(c.width) * c.height);
        formats::DecodeToArgb(c.format, packed.data(), rowBytes, c.width, c.height, expected.data(), c.width);
        // The view holds decoded ARGB with its own pitch in texels, compared texel by texel with
        // the reference decode.
        raster::TextureView view = texture->View();
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x)
                ASSERT_EQ(view.pixels[size_t(y) * view.pitch + x], expected[size_t(y) * c.width + x])
                    << c.format;
        texture->Release();
    }
}

TEST_F(SoftDevice, SubRectangleLocksPointIntoTheLevel)
{
    CDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(16, 16, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    LockedRect whole, part;
    ASSERT_EQ(texture->LockRect(0, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
    texture->UnlockRect(0);
    D3DRect rect{4, 8, 12, 16};
    ASSERT_EQ(texture->LockRect(0, &part, &rect, 0), D3D_OK);
    // The rectangle starts at block column 1 and block row 2 of the DXT1 level, so the pointer
    // moves two block rows down and 8 bytes, one block, across.
    EXPECT_EQ(static_cast<uint8_t*>(part.pBits) - static_cast<uint8_t*>(whole.pBits), 2 * whole.Pitch + 8);
    texture->UnlockRect(0);
    // A left edge of 1 falls inside a block and a right edge of 17 passes the 16-texel width; both
    // are refused.
    D3DRect unaligned{1, 0, 4, 4}, outside{0, 0, 17, 4};
    EXPECT_EQ(texture->LockRect(0, &part, &unaligned, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(0, &part, &outside, 0), D3DERR_INVALIDCALL);
    texture->Release();
}

TEST_F(SoftDevice, TextureCreationChecksArgumentsAndFaults)
{
    CDirect3DTexture9* texture = nullptr;
    // Zero width, an unknown format and a render target in the managed pool are each refused; the
    // failure setting then fails one creation with the out pointer cleared.
    EXPECT_EQ(m_Device->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->CreateTexture(4, 4, 1, 0, 99, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                      &texture, nullptr),
              D3DERR_INVALIDCALL);
    GetD3D9Faults().failCreateTexture = 1;
    EXPECT_EQ(m_Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(texture, nullptr);
    ASSERT_EQ(m_Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    texture->Release();
}

TEST_F(SoftDevice, RenderTargetRoundTrip)
{
    CDirect3DTexture9* target = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(16, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                      &target, nullptr),
              D3D_OK);
    std::vector<uint32_t> pattern = Pattern(16, 8, false);
    CDirect3DTexture9* source = MakeTexture(16, 8, pattern);
    CDirect3DSurface9* backBuffer = nullptr;
    CDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(m_Device->GetRenderTarget(0, &backBuffer), D3D_OK);
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
    // ONE/ZERO blending writes source texels as they are, alpha included, so the target ends up
    // holding the pattern exactly.
    SetBlend(D3DBLEND_ONE, D3DBLEND_ZERO);
    Frame(0xFF000000u,
          [&]
          {
              // Into the target: alpha is kept there.
              ASSERT_EQ(m_Device->SetRenderTarget(0, surface), D3D_OK);
              m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 0.0f, 0);
              m_Device->SetTexture(0, source);
              Draw(QuadVertices(0, 0, 16, 8, 0, 0, 1, 1));
              // Back to the back buffer, drawing the target 1:1.
              ASSERT_EQ(m_Device->SetRenderTarget(0, backBuffer), D3D_OK);
              m_Device->SetTexture(0, target);
              // Drawn at (3, 2) at its own size, each target texel lands on exactly one
              // back-buffer pixel.
              Draw(QuadVertices(3, 2, 16, 8, 0, 0, 1, 1));
              m_Device->SetTexture(0, nullptr);
          });
    LockedRect locked;
    ASSERT_EQ(target->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
        {
            uint32_t texel = pattern[size_t(y) * 16 + x];
            ASSERT_EQ(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x],
                      texel);
            // The back buffer is X8R8G8B8, so the presented pixel has alpha 0xFF while the target
            // keeps the pattern's alpha.
            ASSERT_EQ(Pixel(3 + x, 2 + y), texel | 0xFF000000u);
        }
    target->UnlockRect(0);
    surface->Release();
    backBuffer->Release();
    source->Release();
    target->Release();
}

TEST_F(SoftDevice, ResetFailsWhileDefaultPoolResourcesOrTheBackBufferAreHeld)
{
    CDirect3DTexture9* target = nullptr;
    CDirect3DTexture9* managed = MakeTexture(2, 2, {1, 2, 3, 4});
    ASSERT_EQ(m_Device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                      &target, nullptr),
              D3D_OK);
    CDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(m_Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    PresentParameters pp = Parameters();

    // A held default-pool render target blocks Reset, and the failed Reset leaves the device
    // needing a reset.
    EXPECT_EQ(m_Device->Reset(&pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    target->Release();
    EXPECT_EQ(m_Device->Reset(&pp), D3DERR_INVALIDCALL); // the back buffer is still held
    EXPECT_EQ(backBuffer->Release(), 0u);

    // A render target still bound by the device, but released by the caller, does not block.
    ASSERT_EQ(m_Device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                      &target, nullptr),
              D3D_OK);
    m_Device->SetTexture(0, target);
    target->Release();
    // The client area shrinks to 40 x 30 before Reset, and the windowed back buffer takes that
    // size.
    m_Sink.SetClientSize(40, 30);
    ASSERT_EQ(m_Device->Reset(&pp), D3D_OK);
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(m_Device->GetBackBufferWidth(), 40u);
    EXPECT_EQ(pp.BackBufferWidth, 0u); // the caller's parameters keep asking for the client size

    // The managed texture survived with its pixels.
    LockedRect locked;
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Index 3 of the first row is the fourth texel, written as 4 by MakeTexture.
    EXPECT_EQ(static_cast<uint32_t*>(locked.pBits)[3], 4u);
    managed->UnlockRect(0);
    managed->Release();
}

TEST_F(SoftDevice, LostDeviceSequence)
{
    // The simulated loss shows in the order checked below: Present, the first poll and the first
    // Reset report lost, the second poll is still lost and the third is not-reset; only then can
    // Reset succeed.
    m_Device->SimulateDeviceLoss(2);
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // Drawing while lost is accepted and does nothing.
    EXPECT_EQ(m_Device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 0.0f, 0), D3D_OK);
    Draw(QuadVertices(0, 0, 4, 4, 0, 0, 1, 1));
    EXPECT_EQ(m_Device->EndScene(), D3D_OK);

    PresentParameters pp = Parameters();
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_Device->Reset(&pp), D3DERR_DEVICELOST);
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // With the reset failure set, one Reset fails with out of video memory and the device stays
    // not-reset; the next Reset succeeds.
    GetD3D9Faults().failReset = 1;
    EXPECT_EQ(m_Device->Reset(&pp), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(m_Device->Reset(&pp), D3D_OK);
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3D_OK);
    // Reset brings back the device's own defaults; the caller sets its states again.
    uint32_t value = 0;
    m_Device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, 0u);
    SetRendererStates();
    // An empty draw shows that the clear colour reaches the sink again after the reset.
    Frame(0xFF00FF00u, [] {});
    EXPECT_EQ(Pixel(0, 0), 0xFF00FF00u);
}

TEST_F(SoftDevice, SceneAndPresentRules)
{
    std::vector<TLVertex> quad = QuadVertices(0, 0, 4, 4, 0, 0, 1, 1);
    // Drawing outside a scene, ending a scene not begun and beginning one twice are each refused.
    EXPECT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), 32), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->EndScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_Device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_Device->BeginScene(), D3DERR_INVALIDCALL);
    // Inside the scene a triangle strip and a stride of 16 bytes are still refused; the scene then
    // ends normally.
    EXPECT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), 32), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), 16), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->EndScene(), D3D_OK);

    // The device setting and the sink's own failure each fail one Present, and neither counts as a
    // frame, so only the third Present is counted.
    GetD3D9Faults().failPresent = 1;
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), E_FAIL);
    m_Sink.FailNextPresents(1);
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(m_Sink.GetFrameCount(), 1);
    GetD3D9Faults().failBeginScene = 1;
    EXPECT_EQ(m_Device->BeginScene(), D3DERR_INVALIDCALL);
    // With the sink unregistered, Present has nowhere to deliver and fails.
    UnregisterPresentSink(Window());
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), E_FAIL);
}

TEST_F(SoftDevice, EventQueriesAnswerAfterTheirBusyPolls)
{
    // With a null out pointer the call only reports support: event queries are supported, type 3
    // is not.
    EXPECT_EQ(m_Device->CreateQuery(D3DQUERYTYPE_EVENT, nullptr), D3D_OK);
    EXPECT_EQ(m_Device->CreateQuery(3, nullptr), D3DERR_NOTAVAILABLE);
    CDirect3DQuery9* query = nullptr;
    GetD3D9Faults().failCreateQuery = 1;
    EXPECT_EQ(m_Device->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(m_Device->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3D_OK);
    // queryBusyPolls = 2 makes the first two flushing polls return S_FALSE; the third returns
    // D3D_OK and writes 1 to done.
    GetD3D9Faults().queryBusyPolls = 2;
    query->Issue(D3DISSUE_END);
    uint8_t done = 0;
    EXPECT_EQ(query->GetData(&done, 1, D3DGETDATA_FLUSH), S_FALSE);
    EXPECT_EQ(query->GetData(&done, 1, D3DGETDATA_FLUSH), S_FALSE);
    EXPECT_EQ(query->GetData(&done, 1, D3DGETDATA_FLUSH), D3D_OK);
    EXPECT_EQ(done, 1);
    query->Release();
}

TEST_F(SoftDevice, ResourcesOutliveTheDeviceReferenceSafely)
{
    // Released bindings and resources held past the device's last reference are freed without leaks.
    CDirect3DTexture9* texture = MakeTexture(2, 2, {1, 2, 3, 4});
    m_Device->SetTexture(0, texture);
    // The caller's Release reports 0 even while the texture is bound to stage 0.
    EXPECT_EQ(texture->Release(), 0u); // still bound
    CDirect3DTexture9* held = MakeTexture(2, 2, {5, 6, 7, 8});
    EXPECT_EQ(m_Device->Release(), 0u);
    // Set to null so TearDown does not release the device a second time.
    m_Device = nullptr;
    LockedRect locked;
    ASSERT_EQ(held->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // A texture the caller still holds stays lockable, with its texels, after the device's last
    // reference is gone.
    EXPECT_EQ(static_cast<uint32_t*>(locked.pBits)[0], 5u);
    held->UnlockRect(0);
    EXPECT_EQ(held->Release(), 0u);
}

TEST_F(SoftDevice, CursorIsDrawnOverThePresentedFrameOnly)
{
    std::vector<uint32_t> image(4 * 4, 0xFFFF0000u);
    image[0] = 0x00000000u;
    CDirect3DTexture9* texture = MakeTexture(4, 4, image);
    CDirect3DSurface9* surface = nullptr;
    texture->GetSurfaceLevel(0, &surface);
    // A hotspot of (4, 0) lies outside the 4-texel-wide image and is refused.
    EXPECT_EQ(m_Device->SetCursorProperties(4, 0, surface), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_Device->SetCursorProperties(1, 1, surface), D3D_OK);
    // With hotspot (1, 1) at position (10, 10) the image covers pixels 9 to 12 on each axis;
    // ShowCursor returns the previous state, hidden at first.
    m_Device->SetCursorPosition(10, 10, D3DCURSOR_IMMEDIATE_UPDATE);
    EXPECT_EQ(m_Device->ShowCursor(1), 0);
    Frame(0xFF000000u, [] {});
    EXPECT_EQ(Pixel(9, 9), 0xFF000000u); // transparent texel
    EXPECT_EQ(Pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(Pixel(12, 12), 0xFFFF0000u);
    // (13, 13) is one pixel past the image's last column and row.
    EXPECT_EQ(Pixel(13, 13), 0xFF000000u);
    EXPECT_EQ(m_Device->ShowCursor(0), 1);
    // Presenting again without drawing shows the same back buffer with the cursor now hidden.
    ASSERT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(Pixel(10, 10), 0xFF000000u); // the back buffer itself never held the cursor
    surface->Release();
    texture->Release();
}

TEST_F(SoftDevice, ShaderCompilerFailsCleanlyAndShaderCodeIsBounded)
{
    // code and constants start non-null so the test can see that the failed compile writes null to
    // both.
    CShaderBuffer* code = reinterpret_cast<CShaderBuffer*>(1);
    CShaderBuffer* errors = nullptr;
    CShaderConstantTable* constants = reinterpret_cast<CShaderConstantTable*>(1);
    const char source[] = "float4 ps_main() : COLOR { return 1; }";
    // The compile returns a negative result for this source and profile, leaving a non-empty
    // message in errors, which the caller releases.
    EXPECT_LT(CompileShader(source, sizeof(source) - 1, "ps_main", "ps_2_0", &code, &errors, &constants), 0);
    EXPECT_EQ(code, nullptr);
    EXPECT_EQ(constants, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_GT(std::strlen(static_cast<const char*>(errors->GetBufferPointer())), 0u);
    errors->Release();

    const uint32_t noEnd[] = {0xFFFF0200u, 1, 2, 3};
    const uint32_t good[] = {0xFFFF0200u, 1, 0x0000FFFFu};
    CDirect3DPixelShader9* shader = nullptr;
    // The two token arrays share their first word; the one named noEnd is refused and the other
    // accepted.
    EXPECT_EQ(m_Device->CreatePixelShader(noEnd, sizeof(noEnd), &shader), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_Device->CreatePixelShader(good, sizeof(good), &shader), D3D_OK);
    EXPECT_EQ(m_Device->SetPixelShader(shader), D3D_OK);
    // The bound shader's Release reports 0 while the device keeps it until it is unbound below.
    EXPECT_EQ(shader->Release(), 0u); // bound: kept alive by the device
    EXPECT_EQ(m_Device->SetPixelShader(nullptr), D3D_OK);
}

TEST_F(SoftDevice, MemorySinkWritesThePresentedFrameAsPng)
{
    D3DRect rect{1, 1, 3, 2};
    // The rectangle {1, 1, 3, 2} clears columns 1 and 2 of row 1 to yellow over the whole-frame
    // clear.
    Frame(0xFF102030u, [&] { m_Device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFFFFFF00u, 0.0f, 0); });
    std::string path = ::testing::TempDir() + "frame_" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(m_Sink.SavePng(path));

    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    image.format = PNG_FORMAT_RGB;
    // Read back as 8-bit RGB without alpha: three bytes a pixel, rows kWidth pixels apart, as the
    // lambda below indexes them.
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    // The file is removed before the checks, so a failing ASSERT leaves nothing behind.
    std::remove(path.c_str());
    ASSERT_EQ(image.width, uint32_t(kWidth));
    ASSERT_EQ(image.height, uint32_t(kHeight));
    auto rgb = [&](int x, int y)
    {
        const uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 3];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    };
    EXPECT_EQ(rgb(0, 0), 0x102030u);
    EXPECT_EQ(rgb(2, 1), 0xFFFF00u);
    // A sink that has received no frame has nothing to write.
    EXPECT_FALSE(CMemoryPresentSink(4, 4).SavePng(path)); // nothing presented yet
}

} // namespace
