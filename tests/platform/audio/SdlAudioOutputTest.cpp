// The SDL2 output on SDL's own dummy and disk drivers (no sound device needed), and the fall-back to the
// null output when no device opens.
#include "platform/audio/Audio.h"

#include "SoundWriters.h"
#include "support/AudioCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <thread>

using namespace ko::platform::audio;

namespace
{

// Waits (up to a generous bound) until the condition holds.
template <typename F> bool WaitFor(F condition, int seconds = 20)
{
    // The deadline is taken once from the steady clock, so changes to the system clock neither
    // stretch nor cut the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition()) return true;
        // The loop polls every 5 ms rather than spinning, which leaves the audio thread room to
        // run.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The condition is checked once more after the deadline, so a condition that came true during
    // the last sleep still passes.
    return condition();
}

// Whatever a test leaves running is freed.
class SdlAudioOutputTest : public ::testing::Test
{
protected:
    // Free runs even when the test has already freed the library. Its result is not checked,
    // because a second Free returns false with ERROR_INIT.
    void TearDown() override { Free(); }
};

TEST_F(SdlAudioOutputTest, TheDummyDriverOpensAndMixesOnItsOwnThread)
{
    // The driver is chosen through the environment before Init, since SDL picks its audio driver
    // when the output opens.
    ko::test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(Init(1, 44100, 0, nullptr, nullptr));
    const OutputStatus status = GetOutputStatus();
    // fellBack false means the SDL device really opened. The reason text is printed only if the
    // assertion fails.
    ASSERT_FALSE(status.fellBack) << status.reason;
    EXPECT_STREQ(status.name, "sdl");

    // 4410 frames at 44100 Hz make 0.1 s of a 440 Hz sine, mono and 16-bit.
    const std::vector<uint8_t> file = ko::tools::MakeWav16(ko::test::SinePcm16(440, 44100, 4410), 44100, 1);
    const HCHANNEL channel =
        SampleGetChannel(SampleLoad(true, file.data(), 0, uint32_t(file.size()), 8, 0), false);
    // With looping on, the channel keeps playing past its 0.1 s, so its position can keep moving
    // for the whole wait.
    ChannelFlags(channel, SAMPLE_LOOP, SAMPLE_LOOP);
    ASSERT_TRUE(ChannelPlay(channel, true));
    // The test never advances application time. Any change from this starting position shows that
    // the device thread is pulling and mixing by itself.
    const uint64_t start = ChannelGetPosition(channel, POS_BYTE);
    EXPECT_TRUE(WaitFor([&] { return ChannelGetPosition(channel, POS_BYTE) != start; }));
    // No application time is needed: the device pulls.
    EXPECT_TRUE(Stop());
    EXPECT_TRUE(Free());
}

TEST_F(SdlAudioOutputTest, TheDiskDriverWritesTheMix)
{
    ko::test::TempFolder folder;
    const std::string raw = folder / "out.raw";
    ko::test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ko::test::ScopedEnv output("SDL_DISKAUDIOFILE", raw.c_str());
    ASSERT_TRUE(Init(1, 44100, 0, nullptr, nullptr));
    ASSERT_STREQ(GetOutputStatus().name, "sdl") << GetOutputStatus().reason;

    // 44100 frames at 22050 Hz make two seconds of 660 Hz. The sound is resampled to the 44100 Hz
    // output.
    const std::vector<uint8_t> file = ko::tools::MakeWav16(ko::test::SinePcm16(660, 22050, 44100), 22050, 1);
    const HCHANNEL channel =
        SampleGetChannel(SampleLoad(true, file.data(), 0, uint32_t(file.size()), 8, 0), false);
    ASSERT_TRUE(ChannelPlay(channel, true));
    // The driver writes from Init on, so silence may come before the sound: one second of float stereo
    // after the first sounding frame.
    const auto onset = [&]() -> size_t
    {
        // One output frame is two 4-byte floats, so 8 bytes. The prefix read here is 4 × 44100 × 8
        // bytes, four seconds of output.
        const std::string bytes = ko::test::ReadFilePrefix(raw, 4 * 44100 * 8);
        for (size_t frame = 0; (frame + 1) * 8 <= bytes.size(); ++frame)
        {
            float left;
            std::memcpy(&left, bytes.data() + frame * 8, 4);
            // The first frame whose left sample is non-zero marks where the sound starts. SIZE_MAX
            // means none was found in the prefix.
            if (left != 0.0f) return frame;
        }
        return SIZE_MAX;
    };
    EXPECT_TRUE(WaitFor(
        [&]
        {
            const size_t first = onset();
            // The file is re-read on every poll while the driver appends to it. The wait ends only
            // once one full second (44100 frames) exists after the onset.
            return first != SIZE_MAX &&
                   ko::test::ReadFilePrefix(raw, (first + 44100) * 8).size() >= (first + 44100) * 8;
        }));
    // The file is read again only after Free, once the output has been shut down.
    ASSERT_TRUE(Free());

    const size_t first = onset();
    const std::string bytes = ko::test::ReadFilePrefix(raw, 4 * 44100 * 8);
    ASSERT_NE(first, SIZE_MAX);
    ASSERT_GE(bytes.size(), (first + 44100) * 8);
    // 44100 × 2 floats hold one second of interleaved stereo, copied from the onset frame on.
    std::vector<float> frames(44100 * 2);
    std::memcpy(frames.data(), bytes.data() + first * 8, frames.size() * 4);
    // The source is mono but reaches both sides of the output. Pitch is checked on side 0 and
    // level on side 1.
    EXPECT_NEAR(ko::test::EstimatePitch(ko::test::Side(frames, 0, 1000, 40000), 44100), 660.0, 1.0);
    EXPECT_NEAR(ko::test::PeakLevel(ko::test::Side(frames, 1)), 0.5f, 0.01f);
}

TEST_F(SdlAudioOutputTest, WithoutADeviceTheNullOutputTakesOver)
{
    // No SDL driver has this name, so the device cannot open, yet Init still succeeds by falling
    // back.
    ko::test::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    ASSERT_TRUE(Init(1, 44100, 0, nullptr, nullptr));
    const OutputStatus status = GetOutputStatus();
    EXPECT_STREQ(status.name, "null");
    EXPECT_TRUE(status.fellBack);
    EXPECT_NE(std::string(status.reason).find("sdl"), std::string::npos) << status.reason;

    // Sounds still play, on the application's time.
    const std::vector<uint8_t> file = ko::tools::MakeWav16(std::vector<int16_t>(4410, 100), 44100, 1);
    const HCHANNEL channel =
        SampleGetChannel(SampleLoad(true, file.data(), 0, uint32_t(file.size()), 8, 0), false);
    ASSERT_TRUE(ChannelPlay(channel, true));
    // 50 ms at 44100 Hz is 2205 frames. At 2 bytes per mono 16-bit frame that is byte position
    // 4410.
    AdvanceApplicationTime(50);
    EXPECT_EQ(ChannelGetPosition(channel, POS_BYTE), 2205u * 2);
    EXPECT_EQ(ChannelIsActive(channel), ACTIVE_PLAYING);
    AdvanceApplicationTime(50);
    // Another 50 ms reaches frame 4410, the end of the 0.1 s sample, so the channel has stopped.
    EXPECT_EQ(ChannelIsActive(channel), ACTIVE_STOPPED);
    EXPECT_TRUE(Free());
}

TEST_F(SdlAudioOutputTest, DeviceZeroIsTheNullOutputAndInitTwiceIsRefused)
{
    // Device 0 asks for the null output directly, so it is not reported as a fall-back.
    ASSERT_TRUE(Init(0, 44100, 0, nullptr, nullptr));
    EXPECT_STREQ(GetOutputStatus().name, "null");
    EXPECT_FALSE(GetOutputStatus().fellBack);
    // A second Init while one is active is refused with ERROR_ALREADY.
    EXPECT_FALSE(Init(1, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(ErrorGetCode(), ERROR_ALREADY);
    EXPECT_TRUE(Free());
    // After Free, a second Free fails with ERROR_INIT. So do creating a stream and loading a
    // sample, which return handle 0.
    EXPECT_FALSE(Free());
    EXPECT_EQ(ErrorGetCode(), ERROR_INIT);
    const uint8_t byte = 0;
    EXPECT_EQ(StreamCreate(44100, 1, SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_INIT);
    EXPECT_EQ(SampleLoad(true, &byte, 0, 1, 8, 0), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_INIT);
}

} // namespace
