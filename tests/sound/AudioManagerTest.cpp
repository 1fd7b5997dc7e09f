// The audio manager on a manual clock and the capture output: what reaches the mix as instances start,
// fade, repeat, pause, stop and hit their limits.
#include "SoundFixture.h"

#include "core/time/GroupTimer.h"
#include "platform/audio/Audio.h"

using namespace ko;
using core::CAudioManager;

namespace
{

class AudioManagerTest : public ko::test::SoundFixture
{
protected:
    // The level of the last frames mixed (the mix of a constant-level file is its gain times 0.5).
    float LastLevel()
    {
        const std::vector<float> left = TakeLeft();
        return left.empty() ? -1.0f : left.back();
    }
};

// Where the level goes from silence to sound.
std::vector<size_t> Onsets(const std::vector<float>& signal)
{
    std::vector<size_t> onsets;
    size_t quiet = 100;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        if (signal[i] == 0.0f)
            ++quiet;
        else
        {
            if (quiet >= 100) onsets.push_back(i);
            quiet = 0;
        }
    }
    return onsets;
}

TEST_F(AudioManagerTest, AVolumeFadeIsHalfWayAfterHalfItsTime)
{
    WriteLevelWav("sfx/level.wav", 3.0f);
    Declare(R"(<sound id="level" file="sfx/level.wav"/>)");
    const uint32_t id = Manager().Play("level");
    ASSERT_NE(id, 0u);
    Run(100);
    EXPECT_FLOAT_EQ(LastLevel(), 0.5f);
    ASSERT_TRUE(Manager().SetVolume(id, 0, 1000, 0));
    Run(500);
    EXPECT_FLOAT_EQ(Manager().GetVolume(id), 50.0f);
    // A frame is mixed with the volume the previous frame left: one 10 ms step behind.
    EXPECT_NEAR(LastLevel(), 0.255f, 1e-6f);
    Run(500);
    EXPECT_FLOAT_EQ(Manager().GetVolume(id), 0.0f);
    Frame(10);
    EXPECT_EQ(LastLevel(), 0.0f);
    EXPECT_TRUE(Manager().IsSound(id)); // faded out, still playing

    // A fade with a delay and no duration waits, then applies whole (it used to divide by zero).
    ASSERT_TRUE(Manager().SetVolume(id, 80, 0, 300));
    Run(200);
    EXPECT_FLOAT_EQ(Manager().GetVolume(id), 0.0f);
    Run(200);
    EXPECT_FLOAT_EQ(Manager().GetVolume(id), 80.0f);
    EXPECT_NEAR(LastLevel(), 0.4f, 1e-6f);
}

TEST_F(AudioManagerTest, AStopFadesOutWhileStopGroupKeepsTheVolumeToTheEnd)
{
    WriteLevelWav("sfx/level.wav", 5.0f);
    Declare(R"(<sound id="a" file="sfx/level.wav" group_template="music"/>)"
            R"(<sound id="b" file="sfx/level.wav" group_template="voice" balance="1"/>)");
    const uint32_t a = Manager().Play("a", -1); // left only
    const uint32_t b = Manager().Play("b");     // right only
    Run(100);
    ASSERT_TRUE(Manager().Stop(a, 1000));
    Manager().StopGroup("voice", 1000);
    Run(500);
    const std::vector<float> mix = Capture()->GetSamples();
    EXPECT_NEAR(mix[mix.size() - 2], 0.25f, 0.01f); // left falls
    EXPECT_EQ(mix.back(), 0.5f);                    // right stays
    Capture()->Clear();
    Run(500);
    Frame(10);
    EXPECT_FALSE(Manager().IsSound(a));
    EXPECT_FALSE(Manager().IsSound(b));
    EXPECT_EQ(Manager().GetInstanceCount(), 0u);
    EXPECT_EQ(TakeRight().back(), 0.0f);
}

TEST_F(AudioManagerTest, GroupAndGlobalVolumesScaleTheMix)
{
    WriteLevelWav("sfx/level.wav", 3.0f);
    Declare(R"(<sound id="m" file="sfx/level.wav" group_template="music" volume="80"/>)");
    EXPECT_EQ(Manager().GetGroupVolume("music"), 100.0f);
    Manager().SetGroupVolume("music", 50);
    const uint32_t id = Manager().Play("m");
    Run(100);
    EXPECT_NEAR(LastLevel(), 0.5f * 0.4f, 1e-6f);
    Manager().SetGlobalVolume(50);
    Run(100);
    EXPECT_NEAR(LastLevel(), 0.5f * 0.2f, 1e-6f);
    Manager().SetGroupVolume("music", 500); // clamped
    Run(100);
    EXPECT_NEAR(LastLevel(), 0.5f * 0.4f, 1e-6f);
    EXPECT_FLOAT_EQ(Manager().GetVolume(id), 80.0f);
    // A group never seen reads 100 and is not made by reading.
    EXPECT_EQ(Manager().GetGroupVolume("nowhere"), 100.0f);
}

TEST_F(AudioManagerTest, RepeatThreePlaysThreeTimesAtOnePitch)
{
    WriteToneWav("sfx/beep.wav", 441, 0.2f);
    Declare(R"(<sound id="beep" file="sfx/beep.wav" repeat="3" speed="1.5"/>)");
    const uint32_t id = Manager().Play("beep");
    Run(1000);
    EXPECT_FALSE(Manager().IsSound(id));
    const std::vector<float> left = TakeLeft();
    const std::vector<size_t> onsets = Onsets(left);
    ASSERT_EQ(onsets.size(), 3u);
    for (size_t onset : onsets)
    {
        // 0.2 s at speed 1.5 lasts 0.133 s; the pitch of each is 441 x 1.5.
        const std::vector<float> part(left.begin() + onset + 200, left.begin() + onset + 5000);
        EXPECT_NEAR(ko::test::EstimatePitch(part, 44100), 661.5, 2.0) << onset;
    }
    // Once and once: repeat counts 0 and 1.
    Declare(
        R"(<sound id="once" file="sfx/beep.wav" repeat="1"/><sound id="zero" file="sfx/beep.wav" repeat="0"/>)");
    Manager().Play("once");
    Run(1000);
    EXPECT_EQ(Onsets(TakeLeft()).size(), 1u);
    Manager().Play("zero");
    Run(1000);
    EXPECT_EQ(Onsets(TakeLeft()).size(), 1u);
}

TEST_F(AudioManagerTest, ForeverLoopsUntilStoppedAndTheNextStartFollowsItsOwnCount)
{
    WriteToneWav("sfx/beep.wav", 441, 0.2f);
    Declare(R"(<sound id="stream" file="sfx/beep.wav" max_concurrent_sound_play="1"/>)");
    const uint32_t looping = Manager().Play("stream", -2, -2, -2, -1);
    Run(1000);
    EXPECT_TRUE(Manager().IsSound(looping));
    EXPECT_EQ(Onsets(TakeLeft()).size(), 1u); // seamless: one onset over five passes
    Manager().Stop(looping, 0);
    Frame(10);
    const uint32_t once = Manager().Play("stream", -2, -2, -2, 1);
    ASSERT_NE(once, 0u);
    Run(500);
    EXPECT_FALSE(Manager().IsSound(once));
}

TEST_F(AudioManagerTest, LimitsOfTwoAndOneCountOnlyWhatPlays)
{
    WriteLevelWav("sfx/level.wav", 3.0f);
    Declare(R"(<sound id="two" file="sfx/level.wav" max_concurrent_sound_play="2"/>)"
            R"(<sound id="one" file="sfx/level.wav" max_concurrent_sound_play="1"/>)");
    const uint32_t a = Manager().Play("two");
    EXPECT_NE(Manager().Play("two"), 0u);
    EXPECT_EQ(Manager().Play("two"), 0u);
    ASSERT_TRUE(Manager().Pause(a, true));
    EXPECT_NE(Manager().Play("two"), 0u);

    // One at a time, each on a stream of its own over the same bytes.
    const uint32_t first = Manager().Play("one");
    ASSERT_NE(first, 0u);
    EXPECT_EQ(Manager().Play("one"), 0u);
    Manager().Pause(first, true);
    const uint32_t second = Manager().Play("one");
    ASSERT_NE(second, 0u);
    // No room for the first to come back: resuming stops it.
    Manager().Pause(first, false);
    EXPECT_TRUE(Manager().FindInstance(first)->IsFinished());
    EXPECT_EQ(Manager().FindSoundType("one")->GetPlaying(), 1);
    Manager().StopAll(0);
    Frame(10);
    EXPECT_EQ(Manager().GetInstanceCount(), 0u);

    const uint32_t third = Manager().Play("one");
    Manager().Pause(third, true);
    const uint32_t fourth = Manager().Play("one");
    ASSERT_TRUE(Manager().Stop(third, 0));
    Run(100);
    TakeLeft();
    Run(100);
    // Stopping the paused third must not cut the fourth's stream.
    EXPECT_NEAR(LastLevel(), 0.5f, 1e-6f);
    EXPECT_TRUE(Manager().IsSound(fourth));
}

TEST_F(AudioManagerTest, ADelayOfFiveHundredRefusesEarlyStartsOnTheManagersTime)
{
    WriteLevelWav("sfx/level.wav", 0.1f);
    Declare(R"(<sound id="d" file="sfx/level.wav" concurrent_sound_play_delay="500"/>)");
    // Its timer starts at declaration: the first start waits too.
    EXPECT_EQ(Manager().Play("d"), 0u);
    Run(500);
    EXPECT_NE(Manager().Play("d"), 0u);
    Run(200);
    EXPECT_EQ(Manager().Play("d"), 0u);
    Manager().GetTimer()->Pause(true);
    Run(1000);
    EXPECT_EQ(Manager().Play("d"), 0u);
    Manager().GetTimer()->Pause(false);
    Run(300);
    EXPECT_NE(Manager().Play("d"), 0u);
}

TEST_F(AudioManagerTest, NestedPausesAndPauseAllKeepTheCountsRight)
{
    WriteLevelWav("sfx/level.wav", 5.0f);
    Declare(
        R"(<sound id="one" file="sfx/level.wav" max_concurrent_sound_play="1" concurrent_sound_play_delay="400"/>)");
    Run(400);
    const uint32_t id = Manager().Play("one");
    ASSERT_NE(id, 0u);
    Manager().Pause(id, true);
    Manager().Pause(id, true);
    Manager().PauseAll(true);
    Run(100);
    EXPECT_EQ(LastLevel(), 0.0f);
    Manager().PauseAll(false);
    Manager().Pause(id, false);
    Run(50);
    EXPECT_EQ(LastLevel(), 0.0f); // one pause left
    // Regaining activity early is no new start: the delay does not stop it.
    Manager().Pause(id, false);
    Run(50);
    EXPECT_FLOAT_EQ(LastLevel(), 0.5f);
    EXPECT_TRUE(Manager().IsSound(id));
    // Counted once again: the limit of one holds, and after a stop there is room.
    Run(500);
    EXPECT_EQ(Manager().Play("one"), 0u);
    Manager().Stop(id, 0);
    EXPECT_NE(Manager().Play("one"), 0u);
}

TEST_F(AudioManagerTest, APlayWhileInactiveStartsPausedAndResumesWithTheOthers)
{
    WriteLevelWav("sfx/level.wav", 3.0f);
    Declare(R"(<sound id="s" file="sfx/level.wav"/>)");
    core::CTimeManager::Instance().Pause(true);
    Manager().PauseAll(true);
    const uint32_t id = Manager().Play("s");
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(Manager().FindInstance(id)->IsPaused());
    core::CTimeManager::Instance().Pause(false);
    Manager().PauseAll(false);
    EXPECT_FALSE(Manager().FindInstance(id)->IsPaused());
    Run(100);
    EXPECT_FLOAT_EQ(LastLevel(), 0.5f);
}

TEST_F(AudioManagerTest, UnloadingOnDemandSoundsStopsTheirInstancesAndTheyLoadAgain)
{
    WriteLevelWav("sfx/level.wav", 3.0f);
    Declare(R"(<sound id="s" file="sfx/level.wav"/>)", true);
    EXPECT_EQ(Manager().GetLength("s"), -1.0); // nothing read before the first start
    const uint32_t id = Manager().Play("s");
    EXPECT_NEAR(Manager().GetLength("s"), 3000.0, 0.1);
    Run(100);
    Manager().UnloadAllOnDemandSounds();
    EXPECT_FALSE(Manager().FindSoundType("s")->IsLoaded());
    Run(100);
    EXPECT_EQ(LastLevel(), 0.0f);
    EXPECT_FALSE(Manager().IsSound(id));
    const uint32_t again = Manager().Play("s");
    ASSERT_NE(again, 0u);
    Run(100);
    EXPECT_FLOAT_EQ(LastLevel(), 0.5f);
}

TEST_F(AudioManagerTest, AnInstanceWithoutAChannelEndsUncounted)
{
    WriteLevelWav("sfx/level.wav", 3.0f);
    Declare(R"(<sound id="s" file="sfx/level.wav"/>)");
    std::vector<uint32_t> ids;
    for (int i = 0; i < 9; ++i) ids.push_back(Manager().Play("s"));
    // The ninth got no playback of the sample: it ends at the next update and never counted.
    EXPECT_TRUE(Manager().FindInstance(ids[8])->IsFinished());
    EXPECT_EQ(Manager().FindSoundType("s")->GetPlaying(), 8);
    Run(100);
    EXPECT_FALSE(Manager().IsSound(ids[8]));
    EXPECT_EQ(Manager().GetInstanceCount(), 8u);
    EXPECT_EQ(Manager().FindSoundType("s")->GetPlaying(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(Manager().IsSound(ids[i]));
}

TEST_F(AudioManagerTest, IdsSkipZeroAndTheOnesInUseWhenTheyWrap)
{
    WriteLevelWav("sfx/level.wav", 3.0f);
    Declare(R"(<sound id="s" file="sfx/level.wav"/>)");
    EXPECT_EQ(Manager().Play("s"), 1u);
    EXPECT_EQ(Manager().Play("s"), 2u);
    Manager().SetLastInstanceIdForTests(0xFFFFFFFEu);
    EXPECT_EQ(Manager().Play("s"), 0xFFFFFFFFu);
    EXPECT_EQ(Manager().Play("s"), 3u);
    // Undeclared or empty ids use up no id.
    EXPECT_EQ(Manager().Play("nothing"), 0u);
    EXPECT_EQ(Manager().Play(""), 0u);
    EXPECT_EQ(Manager().Play("s"), 4u);
}

TEST_F(AudioManagerTest, APriorityStopsAttenuatingWhenItsInstanceIsGone)
{
    WriteLevelWav("sfx/level.wav", 3.0f);
    WriteLevelWav("sfx/short.wav", 0.1f, 0.0);
    Declare(
        R"(<sound id="low" file="sfx/level.wav" priority="0"/><sound id="high" file="sfx/short.wav" priority="5"/>)");
    Manager().SetPriorityAttenuation(5, -50);
    Manager().Play("low");
    Manager().Play("high");
    Run(50);
    EXPECT_NEAR(LastLevel(), 0.25f, 1e-6f);
    Run(200); // the high one ends and is removed
    EXPECT_FLOAT_EQ(Manager().GetPriorityAttenuation(0), 0.0f);
    EXPECT_FLOAT_EQ(LastLevel(), 0.5f);
}

TEST_F(AudioManagerTest, AReplacedDeclarationFreesItsSample)
{
    WriteLevelWav("sfx/a.wav", 1.0f, 0.25);
    WriteLevelWav("sfx/b.wav", 1.0f, 0.5);
    Declare(R"(<sound id="s" file="sfx/a.wav"/>)");
    const uint32_t oldHandle = Manager().FindSoundType("s")->GetHandle();
    const uint32_t playing = Manager().Play("s");
    Declare(R"(<sound id="s" file="sfx/b.wav"/>)");
    platform::audio::SampleInfo info;
    EXPECT_FALSE(platform::audio::SampleGetInfo(oldHandle, &info));
    EXPECT_TRUE(Manager().FindInstance(playing)->IsFinished());
    Manager().Play("s");
    Run(50);
    EXPECT_FLOAT_EQ(LastLevel(), 0.5f);
}

TEST_F(AudioManagerTest, ValuesThatAreNoNumbersAreRefused)
{
    WriteLevelWav("sfx/level.wav", 3.0f);
    Declare(R"(<sound id="s" file="sfx/level.wav"/>)");
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Manager().Play("s", nan), 0u);
    EXPECT_EQ(Manager().Play("s", -2, inf), 0u);
    EXPECT_EQ(Manager().Play("s", -2, -2, -2, -2, nan), 0u);
    const uint32_t id = Manager().Play("s");
    EXPECT_FALSE(Manager().SetVolume(id, nan));
    EXPECT_FALSE(Manager().SetVolume("s", 50, nan));
    EXPECT_FALSE(Manager().AdjustVolume(id, inf));
    EXPECT_FALSE(Manager().SetBalance(id, nan));
    EXPECT_FALSE(Manager().SetSpeed("s", nan));
    EXPECT_FALSE(Manager().Stop(id, nan));
    EXPECT_FALSE(Manager().SetPosition(id, nan));
    EXPECT_FALSE(Manager().SetConcurrentDelay("s", nan));
    Manager().SetGlobalVolume(nan);
    Manager().SetGroupVolume("", inf);
    EXPECT_EQ(Manager().GetGlobalVolume(), 100.0f);
    Run(50);
    EXPECT_FLOAT_EQ(LastLevel(), 0.5f);
}

TEST_F(AudioManagerTest, ParametersByIdChangeLaterStartsAndByInstanceTheRunningOne)
{
    WriteToneWav("sfx/tone.wav", 441, 2.0f);
    Declare(R"(<sound id="t" file="sfx/tone.wav" speed="20" balance="0.5"/>)");
    EXPECT_EQ(Manager().GetSpeed("t"), 10.0f);
    EXPECT_EQ(Manager().GetBalance("t"), 0.5f);
    ASSERT_TRUE(Manager().SetSpeed("t", 2));
    const uint32_t id = Manager().Play("t", -2, -2, -2, -2, -2);
    EXPECT_EQ(Manager().GetSpeed(id), 2.0f);
    Run(200);
    EXPECT_NEAR(ko::test::EstimatePitch(TakeRight(), 44100), 882.0, 2.0);
    ASSERT_TRUE(Manager().SetSpeed(id, 1));
    Run(200);
    EXPECT_NEAR(ko::test::EstimatePitch(TakeRight(), 44100), 441.0, 2.0);
    EXPECT_EQ(Manager().GetSpeed("t"), 2.0f);

    // Seconds in, milliseconds out.
    ASSERT_TRUE(Manager().SetPosition(id, 1.5f));
    EXPECT_NEAR(Manager().GetPosition(id), 1500.0, 0.1);
    Run(100);
    EXPECT_NEAR(Manager().GetPosition(id), 1600.0, 0.1);
    EXPECT_NEAR(Manager().GetLength(id), 2000.0, 0.1);
    // Past the end the channel does not move, but the instance is in the map: true.
    EXPECT_TRUE(Manager().SetPosition(id, 50));
    EXPECT_LT(Manager().GetPosition(id), 2000.0);
    EXPECT_FALSE(Manager().SetPosition(12345u, 1));
    EXPECT_EQ(Manager().GetMaxVolume(id), 100.0f);
    EXPECT_EQ(Manager().GetPosition(12345u), 0.0);
    EXPECT_FALSE(Manager().SetVolume(12345u, 1));
    EXPECT_FALSE(Manager().SetVolume("nothing", 1));
}

} // namespace
