// Particle objects in clips, loaded from the clips XML and from the clips cache: the polygon against the
// emitter box, the custom flags that stop, restart and resume the emission, the first Play, colour and
// flips in drawing, pre-runs and copies.
#include "anim/particles/ParticleRenderFixture.h"

#include "anim/Clip.h"
#include "anim/ClipsLoader.h"
#include "anim/particles/ParticleObject.h"

#include <filesystem>

namespace ko::graphics::testing
{
namespace
{

using misc::FloatVector;
using misc::anim::CClip;
using misc::anim::CClipObject;
using misc::anim::CClipsLoader;
using misc::anim::CParticleObject;

// A square polygon of side s around the object's position, in the key-point and record form.
std::string Square(float s)
{
    const std::string h = std::to_string(s / 2), m = std::to_string(-s / 2);
    return m + " " + m + " " + h + " " + m + " " + h + " " + h + " " + m + " " + h;
}

// A key point at time t with the square polygon, opaque white, and custom flags cf.
std::string Kp(int t, int cf, float side = 100)
{
    return "<kp t=\"" + std::to_string(t) + "\" py=\"" + Square(side) + "\" c=\"-1\" cf=\"" +
           std::to_string(cf) + "\"/>";
}

// Clips from "properties/clips.xml", or, with the parameter, from the cache written from it.
class ParticleObjectTest : public ParticleRenderTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        ParticleRenderTest::SetUp();
        CClipsLoader::ResetForTests();
        CClip::SetLoadHiddenObjects(true);
        core::CTimeManager::Instance().Update();
        world.Declare(
            // Continuous, 100 a second, living a second; a point emitter of size 0.
            "<particle id=\"zero\" tex_id=\"white\" flags=\"2048\" emission=\"100\" "
            "max_life_particles=\"512\" "
            "life_time_min=\"1000\" life_time_max=\"1000\" emiter_type=\"2\" size=\"1 1 1 0 0\" "
            "base_var_color=\"0\"/>"
            "<particle id=\"box\" tex_id=\"white\" flags=\"2048\" emission=\"10\" max_life_particles=\"512\" "
            "life_time_min=\"1000\" life_time_max=\"1000\" emiter_size=\"100 40\"/>"
            // Particles flying right at 100 a second.
            "<particle id=\"right\" tex_id=\"white\" flags=\"2048\" emission=\"100\" "
            "max_life_particles=\"512\" "
            "life_time_min=\"2000\" life_time_max=\"2000\" emiter_type=\"2\" direction=\"1.5707964\" "
            "start_speed_min=\"100\" start_speed_max=\"100\" size=\"1 1 1 0 0\" base_var_color=\"0\"/>");
    }

    void TearDown() override
    {
        m_Clips.clear();
        CClipsLoader::ResetForTests();
        CClip::SetLoadHiddenObjects(true);
        ParticleRenderTest::TearDown();
    }

    // Declares the clips (each a "<Clip ...>" element), then loads them the way the parameter says.
    void DeclareClips(const std::string& clips)
    {
        world.folder.Write("properties/clips.xml", "<?xml version=\"1.0\"?>\n<clips>" + clips + "</clips>\n");
        core::CGamePack::ResetForTests();
        ASSERT_TRUE(CClipsLoader::Instance().Load());
        ASSERT_TRUE(CClipsLoader::Instance().IsCompiled());
        if (!GetParam()) return;
        ASSERT_TRUE(CClipsLoader::Instance().SaveBindump());
        std::filesystem::remove(world.folder / "properties/clips.xml");
        core::CGamePack::ResetForTests();
        ASSERT_TRUE(CClipsLoader::Instance().Load());
        ASSERT_FALSE(CClipsLoader::Instance().IsCompiled());
    }

    // A clip of the whole screen, drawn 1:1.
    CClip& Load(const char* id)
    {
        m_Clips.emplace_back(std::make_unique<CClip>());
        CClip& clip = *m_Clips.back();
        EXPECT_TRUE(clip.Load(id)) << id;
        clip.SetPos(FloatVector(512, 384));
        return clip;
    }

    static CParticleObject& Object(CClip& clip, size_t index = 0)
    {
        return dynamic_cast<CParticleObject&>(*clip.GetObjects().at(index));
    }

    // Application time on by ms in frames of 10 ms, updating the clips as the game would.
    void Run(int ms)
    {
        for (; ms > 0; ms -= 10)
        {
            world.clock.Advance(10);
            core::CTimeManager::Instance().Update();
            for (auto& clip : m_Clips) clip->Update();
        }
    }

    std::vector<std::unique_ptr<CClip>> m_Clips;
};

static const char* kClip = "<Clip id=\"%s\" x=\"0\" y=\"0\" w=\"1024\" h=\"768\">%s</Clip>";

std::string ClipXml(const std::string& id, const std::string& objects)
{
    char text[4096];
    std::snprintf(text, sizeof text, kClip, id.c_str(), objects.c_str());
    return text;
}

TEST_P(ParticleObjectTest, ThePolygonScalesTheEmissionTheParticlesOrTheDrawing)
{
    const std::string square = "py=\"" + Square(100) + "\" c=\"-1\"";
    DeclareClips(
        ClipXml("rate", "<particle id=\"o\" vis=\"true\" p_id=\"zero\" " + square + "/>") +
        ClipXml("size", "<particle id=\"o\" vis=\"true\" p_id=\"zero\" fix_emit=\"true\" scale=\"true\" " +
                            square + "/>") +
        ClipXml("whole", "<particle id=\"o\" vis=\"true\" p_id=\"zero\" scale=\"true\" " + square + "/>") +
        ClipXml("box",
                "<particle id=\"o\" vis=\"true\" p_id=\"box\" py=\"-100 -20 100 -20 100 20 -100 20\"/>"));
    // A template of size 0 is measured against a box of 50 x 50: scale 2 x 2, four times the emission.
    CParticleObject& rate = Object(Load("rate"));
    EXPECT_EQ(rate.GetScale(), FloatVector(2, 2));
    EXPECT_FLOAT_EQ(rate.GetSystem().GetEmission(), 400.0f);
    EXPECT_EQ(rate.GetSystem().GetScale(), FloatVector(1, 1));
    EXPECT_EQ(rate.GetPoly().points[2], FloatVector(50, 50));

    // Scaling a fixed emitter scales its particles instead.
    CParticleObject& size = Object(Load("size"));
    EXPECT_FLOAT_EQ(size.GetSystem().GetEmission(), 100.0f);
    EXPECT_EQ(size.GetSystem().GetScale(), FloatVector(2, 2));

    // A scaled emitter that is not fixed keeps everything; the drawing scales the whole system.
    CParticleObject& whole = Object(Load("whole"));
    EXPECT_FLOAT_EQ(whole.GetSystem().GetEmission(), 100.0f);
    EXPECT_EQ(whole.GetSystem().GetScale(), FloatVector(1, 1));

    // 200 x 40 against a box of 100 x 50: the emitter grows to 200 x 32 and emits 1.6 times as much.
    CParticleObject& box = Object(Load("box"));
    EXPECT_FLOAT_EQ(box.GetScale().x, 2.0f);
    EXPECT_FLOAT_EQ(box.GetScale().y, 0.8f);
    EXPECT_FLOAT_EQ(box.GetSystem().GetEmiterSize().x, 200.0f);
    EXPECT_FLOAT_EQ(box.GetSystem().GetEmiterSize().y, 32.0f);
    EXPECT_FLOAT_EQ(box.GetSystem().GetEmission(), 16.0f);
    box.ResetPoly();
    EXPECT_EQ(box.GetScale(), FloatVector(1, 1));
    EXPECT_FLOAT_EQ(box.GetSystem().GetEmission(), 10.0f);
}

TEST_P(ParticleObjectTest, CustomFlagsStopAndLaterResumeTheEmission)
{
    DeclareClips(ClipXml("stop", "<particle id=\"o\" vis=\"true\" p_id=\"zero\" adv_time=\"300\" " +
                                     std::string("py=\"") + Square(50) + "\" c=\"-1\">" + Kp(0, 0, 50) +
                                     Kp(100, 4, 50) + Kp(500, 0, 50) + "</particle>") +
                 ClipXml("resume", "<particle id=\"o\" vis=\"true\" p_id=\"zero\" adv_time=\"300\" py=\"" +
                                       Square(50) + "\" c=\"-1\">" + Kp(0, 0, 50) + Kp(100, 4, 50) +
                                       Kp(200, 1, 50) + "</particle>") +
                 ClipXml("restart", "<particle id=\"o\" vis=\"true\" p_id=\"zero\" py=\"" + Square(50) +
                                        "\" c=\"-1\">" + Kp(0, 0, 50) + Kp(400, 2, 50) + Kp(900, 0, 50) +
                                        "</particle>"));
    // Without a resuming key point the first Play pre-runs the emitter: 300 ms at 100 a second.
    CParticleObject& stop = Object(Load("stop"));
    EXPECT_EQ(stop.GetSystem().GetLifeParticlesCount(), 30);
    EXPECT_FALSE(stop.GetSystem().IsTimerPaused());
    // With one, it waits for that key point, empty.
    CParticleObject& resume = Object(Load("resume"));
    EXPECT_EQ(resume.GetSystem().GetLifeParticlesCount(), 0);
    EXPECT_TRUE(resume.GetSystem().IsTimerPaused());
    CParticleObject& restart = Object(Load("restart"));

    Run(50);
    EXPECT_EQ(stop.GetSystem().GetLifeParticlesCount(), 35);
    EXPECT_EQ(resume.GetSystem().GetLifeParticlesCount(), 0);
    // Flag 4 on a playing object stops and clears the emitter.
    Run(60);
    EXPECT_EQ(stop.GetCustomFlags(), 4);
    EXPECT_EQ(stop.GetSystem().GetLifeParticlesCount(), 0);
    EXPECT_TRUE(stop.GetSystem().IsTimerPaused());
    Run(200);
    EXPECT_EQ(stop.GetSystem().GetLifeParticlesCount(), 0);
    // Flag 1 resumes the waiting emitter, pre-run by its advance time.
    EXPECT_EQ(resume.GetCustomFlags(), 1);
    EXPECT_FALSE(resume.GetSystem().IsTimerPaused());
    EXPECT_GE(resume.GetSystem().GetLifeParticlesCount(), 30);
    // Flag 2 restarts: the particles of 400 ms go, a fresh emission starts.
    EXPECT_EQ(restart.GetSystem().GetLifeParticlesCount(), 31);
    Run(100);
    EXPECT_EQ(restart.GetCustomFlags(), 2);
    EXPECT_LE(restart.GetSystem().GetLifeParticlesCount(), 1);
    EXPECT_LT(restart.GetSystem().GetElapsed(), 20u);
}

TEST_P(ParticleObjectTest, CustomFlagsOnAnObjectThatIsNotPlayingOnlyRestartTheClock)
{
    DeclareClips(ClipXml("c", "<particle id=\"o\" vis=\"true\" p_id=\"zero\" py=\"" + Square(50) +
                                  "\" c=\"-1\">" + Kp(0, 0, 50) + Kp(100, 1, 50) + "</particle>"));
    CClip& clip = Load("c");
    CParticleObject& object = Object(clip);
    ASSERT_TRUE(object.GetSystem().IsTimerPaused());
    clip.Pause();
    object.SetCustomFlags(4);
    EXPECT_FALSE(object.GetSystem().IsTimerPaused());
    EXPECT_EQ(object.GetCustomFlags(), 4);
    // Pausing the clip object leaves its particles running.
    Run(100);
    EXPECT_EQ(object.GetSystem().GetLifeParticlesCount(), 10);
}

TEST_P(ParticleObjectTest, AClearColourDrawsNothingWhileTheParticlesRunOn)
{
    DeclareClips(ClipXml("clear", "<particle id=\"o\" vis=\"true\" p_id=\"zero\" p=\"100 100\" py=\"" +
                                      Square(50) + "\" c=\"16777215\"/>") +
                 ClipXml("tinted", "<particle id=\"o\" vis=\"true\" p_id=\"zero\" p=\"200 100\" py=\"" +
                                       Square(50) + "\" c=\"-16711936\"/>"));
    CClip& clear = Load("clear");
    CClip& tinted = Load("tinted");
    Run(100);
    EXPECT_EQ(Object(clear).GetSystem().GetLifeParticlesCount(), 10);
    ASSERT_TRUE(m_Renderer->BeginScene());
    clear.Draw(*m_Renderer);
    EXPECT_EQ(m_Renderer->GetBatcher().GetVertexCount(), 0u);
    tinted.Draw(*m_Renderer);
    m_Renderer->EndScene();
    EXPECT_EQ(Px(100, 100), 0xFF000000u);
    // The object's colour modulates the particles: green only.
    EXPECT_EQ(Px(200, 100), 0xFF00FF00u);
}

TEST_P(ParticleObjectTest, AFixedEmitterMirrorsAroundItselfAndALooseOneIgnoresFlips)
{
    const std::string common = "p_id=\"right\" p=\"300 200\" py=\"" + Square(50) + "\" c=\"-1\"";
    DeclareClips(
        ClipXml("plain", "<particle id=\"o\" vis=\"true\" fix_emit=\"true\" " + common + "/>") +
        ClipXml("mirrored", "<particle id=\"o\" vis=\"true\" fix_emit=\"true\" flip=\"1\" " + common + "/>") +
        ClipXml("loose", "<particle id=\"o\" vis=\"true\" flip=\"1\" " + common + "/>"));
    for (const char* id : {"plain", "mirrored", "loose"})
    {
        SCOPED_TRACE(id);
        m_Clips.clear();
        CClip& clip = Load(id);
        EXPECT_EQ(Object(clip).IsFixedEmitter(), std::string(id) != "loose");
        Run(500); // the oldest particles flew 50 to the right
        ASSERT_TRUE(m_Renderer->BeginScene());
        clip.Draw(*m_Renderer);
        m_Renderer->EndScene();
        const bool mirrored = std::string(id) == "mirrored";
        EXPECT_EQ(Px(340, 200), mirrored ? 0xFF000000u : 0xFFFFFFFFu);
        EXPECT_EQ(Px(260, 200), mirrored ? 0xFFFFFFFFu : 0xFF000000u);
    }
}

TEST_P(ParticleObjectTest, APositionMovesAFixedEmitterInTheWorldAndALooseOneInTheDrawing)
{
    const std::string common = "p_id=\"right\" p=\"300 200\" py=\"" + Square(50) + "\" c=\"-1\"";
    DeclareClips(ClipXml("fixed", "<particle id=\"o\" vis=\"true\" fix_emit=\"true\" " + common + "/>") +
                 ClipXml("loose", "<particle id=\"o\" vis=\"true\" a=\"1.5707964\" " + common + "/>"));
    CParticleObject& fixed = Object(Load("fixed"));
    CParticleObject& loose = Object(Load("loose"));
    EXPECT_EQ(fixed.GetSystem().GetLocation(), FloatVector(300, 200));
    EXPECT_EQ(loose.GetSystem().GetLocation(), FloatVector(0, 0));
    EXPECT_FLOAT_EQ(loose.GetSystem().GetRotation(), 0.0f);
    fixed.SetAngle(0.5f);
    EXPECT_FLOAT_EQ(fixed.GetSystem().GetRotation(), 0.5f);
    // Drawn, the loose system runs around its template's position, moved to the object and turned by its
    // angle: particles flying right come down.
    Run(500);
    m_Clips.erase(m_Clips.begin());
    ASSERT_TRUE(m_Renderer->BeginScene());
    m_Clips[0]->Draw(*m_Renderer);
    m_Renderer->EndScene();
    EXPECT_EQ(Px(300, 240), 0xFFFFFFFFu);
    EXPECT_EQ(Px(340, 200), 0xFF000000u);
}

// An advance time of years from a damaged clip pre-runs only what can be seen: the clip loads at once,
// with the particles of a pre-run one life long.
TEST_P(ParticleObjectTest, HugeAdvanceTimesPreRunOnlyWhatShows)
{
    const std::string tiny =
        "<Clip id=\"tiny\"><particle id=\"o\" vis=\"true\" p_id=\"zero\" adv_time=\"2000000000\"/></Clip>";
    ASSERT_LE(tiny.size(), 140u);
    auto clip = [](const char* id, const char* advance)
    {
        return ClipXml(id, std::string("<particle id=\"o\" vis=\"true\" p_id=\"zero\" adv_time=\"") +
                               advance + "\" py=\"" + Square(50) + "\" c=\"-1\">" + Kp(0, 0, 50) +
                               Kp(900, 0, 50) + "</particle>");
    };
    DeclareClips(tiny + clip("huge", "2000000000") + clip("life", "1040"));
    EXPECT_EQ(Object(Load("tiny")).GetAdvanceTime(), 2000000000);
    misc::ResetRandomForTests();
    const int count = Object(Load("huge")).GetSystem().GetLifeParticlesCount();
    EXPECT_GT(count, 90);
    misc::ResetRandomForTests();
    EXPECT_EQ(Object(Load("life")).GetSystem().GetLifeParticlesCount(), count);
}

TEST_P(ParticleObjectTest, PreRunsAreNeverNegativeAndCopiesOwnTheirTimers)
{
    DeclareClips(
        ClipXml("c", "<particle id=\"o\" vis=\"true\" p_id=\"zero\" adv_time=\"-5\" add_b=\"true\" py=\"" +
                         Square(50) + "\" c=\"-1\"/>") +
        ClipXml("unknown",
                "<particle id=\"o\" vis=\"true\" p_id=\"nowhere\" py=\"" + Square(50) + "\" c=\"-1\"/>"));
    CClip& clip = Load("c");
    CParticleObject& object = Object(clip);
    EXPECT_EQ(object.GetAdvanceTime(), 0);
    EXPECT_EQ(object.GetSystem().GetLifeParticlesCount(), 0);
    EXPECT_TRUE(object.IsAdditiveBlend());
    EXPECT_EQ(object.GetSystem().GetFlags() & ParticleAdditive, ParticleAdditive);
    object.SetAdditiveBlend(false);
    EXPECT_FALSE(object.IsAdditiveBlend());
    EXPECT_STREQ(object.GetResourceId().c_str(), "zero");
    EXPECT_STREQ(object.GetType(), "particle");
    Run(100);

    CClip copy(clip);
    CParticleObject& twin = Object(copy);
    EXPECT_NE(twin.GetSystem().GetTimer(), object.GetSystem().GetTimer());
    EXPECT_EQ(twin.GetSystem().GetLifeParticlesCount(), object.GetSystem().GetLifeParticlesCount());
    twin.GetSystem().PauseTimer(true);
    EXPECT_FALSE(object.GetSystem().IsTimerPaused());
    const misc::CLifeHandle<const core::CTimer> timer(twin.GetSystem().GetTimer());
    const misc::CLifeHandle<const core::CTimer> kept(object.GetSystem().GetTimer());
    copy.Clear();
    EXPECT_TRUE(timer.Expired());
    EXPECT_NE(kept.Get(), nullptr);

    // An unknown template leaves a valid object that draws nothing.
    CClip& unknown = Load("unknown");
    EXPECT_EQ(CountLog("cannot load particle: nowhere"), 1);
    Run(100);
    ASSERT_TRUE(m_Renderer->BeginScene());
    unknown.Draw(*m_Renderer);
    EXPECT_EQ(m_Renderer->GetBatcher().GetVertexCount(), 0u);
    m_Renderer->EndScene();
}

INSTANTIATE_TEST_SUITE_P(Clips, ParticleObjectTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "FromTheCache" : "FromXml"; });

} // namespace
} // namespace ko::graphics::testing
