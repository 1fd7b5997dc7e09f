// The bundled demo's sounds through the SDL2 output, on SDL's own dummy and disk drivers (no sound
// device needed), and without any device.
#include "core/files/GamePack.h"
#include "core/time/TimeManager.h"
#include "platform/audio/Audio.h"
#include "sound/AudioManager.h"
#include "sound/SoundsLoader.h"

#include "support/AudioCapture.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

using namespace ko;

namespace
{

class DemoSoundsTest : public ::testing::Test
{
protected:
    DemoSoundsTest() : cwd(KO_DEMO_FOLDER) {}
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        core::CAudioManager::ResetForTests();
        core::CTimeManager::ResetForTests();
        core::CGamePack::ResetForTests();
    }

    // The demo's declarations, as the game makes them.
    core::CAudioManager& Declare()
    {
        core::CAudioManager& audio = core::CAudioManager::Instance();
        audio.SetAllOnDemand(true);
        core::CSoundsLoader loader;
        EXPECT_TRUE(loader.Load());
        EXPECT_TRUE(loader.IsBuiltFromXml());
        audio.LoadSounds(loader);
        return audio;
    }

    template <typename F> static bool WaitFor(F condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return condition();
    }

    ko::test::ScopedCurrentDir cwd;
    ko::test::ManualClock clock{1000.0};
    ko::test::LogCapture log;
};

TEST_F(DemoSoundsTest, TheDemoSoundsAreDeclaredAsTheLoadingScreenWantsThem)
{
    ko::test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    core::CAudioManager& audio = Declare();
    EXPECT_EQ(log.Count("Sound output: sdl"), 1u);
    ASSERT_TRUE(audio.IsSound("chime"));
    ASSERT_TRUE(audio.IsSound("wind"));
    EXPECT_EQ(audio.FindSoundType("wind")->GetMaxConcurrent(), 1);
    EXPECT_EQ(audio.GetRepeatCount("wind"), -1);
    EXPECT_STREQ(audio.FindSoundType("wind")->GetGroup().c_str(), "sound"); // ambient, beside the effects
    EXPECT_NEAR(audio.GetLength("wind"), 6000.0, 1.0);
    EXPECT_TRUE(audio.FindSoundType("chime")->IsOnDemand());

    // The dummy driver pulls the mix on its own thread: the music moves without any frame of ours.
    const uint32_t wind = audio.Play("wind");
    const uint32_t chime = audio.Play("chime");
    ASSERT_NE(wind, 0u);
    ASSERT_NE(chime, 0u);
    EXPECT_NEAR(audio.GetLength("chime"), 600.0, 1.0);
    EXPECT_TRUE(WaitFor([&] { return audio.GetPosition(wind) > 100.0; }));
}

TEST_F(DemoSoundsTest, TheDiskDriverHoldsTheChimesPitchInItsFirstSecond)
{
    ko::test::TempFolder out;
    const std::string raw = out / "mix.raw";
    ko::test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ko::test::ScopedEnv file("SDL_DISKAUDIOFILE", raw.c_str());
    // The driver writes at the pace of a real device, so the chime starts early in the first second.
    core::CAudioManager& audio = Declare();
    ASSERT_NE(audio.Play("chime"), 0u);
    // The device may have started a little before the chime: measure from its onset, while it sounds.
    const auto onset = [&]() -> size_t
    {
        const std::string bytes = ko::test::ReadFilePrefix(raw, 4 * 44100 * 8);
        for (size_t frame = 0; (frame + 1) * 8 <= bytes.size(); ++frame)
        {
            float left;
            std::memcpy(&left, bytes.data() + frame * 8, sizeof left);
            if (std::fabs(left) >= 0.01f) return frame;
        }
        return SIZE_MAX;
    };
    ASSERT_TRUE(WaitFor(
        [&]
        {
            const size_t first = onset();
            return first != SIZE_MAX &&
                   ko::test::ReadFilePrefix(raw, (first + 13230) * 8).size() >= (first + 13230) * 8;
        }));
    core::CAudioManager::ResetForTests(); // closes the device, so the file is complete

    const size_t first = onset();
    const std::string bytes = ko::test::ReadFilePrefix(raw, 4 * 44100 * 8);
    ASSERT_LT(first, 44100u) << "the chime starts in the first second";
    std::vector<float> stereo((first + 13230) * 2);
    std::memcpy(stereo.data(), bytes.data(), stereo.size() * sizeof(float));
    const std::vector<float> left = ko::test::Side(stereo, 0, first);
    EXPECT_NEAR(ko::test::EstimatePitch(left, 44100), 880.0, 2.0);
    EXPECT_GT(ko::test::PeakLevel(left), 0.2f); // the chime peaks near 0.28, leaving room for a second
}

TEST_F(DemoSoundsTest, WithoutADeviceTheDemoPlaysOnTheNullOutput)
{
    ko::test::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    core::CTimeManager::Instance();
    clock.Advance(20);
    core::CTimeManager::Instance().Update();
    core::CAudioManager& audio = Declare();
    EXPECT_EQ(log.Count("No sound device (sdl:"), 1u);
    EXPECT_STREQ(platform::audio::GetOutputStatus().name, "null");
    const uint32_t chime = audio.Play("chime");
    for (int i = 0; i < 40; ++i)
    {
        clock.Advance(20);
        core::CTimeManager::Instance().Update();
        audio.Update();
    }
    // 0.6 s of chime has passed on the application's time.
    EXPECT_FALSE(audio.IsSound(chime));
}

} // namespace
