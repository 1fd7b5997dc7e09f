// The shader pass on the software device: off (and a no-op) without pixel-shader version 2; with the
// version given for tests, the drawing between start and flush lands in a surface that is then put on
// the back buffer 1:1, its shader drawing as a pass-through.
#include "quest/shader/ShaderDraw.h"

#include "core/files/GamePack.h"
#include "graphics/resources/TextureManager.h"
#include "support/RendererFixture.h"
#include "support/TempFolder.h"

#include <memory>

namespace qe::test
{
namespace
{

using ko::graphics::Color;
using ko::graphics::testing::Argb;
using ko::misc::FloatRect;

const uint32_t kBlack = 0xFF000000u, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

class ShaderDrawTest : public ko::graphics::testing::RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        ko::core::CGamePack::ResetForTests();
        m_Folder.Write("shaders/pass.psh", "float4 ps_main() : COLOR { return 0; }");
    }
    void TearDown() override
    {
        ko::platform::SetPixelShaderVersionForTests(0);
        ko::platform::SetShaderCompilerForTests(nullptr);
        ko::core::CTextureManager::ResetForTests();
        RendererTest::TearDown();
        ko::core::CGamePack::ResetForTests();
    }

    // Pixel-shader version 2 from the next device on, and a compiler that makes a minimal shader.
    void EnableShaders()
    {
        ko::platform::SetPixelShaderVersionForTests(ko::platform::D3DPS_VERSION(2, 0));
        ko::platform::SetShaderCompilerForTests(
            [](const char*, uint32_t, const char* entry, const char* profile,
               ko::platform::CShaderBuffer** code, ko::platform::CShaderBuffer** errors,
               ko::platform::CShaderConstantTable** constants)
            {
                EXPECT_STREQ(entry, "ps_main");
                EXPECT_STREQ(profile, "ps_2_0");
                const uint32_t tokens[2] = {ko::platform::D3DPS_VERSION(2, 0), 0x0000FFFFu};
                *code = new ko::platform::CShaderBuffer(std::vector<uint8_t>(
                    reinterpret_cast<const uint8_t*>(tokens), reinterpret_cast<const uint8_t*>(tokens) + 8));
                if (errors) *errors = nullptr;
                if (constants) *constants = new ko::platform::CShaderConstantTable();
                return ko::platform::D3D_OK;
            });
    }

    void Fill(const FloatRect& rect, uint32_t argb)
    {
        Color c;
        c.InitFromARGB(argb);
        m_Renderer->RenderFilledPoly4(ko::misc::Poly4FromRect(rect), c);
    }

    // The presented frame, every pixel.
    std::vector<uint32_t> Frame() const
    {
        std::vector<uint32_t> out;
        for (int y = 0; y < m_Sink.GetFrameHeight(); ++y)
            for (int x = 0; x < m_Sink.GetFrameWidth(); ++x) out.push_back(Px(x, y));
        return out;
    }

    // Every pixel of the frame is expected(x, y); reports the first few that are not.
    template <typename F> void ExpectFrame(F expected)
    {
        int wrong = 0;
        for (int y = 0; y < m_Sink.GetFrameHeight(); ++y)
            for (int x = 0; x < m_Sink.GetFrameWidth(); ++x)
                if (Px(x, y) != expected(x, y) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " " << Px(x, y) << " expected "
                                  << expected(x, y);
        EXPECT_EQ(wrong, 0);
    }

    ko::test::TempFolder m_Folder;
    ko::test::ScopedCurrentDir m_Dir{m_Folder.Path()};
};

TEST_F(ShaderDrawTest, WithoutShaderVersionTwoThePassDoesNothing)
{
    Open(1024, 768);
    auto frame = [&](CShaderDraw* pass)
    {
        ASSERT_TRUE(m_Renderer->BeginScene());
        Fill(FloatRect(0, 0, 1024, 768), kBlue);
        if (pass) pass->StartSurface(m_Renderer.get());
        Fill(FloatRect(10, 10, 20, 20), kRed);
        if (pass) pass->SetTargetShaderSurface(m_Renderer.get(), false);
        if (pass) pass->FlushSurface(m_Renderer.get());
        m_Renderer->EndScene();
    };
    frame(nullptr);
    const std::vector<uint32_t> plain = Frame();

    CShaderDraw pass;
    EXPECT_FALSE(pass.IsShadersEnabled());
    EXPECT_FALSE(pass.LoadShader("shaders/pass.psh"));
    pass.Init();
    pass.SetShaderValue("strength", 0.5f);
    frame(&pass);
    EXPECT_EQ(pass.GetSurface(), nullptr);
    EXPECT_FALSE(pass.IsActive());
    EXPECT_EQ(Frame(), plain);
}

TEST_F(ShaderDrawTest, TheSurfaceTakesTheDrawingAndIsPutOnTheBackBuffer)
{
    EnableShaders();
    Open(1024, 768);
    CShaderDraw pass;
    ASSERT_TRUE(pass.IsShadersEnabled());
    ASSERT_TRUE(pass.LoadShader("shaders/pass.psh"));
    pass.SetShaderValue("strength", 0.5f); // the table has no constants yet: nothing happens

    ASSERT_TRUE(m_Renderer->BeginScene());
    Fill(FloatRect(0, 0, 1024, 768), kBlue); // before the pass: replaced by the surface
    pass.StartSurface(m_Renderer.get());
    ASSERT_NE(pass.GetSurface(), nullptr);
    EXPECT_EQ(pass.GetSurface()->GetWidth(), 1024);
    EXPECT_TRUE(pass.IsActive());
    Fill(FloatRect(10, 10, 20, 20), kRed);
    pass.StartSurface(m_Renderer.get()); // a second start keeps what was drawn
    Fill(FloatRect(100, 50, 5, 5), kGreen);
    pass.FlushSurface(m_Renderer.get());
    EXPECT_FALSE(pass.IsActive());
    Fill(FloatRect(0, 700, 4, 4), kBlue); // after the pass: on the back buffer again
    m_Renderer->EndScene();

    ExpectFrame(
        [](int x, int y)
        {
            if (x >= 10 && x < 30 && y >= 10 && y < 30) return kRed;
            if (x >= 100 && x < 105 && y >= 50 && y < 55) return kGreen;
            if (x < 4 && y >= 700 && y < 704) return kBlue;
            return kBlack;
        });
}

TEST_F(ShaderDrawTest, TheSurfaceFollowsTheWindowSize)
{
    EnableShaders();
    Open(1024, 768);
    CShaderDraw pass;
    pass.LoadShader("shaders/pass.psh");
    ASSERT_TRUE(m_Renderer->BeginScene());
    pass.StartSurface(m_Renderer.get());
    pass.FlushSurface(m_Renderer.get());
    m_Renderer->EndScene();

    // The window shrinks: the next start makes a surface of the new size, and the quad covers it.
    m_Renderer->SetSaveProportions(false);
    Open(640, 480);
    ASSERT_TRUE(m_Renderer->BeginScene());
    Fill(FloatRect(0, 0, 1024, 768), kBlue);
    pass.StartSurface(m_Renderer.get());
    ASSERT_NE(pass.GetSurface(), nullptr);
    EXPECT_EQ(pass.GetSurface()->GetWidth(), 640);
    EXPECT_EQ(pass.GetSurface()->GetHeight(), 480);
    Fill(FloatRect(512, 384, 512, 384), kRed); // the lower right quarter, in virtual units
    pass.FlushSurface(m_Renderer.get());
    m_Renderer->EndScene();
    ExpectFrame([](int x, int y) { return x >= 320 && y >= 240 ? kRed : kBlack; });
}

TEST_F(ShaderDrawTest, AMinimisedWindowHasNoPass)
{
    EnableShaders();
    Open(1024, 768);
    CShaderDraw pass;
    m_Sink.SetClientSize(0, 0);
    m_Renderer->UpdateWindowInfo();
    ASSERT_EQ(m_Renderer->GetWidth(), 0);
    pass.Init();
    pass.StartSurface(m_Renderer.get());
    EXPECT_FALSE(pass.IsActive());
    EXPECT_EQ(pass.GetSurface(), nullptr);
    pass.FlushSurface(m_Renderer.get());
}

TEST_F(ShaderDrawTest, APassCollectedWhileActiveGivesTheBackBufferBack)
{
    EnableShaders();
    Open(1024, 768);
    ASSERT_TRUE(m_Renderer->BeginScene());
    {
        CShaderDraw pass;
        pass.StartSurface(m_Renderer.get());
        ASSERT_TRUE(pass.IsActive());
        Fill(FloatRect(0, 0, 8, 8), kGreen);
    }
    ko::core::CTextureManager::Instance().DeleteUnreferencedSurfaces();
    Fill(FloatRect(10, 10, 20, 20), kRed);
    m_Renderer->EndScene();
    EXPECT_EQ(Px(15, 15), kRed);
    EXPECT_EQ(Px(2, 2), kBlack);
}

// The renderer may go first (the window closes mid-frame): the pass then leaves it alone.
TEST_F(ShaderDrawTest, APassOutlivingItsRendererLeavesItAlone)
{
    EnableShaders();
    Open(1024, 768);
    auto pass = std::make_unique<CShaderDraw>();
    ASSERT_TRUE(m_Renderer->BeginScene());
    pass->StartSurface(m_Renderer.get());
    ASSERT_TRUE(pass->IsActive());
    m_Renderer.reset();
    pass.reset();
}

} // namespace
} // namespace qe::test
