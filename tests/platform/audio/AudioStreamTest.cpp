// File streams and push streams on the capture output.
#include "platform/audio/Audio.h"

#include "CaptureMixTest.h"
#include "SoundWriters.h"
#include "support/AudioCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

using namespace ko::platform::audio;
using ko::test::ScopedCaptureOutput;

namespace
{

// Push makes a float push stream with no callback at the given rate and channel count.
class AudioStreamTest : public ko::test::CaptureMixTest
{
protected:
    HSTREAM Push(uint32_t rate, uint32_t channels)
    {
        return StreamCreate(rate, channels, SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
    }
};

// Frame i, channel c holds i*53 + c*999 folded into -15000..14999; for example frame 1, channel 1
// gives 53 + 999 - 15000 = -13948.
std::vector<int16_t> Ramp(size_t frames, int channels)
{
    std::vector<int16_t> pcm;
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) pcm.push_back(int16_t(int(i * 53 + c * 999) % 30000 - 15000));
    return pcm;
}

TEST_F(AudioStreamTest, AWavStreamPlaysLikeItsSampleAcrossManyRefills)
{
    // Longer than the stream's buffer, so it refills while playing; 16-bit data passes exactly.
    const std::vector<int16_t> pcm = Ramp(10000, 2);
    const HSTREAM stream = Stream(ko::tools::MakeWav16(pcm, 44100, 2));
    ASSERT_NE(stream, 0u);
    // 10000 stereo 16-bit frames are 40000 bytes.
    EXPECT_EQ(ChannelGetLength(stream, POS_BYTE), 40000u);
    ASSERT_TRUE(ChannelPlay(stream, true));
    const std::vector<float> mix = Render(10100);
    // 20000 floats cover 10000 stereo frames at the output rate, each equal to its source value /
    // 32768.
    for (size_t i = 0; i < 20000; ++i) ASSERT_EQ(mix[i], pcm[i] / 32768.0f) << i;
    // The 100 frames after the end must be silent.
    for (size_t i = 20000; i < 20200; ++i) ASSERT_EQ(mix[i], 0.0f) << i;
    EXPECT_EQ(ChannelIsActive(stream), ACTIVE_STOPPED);
    // The position stays at the full length after the stream ends.
    EXPECT_EQ(ChannelGetPosition(stream, POS_BYTE), 40000u);
}

TEST_F(AudioStreamTest, ALoopingStreamWrapsSeamlesslyAndItsPositionStartsAgain)
{
    const std::vector<int16_t> pcm = Ramp(3000, 1); // shorter than one refill
    const HSTREAM stream = Stream(ko::tools::MakeWav16(pcm, 44100, 1));
    ChannelFlags(stream, SAMPLE_LOOP, SAMPLE_LOOP);
    ASSERT_TRUE(ChannelPlay(stream, true));
    const std::vector<float> mix = Render(10500);
    for (size_t i = 0; i < 10500; ++i) ASSERT_EQ(mix[2 * i], pcm[i % 3000] / 32768.0f) << i;
    // 10500 frames are three passes of 3000 plus 1500, so the position restarts each pass and
    // stands at 1500 frames × 2 bytes.
    EXPECT_EQ(ChannelGetPosition(stream, POS_BYTE), 1500u * 2);
    // A looping stream never ends by itself.
    EXPECT_EQ(ChannelIsActive(stream), ACTIVE_PLAYING);
}

TEST_F(AudioStreamTest, SeekingAStreamPlaysFromThere)
{
    const std::vector<int16_t> pcm = Ramp(20000, 1);
    const HSTREAM stream = Stream(ko::tools::MakeWav16(pcm, 44100, 1));
    ASSERT_TRUE(ChannelPlay(stream, true));
    Render(100);
    // 0.25 s of mono 16-bit data at 44100 Hz is 11025 frames × 2 = 22050 bytes.
    const uint64_t bytes = ChannelSeconds2Bytes(stream, 0.25);
    EXPECT_EQ(bytes, 11025u * 2);
    ASSERT_TRUE(ChannelSetPosition(stream, bytes, POS_BYTE));
    // The next frame rendered is source frame 11025, so the seek takes effect at once.
    EXPECT_EQ(Render(1)[0], pcm[11025] / 32768.0f);
    // One frame has been rendered since the seek, so the position is 11026 frames.
    EXPECT_NEAR(ChannelBytes2Seconds(stream, ChannelGetPosition(stream, POS_BYTE)), 11026.0 / 44100, 1e-9);
    // 20001 frames lies past the 20000-frame end, so the seek is refused with ERROR_POSITION.
    EXPECT_FALSE(ChannelSetPosition(stream, 20001 * 2, POS_BYTE));
    EXPECT_EQ(ErrorGetCode(), ERROR_POSITION);
}

TEST_F(AudioStreamTest, AnOggStreamAndSampleDecodeTheTone)
{
    // One second of 440 Hz stereo tone at amplitude 0.5, encoded as Ogg Vorbis.
    const std::vector<uint8_t> ogg =
        ko::tools::EncodeOggVorbis(ko::test::SineFloat(440, 48000, 48000, 0.5, 2), 48000, 2, 0.5f);
    ASSERT_FALSE(ogg.empty());
    const HSTREAM stream = Stream(ogg);
    ASSERT_NE(stream, 0u) << ErrorGetCode();
    ChannelInfo info;
    ASSERT_TRUE(ChannelGetInfo(stream, &info));
    EXPECT_EQ(info.freq, 48000u);
    EXPECT_EQ(info.chans, 2u);
    // The byte length converts back to one second.
    EXPECT_NEAR(ChannelBytes2Seconds(stream, ChannelGetLength(stream, POS_BYTE)), 1.0, 1e-6);
    ASSERT_TRUE(ChannelPlay(stream, true));
    const std::vector<float> mix = Render(44100);
    EXPECT_NEAR(ko::test::EstimatePitch(ko::test::Side(mix, 0, 2000, 40000), 44100), 440.0, 1.0);
    // The right side's peak stays near 0.5 through lossy coding and resampling to 44100 Hz.
    EXPECT_NEAR(ko::test::PeakLevel(ko::test::Side(mix, 1)), 0.5f, 0.05f);
    ASSERT_TRUE(StreamFree(stream));

    // The sample loader reads from the copy kept in files.
    files.push_back(ogg);
    const HSAMPLE sample = SampleLoad(true, files.back().data(), 0, uint32_t(files.back().size()), 8, 0);
    ASSERT_NE(sample, 0u);
    SampleInfo sampleInfo;
    ASSERT_TRUE(SampleGetInfo(sample, &sampleInfo));
    // The decoded sample is 48000 frames of 4 bytes each.
    EXPECT_EQ(sampleInfo.length, 48000u * 4);
    const HCHANNEL channel = SampleGetChannel(sample, false);
    ASSERT_TRUE(ChannelPlay(channel, true));
    EXPECT_NEAR(ko::test::EstimatePitch(ko::test::Side(Render(40000), 0, 2000), 44100), 440.0, 1.0);
}

TEST_F(AudioStreamTest, APushStreamPlaysWhatIsQueuedAndStandsStillWhenStarved)
{
    const HSTREAM stream = Push(44100, 1);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(ChannelPlay(stream, true));
    // Playing with nothing queued reports ACTIVE_STALLED, not ACTIVE_STOPPED.
    EXPECT_EQ(ChannelIsActive(stream), ACTIVE_STALLED);
    std::vector<float> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = float(i) / 1000.0f;
    // 4000 bytes are 1000 mono float frames; the call returns 4000.
    EXPECT_EQ(StreamPutData(stream, data.data(), 4000), 4000u);
    EXPECT_EQ(ChannelIsActive(stream), ACTIVE_PLAYING);

    const std::vector<float> mix = Render(1500);
    // At the output's own rate, float data reaches the left side unchanged.
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(mix[2 * i], data[i]) << i;
    for (size_t i = 1000; i < 1500; ++i) ASSERT_EQ(mix[2 * i], 0.0f) << i;
    // When the queue runs dry the stream stalls instead of stopping.
    EXPECT_EQ(ChannelIsActive(stream), ACTIVE_STALLED);
    EXPECT_EQ(ChannelGetPosition(stream, POS_BYTE), 4000u);
    Render(500);
    // While starved, the position does not move.
    EXPECT_EQ(ChannelGetPosition(stream, POS_BYTE), 4000u);

    // Paused, nothing is consumed; resumed, the queue plays on where it stood.
    StreamPutData(stream, data.data(), 4000);
    ASSERT_TRUE(ChannelPause(stream));
    Render(500);
    EXPECT_EQ(ChannelGetPosition(stream, POS_BYTE), 4000u);
    ASSERT_TRUE(ChannelPlay(stream, false));
    // Resuming plays the queue from its head, the first value of the new block.
    EXPECT_EQ(Render(1)[0], data[0]);
    // The 1000 frames from before plus the one just rendered make 1001 frames.
    EXPECT_NEAR(ChannelBytes2Seconds(stream, ChannelGetPosition(stream, POS_BYTE)), 1001.0 / 44100, 1e-9);
}

TEST_F(AudioStreamTest, APushStreamRefusesBadDataAndAQueueBeyondItsLimit)
{
    const HSTREAM stream = Push(8000, 2);
    std::vector<float> second(8000 * 2, 0.25f);
    // 6 bytes is not a multiple of the 8-byte stereo float frame; the call fails with
    // uint32_t(-1).
    EXPECT_EQ(StreamPutData(stream, second.data(), 6), uint32_t(-1)); // not whole frames
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
    // kMaxPushSeconds blocks, each one second of 8000 stereo frames, fill the queue to its limit.
    for (uint32_t i = 0; i < kMaxPushSeconds; ++i)
        ASSERT_NE(StreamPutData(stream, second.data(), uint32_t(second.size() * 4)), uint32_t(-1)) << i;
    // One more frame is refused, with ERROR_FULL.
    EXPECT_EQ(StreamPutData(stream, second.data(), 8), uint32_t(-1));
    EXPECT_EQ(ErrorGetCode(), ERROR_FULL);
    // Seeking drops the queue, which then takes data again.
    ASSERT_TRUE(ChannelSetPosition(stream, ChannelSeconds2Bytes(stream, 2.0), POS_BYTE));
    EXPECT_EQ(StreamPutData(stream, second.data(), 8), 8u);
    // A push stream has no length and reports uint64_t(-1).
    EXPECT_EQ(ChannelGetLength(stream, POS_BYTE), uint64_t(-1));

    // Refused: three channels, a format without SAMPLE_FLOAT, and a proc other than
    // STREAMPROC_PUSH.
    EXPECT_EQ(StreamCreate(44100, 3, SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr), 0u);
    EXPECT_EQ(StreamCreate(44100, 2, 0, STREAMPROC_PUSH, nullptr), 0u);
    EXPECT_EQ(StreamCreate(44100, 2, SAMPLE_FLOAT, 0, nullptr), 0u);
}

TEST_F(AudioStreamTest, APushStreamSeeksFromAnotherThreadWhileFedAndMixed)
{
    const HSTREAM stream = Push(48000, 2);
    ASSERT_TRUE(ChannelPlay(stream, true));
    // 4800 stereo frames are 0.1 s at 48000 Hz.
    const std::vector<float> block = ko::test::SineFloat(480, 48000, 4800, 0.5, 2);
    std::atomic<bool> done{false};
    std::atomic<int> seeks{0};
    // The decoder's seek arrives from its worker thread while the main thread feeds and mixes.
    std::thread worker(
        [&]
        {
            while (!done)
            {
                ChannelSetPosition(stream, ChannelSeconds2Bytes(stream, 3.0), POS_BYTE);
                ++seeks;
                std::this_thread::yield();
            }
        });
    // In 200 rounds the main thread feeds, mixes 2048 frames and reads the state, while the worker
    // keeps seeking.
    for (int i = 0; i < 200; ++i)
    {
        StreamPutData(stream, block.data(), uint32_t(block.size() * 4));
        capture->RenderFrames(2048);
        ChannelGetPosition(stream, POS_BYTE);
        ChannelIsActive(stream);
    }
    done = true;
    worker.join();
    // The worker must have seeked at least once during the rounds.
    EXPECT_GT(seeks.load(), 0);

    // After the last seek the stream stands at it with nothing queued.
    ASSERT_TRUE(ChannelSetPosition(stream, ChannelSeconds2Bytes(stream, 3.0), POS_BYTE));
    // The seek dropped the queue, so the stream stalls and renders silence.
    EXPECT_EQ(ChannelIsActive(stream), ACTIVE_STALLED);
    EXPECT_EQ(ko::test::PeakLevel(Render(1000)), 0.0f);
    EXPECT_NEAR(ChannelBytes2Seconds(stream, ChannelGetPosition(stream, POS_BYTE)), 3.0, 1e-9);
    StreamPutData(stream, block.data(), uint32_t(block.size() * 4));
    Render(4410); // 0.1 s of output consumes 0.1 s of the stream
    EXPECT_NEAR(ChannelBytes2Seconds(stream, ChannelGetPosition(stream, POS_BYTE)), 3.1, 1e-4);
}

TEST_F(AudioStreamTest, ThePositionFollowsTheApplicationTimeOnTheHeadlessOutputs)
{
    const HSTREAM stream = Push(22050, 1);
    // A restart drops what was queued, so the owner starts the stream before feeding it.
    std::vector<float> data(22050 * 2, 0.1f);
    StreamPutData(stream, data.data(), uint32_t(data.size() * 4));
    ASSERT_TRUE(ChannelPlay(stream, true));
    // The restart dropped the block queued before it, so nothing is waiting yet.
    EXPECT_EQ(ChannelIsActive(stream), ACTIVE_STALLED);
    StreamPutData(stream, data.data(), uint32_t(data.size() * 4));
    AdvanceApplicationTime(250);
    AdvanceApplicationTime(250);
    AdvanceApplicationTime(1); // 44.1 frames: the fractions add up, never lost
    AdvanceApplicationTime(9);
    // 510 ms at 44100 Hz: 11025 + 11025 + 44.1 + 396.9 = 22491 frames, the 0.1 and 0.9 fractions
    // adding up to a whole frame.
    EXPECT_EQ(capture->GetFrameCount(), 22491u);
    // The 22050 Hz stream moves with the output, so 0.51 s of it has played from the block queued
    // after the restart.
    EXPECT_NEAR(ChannelBytes2Seconds(stream, ChannelGetPosition(stream, POS_BYTE)), 0.51, 1e-4);
}

} // namespace
