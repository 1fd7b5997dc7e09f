// The particle workload statistics: samples taken while drawing at debug level 2 and above, kept per
// template id for 32 frames, and the report written beside the log.
#include "anim/particles/ParticleRenderFixture.h"

#include "core/app/Application.h"
#include "core/log/Log.h"
#include "core/text/StringTable.h"

#include <filesystem>

namespace ko::graphics::testing
{
namespace
{

using ko::test::ReadWholeFile;

class ParticleStatisticsTest : public ParticleRenderTest
{
protected:
    // The application is dropped first, then the log and string table singletons are reset so none
    // of their state reaches the next test; the base class's teardown runs last.
    void TearDown() override
    {
        m_App.reset();
        CLog::Instance().ResetForTests();
        misc::CStringTable::ResetForTests();
        ParticleRenderTest::TearDown();
    }

    // The application whose debug level decides the sampling, its data folder in the scratch folder.
    void MakeApp(int debug)
    {
        // The previous application is dropped before the new settings are written and a new one is
        // built, so at most one application exists at a time.
        m_App.reset();
        world.folder.Write("game.xml", "<?xml version=\"1.0\"?>\n<settings debug=\"" + std::to_string(debug) +
                                           "\" company=\"Maker\" product=\"Game\"/>\n");
        m_App = std::make_unique<core::CApplication>();
    }
    // The folder where the tests expect the report and the log: the data folder under
    // XDG_DATA_HOME, followed by the company and product that MakeApp writes.
    std::string DataFolder() const { return world.folder / "data/Maker/Game"; }

    // Frames through the renderer: each begins (a new sample slot) and ends.
    void Frames(int count, const std::vector<CParticleSystem*>& systems)
    {
        for (int i = 0; i < count; ++i)
        {
            // An ASSERT inside this void helper returns from Frames only; the test then carries
            // on, and its later expectations fail instead.
            ASSERT_TRUE(m_Renderer->BeginScene());
            for (CParticleSystem* s : systems) s->Render(*m_Renderer);
            m_Renderer->EndScene();
        }
    }

    // Divides by kFrames, not by the number of samples, so slots never filled count as 0; an id
    // with no entry gives -1. Example: 16 frames of 10240 and 16 empty ones average 16 x 10240 /
    // 32 = 5120.
    static float Average(const CParticleStatistics::Samples& samples, const char* id)
    {
        auto it = samples.find(StringA88(id));
        if (it == samples.end()) return -1;
        float sum = 0;
        for (float v : it->second) sum += v;
        return sum / CParticleStatistics::kFrames;
    }

    // Declared before m_App, so both variables already point into the scratch folder when MakeApp
    // builds the application.
    ko::test::ScopedEnv m_Xdg{"XDG_DATA_HOME", (world.folder / "data").c_str()};
    ko::test::ScopedEnv m_Tmp{"TMPDIR", (world.folder / "tmp").c_str()};
    std::unique_ptr<core::CApplication> m_App;
};

TEST_F(ParticleStatisticsTest, TenParticlesOfAThirtyTwoSquareTextureAverageTenThousandPixels)
{
    // Level 2 is the lowest level that samples.
    MakeApp(2);
    // Ten particles, each covering the whole 32 x 32 texture: 10 x 1024 = 10240 pixels per frame
    // for each system.
    world.Declare(Still("sparks", "big", 100, 100, 0xFFFFFFFFu, 10) +
                  Still("half", "big", 300, 100, 0xFFFFFFFFu, 10));
    auto sparks = Emitted("sparks");
    auto half = Emitted("half");
    ASSERT_EQ(sparks->GetLifeParticlesCount(), 10);
    // half is drawn only in the first 16 of the 32 slots, so its average is half that of sparks.
    Frames(16, {sparks.get(), half.get()});
    Frames(16, {sparks.get()});
    const CParticleStatistics& stats = CParticleStatistics::Instance();
    EXPECT_FLOAT_EQ(Average(stats.GetFillRate(), "sparks"), 10240.0f);
    EXPECT_FLOAT_EQ(Average(stats.GetSourcePixels(), "sparks"), 10240.0f);
    EXPECT_FLOAT_EQ(Average(stats.GetFillRate(), "half"), 5120.0f);
    EXPECT_FLOAT_EQ(Average(stats.GetSourcePixels(), "half"), 5120.0f);

    // Samples older than 32 frames are gone; the id stays with 0.
    Frames(32, {});
    EXPECT_FLOAT_EQ(Average(stats.GetFillRate(), "sparks"), 0.0f);
    // Both ids keep their entries, which are now all zero.
    EXPECT_EQ(stats.GetFillRate().size(), 2u);
}

TEST_F(ParticleStatisticsTest, SystemsOfOneTemplateShareTheirEntryAndScaleCounts)
{
    // Level 3 samples just as level 2 does.
    MakeApp(3);
    // Two particles at size 0.5, so each covers a quarter of the 32 x 32 texture.
    world.Declare(Still("p", "big", 100, 100, 0xFFFFFFFFu, 2, 0, 0.5f));
    auto a = Emitted("p");
    auto b = Emitted("p");
    b->SetScale(misc::FloatVector(2, 1));
    Frames(1, {a.get(), b.get()});
    const CParticleStatistics& stats = CParticleStatistics::Instance();
    ASSERT_EQ(stats.GetFillRate().size(), 1u);
    // A reference into the map entry, so it shows the slots shifting on the next frame.
    const auto& fill = stats.GetFillRate().begin()->second;
    // 2 x 0.25 x 32 x 32, then 2 x 0.25 x 64 x 32.
    EXPECT_FLOAT_EQ(fill[0], 512.0f + 1024.0f);
    // Source pixels ignore both size and scale: four particles, each counting the whole 1024-pixel
    // texture.
    EXPECT_FLOAT_EQ(stats.GetSourcePixels().begin()->second[0], 4 * 1024.0f);
    // The newest sample sits at index 0; the empty frame pushes the earlier one to index 1.
    Frames(1, {});
    EXPECT_FLOAT_EQ(fill[0], 0.0f);
    EXPECT_FLOAT_EQ(fill[1], 1536.0f);
}

TEST_F(ParticleStatisticsTest, NothingIsSampledBelowDebugLevelTwoOrWithoutAnApplication)
{
    // There is no application yet, so drawing records nothing.
    world.Declare(Still("p", "big", 100, 100, 0xFFFFFFFFu, 3));
    auto system = Emitted("p");
    Frames(1, {system.get()});
    EXPECT_TRUE(CParticleStatistics::Instance().GetFillRate().empty());
    // Level 1 is below the sampling threshold.
    MakeApp(1);
    Frames(1, {system.get()});
    EXPECT_TRUE(CParticleStatistics::Instance().GetFillRate().empty());
    // Tiny particles are neither drawn nor counted.
    MakeApp(2);
    // At size 0.05 a particle of the 32-pixel texture is 1.6 pixels across.
    world.Declare(Still("tiny", "big", 100, 100, 0xFFFFFFFFu, 3, 0, 0.05f));
    auto tiny = Emitted("tiny");
    Frames(1, {tiny.get()});
    EXPECT_TRUE(CParticleStatistics::Instance().GetFillRate().empty());
}

TEST_F(ParticleStatisticsTest, TheReportListsAveragesLargestFirstBesideTheLog)
{
    MakeApp(2);
    CParticleStatistics& stats = CParticleStatistics::Instance();
    // The multi-byte id and the id of exactly 30 characters test the width of the name column.
    const StringA88 ids[] = {StringA88("zeta"), StringA88("alpha"), StringA88("m\xC3\xA9tal"),
                             StringA88("beta"), StringA88("an id exactly thirty chars lng")};
    // The third argument is the number of slots that get the value. Over 32 frames this gives zeta
    // 100 x 32 / 32 = 100, alpha 3200 / 32 = 100, 64 / 32 = 2, 0 and 16 / 32 = 0.5; for source
    // pixels it gives 320 / 32 = 10 and 16 x 2 / 32 = 1.
    stats.AddFillRate(ids[0], 100, 32);
    stats.AddFillRate(ids[1], 3200, 1);
    stats.AddFillRate(ids[2], 64, 1);
    stats.AddFillRate(ids[3], 0, 1);
    stats.AddFillRate(ids[4], 16, 1);
    stats.AddSourcePixels(ids[2], 320, 1);
    stats.AddSourcePixels(ids[0], 16, 2);

    // The temporary folder must exist so that the final is_empty check has a folder to look at.
    std::filesystem::create_directories(world.folder / "tmp");
    ASSERT_TRUE(stats.WriteReport());
    const std::string path = DataFolder() + "/ko_particles_workload_stat.txt";
    // Names are right-aligned to 30 characters, counted as characters rather than bytes: the
    // accented id gets as many spaces as alpha. Averages lose their fraction, so 0.5 shows as 0.
    // Ties are ordered by id, alphabetically. The second section lists only the ids that were
    // given source pixels.
    EXPECT_EQ(ReadWholeFile(path), "==== Fillrate statistics ===\n"
                                   "                         alpha - 100\n"
                                   "                          zeta - 100\n"
                                   "                         m\xC3\xA9tal - 2\n"
                                   "an id exactly thirty chars lng - 0\n"
                                   "                          beta - 0\n"
                                   "\n==== Source pixels usage statistics ===\n"
                                   "                         m\xC3\xA9tal - 10\n"
                                   "                          zeta - 1\n");
    EXPECT_TRUE(std::filesystem::exists(DataFolder() + "/log.kolog"));
    // Exactly one log line names the path that was written.
    EXPECT_EQ(CountLog("[particle][1]: particle report written to " + path), 1);
    // Nothing goes to the shared temporary folder.
    EXPECT_TRUE(std::filesystem::is_empty(world.folder / "tmp"));
}

TEST_F(ParticleStatisticsTest, APlantedLinkIsReplacedNotFollowed)
{
    MakeApp(2);
    // The report's path becomes a symbolic link to a file outside the data folder; writing must
    // put a file in place of the link and leave the target's contents alone.
    world.folder.Write("elsewhere.txt", "precious");
    std::filesystem::create_symlink(world.folder / "elsewhere.txt",
                                    DataFolder() + "/ko_particles_workload_stat.txt");
    CParticleStatistics::Instance().AddFillRate(StringA88("p"), 32, 1);
    ASSERT_TRUE(CParticleStatistics::Instance().WriteReport());
    EXPECT_EQ(ReadWholeFile(world.folder / "elsewhere.txt"), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(DataFolder() + "/ko_particles_workload_stat.txt"));
}

TEST_F(ParticleStatisticsTest, WithoutAnApplicationOrAWritableFolderThereIsNoReport)
{
    // Before any application exists, WriteReport returns false.
    EXPECT_FALSE(CParticleStatistics::Instance().WriteReport());
    MakeApp(2);
    // A folder in the report's place cannot be replaced.
    std::filesystem::create_directories(DataFolder() + "/ko_particles_workload_stat.txt/inside");
    EXPECT_FALSE(CParticleStatistics::Instance().WriteReport());
}

} // namespace
} // namespace ko::graphics::testing
