// Particles drawn through the renderer's batcher: blends, the colour and matrix stacks, the clip polygon,
// frames by age, and the particles too small to draw.
#include "anim/particles/ParticleRenderFixture.h"

#include "core/math/FloatMatrix.h"
#include "core/math/Poly4.h"

namespace ko::graphics::testing
{
namespace
{

using misc::FloatRect;

TEST_F(ParticleRenderTest, QuadsSitOnTheirParticlesAndBlendAsTheFlagSays)
{
    // Two half-strength red particles of each blend on the same spot.
    world.Declare(Still("normal", "white", 20, 20, 0xFF640000u) +
                  Still("additive", "white", 40, 20, 0xFF640000u, 1, ParticleAdditive));
    auto normal = Emitted("normal");
    auto additive = Emitted("additive");
    ASSERT_TRUE(m_Renderer->BeginScene());
    for (int i = 0; i < 2; ++i)
    {
        normal->Render(*m_Renderer);
        additive->Render(*m_Renderer);
    }
    m_Renderer->EndScene();
    // A 4 x 4 texture at size 1 covers the pixels 18 .. 21.
    EXPECT_EQ(Px(18, 18), Argb(255, 100, 0, 0));
    EXPECT_EQ(Px(21, 21), Argb(255, 100, 0, 0));
    EXPECT_EQ(Px(17, 19), 0xFF000000u);
    EXPECT_EQ(Px(22, 19), 0xFF000000u);
    EXPECT_EQ(Px(19, 22), 0xFF000000u);
    EXPECT_EQ(Px(39, 19), Argb(255, 200, 0, 0));
    EXPECT_EQ(Device()->GetCounters().primitives, 8);
}

TEST_F(ParticleRenderTest, TheRenderersColourTintsAndItsAlphaZeroDrawsNothing)
{
    world.Declare(Still("p", "white", 20, 20, 0xFFFFFFFFu));
    auto system = Emitted("p");
    ASSERT_TRUE(m_Renderer->BeginScene());
    m_Renderer->SetColor(Color(128, 255, 0, 255));
    system->Render(*m_Renderer);
    m_Renderer->PushColor();
    m_Renderer->SetColor(Color(255, 255, 255, 0));
    m_Renderer->ApplyMatrix(misc::MatrixTranslation(20, 0));
    system->Render(*m_Renderer);
    m_Renderer->PopColor();
    m_Renderer->SetColor(Color(255, 255, 255, 51));
    m_Renderer->ApplyMatrix(misc::MatrixTranslation(40, 0));
    system->Render(*m_Renderer);
    m_Renderer->EndScene();
    EXPECT_EQ(Px(19, 19), Argb(255, 128, 255, 0));
    EXPECT_EQ(Px(39, 19), 0xFF000000u);
    // A fifth of white over black.
    EXPECT_TRUE(NearArgb(Px(79, 19), Argb(255, 51, 51, 51), 1));
    EXPECT_EQ(Device()->GetCounters().primitives, 4);
}

TEST_F(ParticleRenderTest, TheTopMatrixTheAspectAndTheParticleAngleMoveTheQuad)
{
    world.Declare(Still("p", "white", 20, 20, 0xFFFFFFFFu) +
                  "<particle id=\"turned\" tex_id=\"white\" flags=\"4096\" emission=\"1\" "
                  "max_life_particles=\"1\" emiter_type=\"2\" pos=\"20 20\" life_time_min=\"1000\" "
                  "life_time_max=\"1000\" size=\"2 2 2 0 0\" spin=\"0.7853982 0.7853982 0.7853982 0 0\" "
                  "base_var_color=\"0\"/>");
    auto system = Emitted("p");
    // A virtual screen of half the window: everything twice as large.
    m_Renderer->SetSourceResolution(512, 384);
    ASSERT_TRUE(m_Renderer->BeginScene());
    m_Renderer->ApplyMatrix(misc::MatrixTranslation(100, 0));
    system->Render(*m_Renderer);
    m_Renderer->EndScene();
    EXPECT_EQ(Px(236, 36), 0xFFFFFFFFu);
    EXPECT_EQ(Px(243, 43), 0xFFFFFFFFu);
    EXPECT_EQ(Px(235, 40), 0xFF000000u);
    EXPECT_EQ(Px(244, 40), 0xFF000000u);

    // An 8 x 8 square turned by 45 degrees about its centre: the corners are left out, the tips reach
    // farther than the sides did.
    m_Renderer->SetSourceResolution(1024, 768);
    auto turned = Emitted("turned");
    ASSERT_TRUE(m_Renderer->BeginScene());
    turned->Render(*m_Renderer);
    m_Renderer->EndScene();
    EXPECT_EQ(Px(20, 20), 0xFFFFFFFFu);
    EXPECT_EQ(Px(20, 15), 0xFFFFFFFFu);
    EXPECT_EQ(Px(16, 16), 0xFF000000u);
    EXPECT_EQ(Px(23, 23), 0xFF000000u);
}

TEST_F(ParticleRenderTest, TheClipPolygonCutsTheQuads)
{
    world.Declare(Still("p", "white", 20, 20, 0xFFFFFFFFu));
    auto system = Emitted("p");
    ASSERT_TRUE(m_Renderer->BeginScene());
    m_Renderer->SetClipPoly(misc::Poly4FromRect(FloatRect(0, 0, 20, 100)));
    system->Render(*m_Renderer);
    m_Renderer->EndScene();
    EXPECT_EQ(Px(18, 19), 0xFFFFFFFFu);
    EXPECT_EQ(Px(19, 19), 0xFFFFFFFFu);
    EXPECT_EQ(Px(20, 19), 0xFF000000u);
    EXPECT_EQ(Px(21, 19), 0xFF000000u);
}

TEST_F(ParticleRenderTest, AnimatedTexturesShowTheFrameOfEachParticlesAge)
{
    world.Declare(Still("p", "frames", 20, 20, 0xFFFFFFFFu));
    auto system = Emitted("p");
    ASSERT_TRUE(m_Renderer->BeginScene());
    system->Render(*m_Renderer);
    m_Renderer->ApplyMatrix(misc::MatrixTranslation(20, 0));
    system->Step(150);
    system->Render(*m_Renderer);
    m_Renderer->EndScene();
    EXPECT_EQ(Px(19, 19), 0xFFFF0000u);
    EXPECT_EQ(Px(39, 19), 0xFF00FF00u);
}

TEST_F(ParticleRenderTest, ParticlesBelowATenthAndSystemsWithoutATextureDrawNothing)
{
    world.Declare(Still("tiny", "white", 20, 20, 0xFFFFFFFFu, 1, 0, 0.09f) +
                  Still("small", "white", 40, 20, 0xFFFFFFFFu, 1, 0, 0.5f) +
                  "<particle id=\"bare\" flags=\"4096\" emission=\"1\" max_life_particles=\"1\" "
                  "life_time_max=\"1000\" size=\"1 1 1 0 0\"/>");
    auto tiny = Emitted("tiny");
    auto small = Emitted("small");
    auto bare = Emitted("bare");
    ASSERT_EQ(tiny->GetLifeParticlesCount(), 1);
    ASSERT_EQ(bare->GetLifeParticlesCount(), 1);
    ASSERT_TRUE(m_Renderer->BeginScene());
    tiny->Render(*m_Renderer);
    bare->Render(*m_Renderer);
    EXPECT_EQ(m_Renderer->GetBatcher().GetVertexCount(), 0u);
    small->Render(*m_Renderer);
    EXPECT_EQ(m_Renderer->GetBatcher().GetVertexCount(), 6u);
    m_Renderer->EndScene();
    // Half size: the pixels 39 and 40.
    EXPECT_EQ(Px(39, 39 - 20), 0xFFFFFFFFu);
    EXPECT_EQ(Px(41, 19), 0xFF000000u);
}

TEST_F(ParticleRenderTest, ColoursMoveFromStartToMidToEndOverTheLife)
{
    world.Declare(
        "<particle id=\"p\" tex_id=\"white\" flags=\"4096\" emission=\"1\" max_life_particles=\"1\" "
        "emiter_type=\"2\" pos=\"20 20\" life_time_min=\"1000\" life_time_max=\"1000\" size=\"1 1 1 0 0\" "
        "start_color=\"-65536\" mid_color=\"-16711936\" end_color=\"-16776961\" var_color=\"0\" "
        "base_var_color=\"0\"/>");
    struct Case
    {
        uint32_t age;
        uint32_t argb;
    };
    // Red, green at half life, blue at death; life 1000, so half is 500.
    const Case cases[] = {{0, Argb(255, 255, 0, 0)},
                          {250, Argb(255, 127, 127, 0)},
                          {500, Argb(255, 0, 255, 0)},
                          {750, Argb(255, 0, 127, 127)},
                          {1000, Argb(255, 0, 0, 255)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.age);
        auto system = Emitted("p");
        system->Step(c.age);
        ASSERT_TRUE(m_Renderer->BeginScene());
        system->Render(*m_Renderer);
        m_Renderer->EndScene();
        EXPECT_TRUE(NearArgb(Px(19, 19), c.argb, 1));
    }
}

TEST_F(ParticleRenderTest, ShortLivesAndOddHalvesKeepTheirColoursInRange)
{
    for (const char* life : {"0", "1", "3"})
    {
        SCOPED_TRACE(life);
        world.Declare(
            std::string("<particle id=\"p\" tex_id=\"white\" flags=\"4096\" emission=\"1\" "
                        "max_life_particles=\"1\" emiter_type=\"2\" pos=\"20 20\" life_time_min=\"") +
            life + "\" life_time_max=\"" + life +
            "\" size=\"1 1 1 0 0\" start_color=\"-16777216\" mid_color=\"-16777216\" "
            "end_color=\"-1\" var_color=\"0\" base_var_color=\"0\"/>");
        auto system = Emitted("p");
        system->Step(uint32_t(std::atoi(life)));
        ASSERT_EQ(system->GetLifeParticlesCount(), 1);
        ASSERT_TRUE(m_Renderer->BeginScene());
        system->Render(*m_Renderer);
        m_Renderer->EndScene();
        // Halves are at least 1 ms, so short lives end on their mid colour. At the end of a life of 3 the
        // mix passes its end colour twice over: held at white, never carried into the next channel.
        const uint32_t expected = std::atoi(life) < 3 ? 0xFF000000u : 0xFFFFFFFFu;
        EXPECT_EQ(Px(19, 19), expected);
    }
}

TEST_F(ParticleRenderTest, NoDeclarationHoldsAFrame)
{
    // A burst of up to 512 particles, each covering the window at the largest size a declaration may ask
    // for, added so that each adds 1 to the blue of every pixel it covers: the frame's blue, summed,
    // counts the pixels drawn. One value per case is damaged; it is said once, naming the file.
    struct Case
    {
        const char* attribute;
        const char* text;
        const char* used;
    };
    const Case cases[] = {
        {"max_life_particles", "4294967296", "0..512; 512 is used"},
        {"max_life_particles", "-1", "0..512; 0 is used"},
        {"max_life_particles", "NaN", "0..512; 0 is used"},
        {"emission", "4294967296", "0..512000; 512000 is used"},
        {"emission", "-1", "0..512000; 0 is used"},
        {"emission", "NaN", "0..512000; 0 is used"},
        {"size", "4294967296 4294967296 4294967296 0 0", "0..1024; 1024 is used"},
        {"size", "-1 -1 -1 0 0", "0..1024; 0 is used"},
        {"size", "NaN NaN NaN 0 0", "0..1024; 0 is used"},
    };
    const std::pair<const char*, const char*> values[] = {
        {"max_life_particles", "512"}, {"emission", "512"}, {"size", "1024 1024 1024 0 0"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.attribute) + "=" + c.text);
        // Each case a start of its own: a place is said once a start, whatever its text.
        CLog::Instance().ResetForTests();
        // Burst (4096) and additive (512); colour 0xFF010101.
        std::string element =
            "<particle id=\"p\" tex_id=\"white\" flags=\"4608\" emiter_type=\"2\" pos=\"512 384\" "
            "life_time_min=\"1000\" life_time_max=\"1000\" start_color=\"-16711423\" "
            "mid_color=\"-16711423\" end_color=\"-16711423\" var_color=\"0\" base_var_color=\"0\"";
        for (const auto& [name, value] : values)
            element +=
                std::string(" ") + name + "=\"" + (name == std::string(c.attribute) ? c.text : value) + "\"";
        world.Declare(element + "/>");
        auto system = Emitted("p");
        ASSERT_TRUE(m_Renderer->BeginScene());
        system->Render(*m_Renderer);
        m_Renderer->EndScene();
        uint64_t drawn = 0;
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) drawn += Px(x, y) & 0xFF;
        EXPECT_LE(drawn, uint64_t(CParticleSystem::kMaxFramePixels));
        EXPECT_EQ(CountLog(std::string("[particle][2]: properties/particle.xml: particle \"p\" ") +
                           c.attribute + "=\"" + c.text + "\" is not within " + c.used),
                  1);
    }
}

} // namespace
} // namespace ko::graphics::testing
