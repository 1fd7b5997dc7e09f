// The ambient sounds: delays, repeats after random pauses, one-shots removed, scenes that silence and
// restart a sound, and indices that reach nothing.
#include "MusicFixture.h"

#include "core/math/Random.h"

namespace ko::test
{
namespace
{
using game::CBackgroundSounds;

class BackgroundSoundsTest : public MusicFixture
{
protected:
    void SetUp() override
    {
        MusicFixture::SetUp();
        misc::ResetRandomForTests();
        Declare({"amb:sound:100", "bird:sound:50"});
        Sounds().Init();
    }
    static CBackgroundSounds& Sounds() { return CBackgroundSounds::Instance(); }
    void Step(int ms)
    {
        Frame(ms);
        Sounds().Update();
    }
    void Steps(int ms)
    {
        for (int t = 0; t < ms; t += 10) Step(10);
    }
    size_t Count(const char* name) const { return Playing({name}).size(); }
};

TEST_F(BackgroundSoundsTest, DelaysRepeatsAndOneShots)
{
    const int once = Sounds().InsertSound("bird", 0, -1, 0, false);
    const int repeat = Sounds().InsertSound("amb", 30, 200, 400, false);
    const int pauseTooShort = Sounds().InsertSound("bird", 0, 100, 1, false);
    EXPECT_EQ(once, 0);
    EXPECT_EQ(repeat, 1);
    EXPECT_EQ(pauseTooShort, 2);
    for (int i = 0; i < 3; ++i) Sounds().AddSceneInfoToSound(i, "hall", 0.5f);
    Sounds().UpdateSoundsVolume("hall");
    Step(10);
    // A delay of 0 starts at the first update; the other waits for its delay.
    EXPECT_EQ(Count("bird"), 2u);
    EXPECT_EQ(Count("amb"), 0u);
    EXPECT_EQ(Audio().GetVolume(Sounds().GetSound(0).m_Instance), 50.0f);
    Steps(30);
    EXPECT_EQ(Count("amb"), 1u);
    // After their play the one-shots are removed and the indices shift down.
    Steps(100);
    EXPECT_EQ(Sounds().GetSoundCount(), 1);
    EXPECT_EQ(Sounds().GetSound(0).m_Name, StringA88("amb"));
    // The repeat waits a random pause between the two limits, the same on every run.
    misc::ResetRandomForTests();
    const float pause = 200 + misc::RandFloat() * 200;
    misc::ResetRandomForTests();
    while (Count("amb") == 1) Step(10);
    EXPECT_EQ(Sounds().GetSound(0).m_Countdown, pause);
    Steps(int(pause) + 20);
    EXPECT_EQ(Count("amb"), 1u);
}

TEST_F(BackgroundSoundsTest, ScenesSilenceAndRestartAndLoopsRepeatEndlessly)
{
    const int i = Sounds().InsertSound("amb", 0, -1, 0, true);
    Sounds().AddSceneInfoToSound(i, "hall", 1.0f);
    Sounds().AddSceneInfoToSound(i, "yard", 0.25f);
    Sounds().UpdateSoundsVolume("hall");
    Step(10);
    ASSERT_EQ(Count("amb"), 1u);
    const uint32_t first = Sounds().GetSound(i).m_Instance;
    Steps(300); // it loops
    EXPECT_EQ(Audio().FindInstance(first) != nullptr, true);
    Sounds().UpdateSoundsVolume("yard");
    EXPECT_EQ(Audio().GetVolume(first), 25.0f);
    // A scene without an entry: factor 0, stopped and silenced.
    Sounds().UpdateSoundsVolume("cellar");
    Step(10);
    EXPECT_EQ(Count("amb"), 0u);
    EXPECT_TRUE(Sounds().GetSound(i).m_Silenced);
    Steps(100);
    EXPECT_EQ(Count("amb"), 0u);
    // Back again: started anew from the beginning.
    Sounds().UpdateSoundsVolume("hall");
    EXPECT_NE(Sounds().GetSound(i).m_Instance, first);
    EXPECT_EQ(Audio().GetPosition(Sounds().GetSound(i).m_Instance), 0.0);
    EXPECT_EQ(Count("amb"), 1u);
    // Stop ends every sound of the name; the next update removes it.
    Sounds().Stop("amb");
    Step(10);
    EXPECT_EQ(Count("amb"), 0u);
    EXPECT_EQ(Sounds().GetSoundCount(), 0);
}

TEST_F(BackgroundSoundsTest, IndicesAndNumbersOutsideTheLimitsAreRefused)
{
    for (int n = 0; n < 60; ++n) EXPECT_EQ(Sounds().InsertSound("amb", 1e9f, -1, 0, false), n);
    EXPECT_EQ(Sounds().InsertSound("amb", 0, -1, 0, false), -1);
    EXPECT_EQ(log.Count("more than 60 sounds"), 1u);
    for (int s = 0; s < 46; ++s) Sounds().AddSceneInfoToSound(59, "s" + std::to_string(s), 1);
    EXPECT_EQ(Sounds().GetSound(59).m_SceneCount, 45);
    EXPECT_EQ(log.Count("s45 dropped"), 1u);
    log.Clear();
    for (int bad : {-1, 60, 1 << 30})
    {
        Sounds().AddSceneInfoToSound(bad, "x", 1);
        Sounds().ReplaySound(bad);
    }
    EXPECT_EQ(log.Count("no sound"), 6u);
    Sounds().Init(); // a new list; nothing playing is stopped
    EXPECT_EQ(Sounds().GetSoundCount(), 0);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Sounds().InsertSound("amb", inf, -1, 0, false), -1);
    EXPECT_EQ(Sounds().InsertSound("amb", 0, nan, 0, false), -1);
    EXPECT_EQ(Sounds().InsertSound("amb", 0, -1, -inf, false), -1);
    const int i = Sounds().InsertSound("amb", 0, -1, 0, false);
    Sounds().AddSceneInfoToSound(i, "hall", nan);
    EXPECT_EQ(Sounds().GetSound(i).m_SceneCount, 0);
    EXPECT_EQ(log.Count("refused"), 4u);
    // A sound that is not declared has no volume: it stays silent, and quiet in the log.
    const int missing = Sounds().InsertSound("none", 0, -1, 0, false);
    Sounds().AddSceneInfoToSound(missing, "hall", 1);
    Sounds().UpdateSoundsVolume("hall");
    log.Clear();
    Steps(50);
    EXPECT_TRUE(Sounds().GetSound(missing).m_Silenced);
    EXPECT_EQ(log.Lines().size(), 0u);
}

} // namespace
} // namespace ko::test
