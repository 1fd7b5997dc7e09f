/*
 * Tests the device holder's creation, full and partial release, and recovery from a lost device,
 * with failures injected through per-call fault counts, and pixel shader loading through a
 * compiler that tests can replace. Each test starts from the fixture's created device and batcher,
 * and log checks match whole messages with their result codes. PixelShaderTest makes a temporary
 * folder holding effect.fx the working folder and resets the game pack so the file is found by
 * name. Its teardown restores the folder, the compiler and the game pack.
 */
#include "graphics/GraphicsDeviceFixture.h"

#include "graphics/device/PixelShader.h"

#include "core/files/GamePack.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace ko::graphics;
using namespace ko::graphics::testing;
using namespace ko::platform;

namespace
{

class D3DDeviceTest : public GraphicsDeviceTest
{
};

// Destroying the holder lets the injected fault hit a fresh Direct3D creation. With that object
// missing, CreateOrReset fails without logging anything.
TEST_F(D3DDeviceTest, CreationFailuresAreLoggedAndLeaveNoDevice)
{
    CD3DDevice::DestroyInstanceForTests();
    GetD3D9Faults().failDirect3DCreate = 2;
    EXPECT_EQ(CD3DDevice::Instance().GetD3D(), nullptr);
    EXPECT_FALSE(CD3DDevice::Instance().CreateOrReset(Window(), 0, 0, false)); // no Direct3D object, no log
    EXPECT_EQ(CountLog("failed"), 0);

    // With Direct3D present, a device creation fault is logged once with its result code. The next
    // call has no faults left and succeeds, and the caps report pixel shader version 0.
    GetD3D9Faults().failCreateDevice = 1;
    EXPECT_FALSE(CD3DDevice::Instance().CreateOrReset(Window(), 0, 0, false));
    EXPECT_EQ(CD3DDevice::Instance().GetDevice(), nullptr);
    EXPECT_EQ(CountLog("[graphics][3]: Create D3D device failed, result: 8876086a"), 1);

    ASSERT_TRUE(CD3DDevice::Instance().CreateOrReset(Window(), 0, 0, false));
    EXPECT_NE(CD3DDevice::Instance().GetBackBuffer(), nullptr);
    EXPECT_EQ(CD3DDevice::Instance().GetCaps().PixelShaderVersion, 0u);
}

TEST_F(D3DDeviceTest, FullScreenUsesTheGivenSize)
{
    // A full-screen device takes the given 32x24. The windowed one reports kWidth, the sink's
    // width, even though 32x24 is passed.
    CD3DDevice::Instance().Release(true);
    ASSERT_TRUE(CD3DDevice::Instance().CreateOrReset(Window(), 32, 24, true));
    EXPECT_EQ(Device()->GetBackBufferWidth(), 32u);
    CD3DDevice::Instance().Release(true);
    ASSERT_TRUE(CD3DDevice::Instance().CreateOrReset(Window(), 32, 24, false));
    EXPECT_EQ(Device()->GetBackBufferWidth(), uint32_t(kWidth));
}

// The renderer's sequence: test the cooperative level each frame; when the device can be reset,
// release the render targets and the back buffer, reset, and send the default states again.
TEST_F(D3DDeviceTest, LostDeviceRecoversThroughReleaseResetAndDefaultStates)
{
    CDirect3DTexture9* target = nullptr;
    ASSERT_EQ(Device()->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                      &target, nullptr),
              D3D_OK);
    // The device stays lost for the next calls. BeginScene still succeeds, and EndScene returns
    // true although Present fails and is logged, so no frame reaches the sink.
    Device()->SimulateDeviceLoss(2);
    ASSERT_TRUE(m_Batcher->BeginScene()); // a lost device still takes the frame
    EXPECT_TRUE(m_Batcher->EndScene());
    EXPECT_EQ(CountLog("Present failed, result: 88760868"), 1);
    EXPECT_EQ(m_Sink.GetFrameCount(), 0);

    int frames = 0;
    bool recovered = false;
    for (; frames < 10 && !recovered; ++frames)
    {
        // CheckD3DResult logs a failing result and returns true for it. A failure other than
        // D3DERR_DEVICENOTRESET means the device is still lost, so the frame is skipped. A success
        // or D3DERR_DEVICENOTRESET falls through to the reset.
        HRESULT hr = Device()->TestCooperativeLevel();
        if (CheckD3DResult(hr, "Test cooperative level", LogTrace) && hr != D3DERR_DEVICENOTRESET) continue;
        // A render target still held makes the reset fail; the holder keeps its state.
        CD3DDevice::Instance().Release(true);
        // The first reset fails and is logged because target is still alive. The second fails
        // through the injected fault, and the third succeeds. The default states must then be sent
        // again.
        EXPECT_FALSE(CD3DDevice::Instance().CreateOrReset(Window(), 0, 0, false));
        EXPECT_EQ(CountLog("[graphics][3]: Reset D3D device failed, result: 8876086c"), 1);
        target->Release();
        GetD3D9Faults().failReset = 1;
        EXPECT_FALSE(CD3DDevice::Instance().CreateOrReset(Window(), 0, 0, false));
        ASSERT_TRUE(CD3DDevice::Instance().CreateOrReset(Window(), 0, 0, false));
        ASSERT_TRUE(m_Batcher->SetDefaultStates());
        recovered = true;
    }
    EXPECT_TRUE(recovered);
    // The counts expect two still-lost frames and a third that reaches the reset. Because ++frames
    // runs after the recovering pass and before the condition is checked, recovery at pass index 2
    // leaves frames at 3.
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(CountLog("Test cooperative level failed, result: 88760868"), 2);
    EXPECT_EQ(CountLog("Test cooperative level failed, result: 88760869"), 1);
    // After recovery a normal frame presents, so the sink counts exactly one frame.
    ASSERT_TRUE(m_Batcher->BeginScene());
    ASSERT_TRUE(m_Batcher->EndScene());
    EXPECT_EQ(m_Sink.GetFrameCount(), 1);
}

TEST_F(D3DDeviceTest, FullReleaseDropsEverythingAndCreationStartsAgain)
{
    // Release(false) drops the device, the Direct3D object and the back buffer alike, and
    // CreateOrReset rebuilds all of them.
    CD3DDevice::Instance().Release(false);
    EXPECT_EQ(CD3DDevice::Instance().GetDevice(), nullptr);
    EXPECT_EQ(CD3DDevice::Instance().GetD3D(), nullptr);
    EXPECT_EQ(CD3DDevice::Instance().GetBackBuffer(), nullptr);
    ASSERT_TRUE(CD3DDevice::Instance().CreateOrReset(Window(), 0, 0, false));
    EXPECT_NE(CD3DDevice::Instance().GetD3D(), nullptr);
}

// Pixel shaders load from the game's files; a working compiler is stood in by tests only.
class PixelShaderTest : public GraphicsDeviceTest
{
protected:
    // The old folder is saved so that teardown can return to it. Including the process id keeps
    // the folder apart from other runs. The game pack is reset so that it reads from the new
    // folder.
    void SetUp() override
    {
        GraphicsDeviceTest::SetUp();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        m_OldDir = cwd;
        m_Dir = std::filesystem::path(::testing::TempDir()) / ("shader_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Dir);
        ASSERT_EQ(chdir(m_Dir.c_str()), 0);
        std::ofstream(m_Dir / "effect.fx") << "float4 ps_main() : COLOR { return 1; }";
        ko::core::CGamePack::ResetForTests();
    }
    void TearDown() override
    {
        SetShaderCompilerForTests(nullptr);
        ASSERT_EQ(chdir(m_OldDir.c_str()), 0);
        std::filesystem::remove_all(m_Dir);
        ko::core::CGamePack::ResetForTests();
        GraphicsDeviceTest::TearDown();
    }
    static void UseWorkingCompiler()
    {
        // Each call returns newly allocated code holding two fixed tokens, no error buffer, an
        // empty constant table and D3D_OK.
        SetShaderCompilerForTests(
            [](const char*, uint32_t, const char*, const char*, CShaderBuffer** code, CShaderBuffer** errors,
               CShaderConstantTable** constants)
            {
                const uint32_t tokens[] = {0xFFFF0200u, 0x0000FFFFu};
                *code = new CShaderBuffer(
                    std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(tokens),
                                         reinterpret_cast<const uint8_t*>(tokens) + sizeof(tokens)));
                *errors = nullptr;
                *constants = new CShaderConstantTable();
                return D3D_OK;
            });
    }
    std::string m_OldDir;
    std::filesystem::path m_Dir;
};

TEST_F(PixelShaderTest, CompilingFailsCleanlyWithTheCompilersMessage)
{
    CPixelShader shader;
    // A missing file fails without any "LoadShader failed" line. A readable file with no compiler
    // installed logs one fixed message and leaves the handle null.
    EXPECT_FALSE(shader.LoadShader("missing.fx", "ps_main", "ps_2_0"));
    EXPECT_EQ(CountLog("LoadShader failed"), 0);
    EXPECT_FALSE(shader.LoadShader("effect.fx", "ps_main", "ps_2_0"));
    EXPECT_EQ(CountLog("[graphics][3]: LoadShader failed: no pixel shader compiler is available"), 1);
    EXPECT_EQ(shader.GetHandle(), nullptr);

    // Messages without a terminating zero are printed only as far as the buffer goes.
    SetShaderCompilerForTests(
        [](const char*, uint32_t, const char*, const char*, CShaderBuffer** code, CShaderBuffer** errors,
           CShaderConstantTable** constants)
        {
            *code = nullptr;
            *constants = nullptr;
            *errors = new CShaderBuffer(std::vector<uint8_t>{'b', 'a', 'd'});
            return E_FAIL;
        });
    EXPECT_FALSE(shader.LoadShader("effect.fx", "ps_main", "ps_2_0"));
    // The error buffer holds exactly 'b', 'a', 'd', and the logged message ends right after them.
    EXPECT_EQ(CountLog("LoadShader failed: bad"), 1);

    CD3DDevice::Instance().Release(false);
    EXPECT_FALSE(shader.LoadShader("effect.fx", "ps_main", "ps_2_0")); // no device
}

TEST_F(PixelShaderTest, TableHoldsDeviceShadersUntilReleased)
{
    UseWorkingCompiler();
    CPixelShader first, second;
    ASSERT_TRUE(first.LoadShader("effect.fx", "ps_main", "ps_2_0"));
    ASSERT_TRUE(second.LoadShader("effect.fx", "ps_main", "ps_2_0"));
    ASSERT_NE(first.GetHandle(), nullptr);
    // Loading the same file twice gives two distinct device handles.
    EXPECT_NE(first.GetHandle(), second.GetHandle());
    EXPECT_NE(first.GetConstantTable(), nullptr);
    m_Batcher->SetPixelShader(first.GetHandle());

    second.Release();
    EXPECT_EQ(second.GetHandle(), nullptr);
    // ReleaseAllPixelShaders clears the handle of every loaded shader, including one that was
    // never released on its own.
    ReleaseAllPixelShaders();
    EXPECT_EQ(first.GetHandle(), nullptr);
    first.Release(); // the entry is erased without releasing the device object twice
    ASSERT_TRUE(first.LoadShader("effect.fx", "ps_main", "ps_2_0")); // loading again replaces the old one
    EXPECT_NE(first.GetHandle(), nullptr);
}

TEST_F(PixelShaderTest, BadCompiledCodeFailsDeviceCreation)
{
    // Eight zero bytes pass as compiled code, but the device rejects them. The failure is logged
    // once and no handle is kept.
    SetShaderCompilerForTests(
        [](const char*, uint32_t, const char*, const char*, CShaderBuffer** code, CShaderBuffer** errors,
           CShaderConstantTable** constants)
        {
            *code = new CShaderBuffer(std::vector<uint8_t>(8, 0));
            *errors = nullptr;
            *constants = nullptr;
            return D3D_OK;
        });
    CPixelShader shader;
    EXPECT_FALSE(shader.LoadShader("effect.fx", "ps_main", "ps_2_0"));
    EXPECT_EQ(CountLog("[graphics][3]: CreatePixelShader failed"), 1);
    EXPECT_EQ(shader.GetHandle(), nullptr);
}

} // namespace
