// The particle system's simulation: capacities, emission modes, births on the emitter shape, the curves
// over a particle's life, movement with the system, and the guards on timers and numbers.
#include "anim/particles/ParticleFixture.h"

#include "core/math/Geometry.h"
#include "core/time/Timer.h"

#include <cmath>

namespace ko::graphics::testing
{
namespace
{

using misc::FloatVector;

// Single-precision pi, used for the expected orientations and wind directions in radians.
constexpr float kPi = 3.14159265f;

// Each test declares templates in world and builds systems from them with world.Make; world also
// holds the log and the clock that the tests read.
class ParticleSystemTest : public ::testing::Test
{
protected:
    ParticleWorld world;
};

// ---- Capacity and emission modes ----------------------------------------------------------------------

TEST_F(ParticleSystemTest, TheCapacityFollowsTheModeAndItsLimits)
{
    // A case holds one template's attributes and the capacity and capacity factor they must give;
    // a factor of -1 marks a capacity set by a limit rather than by the formula.
    struct Case
    {
        const char* attributes;
        int capacity;
        float factor;
    };
    // Worked examples: continuous gives 1.5 x 2000 / 1000 = factor 3, times 10 a second = 30.
    // Timed uses min(2000, 500), giving 0.75 x 10 = 7.5, cut to 7. 3 x 100 = 300 fits under 512,
    // so it keeps its factor.
    const Case cases[] = {
        // Continuous: 1.5 x life max / 1000 x emission.
        {"flags=\"2048\" emission=\"10\" life_time_max=\"2000\" max_life_particles=\"100\"", 30, 3.0f},
        // Timed: the shorter of life max and system life.
        {"emission=\"10\" life_time_max=\"2000\" system_life_time=\"500\" max_life_particles=\"100\"", 7,
         0.75f},
        // Burst: the emission count itself; burst wins over continuous.
        {"flags=\"6144\" emission=\"25\" life_time_max=\"2000\" max_life_particles=\"100\"", 25, 1.0f},
        {"flags=\"4096\" emission=\"25\" max_life_particles=\"10\"", 10, -1.0f},
        // Held by the template's maximum, then by 512.
        {"flags=\"2048\" emission=\"100\" life_time_max=\"2000\" max_life_particles=\"50\"", 50, -1.0f},
        {"flags=\"2048\" emission=\"1000\" life_time_max=\"2000\" max_life_particles=\"512\"", 512, -1.0f},
        {"flags=\"2048\" emission=\"100\" life_time_max=\"2000\" max_life_particles=\"512\"", 300, 3.0f},
        // A declared maximum past 512 is read as 512, a negative one as 0 (both said).
        {"flags=\"2048\" emission=\"1000\" life_time_max=\"2000\" max_life_particles=\"10000\"", 512, -1.0f},
        {"flags=\"2048\" emission=\"10\" life_time_max=\"2000\" max_life_particles=\"-5\"", 0, -1.0f},
        // A product past the int range is held there, not undefined.
        {"flags=\"2048\" emission=\"3e38\" life_time_max=\"2000\" max_life_particles=\"100\"", 100, -1.0f},
        {"flags=\"2048\" emission=\"3e38\" life_time_max=\"2000\" max_life_particles=\"1000\"", 512, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        // Each case declares p anew, and Make builds from the latest declaration.
        world.Declare(std::string("<particle id=\"p\" ") + c.attributes + "/>");
        auto system = world.Make("p");
        EXPECT_EQ(system->GetMaxParticles(), c.capacity);
        EXPECT_FLOAT_EQ(system->GetCapacityFactor(), c.factor);
    }
}

TEST_F(ParticleSystemTest, ContinuousSystemsEmitAtTheirRateForEver)
{
    world.Declare(
        "<particle id=\"p\" flags=\"2048\" emission=\"10\" life_time_max=\"2000\" life_time_min=\"2000\" "
        "max_life_particles=\"100\"/>");
    auto system = world.Make("p");
    // 50 steps of 20 ms make one second: 10 births at 10 a second, in a pool already sized to the
    // capacity of 30.
    for (int i = 0; i < 50; ++i) system->Step(20);
    EXPECT_EQ(system->GetLifeParticlesCount(), 10);
    EXPECT_EQ(system->GetPoolSize(), 30u);
    // Lives of 2000 ms against 10 a second: the count settles at 20 and the system never dies.
    for (int i = 0; i < 500; ++i)
    {
        system->Step(20);
        EXPECT_LE(system->GetLifeParticlesCount(), 21);
        EXPECT_FALSE(system->IsDead());
    }
    EXPECT_GE(system->GetLifeParticlesCount(), 19);

    // Stopping the emission holds the accumulator at 0; the particles die out.
    system->SetFlags(system->GetFlags() | ParticleStopEmit);
    // 101 x 21 = 2121 ms, past the 2000 ms lives. The pool empties with the particles, yet a
    // continuous system is never dead.
    for (int i = 0; i < 101; ++i) system->Step(21);
    EXPECT_EQ(system->GetLifeParticlesCount(), 0);
    EXPECT_EQ(system->GetPoolSize(), 0u);
    EXPECT_FALSE(system->IsDead());
}

TEST_F(ParticleSystemTest, TimedSystemsEmitDuringTheirLifeAndThenDie)
{
    world.Declare("<particle id=\"p\" emission=\"10\" life_time_max=\"2000\" life_time_min=\"2000\" "
                  "system_life_time=\"500\" max_life_particles=\"100\"/>");
    auto system = world.Make("p");
    // 1.5 x min(2000, 500) / 1000 x 10 = 7.5, truncated to 7.
    EXPECT_EQ(system->GetMaxParticles(), 7);
    for (int i = 0; i < 5; ++i) system->Step(100);
    // Steps ending at 100 .. 400 ms emit; the one reaching 500 does not.
    EXPECT_EQ(system->GetLifeParticlesCount(), 4);
    // At 1500 ms the four particles born by 400 ms still have time left on their 2000 ms lives, so
    // the system is not dead yet.
    for (int i = 0; i < 10; ++i) system->Step(100);
    EXPECT_EQ(system->GetLifeParticlesCount(), 4);
    EXPECT_FALSE(system->IsDead());
    // At 3500 ms every particle is past its life, so the timed system reports itself dead; Reset
    // brings it back.
    for (int i = 0; i < 20; ++i) system->Step(100);
    EXPECT_EQ(system->GetLifeParticlesCount(), 0);
    EXPECT_TRUE(system->IsDead());
    system->Reset();
    EXPECT_FALSE(system->IsDead());
}

TEST_F(ParticleSystemTest, BurstsEmitOnceAfterEachReset)
{
    world.Declare("<particle id=\"big\" flags=\"4096\" emission=\"25\" life_time_max=\"1000\" "
                  "life_time_min=\"1000\" max_life_particles=\"100\"/>"
                  "<particle id=\"small\" flags=\"4096\" emission=\"25\" life_time_max=\"1000\" "
                  "life_time_min=\"1000\" max_life_particles=\"10\"/>");
    auto system = world.Make("big");
    // Nothing was emitted yet, so a burst is already dead before its first step.
    EXPECT_TRUE(system->IsDead());
    // The first step emits the whole burst of 25 at once.
    system->Step(16);
    EXPECT_EQ(system->GetLifeParticlesCount(), 25);
    EXPECT_FALSE(system->IsDead());
    // At 176 ms the 1000 ms lives still hold; 70 more steps reach 1296 ms and end them all.
    for (int i = 0; i < 10; ++i) system->Step(16);
    EXPECT_EQ(system->GetLifeParticlesCount(), 25);
    for (int i = 0; i < 70; ++i) system->Step(16);
    EXPECT_EQ(system->GetLifeParticlesCount(), 0);
    EXPECT_TRUE(system->IsDead());
    system->Reset();
    system->Step(16);
    EXPECT_EQ(system->GetLifeParticlesCount(), 25);
    // A new burst while the last one lives: births past the capacity are dropped.
    system->RestartBurst();
    system->Step(16);
    // The capacity of a burst is its emission count of 25, not the template's 100, so the second
    // burst adds nobody while the first lives.
    EXPECT_EQ(system->GetLifeParticlesCount(), 25);

    // Here max_life_particles of 10 caps the burst of 25.
    auto small = world.Make("small");
    small->Step(16);
    EXPECT_EQ(small->GetLifeParticlesCount(), 10);
}

TEST_F(ParticleSystemTest, AFractionalRateEmitsOnceItsTimeIsFull)
{
    world.Declare(
        "<particle id=\"p\" flags=\"2048\" emission=\"0.5\" life_time_max=\"5000\" life_time_min=\"5000\" "
        "max_life_particles=\"100\"/>");
    auto system = world.Make("p");
    // At 0.5 a second there is one birth per 2000 ms: 19 steps of 100 ms fall short, the 20th
    // gives a birth, and 20 more steps give the second.
    for (int i = 0; i < 19; ++i) system->Step(100);
    EXPECT_EQ(system->GetLifeParticlesCount(), 0);
    system->Step(100);
    EXPECT_EQ(system->GetLifeParticlesCount(), 1);
    for (int i = 0; i < 20; ++i) system->Step(100);
    EXPECT_EQ(system->GetLifeParticlesCount(), 2);
}

TEST_F(ParticleSystemTest, RaisingTheEmissionRaisesAnUncappedCapacityUpTo512)
{
    world.Declare("<particle id=\"free\" flags=\"2048\" emission=\"10\" life_time_max=\"2000\" "
                  "max_life_particles=\"1000\"/>"
                  "<particle id=\"capped\" flags=\"2048\" emission=\"10\" life_time_max=\"2000\" "
                  "max_life_particles=\"20\"/>");
    // max_life_particles of 1000 is above 512, so only 512 caps the formula: 3 x 10 = 30, then 3 x
    // 20 = 60.
    auto free = world.Make("free");
    EXPECT_EQ(free->GetMaxParticles(), 30);
    free->SetEmission(20);
    EXPECT_EQ(free->GetMaxParticles(), 60);
    EXPECT_EQ(free->GetEmission(), 20.0f);
    free->SetEmission(5); // only ever grows
    EXPECT_EQ(free->GetMaxParticles(), 60);
    // 3 x 1000 = 3000 is held at 512, and so is the far larger product from 1e30.
    free->SetEmission(1000);
    EXPECT_EQ(free->GetMaxParticles(), 512);
    free->SetEmission(1e30f);
    EXPECT_EQ(free->GetMaxParticles(), 512);
    // Zero, negative and NaN rates are all stored as 0 and leave the capacity where it was.
    for (float bad : {0.0f, -3.0f, std::nanf("")})
    {
        free->SetEmission(bad);
        EXPECT_EQ(free->GetEmission(), 0.0f);
        EXPECT_EQ(free->GetMaxParticles(), 512);
    }

    // With max_life_particles at 20 the cap decides at once, yet the new emission is still stored.
    auto capped = world.Make("capped");
    EXPECT_EQ(capped->GetMaxParticles(), 20);
    capped->SetEmission(100);
    EXPECT_EQ(capped->GetMaxParticles(), 20);
    EXPECT_EQ(capped->GetEmission(), 100.0f);
}

TEST_F(ParticleSystemTest, ASmallerTemplateLeavesTheLiveParticlesAndBirthsWaitForRoom)
{
    world.Declare("<particle id=\"many\" flags=\"2048\" emission=\"100\" life_time_max=\"1000\" "
                  "life_time_min=\"1000\" max_life_particles=\"100\"/>"
                  "<particle id=\"few\" flags=\"2048\" emission=\"100\" life_time_max=\"1000\" "
                  "life_time_min=\"1000\" max_life_particles=\"5\"/>");
    auto system = world.Make("many");
    // Half a second at 100 a second gives 50 live particles.
    for (int i = 0; i < 5; ++i) system->Step(100);
    EXPECT_EQ(system->GetLifeParticlesCount(), 50);
    // The new template's capacity of 5 does not cut the 50 particles already alive. Births wait
    // until fewer than 5 live, which happens only after their 1000 ms lives run out.
    ASSERT_TRUE(system->LoadById(StringA88("few")));
    EXPECT_EQ(system->GetMaxParticles(), 5);
    EXPECT_EQ(system->GetLifeParticlesCount(), 50);
    // One step later there are still 50 and no births.
    system->Step(100);
    EXPECT_EQ(system->GetLifeParticlesCount(), 50);
    for (int i = 0; i < 12; ++i) system->Step(100);
    EXPECT_LE(system->GetLifeParticlesCount(), 5);
}

TEST_F(ParticleSystemTest, UnknownTemplatesAreReportedAndLeaveTheSystemEmpty)
{
    world.Declare("<particle id=\"p\" tex_id=\"nowhere\"/>");
    // Built with a null argument: loading templates needs no timer.
    CParticleSystem system(nullptr);
    // Both loads fail. The log line for the named id carries the loader's miss reason in
    // parentheses.
    EXPECT_FALSE(system.LoadById(StringA88("")));
    EXPECT_FALSE(system.LoadById(StringA88("missing")));
    EXPECT_EQ(world.log.Count("[particle][3]: cannot load particle: missing ("), 1u);
    EXPECT_EQ(world.log.Count(CParticlesLoader::Instance().GetMissReason() + ")"), 1u);
    // A texture the texture manager does not have: loaded all the same, with a warning.
    EXPECT_TRUE(system.LoadById(StringA88("p")));
    EXPECT_EQ(world.log.Count("[particle][2]: texture not found: nowhere"), 1u);
    EXPECT_EQ(system.GetTexture(), nullptr);
}

// ---- Lives ------------------------------------------------------------------------------------------------

TEST_F(ParticleSystemTest, EveryParticleDiesWithinItsLongestLifeAndAStep)
{
    // 200 births a second, with lives drawn between 200 and 500 ms and start speeds of up to 50.
    world.Declare(
        "<particle id=\"p\" flags=\"2048\" emission=\"200\" life_time_max=\"500\" life_time_min=\"200\" "
        "max_life_particles=\"500\" start_speed_max=\"50\"/>");
    auto system = world.Make("p");
    for (int i = 0; i < 200; ++i)
    {
        system->Step(16);
        for (int k = 0; k < system->GetLifeParticlesCount(); ++k)
        {
            const Particle& p = system->GetParticles()[k];
            // Checked after every step: no particle is older than its drawn life, and each life
            // lies within the declared range.
            ASSERT_LE(p.age, p.life);
            ASSERT_GE(p.life, 200);
            ASSERT_LE(p.life, 500);
        }
    }
    system->SetFlags(system->GetFlags() | ParticleStopEmit);
    for (int i = 0; i < 32; ++i) system->Step(16); // 512 ms
    EXPECT_EQ(system->GetLifeParticlesCount(), 0);
}

TEST_F(ParticleSystemTest, LivesOutsideTheirRangeAreHeldAndShortLivesStayFinite)
{
    struct Case
    {
        const char* life;
        int expected;
    };
    // Each case pairs a declared life with the life the particle gets: negative lives and 0 give
    // 0, and lives past 65500 are held at 65500.
    const Case cases[] = {
        {"life_time_min=\"-100\" life_time_max=\"-50\"", 0},
        {"life_time_min=\"0\" life_time_max=\"0\"", 0},
        {"life_time_min=\"1\" life_time_max=\"1\"", 1},
        {"life_time_min=\"70000\" life_time_max=\"90000\"", 65500},
        {"life_time_min=\"3e38\" life_time_max=\"3e38\"", 65500},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.life);
        // Size and spin are declared so that their rates are worked out from these lives; the
        // rates must stay finite even when the life is 0 or 1.
        world.Declare(std::string("<particle id=\"p\" flags=\"4096\" emission=\"1\" max_life_particles=\"1\" "
                                  "size=\"1 2 0 0 0\" spin=\"1 2 3 0 0\" ") +
                      c.life + "/>");
        auto system = world.Make("p");
        // Births past life max are skipped, so take the one born at the start of the step.
        system->Step(0);
        if (c.expected == 0 && system->GetLifeParticlesCount() == 0) continue; // life max below 0
        ASSERT_EQ(system->GetLifeParticlesCount(), 1);
        const Particle& p = system->GetParticles()[0];
        EXPECT_EQ(p.life, c.expected);
        for (float v : {p.sizeRate1, p.sizeRate2, p.spinRate1, p.spinRate2}) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST_F(ParticleSystemTest, AHugeBirthCountWithNoLifeLeftEndsTheStepAtOnce)
{
    // Births past the longest life are skipped; with a count held at the int limit the step must not walk
    // through every one of them.
    world.Declare("<particle id=\"p\" flags=\"2048\" emission=\"3e38\" max_life_particles=\"100\" "
                  "life_time_min=\"-10\" life_time_max=\"-1\"/>");
    auto system = world.Make("p");
    system->Step(16);
    EXPECT_EQ(system->GetLifeParticlesCount(), 0);
    // A burst with the same held count is cut to max_life_particles, 100, within one step.
    world.Declare("<particle id=\"p\" flags=\"4096\" emission=\"3e38\" max_life_particles=\"100\" "
                  "life_time_min=\"100\" life_time_max=\"100\"/>");
    auto burst = world.Make("p");
    burst->Step(16);
    EXPECT_EQ(burst->GetLifeParticlesCount(), 100);
}

TEST_F(ParticleSystemTest, AnAgePastSixteenBitsEndsTheParticle)
{
    world.Declare("<particle id=\"p\" flags=\"4096\" emission=\"1\" max_life_particles=\"1\" "
                  "life_time_min=\"65500\" life_time_max=\"65500\"/>");
    auto system = world.Make("p");
    // Step(0) gives a birth at age 0 with the full life of 65500.
    system->Step(0);
    ASSERT_EQ(system->GetLifeParticlesCount(), 1);
    system->Step(40000);
    // 40000 ms is within the life, and the age holds it exactly.
    EXPECT_EQ(system->GetLifeParticlesCount(), 1);
    EXPECT_EQ(system->GetParticles()[0].age, 40000);
    // 80000 ms would wrap to 14464 and bring the particle back.
    system->Step(40000);
    EXPECT_EQ(system->GetLifeParticlesCount(), 0);
}

TEST_F(ParticleSystemTest, SizeFollowsItsThreePointsOverTheLife)
{
    // Over the 1000 ms life the size goes 1, 2, 0 and the angle goes 0, 1, -1, at birth, at the
    // middle and at the end.
    world.Declare("<particle id=\"p\" flags=\"4096\" emission=\"1\" max_life_particles=\"1\" "
                  "life_time_min=\"1000\" life_time_max=\"1000\" size=\"1 2 0 0 0\" spin=\"0 1 -1 0 0\"/>");
    auto system = world.Make("p");
    system->Step(0);
    ASSERT_EQ(system->GetLifeParticlesCount(), 1);
    const Particle& p = system->GetParticles()[0];
    EXPECT_FLOAT_EQ(p.size, 1.0f);
    EXPECT_FLOAT_EQ(p.angle, 0.0f);
    // 500 steps of one millisecond reach the middle of the life.
    for (int i = 0; i < 500; ++i) system->Step(1);
    EXPECT_NEAR(system->GetParticles()[0].size, 2.0f, 0.01f);
    EXPECT_NEAR(system->GetParticles()[0].angle, 1.0f, 0.01f);
    for (int i = 0; i < 500; ++i) system->Step(1);
    EXPECT_NEAR(system->GetParticles()[0].size, 0.0f, 0.01f);
    EXPECT_NEAR(system->GetParticles()[0].angle, -1.0f, 0.01f);
    // The 1001st millisecond is past the life.
    system->Step(1);
    EXPECT_EQ(system->GetLifeParticlesCount(), 0);
}

// ---- Births --------------------------------------------------------------------------------------------

// Whether the offset o (already turned back by the emitter angle) lies in or on the shape.
bool OnShape(int type, bool outline, const FloatVector& o, float w, float h)
{
    // Type 0 is a w x h rectangle centred on the system, type 1 an ellipse with half-axes w/2 and
    // h/2, and any other type a single point; outline asks whether the point lies on the edge
    // rather than inside. The tolerance absorbs float rounding from the rotation and placement.
    constexpr float e = 0.01f;
    const float ax = std::fabs(o.x), ay = std::fabs(o.y);
    switch (type)
    {
    case 0:
        if (!outline) return ax <= w / 2 + e && ay <= h / 2 + e;
        return (std::fabs(ax - w / 2) <= e && ay <= h / 2 + e) ||
               (std::fabs(ay - h / 2) <= e && ax <= w / 2 + e);
    case 1:
    {
        // r is 1 on the ellipse and below 1 inside it. A point at (w/2, 0) gives (w²/4) / (w²/4) =
        // 1.
        const float r = (o.x * o.x) / (w * w / 4) + (o.y * o.y) / (h * h / 4);
        if (!outline) return r <= 1.0f + 0.001f;
        // Comparing sqrt(r) with 1 measures the distance from the edge as a fraction of the
        // half-axes.
        return std::fabs(std::sqrt(r) - 1.0f) <= 0.001f;
    }
    default:
        // For the point type, every birth lies at the emitter's centre.
        return ax <= e && ay <= e;
    }
}

TEST_F(ParticleSystemTest, BirthsLieOnTheEmitterShapeTurnedByItsAngle)
{
    struct Case
    {
        int type;
        bool outline;
    };
    // Every shape, filled and as an outline, is tried at three angles, one of them negative.
    const Case cases[] = {{0, false}, {0, true}, {1, false}, {1, true}, {2, false}, {2, true}};
    for (float angle : {0.0f, 0.5f, -2.0f})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message()
                         << "type " << c.type << " outline " << c.outline << " angle " << angle);
            // Flag 4096 makes all 300 births happen in the first step.
            const int flags = 4096 | (c.outline ? ParticleOutline : 0);
            world.Declare("<particle id=\"p\" flags=\"" + std::to_string(flags) + "\" emiter_type=\"" +
                          std::to_string(c.type) + "\" emiter_size=\"100 50\" emiter_angle=\"" +
                          std::to_string(angle) +
                          "\" emission=\"300\" max_life_particles=\"300\" life_time_max=\"1000\" "
                          "life_time_min=\"1000\" pos=\"200 100\"/>");
            auto system = world.Make("p");
            system->Step(0);
            ASSERT_EQ(system->GetLifeParticlesCount(), 300);
            float farthest = 0;
            for (int i = 0; i < 300; ++i)
            {
                const FloatVector d = system->GetParticles()[i].position - FloatVector(200, 100);
                // Undo o' = (o.x cos + o.y sin, o.y cos - o.x sin).
                const float cs = std::cos(angle), sn = std::sin(angle);
                // Turning d by the angle undoes the emitter's turn: o'.x cos - o'.y sin = o.x
                // (cos² + sin²) = o.x, and the same holds for y.
                const FloatVector o(d.x * cs - d.y * sn, d.y * cs + d.x * sn);
                ASSERT_TRUE(OnShape(c.type, c.outline, o, 100, 50)) << o.x << ", " << o.y;
                farthest = std::max(farthest, std::fabs(o.x));
            }
            // The births spread over the shape, not into one corner.
            if (c.type != 2)
            {
                // With a half-width of 50, some birth must lie more than 40 from the centre along
                // x; the point type is left out because it has no extent.
                EXPECT_GT(farthest, 40.0f);
            }
        }
}

TEST_F(ParticleSystemTest, BirthsOfOneStepSpreadBackAlongTheLastMove)
{
    // A point emitter at 100 births a second, so only the system's move decides where the births
    // land.
    world.Declare("<particle id=\"p\" flags=\"2048\" emission=\"100\" max_life_particles=\"100\" "
                  "life_time_max=\"1000\" life_time_min=\"1000\" emiter_type=\"2\"/>");
    auto system = world.Make("p");
    // Two locations give the system a last move from (0, 0) to (100, 0).
    system->SetLocation(0, 0);
    system->SetLocation(100, 0);
    system->Step(100); // ten births
    ASSERT_EQ(system->GetLifeParticlesCount(), 10);
    for (int i = 0; i < 10; ++i)
    {
        // Particle i was born 10 x i ms before the end of the step, at the place the system had
        // then along the move, which covers one unit per millisecond: 100 - 10 x i.
        EXPECT_FLOAT_EQ(system->GetParticles()[i].position.x, 100.0f - 10.0f * float(i));
        EXPECT_EQ(system->GetParticles()[i].age, 10 * i);
    }
}

// ---- Movement -------------------------------------------------------------------------------------------

TEST_F(ParticleSystemTest, AccelerationsPushTheWayTheirSignsSay)
{
    // The expected move is given by its signs only, since its length depends on the step.
    struct Case
    {
        const char* attributes;
        float dx, dy; // expected direction of the move (sign), 0 for none
    };
    const Case cases[] = {
        {"grav_min=\"100\" grav_max=\"100\"", 0, 1},
        {"grav_min=\"-100\" grav_max=\"-100\"", 0, -1},
        // Wind only with its flag; direction 0 blows toward +x.
        {"wind_min=\"100\" wind_max=\"100\"", 0, 0},
        {"flags=\"1052672\" wind_min=\"100\" wind_max=\"100\"", 1, 0},
        {"flags=\"1052672\" wind_min=\"-100\" wind_max=\"-100\"", -1, 0},
        {"flags=\"1052672\" wind_min=\"100\" wind_max=\"100\" wind_direction=\"1.5707964\"", 0, 1},
        // Gravity scaled by size: a particle of size 0 does not fall.
        {"flags=\"266240\" grav_min=\"100\" grav_max=\"100\" size=\"0 0 0 0 0\"", 0, 0},
        {"flags=\"266240\" grav_min=\"100\" grav_max=\"100\" size=\"2 2 2 0 0\"", 0, 1},
        // Start speed: direction 0 is up, growing clockwise.
        {"start_speed_min=\"100\" start_speed_max=\"100\"", 0, -1},
        {"start_speed_min=\"100\" start_speed_max=\"100\" direction=\"1.5707964\"", 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        std::string attributes = c.attributes;
        // Cases that set flags already include the 4096 burst bit; the others get it here, so each
        // case gives one birth in the first step.
        if (attributes.find("flags") == std::string::npos) attributes += " flags=\"4096\"";
        world.Declare("<particle id=\"p\" emission=\"1\" max_life_particles=\"1\" life_time_max=\"5000\" "
                      "life_time_min=\"5000\" emiter_type=\"2\" pos=\"100 100\" " +
                      attributes + "/>");
        auto system = world.Make("p");
        // Step(0) gives the birth at (100, 100), and Step(100) moves it; the move is measured from
        // that point.
        system->Step(0);
        ASSERT_EQ(system->GetLifeParticlesCount(), 1);
        system->Step(100);
        const FloatVector d = system->GetParticles()[0].position - FloatVector(100, 100);
        // Moves shorter than 0.001 count as no move.
        auto sign = [](float v) { return std::fabs(v) < 0.001f ? 0.0f : (v > 0 ? 1.0f : -1.0f); };
        EXPECT_EQ(sign(d.x), c.dx) << d.x;
        EXPECT_EQ(sign(d.y), c.dy) << d.y;
    }
}

TEST_F(ParticleSystemTest, RadialAccelerationsActAroundTheBirthPointOrTheSystem)
{
    // Births on a horizontal line through the system at (100.5, 0): the rectangle's outline of height 0.
    // The birth point is kept in whole units, so around it every particle lies to the right.
    for (bool centred : {false, true})
    {
        SCOPED_TRACE(centred);
        const int flags = 4096 | ParticleOutline | (centred ? ParticleCentred : 0);
        world.Declare(
            "<particle id=\"p\" flags=\"" + std::to_string(flags) +
            "\" emission=\"20\" max_life_particles=\"20\" life_time_max=\"5000\" life_time_min=\"5000\" "
            "emiter_size=\"20 0\" rad_acc_min=\"100\" rad_acc_max=\"100\" pos=\"100.5 0\"/>");
        auto system = world.Make("p");
        system->Step(0);
        ASSERT_EQ(system->GetLifeParticlesCount(), 20);
        std::vector<Particle> born(system->GetParticles(), system->GetParticles() + 20);
        system->Step(100); // 100 x 0.1 s, then 10 x 0.1 s: one unit away from the centre
        int left = 0;
        for (int i = 0; i < 20; ++i)
        {
            const float x0 = born[i].position.x, x1 = system->GetParticles()[i].position.x;
            // Without the centred flag, each particle is pushed away from its own whole-unit birth
            // point, which lies at or to its left, so it always moves right. With the flag it is
            // pushed away from the system at 100.5, so the left half moves left.
            const float away = centred ? (x0 < 100.5f ? -1.0f : 1.0f) : 1.0f;
            // The move is exactly one unit: 100 x 0.1 s gives a speed of 10 before that speed
            // moves the particle 10 x 0.1 s. So within a step the velocity is updated before the
            // position.
            EXPECT_NEAR(x1 - x0, away, 1e-4f) << x0;
            left += away < 0;
        }
        if (centred)
        {
            // Several particles must lie left of the centre, or the leftward case is never
            // checked.
            EXPECT_GT(left, 3);
        }
    }
}

TEST_F(ParticleSystemTest, MovingTheSystemDragsItsParticlesOnlyWithTheFlag)
{
    for (bool drag : {false, true})
    {
        SCOPED_TRACE(drag);
        // Continuous emission over a 40 x 40 rectangle with a range of speeds, so the particles
        // sit at different places.
        const int flags = 2048 | (drag ? ParticleDrag : 0);
        world.Declare(
            "<particle id=\"p\" flags=\"" + std::to_string(flags) +
            "\" emission=\"50\" max_life_particles=\"100\" life_time_max=\"5000\" life_time_min=\"5000\" "
            "emiter_size=\"40 40\" start_speed_min=\"10\" start_speed_max=\"30\"/>");
        auto system = world.Make("p");
        system->SetLocation(100, 100);
        // 200 ms at 50 a second gives about 10 births; at least 6 are required.
        for (int i = 0; i < 10; ++i) system->Step(20);
        const int n = system->GetLifeParticlesCount();
        ASSERT_GT(n, 5);
        std::vector<Particle> before(system->GetParticles(), system->GetParticles() + n);
        // A move of 10.5: particles follow it only when dragged, and then by the full 10.5.
        system->SetLocation(110.5f, 100);
        for (int i = 0; i < n; ++i)
        {
            const Particle& p = system->GetParticles()[i];
            EXPECT_FLOAT_EQ(p.position.x, before[i].position.x + (drag ? 10.5f : 0.0f));
            EXPECT_FLOAT_EQ(p.position.y, before[i].position.y);
            // Birth points always follow, by whole units.
            EXPECT_EQ(p.origin.x, before[i].origin.x + 10);
        }
    }
}

TEST_F(ParticleSystemTest, OrientationTurnsTheEmissionAwayFromTheMove)
{
    struct Case
    {
        float x, y;
        float orientation;
    };
    // Each move is paired with the orientation it must give: the angle that turns direction 0,
    // which points up, to face away from the move. For example, a move toward +x gives -pi/2,
    // which points the births toward -x.
    const Case cases[] = {
        {10, 0, -kPi / 2}, {-10, 0, kPi / 2}, {0, 10, 0}, {0, -10, kPi}, {10, 10, -kPi / 4},
    };
    // p's flags add 8192 to plain's 2048, and only p turns with its move. p emits from a point at
    // speed 100.
    world.Declare("<particle id=\"p\" flags=\"10240\" emission=\"10\" max_life_particles=\"100\" "
                  "life_time_max=\"5000\" life_time_min=\"5000\" emiter_type=\"2\" start_speed_min=\"100\" "
                  "start_speed_max=\"100\"/>"
                  "<particle id=\"plain\" flags=\"2048\" emission=\"10\" max_life_particles=\"100\" "
                  "life_time_max=\"5000\" life_time_min=\"5000\"/>");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        auto system = world.Make("p");
        system->SetLocation(100, 100);
        system->SetLocation(100 + c.x, 100 + c.y);
        EXPECT_NEAR(system->GetOrientation(), c.orientation, 1e-5f);
        // 100 ms at 10 a second gives one birth, emitted with the orientation just set.
        system->Step(100);
        ASSERT_EQ(system->GetLifeParticlesCount(), 1);
        // Emitted against the move: a comet's tail.
        const FloatVector v = system->GetParticles()[0].velocity;
        const float length = std::sqrt(c.x * c.x + c.y * c.y);
        EXPECT_NEAR(v.x, -c.x / length * 100, 0.01f);
        EXPECT_NEAR(v.y, -c.y / length * 100, 0.01f);
        // Standing still turns it back.
        system->SetLocation(100 + c.x, 100 + c.y);
        EXPECT_EQ(system->GetOrientation(), 0.0f);
    }
    // Any move keeps the orientation a number, so later births stay numbers too.
    auto system = world.Make("p");
    system->SetLocation(0, 0);
    // Extreme moves and tiny ones, including moves whose squared length would overflow or
    // underflow a float.
    for (FloatVector to : {FloatVector(1e-4f, 3e38f), FloatVector(3e38f, 3e38f), FloatVector(1e-3f, 0),
                           FloatVector(-1e-38f, -7.5f), FloatVector(1e-38f, 7.5f)})
    {
        system->SetLocation(to.x, to.y);
        EXPECT_TRUE(std::isfinite(system->GetOrientation()));
        system->DropOldPos();
    }
    auto plain = world.Make("plain");
    plain->SetLocation(0, 0);
    plain->SetLocation(10, 0);
    // With 8192 absent from the flags, the orientation stays 0 whatever the move.
    EXPECT_EQ(plain->GetOrientation(), 0.0f);
}

TEST_F(ParticleSystemTest, BirthPointsBeyondSixteenBitsAreHeldAtTheirLimits)
{
    world.Declare("<particle id=\"p\" flags=\"4096\" emission=\"1\" max_life_particles=\"1\" "
                  "life_time_max=\"5000\" life_time_min=\"5000\" emiter_type=\"2\" pos=\"40000 -40000\"/>");
    auto system = world.Make("p");
    system->Step(0);
    ASSERT_EQ(system->GetLifeParticlesCount(), 1);
    // The birth point is held within the signed 16-bit range: 40000 becomes 32767 and -40000
    // becomes -32768.
    EXPECT_EQ(system->GetParticles()[0].origin.x, 32767);
    EXPECT_EQ(system->GetParticles()[0].origin.y, -32768);
    // Moving the system moves the birth point as well, held to the same range.
    system->SetLocation(-1e30f, 1e30f);
    EXPECT_EQ(system->GetParticles()[0].origin.x, -32768);
    EXPECT_EQ(system->GetParticles()[0].origin.y, 32767);
}

TEST_F(ParticleSystemTest, ColoursOutsideTheByteRangeAreHeldAtItsEnds)
{
    // With base_var_color at 0, the births' colours must equal the clamped colours that were set,
    // exactly.
    world.Declare("<particle id=\"p\" flags=\"4096\" emission=\"1\" max_life_particles=\"1\" "
                  "life_time_max=\"5000\" life_time_min=\"5000\" base_var_color=\"0\"/>");
    auto system = world.Make("p");
    // Each channel is clamped to 0..255, so (-100, 300, 128, -1) becomes (0, 255, 128, 0).
    system->SetStartColor(Color(-100, 300, 128, -1));
    system->SetMidColor(Color(-100, 300, 128, -1));
    system->SetEndColor(Color(-300, 1000, 0, 32767));
    system->Step(0);
    ASSERT_EQ(system->GetLifeParticlesCount(), 1);
    const Particle& p = system->GetParticles()[0];
    const uint8_t start[4] = {0, 255, 128, 0}, end[4] = {0, 255, 0, 255};
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(p.startColor[c], start[c]) << c;
        EXPECT_EQ(p.midColor[c], start[c]) << c;
        EXPECT_EQ(p.endColor[c], end[c]) << c;
    }
}

// ---- Recorded sequence ----------------------------------------------------------------------------------

TEST_F(ParticleSystemTest, TheFirstParticlesOfATemplateAreTheRecordedOnes)
{
    // A template that uses nearly every random draw. 135168 includes the 4096 burst bit, so the
    // first step gives three births.
    world.Declare(
        "<particle id=\"p\" flags=\"135168\" emission=\"3\" max_life_particles=\"10\" "
        "life_time_min=\"1000\" life_time_max=\"3000\" emiter_type=\"1\" emiter_size=\"80 40\" "
        "emiter_angle=\"0.3\" direction=\"0.5\" spread=\"1\" start_speed_min=\"10\" start_speed_max=\"50\" "
        "rad_acc_min=\"-5\" rad_acc_max=\"5\" tang_acc_min=\"1\" tang_acc_max=\"2\" grav_min=\"3\" "
        "grav_max=\"9\" wind_min=\"4\" wind_max=\"8\" size=\"1 2 0.5 0.5 0.25\" spin=\"0 1 2 0.5 0.1\" "
        "start_color=\"-16777216\" mid_color=\"-8355712\" end_color=\"16777215\" var_color=\"-1\" "
        "base_var_color=\"168430090\" pos=\"512 384\"/>");
    auto system = world.Make("p");
    system->Step(16);
    ASSERT_EQ(system->GetLifeParticlesCount(), 3);
    struct Recorded
    {
        float x, y, vx, vy, radial, tangential, gravity, size, angle;
        int life, startRed, startAlpha, midGreen, endBlue, age;
    };
    // Taken from this template with the generator at its start; any change of the draws' order shows.
    const Recorded recorded[] = {
        {478.129028f, 385.652313f, 7.138543f, -11.996879f, -3.559526f, 1.000793f, 3.740318f, 1.286462f,
         0.490503f, 1239, 60, 255, 135, 255, 0},
        {496.073792f, 372.744965f, 5.478595f, -25.562572f, 1.431470f, 1.298440f, 3.898526f, 1.348888f,
         0.075430f, 2782, 32, 255, 136, 255, 5},
        {530.096497f, 384.805847f, 4.987387f, -9.122401f, -3.329417f, 1.605426f, 8.581591f, 1.419858f,
         0.157894f, 1256, 123, 255, 131, 255, 10},
    };
    // Positions, speeds and curve values are compared within float tolerances; lives, colours and
    // ages are compared exactly.
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const Particle& p = system->GetParticles()[i];
        const Recorded& r = recorded[i];
        EXPECT_NEAR(p.position.x, r.x, 1e-3f);
        EXPECT_NEAR(p.position.y, r.y, 1e-3f);
        EXPECT_NEAR(p.velocity.x, r.vx, 1e-4f);
        EXPECT_NEAR(p.velocity.y, r.vy, 1e-4f);
        EXPECT_NEAR(p.radial, r.radial, 1e-5f);
        EXPECT_NEAR(p.tangential, r.tangential, 1e-5f);
        EXPECT_NEAR(p.gravity, r.gravity, 1e-5f);
        EXPECT_NEAR(p.size, r.size, 1e-5f);
        EXPECT_NEAR(p.angle, r.angle, 1e-5f);
        EXPECT_EQ(p.life, r.life);
        EXPECT_EQ(p.startColor[0], r.startRed);
        EXPECT_EQ(p.startColor[3], r.startAlpha);
        EXPECT_EQ(p.midColor[1], r.midGreen);
        EXPECT_EQ(p.endColor[2], r.endBlue);
        // Ages of 0, 5 and 10 show the births spread across the 16 ms step.
        EXPECT_EQ(p.age, r.age);
    }
}

// ---- Timer ---------------------------------------------------------------------------------------------

TEST_F(ParticleSystemTest, WithoutATimerNothingSteps)
{
    world.Declare("<particle id=\"p\" flags=\"2048\" emission=\"100\" max_life_particles=\"100\" "
                  "life_time_max=\"1000\"/>");
    // A null argument leaves the system without a timer. The timer-driven calls below then do
    // nothing, and the elapsed time stays 0.
    CParticleSystem system(nullptr);
    ASSERT_TRUE(system.LoadById(StringA88("p")));
    system.Reset();
    system.Update();
    system.Advance(1000, 20);
    system.PauseTimer(true);
    EXPECT_FALSE(system.IsTimerPaused());
    EXPECT_EQ(system.GetElapsed(), 0u);
    EXPECT_EQ(system.GetLifeParticlesCount(), 0);
    // Stepping by hand still works.
    system.Step(100);
    // 100 ms at 100 a second gives 10 births.
    EXPECT_EQ(system.GetLifeParticlesCount(), 10);
}

TEST_F(ParticleSystemTest, UpdateStepsByTheTimersFrameDeltaButNeverBackwards)
{
    world.Declare("<particle id=\"p\" flags=\"2048\" emission=\"100\" max_life_particles=\"100\" "
                  "life_time_max=\"1000\"/>");
    auto system = world.Make("p");
    core::CTimeManager& time = core::CTimeManager::Instance();
    // Two time updates 50 ms apart give the system's timer a frame delta of 50.
    time.Update();
    world.clock.Advance(50);
    time.Update();
    ASSERT_EQ(system->GetTimer()->GetFrameDelta(), 50);
    system->Update();
    EXPECT_EQ(system->GetElapsed(), 50u);
    // 50 ms at 100 a second gives 5 births.
    EXPECT_EQ(system->GetLifeParticlesCount(), 5);

    // A negative factor makes the frame delta negative; Update then steps nothing, so the elapsed
    // time and the count stay as they were.
    system->GetTimer()->SetK(-1);
    world.clock.Advance(50);
    time.Update();
    ASSERT_LT(system->GetTimer()->GetFrameDelta(), 0);
    system->Update();
    EXPECT_EQ(system->GetElapsed(), 50u);
    EXPECT_EQ(system->GetLifeParticlesCount(), 5);

    system->PauseTimer(true);
    EXPECT_TRUE(system->IsTimerPaused());
    system->PauseTimer(false);
    EXPECT_FALSE(system->IsTimerPaused());
}

TEST_F(ParticleSystemTest, AdvanceRunsInStepsAndMovesTheTimerAlong)
{
    struct Case
    {
        // At 1000 births a second with lives of 100 s, the live count equals the number of
        // milliseconds run.
        uint32_t total, step;
        int births; // one a millisecond
    };
    world.Declare("<particle id=\"p\" flags=\"2048\" emission=\"1000\" max_life_particles=\"512\" "
                  "life_time_max=\"100000\" life_time_min=\"100000\"/>");
    // The totals are one that divides into steps, two that leave a remainder, one shorter than a
    // step, and one run with a step of 0; each must run in full.
    const Case cases[] = {{0, 20, 0}, {50, 20, 50}, {60, 20, 60}, {7, 20, 7}, {50, 0, 50}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.total << " by " << c.step);
        auto system = world.Make("p");
        system->GetTimer()->SetTime(1000);
        system->Advance(c.total, c.step);
        EXPECT_EQ(system->GetElapsed(), c.total);
        // The timer moves by the same total from the 1000 set above.
        EXPECT_EQ(system->GetTimer()->GetTime(), 1000 + int(c.total));
        EXPECT_EQ(system->GetLifeParticlesCount(), c.births);
    }
    // The last step carries the rest: ages show the step boundaries.
    auto system = world.Make("p");
    // 50 by 20 runs as 20 ms and then 30 ms: the 10 left over joins the last step instead of
    // making a third one.
    system->Advance(50, 20);
    // The 20 particles of the first step were 0 to 19 ms old, and the second step aged them by 30.
    EXPECT_EQ(system->GetParticles()[0].age, 30);
    EXPECT_EQ(system->GetParticles()[19].age, 49);
    EXPECT_EQ(system->GetParticles()[20].age, 10);
    EXPECT_EQ(system->GetParticles()[40].age, 0);
    EXPECT_EQ(system->GetParticles()[49].age, 9);
}

TEST_F(ParticleSystemTest, CopiesOwnAClonedTimer)
{
    world.Declare("<particle id=\"p\" flags=\"2048\" emission=\"100\" max_life_particles=\"100\" "
                  "life_time_max=\"1000\"/>");
    auto system = world.Make("p");
    system->Step(100);
    system->GetTimer()->SetTime(777);
    core::CTimer* original = system->GetTimer();
    // These handles show whether each timer object is still alive.
    const misc::CLifeHandle<core::CTimer> originalHandle(original);
    core::CTimer* cloned = nullptr;
    misc::CLifeHandle<core::CTimer> clonedHandle;
    {
        // The copy gets its own timer with the same time, and the same count of live particles.
        CParticleSystem copy(*system);
        cloned = copy.GetTimer();
        clonedHandle.Reset(cloned);
        ASSERT_NE(cloned, nullptr);
        EXPECT_NE(cloned, original);
        EXPECT_EQ(cloned->GetTime(), 777);
        EXPECT_EQ(copy.GetLifeParticlesCount(), 10);
        // Resetting the copy leaves the original's timer at 777.
        copy.Reset();
        EXPECT_EQ(system->GetTimer()->GetTime(), 777);
        CParticleSystem assigned(nullptr);
        // Assignment also gives the target a timer of its own, not the source's.
        assigned = copy;
        EXPECT_NE(assigned.GetTimer(), cloned);
    }
    // The cloned timer went away with the copy, while the original system keeps the timer it had.
    EXPECT_TRUE(clonedHandle.Expired());
    EXPECT_EQ(originalHandle.Get(), original);
    EXPECT_EQ(system->GetTimer()->GetTime(), 777);
}

TEST_F(ParticleSystemTest, TheUnusedSettersStoreIntoTheTemplate)
{
    world.Declare("<particle id=\"p\"/>");
    auto system = world.Make("p");
    // The input is in degrees: 180 stores 3.145, and 90 degrees of spread store a quarter of 6.29.
    system->SetDirection(180);
    EXPECT_FLOAT_EQ(system->GetTemplate().direction, 3.145f);
    system->SetSpread(90);
    EXPECT_FLOAT_EQ(system->GetTemplate().spread, 6.29f / 4);
    // A life below 0 is held at 0.
    system->SetLifeMax(-5);
    system->SetLifeMin(200);
    EXPECT_EQ(system->GetTemplate().lifeMax, 0.0f);
    EXPECT_EQ(system->GetTemplate().lifeMin, 200.0f);
    // The first four sizes are held at 0 when negative; the fifth is stored as given.
    system->SetSizes(-1, 2, -3, -4, -5);
    const float sizes[5] = {0, 2, 0, 0, -5};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(system->GetTemplate().size[i], sizes[i]);
    // The wind direction is stored as a unit vector: pi/2 gives (0, 1).
    system->SetWindDirection(kPi / 2);
    EXPECT_NEAR(system->GetTemplate().windVector.x, 0.0f, 1e-6f);
    EXPECT_NEAR(system->GetTemplate().windVector.y, 1.0f, 1e-6f);
    // A negative capacity becomes 0.
    system->SetMaxParticles(-3);
    EXPECT_EQ(system->GetMaxParticles(), 0);
    system->SetEmiterSize(3, 4);
    EXPECT_EQ(system->GetEmiterSize(), FloatVector(3, 4));
    system->SetFlags(0x12345);
    EXPECT_EQ(system->GetFlags(), 0x12345);
}

// How much of a pre-run shows: one particle life (and a timed system's own life) and two steps, never
// more than the cap.
TEST(ParticlePreRun, OnlyWhatAPlayerCouldSeeIsRun)
{
    ParticleWorld world;
    // none declares no life, so nothing but the two steps is left to run.
    world.Declare("<particle id=\"run\" flags=\"2048\" life_time_max=\"1000\"/>"
                  "<particle id=\"burst\" flags=\"4096\" life_time_max=\"500\"/>"
                  "<particle id=\"timed\" system_life_time=\"3000\" life_time_max=\"1000\"/>"
                  "<particle id=\"forever\" system_life_time=\"1e9\" life_time_max=\"1e30\"/>"
                  "<particle id=\"none\" flags=\"2048\"/>");
    // total is what the caller asks for, and run is what VisiblePreRun returns, with 20 ms steps.
    // Worked: run 1000 + 2 x 20 = 1040; burst 500 + 40 = 540; timed 3000 + 1000 + 40 = 4040; a
    // request below the limit runs in full; forever hits the cap of 600000; none gets only the 40.
    const struct
    {
        const char* id;
        uint32_t total, run;
    } cases[] = {
        {"run", 500, 500},
        {"run", 2000000000u, 1040},
        {"burst", 4000, 540},
        {"timed", 3500, 3500},
        {"timed", 2000000000u, 4040},
        {"forever", 2000000000u, 600000},
        {"none", 2000000000u, 40},
        {"run", 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(world.Make(c.id)->VisiblePreRun(c.total, 20), c.run) << c.id << " " << c.total;
}

} // namespace
} // namespace ko::graphics::testing
