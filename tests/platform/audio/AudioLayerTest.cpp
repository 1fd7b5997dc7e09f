// The audio library on the capture output: what a playback, a file stream and a push stream put into
// the mix, frame by frame.
#include "platform/audio/Audio.h"

#include "CaptureMixTest.h"
#include "SoundWriters.h"
#include "support/AudioCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <random>
#include <thread>

using namespace ko::platform::audio;
using ko::test::ScopedCaptureOutput;

namespace
{

// Load copies each file into the fixture's files list and hands SampleLoad a pointer into that
// stored copy instead of into the caller's temporary vector.
class AudioLayerTest : public ko::test::CaptureMixTest
{
protected:
    // max is passed as the sample's playback count and read back as SampleInfo::max; its default
    // of 8 is the limit the ninth-playback test runs into.
    HSAMPLE Load(const std::vector<uint8_t>& file, uint32_t max = 8)
    {
        files.push_back(file);
        return SampleLoad(true, files.back().data(), 0, uint32_t(files.back().size()), max, 0);
    }
};

// Distinct values in every frame, so a frame out of place shows.
std::vector<int16_t> Ramp(size_t frames, int channels = 1)
{
    std::vector<int16_t> pcm;
    // Each value is i*37 + c*1000 folded into -15000..14999; for example frame 2, channel 1 gives
    // 74 + 1000 - 15000 = -13926.
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) pcm.push_back(int16_t(int(i * 37 + c * 1000) % 30000 - 15000));
    return pcm;
}

// The mix is read as interleaved left/right pairs, so output frame i is at 2*i and 2*i+1.
TEST_F(AudioLayerTest, APlaybackIsBitExactAndEndsAfterItsLastFrame)
{
    // This is mono at the output rate of 44100 Hz, so each source value lands unresampled on both
    // sides as value / 32768.
    const std::vector<int16_t> pcm = Ramp(3000);
    const HSAMPLE sample = Load(ko::tools::MakeWav16(pcm, 44100, 1));
    ASSERT_NE(sample, 0u);
    const HCHANNEL channel = SampleGetChannel(sample, false);
    ASSERT_NE(channel, 0u);
    ASSERT_TRUE(ChannelPlay(channel, true));

    // The extra 100 frames past the 3000-frame end must be silent, and the channel must have
    // stopped by then.
    const std::vector<float> mix = Render(3100);
    for (size_t i = 0; i < 3000; ++i)
    {
        ASSERT_EQ(mix[2 * i], pcm[i] / 32768.0f) << i;
        ASSERT_EQ(mix[2 * i + 1], pcm[i] / 32768.0f) << i;
    }
    for (size_t i = 3000; i < 3100; ++i) ASSERT_EQ(mix[2 * i], 0.0f) << i;
    EXPECT_EQ(ChannelIsActive(channel), ACTIVE_STOPPED);
    // The position holds at the end: 3000 frames of mono 16-bit data are 3000 × 2 = 6000 bytes.
    EXPECT_EQ(ChannelGetPosition(channel, POS_BYTE), 6000u);
    EXPECT_DOUBLE_EQ(ChannelBytes2Seconds(channel, ChannelGetLength(channel, POS_BYTE)), 3000.0 / 44100);

    // A restart plays it again from its first frame, on the same place.
    ASSERT_TRUE(ChannelPlay(channel, true));
    EXPECT_EQ(Render(1)[0], pcm[0] / 32768.0f);
}

TEST_F(AudioLayerTest, ALoopGoesOnSeamlesslyUntilTheFlagIsCleared)
{
    // These are 1000 stereo frames of 4 bytes each, so one pass is 4000 bytes.
    const std::vector<int16_t> pcm = Ramp(1000, 2);
    const HCHANNEL channel = SampleGetChannel(Load(ko::tools::MakeWav16(pcm, 44100, 2)), false);
    // ChannelFlags returns the resulting flags, here SAMPLE_LOOP alone.
    EXPECT_EQ(ChannelFlags(channel, SAMPLE_LOOP, SAMPLE_LOOP), SAMPLE_LOOP);
    ASSERT_TRUE(ChannelPlay(channel, true));
    const std::vector<float> mix = Render(2500);
    for (size_t i = 0; i < 2500; ++i)
    {
        // Output frame i maps to source frame i mod 1000, so frames 1000 and 2000 must equal frame
        // 0 with no gap or repeat.
        ASSERT_EQ(mix[2 * i], pcm[2 * (i % 1000)] / 32768.0f) << i;
        ASSERT_EQ(mix[2 * i + 1], pcm[2 * (i % 1000) + 1] / 32768.0f) << i;
    }
    // 2500 frames are two whole passes plus 500, so the position is 500 frames × 4 bytes = 2000.
    EXPECT_EQ(ChannelGetPosition(channel, POS_BYTE), 500u * 4);
    // Only the loop bit is ever changed by the mask.
    EXPECT_EQ(ChannelFlags(channel, 0, 0xFFFFFFFFu), 0u);
    // With the loop cleared, the remaining 500 frames of the pass play out and the channel stops
    // within 600.
    Render(600);
    EXPECT_EQ(ChannelIsActive(channel), ACTIVE_STOPPED);
}

TEST_F(AudioLayerTest, PauseAndResumeContinueAtTheSameFrame)
{
    const std::vector<int16_t> pcm = Ramp(2000);
    const HCHANNEL channel = SampleGetChannel(Load(ko::tools::MakeWav16(pcm, 44100, 1)), false);
    ASSERT_TRUE(ChannelPlay(channel, true));
    // 700 frames are heard before the pause.
    std::vector<float> heard = Render(700);
    ASSERT_TRUE(ChannelPause(channel));
    EXPECT_EQ(ChannelIsActive(channel), ACTIVE_PAUSED);
    // Pausing a channel that is already paused fails and leaves ERROR_NOPLAY.
    EXPECT_FALSE(ChannelPause(channel));
    EXPECT_EQ(ErrorGetCode(), ERROR_NOPLAY);
    // While paused the output is silent, and the later comparison proves that no frames were
    // consumed.
    EXPECT_EQ(ko::test::PeakLevel(Render(300)), 0.0f);
    // The false flag resumes at the held frame instead of restarting.
    ASSERT_TRUE(ChannelPlay(channel, false));
    const std::vector<float> rest = Render(1300);
    heard.insert(heard.end(), rest.begin(), rest.end());
    // 700 + 1300 = 2000 frames, matched against the source with no seam at frame 700.
    for (size_t i = 0; i < 2000; ++i) ASSERT_EQ(heard[2 * i], pcm[i] / 32768.0f) << i;
}

TEST_F(AudioLayerTest, VolumeAndPanGiveEachSideItsGain)
{
    struct Case
    {
        int channels;
        float volume, pan;
        float left, right; // gains of each side
    };
    // For mono the near side keeps the volume and the far side is scaled by 1 - |pan|. For
    // example, volume 0.8 with pan 0.5 gives left 0.8 × 0.5 = 0.4 and right 0.8, and pan -0.25
    // gives right 0.8 × 0.75 = 0.6. Stereo cases apply the same gains to their own channels.
    const Case cases[] = {
        {1, 1.0f, 0.0f, 1.0f, 1.0f}, {1, 0.5f, 0.0f, 0.5f, 0.5f}, {1, 1.0f, -1.0f, 1.0f, 0.0f},
        {1, 1.0f, 1.0f, 0.0f, 1.0f}, {1, 0.8f, 0.5f, 0.4f, 0.8f}, {1, 0.8f, -0.25f, 0.8f, 0.6f},
        {2, 1.0f, 0.0f, 1.0f, 1.0f}, {2, 0.5f, 1.0f, 0.0f, 0.5f}, {2, 1.0f, -0.5f, 1.0f, 0.5f},
        {1, 2.0f, 3.0f, 0.0f, 1.0f}, // both clamped
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.channels << " channels, volume " << c.volume << ", pan " << c.pan);
        // Left 0.5 and right 0.25 (a mono file carries 0.5 to both sides).
        std::vector<int16_t> pcm;
        for (int i = 0; i < 400; ++i)
        {
            pcm.push_back(16384);
            if (c.channels == 2) pcm.push_back(8192);
        }
        const HCHANNEL channel =
            SampleGetChannel(Load(ko::tools::MakeWav16(pcm, 44100, uint16_t(c.channels))), false);
        ASSERT_TRUE(ChannelSetAttribute(channel, ATTRIB_VOL, c.volume));
        ASSERT_TRUE(ChannelSetAttribute(channel, ATTRIB_PAN, c.pan));
        ASSERT_TRUE(ChannelPlay(channel, true));
        const std::vector<float> mix = Render(10);
        // A mono file feeds the same 0.5 to the right side; a stereo file feeds its second
        // channel's 0.25.
        const float rightSource = c.channels == 2 ? 0.25f : 0.5f;
        EXPECT_NEAR(mix[0], 0.5f * c.left, 1e-6f);
        EXPECT_NEAR(mix[1], rightSource * c.right, 1e-6f);
        // Stopped so that it adds nothing to the next case, whose expected values are exact.
        ChannelStop(channel);
    }
}

TEST_F(AudioLayerTest, AGainChangeWhilePlayingRampsOverSixtyFourFrames)
{
    std::vector<int16_t> pcm(1000, 16384);
    const HCHANNEL channel = SampleGetChannel(Load(ko::tools::MakeWav16(pcm, 44100, 1)), false);
    ASSERT_TRUE(ChannelPlay(channel, true));
    // Full gain is reached first, so the change below happens during playback.
    Render(10);
    ASSERT_TRUE(ChannelSetAttribute(channel, ATTRIB_VOL, 0.0f));
    const std::vector<float> left = ko::test::Side(Render(100), 0);
    // The left side falls strictly over the first 64 frames after the change.
    for (size_t i = 1; i < 64; ++i) ASSERT_LT(left[i], left[i - 1]) << i;
    // The gain steps down by 1/64 per frame, so the first frame gets 0.5 × 63/64 and frame i gets
    // 0.5 × (63 - i)/64.
    EXPECT_NEAR(left[0], 0.5f * 63 / 64, 1e-6f);
    // At frame 63 that gives 0.5 × 0/64, and the gain stays at zero afterwards.
    for (size_t i = 63; i < 100; ++i) ASSERT_EQ(left[i], 0.0f) << i;
}

TEST_F(AudioLayerTest, PitchFollowsTheFrequency)
{
    // A 441 Hz tone recorded at 22,050 Hz.
    const HCHANNEL channel =
        SampleGetChannel(Load(ko::tools::MakeWav16(ko::test::SinePcm16(441, 22050, 22050), 22050, 1)), false);
    ChannelInfo info;
    ASSERT_TRUE(ChannelGetInfo(channel, &info));
    // freq reports the file's own rate, not the output's rate.
    EXPECT_EQ(info.freq, 22050u);
    ASSERT_TRUE(ChannelPlay(channel, true));
    // 8820 output frames are 0.2 s; played at its own rate, the tone keeps 441 Hz after conversion
    // to the 44,100 Hz output.
    EXPECT_NEAR(ko::test::EstimatePitch(ko::test::Side(Render(8820), 0), 44100), 441.0, 0.5);

    ASSERT_TRUE(ChannelSetAttribute(channel, ATTRIB_FREQ, 44100.0f)); // speed 2
    // 22,050 Hz data read at 44,100 Hz doubles the pitch to 882 Hz.
    EXPECT_NEAR(ko::test::EstimatePitch(ko::test::Side(Render(8820), 0), 44100), 882.0, 1.0);
    float freq = 0;
    ASSERT_TRUE(ChannelGetAttribute(channel, ATTRIB_FREQ, &freq));
    EXPECT_EQ(freq, 44100.0f);

    // 0 is the default rate again; the range is clamped.
    ASSERT_TRUE(ChannelSetAttribute(channel, ATTRIB_FREQ, 0.0f));
    ASSERT_TRUE(ChannelGetAttribute(channel, ATTRIB_FREQ, &freq));
    EXPECT_EQ(freq, 22050.0f);
    ASSERT_TRUE(ChannelSetAttribute(channel, ATTRIB_FREQ, 5.0f));
    ASSERT_TRUE(ChannelGetAttribute(channel, ATTRIB_FREQ, &freq));
    // 5 lies below kMinFreq and is raised to it.
    EXPECT_EQ(freq, float(kMinFreq));
    ASSERT_TRUE(ChannelSetAttribute(channel, ATTRIB_FREQ, 1e9f));
    ASSERT_TRUE(ChannelGetAttribute(channel, ATTRIB_FREQ, &freq));
    EXPECT_EQ(freq, float(kMaxFreq));
    // NaN is refused instead of clamped, and the call sets ERROR_ILLPARAM.
    EXPECT_FALSE(ChannelSetAttribute(channel, ATTRIB_FREQ, std::nanf("")));
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
}

TEST_F(AudioLayerTest, ANinthPlaybackIsRefusedUntilOneIsStopped)
{
    const HSAMPLE sample = Load(ko::tools::MakeWav16(Ramp(100), 44100, 1));
    std::vector<HCHANNEL> channels;
    for (int i = 0; i < 8; ++i)
    {
        // Eight channels come from one sample, which is the max that Load passed.
        channels.push_back(SampleGetChannel(sample, false));
        ASSERT_NE(channels.back(), 0u);
        ASSERT_TRUE(ChannelPlay(channels.back(), true));
    }
    Render(200); // all of them have ended, and still keep their places
    // A ninth channel is refused with ERROR_NOCHAN although all eight have ended, because ended
    // channels keep their places.
    EXPECT_EQ(SampleGetChannel(sample, false), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_NOCHAN);
    // Each ended channel can still be restarted.
    for (HCHANNEL channel : channels) EXPECT_TRUE(ChannelPlay(channel, true));

    // Stopping releases a place, so one more channel can be taken.
    ASSERT_TRUE(ChannelStop(channels[3]));
    const HCHANNEL again = SampleGetChannel(sample, false);
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, channels[3]);
    SampleInfo info;
    ASSERT_TRUE(SampleGetInfo(sample, &info));
    EXPECT_EQ(info.max, 8u);
    // length is in bytes: 100 mono 16-bit frames are 200 bytes.
    EXPECT_EQ(info.length, 200u);
}

TEST_F(AudioLayerTest, StaleHandlesFailAndTouchNoOtherChannel)
{
    // 2000 frames at 0.5 keep the eight live channels playing through the whole check.
    const std::vector<int16_t> pcm(2000, 16384);
    const HSAMPLE sample = Load(ko::tools::MakeWav16(pcm, 44100, 1));
    const HCHANNEL first = SampleGetChannel(sample, false);
    // Stopping releases the handle, which leaves first stale for the checks below.
    ASSERT_TRUE(ChannelStop(first));
    // The freed place goes to a later object, never under the old handle.
    std::vector<HCHANNEL> live;
    for (int i = 0; i < 8; ++i) live.push_back(SampleGetChannel(sample, false));
    for (HCHANNEL h : live)
    {
        ASSERT_NE(h, 0u);
        ASSERT_NE(h, first);
        ASSERT_TRUE(ChannelPlay(h, true));
    }
    // This channel belongs to a second sample and is used below to check that handle kinds are
    // kept apart.
    const uint32_t other = SampleGetChannel(Load(ko::tools::MakeWav16(pcm, 44100, 1)), false);

    struct Call
    {
        const char* name;
        bool (*call)(uint32_t);
    };
    const Call calls[] = {
        {"play", [](uint32_t h) { return ChannelPlay(h, true); }},
        {"pause", [](uint32_t h) { return ChannelPause(h); }},
        {"stop", [](uint32_t h) { return ChannelStop(h); }},
        {"volume", [](uint32_t h) { return ChannelSetAttribute(h, ATTRIB_VOL, 0.0f); }},
        {"position", [](uint32_t h) { return ChannelSetPosition(h, 0, POS_BYTE); }},
        {"flags", [](uint32_t h) { return ChannelFlags(h, SAMPLE_LOOP, SAMPLE_LOOP) != uint32_t(-1); }},
        {"stream free", [](uint32_t h) { return StreamFree(h); }},
        {"sample free", [](uint32_t h) { return SampleFree(h); }},
    };
    // The bad values are the stopped handle, it with 0x20000 added, zero, 0xFFFF, and the sample
    // with bit 16 flipped. Every call must fail on each of them and set ERROR_HANDLE.
    for (const uint32_t stale : {first, first + 0x20000u, 0u, 0xFFFFu, sample ^ 0x10000u})
        for (const Call& c : calls)
        {
            EXPECT_FALSE(c.call(stale)) << c.name << " " << stale;
            EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE) << c.name;
        }
    // A channel is not a sample, nor the other way round.
    EXPECT_FALSE(SampleFree(other));
    // A channel handle yields no channel when used as a sample.
    EXPECT_EQ(SampleGetChannel(other, false), 0u);
    EXPECT_FALSE(ChannelPlay(sample, true));

    const std::vector<float> mix = Render(10);
    EXPECT_NEAR(mix[0], 1.0f, 1e-6f); // eight at 0.5, clipped
    // None of the failed calls stopped or changed any live channel.
    for (HCHANNEL h : live) EXPECT_EQ(ChannelIsActive(h), ACTIVE_PLAYING);
}

TEST_F(AudioLayerTest, SampleFreeEndsItsPlaybacks)
{
    const HSAMPLE sample = Load(ko::tools::MakeWav16(std::vector<int16_t>(1000, 1000), 44100, 1));
    const HCHANNEL channel = SampleGetChannel(sample, false);
    ASSERT_TRUE(ChannelPlay(channel, true));
    // Freeing the sample succeeds while its channel is still playing.
    ASSERT_TRUE(SampleFree(sample));
    // The channel is then reported stopped, and its handle is stale, so the query sets
    // ERROR_HANDLE.
    EXPECT_EQ(ChannelIsActive(channel), ACTIVE_STOPPED);
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
    // Nothing of the freed sample reaches the mix.
    EXPECT_EQ(ko::test::PeakLevel(Render(100)), 0.0f);
}

// Several voices of every kind, with changes at frames 5000 and 12000: the same calls give the same
// samples however the frames are cut into pieces (the pieces must end at the change frames).
std::vector<float> MixScript(const std::vector<std::vector<uint8_t>>& files,
                             const std::vector<uint32_t>& pieces)
{
    // A fresh library, so the voices are summed in the same order.
    Free();
    // The library is reinitialized with output at 44100 Hz.
    Init(1, 44100, 0, nullptr, nullptr);
    CCaptureAudioOutput* capture = ScopedCaptureOutput::Output();
    // Frames captured earlier are cleared, so the return holds only this script's frames.
    capture->Clear();
    const HSAMPLE a = SampleLoad(true, files[0].data(), 0, uint32_t(files[0].size()), 8, 0);
    const HSAMPLE b = SampleLoad(true, files[1].data(), 0, uint32_t(files[1].size()), 8, 0);
    const HSTREAM s = StreamCreateFile(true, files[2].data(), 0, files[2].size(), 0);
    // The push stream takes stereo floats at 48000 Hz with no callback.
    const HSTREAM push = StreamCreate(48000, 2, SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
    const HCHANNEL ca = SampleGetChannel(a, false), cb = SampleGetChannel(b, false);
    // Sample a (22,050 Hz data) plays at 30000 Hz, so it is resampled.
    ChannelSetAttribute(ca, ATTRIB_FREQ, 30000);
    ChannelSetAttribute(cb, ATTRIB_PAN, -0.3f);
    ChannelFlags(cb, SAMPLE_LOOP, SAMPLE_LOOP);
    ChannelFlags(s, SAMPLE_LOOP, SAMPLE_LOOP);
    ChannelSetAttribute(s, ATTRIB_FREQ, 61000);
    const std::vector<float> tone = ko::test::SineFloat(300, 48000, 20000, 0.3, 2);
    // 20000 tone frames × 2 channels; the byte count is floats × 4.
    StreamPutData(push, tone.data(), uint32_t(tone.size() * 4));
    for (uint32_t h : {ca, cb, s, push}) ChannelPlay(h, true);
    uint32_t total = 0;
    // The changes run only when the running total equals 5000 or 12000 exactly; a piece that
    // stepped over either frame would skip that change.
    for (uint32_t n : pieces)
    {
        capture->RenderFrames(n);
        total += n;
        if (total == 5000)
        {
            ChannelSetAttribute(cb, ATTRIB_VOL, 0.3f);
            ChannelSetAttribute(s, ATTRIB_PAN, 0.7f);
        }
        if (total == 12000) ChannelSetAttribute(ca, ATTRIB_FREQ, 11025);
    }
    SampleFree(a);
    SampleFree(b);
    StreamFree(s);
    StreamFree(push);
    // The result is the interleaved stereo samples of all rendered frames.
    return capture->GetSamples();
}

TEST_F(AudioLayerTest, MixingInPiecesEqualsOneMix)
{
    const std::vector<std::vector<uint8_t>> files = {
        ko::tools::MakeWav16(Ramp(3000), 22050, 1),
        ko::tools::MakeWav16(Ramp(777, 2), 48000, 2),
        ko::tools::MakeWav16(ko::test::SinePcm16(500, 32000, 5000, 0.4, 2), 32000, 2),
    };
    // The pieces 5000, 7000 and 8000 end on both change frames and total 20000.
    const std::vector<float> whole = MixScript(files, {5000, 7000, 8000});
    // 20000 stereo frames give 40000 floats.
    ASSERT_EQ(whole.size(), 40000u);
    EXPECT_GT(ko::test::PeakLevel(whole), 0.1f);

    // A fixed seed makes the cut the same on every run.
    std::mt19937 random(7);
    std::vector<uint32_t> pieces;
    uint32_t at = 0;
    while (at < 20000)
    {
        // Each piece is 1 to 1500 frames long, cut to what remains of the 20000.
        uint32_t n = std::min<uint32_t>(1 + random() % 1500, 20000 - at);
        for (uint32_t cut : {5000u, 12000u})
            if (at < cut && at + n > cut) n = cut - at;
        pieces.push_back(n);
        at += n;
    }
    // The floats must be exactly equal to the one-mix result, not merely close.
    EXPECT_EQ(MixScript(files, pieces), whole);
}

} // namespace
