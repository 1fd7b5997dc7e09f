// Sound files the library takes and refuses: every WAV layout, Ogg Vorbis (chained too), and damaged or
// odd files, including seeded mutations of good ones.
#include "platform/audio/Audio.h"
#include "platform/audio/AudioDecoder.h"

#include "SoundWriters.h"
#include "support/AudioCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace ko::platform::audio;
using ko::tools::WavLayout;

namespace
{

class AudioDecoderTest : public ::testing::Test
{
protected:
    // The library is set up for each test and freed after it, so no handle carries over to the
    // next test.
    void SetUp() override { ASSERT_TRUE(Init(1, 44100, 0, nullptr, nullptr)); }
    void TearDown() override { Free(); }

    // The library's verdict on a file as a sample and as a stream: 0 when both take it.
    static int Verdict(const std::vector<uint8_t>& file)
    {
        // Loads the same bytes once as a sample and once as a stream, reading the error code after
        // each; the two codes must agree, and any handle made is freed before returning.
        const HSAMPLE sample = SampleLoad(true, file.data(), 0, uint32_t(file.size()), 8, 0);
        const int sampleError = ErrorGetCode();
        const HSTREAM stream = StreamCreateFile(true, file.data(), 0, file.size(), 0);
        const int streamError = ErrorGetCode();
        EXPECT_EQ(sampleError, streamError);
        if (sample) SampleFree(sample);
        if (stream) StreamFree(stream);
        // Only both handles give ERROR_OK; otherwise the sample's error code is the verdict.
        return sample && stream ? ERROR_OK : sampleError;
    }

    // Held for the whole test; the mutation test renders its playing channels through
    // ScopedCaptureOutput::Output().
    ko::test::ScopedCaptureOutput scope;
};

// Little-endian, width bytes a value: Bytes({0xE000}, 2) gives 00 E0, and width 3 keeps the low
// three bytes.
std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> values, int width)
{
    std::vector<uint8_t> out;
    for (uint32_t v : values)
        for (int i = 0; i < width; ++i) out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

// Each float's bit pattern is written low byte first, as a WAV file stores float samples.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> out;
    for (float f : values)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(bits >> (8 * i)));
    }
    return out;
}

std::vector<uint8_t> DoubleBytes(std::initializer_list<double> values)
{
    std::vector<uint8_t> out;
    for (double d : values)
    {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        for (int i = 0; i < 8; ++i) out.push_back(uint8_t(bits >> (8 * i)));
    }
    return out;
}

WavLayout Layout(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, bool extensible = false)
{
    WavLayout layout;
    layout.formatTag = tag;
    layout.channels = channels;
    layout.rate = rate;
    layout.bits = bits;
    layout.extensible = extensible;
    return layout;
}

TEST_F(AudioDecoderTest, EveryWavLayoutDecodesToTheSameValues)
{
    // Each file holds 0.5 and -0.25 in its own encoding.
    struct Case
    {
        const char* name;
        WavLayout layout;
        std::vector<uint8_t> data;
    };
    // Every case holds 0.5 and -0.25: unsigned 8-bit 192 = 128 + 64 and 96 = 128 - 32, 16-bit
    // 0x4000 = 16384 and 0xE000 = -8192, wider formats the same in their top bits; the extensible
    // cases also try rates 192000 and 1.
    const Case cases[] = {
        {"pcm 8", Layout(1, 1, 8000, 8), {192, 96}},
        {"pcm 16", Layout(1, 1, 8000, 16), Bytes({0x4000, 0xE000}, 2)},
        {"pcm 24", Layout(1, 1, 8000, 24), Bytes({0x400000, 0xE00000}, 3)},
        {"pcm 32", Layout(1, 1, 8000, 32), Bytes({0x40000000u, 0xE0000000u}, 4)},
        {"float 32", Layout(3, 1, 8000, 32), FloatBytes({0.5f, -0.25f})},
        {"float 64", Layout(3, 1, 8000, 64), DoubleBytes({0.5, -0.25})},
        {"extensible pcm 16", Layout(1, 1, 8000, 16, true), Bytes({0x4000, 0xE000}, 2)},
        {"extensible pcm 24", Layout(1, 1, 192000, 24, true), Bytes({0x400000, 0xE00000}, 3)},
        {"extensible float", Layout(3, 1, 1, 32, true), FloatBytes({0.5f, -0.25f})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = ko::tools::MakeWav(c.layout, c.data);
        DecodedSample sample;
        int error = -1;
        ASSERT_TRUE(DecodeWholeSample(file.data(), file.size(), kMaxSampleBytes, sample, error)) << error;
        EXPECT_EQ(sample.format.rate, c.layout.rate);
        ASSERT_EQ(sample.pcm.size(), 2u);
        EXPECT_EQ(sample.pcm[0], 16384);
        EXPECT_EQ(sample.pcm[1], -8192);

        std::unique_ptr<IAudioDecoder> stream = OpenAudioDecoder(file.data(), file.size(), error);
        ASSERT_NE(stream, nullptr);
        // Prefilled with 9, so reading only two of the four frames shows where the decoder
        // stopped.
        float frames[4] = {9, 9, 9, 9};
        EXPECT_EQ(stream->Read(frames, 4), 2u);
        EXPECT_NEAR(frames[0], 0.5f, 1e-6f);
        EXPECT_NEAR(frames[1], -0.25f, 1e-6f);
        EXPECT_EQ(Verdict(file), ERROR_OK);
    }
}

TEST_F(AudioDecoderTest, NonFiniteFloatSamplesBecomeSilence)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<uint8_t> file =
        ko::tools::MakeWav(Layout(3, 2, 8000, 32), FloatBytes({std::nanf(""), inf, -inf, 0.5f}));
    DecodedSample sample;
    int error = -1;
    ASSERT_TRUE(DecodeWholeSample(file.data(), file.size(), kMaxSampleBytes, sample, error));
    // NaN and both infinities become 0 rather than clamping; 0.5 still gives 16384.
    EXPECT_EQ(sample.pcm, (std::vector<int16_t>{0, 0, 0, 16384}));
    std::unique_ptr<IAudioDecoder> stream = OpenAudioDecoder(file.data(), file.size(), error);
    float frames[4];
    // The file is stereo, so two frames fill four floats; the first three, from NaN and the
    // infinities, must be silence.
    ASSERT_EQ(stream->Read(frames, 2), 2u);
    EXPECT_EQ(frames[0], 0.0f);
    EXPECT_EQ(frames[1], 0.0f);
    EXPECT_EQ(frames[2], 0.0f);
    const std::vector<uint8_t> doubles =
        ko::tools::MakeWav(Layout(3, 1, 8000, 64), DoubleBytes({std::nan(""), 1e300, -0.5}));
    ASSERT_TRUE(DecodeWholeSample(doubles.data(), doubles.size(), kMaxSampleBytes, sample, error));
    // 1e300 is finite and clamps to 32767, while -0.5 gives -16384.
    EXPECT_EQ(sample.pcm, (std::vector<int16_t>{0, 32767, -16384}));
}

// A good 16-bit mono WAV with the given edit applied to its bytes.
std::vector<uint8_t> EditedWav(const std::function<void(std::vector<uint8_t>&)>& edit)
{
    // 100 samples at 16 bits make 200 data bytes after the 44-byte header.
    std::vector<uint8_t> file = ko::tools::MakeWav16(ko::test::SinePcm16(440, 8000, 100), 8000, 1);
    edit(file);
    return file;
}

void PutU32At(std::vector<uint8_t>& file, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
}

TEST_F(AudioDecoderTest, DamagedAndOddFilesAreRefusedWithTheirReason)
{
    // A plain WAV here: "RIFF" size "WAVE", "fmt " 16 at 12, the format from 20, "data" at 36, bytes at 44.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        int error;
    };
    const std::vector<uint8_t> good = EditedWav([](std::vector<uint8_t>&) {});
    // Offsets follow the layout comment above: 40 is the data size, 16 the format size, 32 the
    // block size, 22 the channels, 24 the rate and 20 the format tag; 199 - 2 = 197 data bytes is
    // not a whole number of 2-byte frames.
    const Case cases[] = {
        {"no bytes", {}, ERROR_EMPTY},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, ERROR_FORMAT},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12), ERROR_FILEDATA},
        {"truncated data", std::vector<uint8_t>(good.begin(), good.end() - 11), ERROR_FILEDATA},
        {"cut in the format", std::vector<uint8_t>(good.begin(), good.begin() + 30), ERROR_FILEDATA},
        {"data larger than the file", EditedWav([](auto& f) { PutU32At(f, 40, 0x7FFFFFF0u); }),
         ERROR_FILEDATA},
        {"format chunk larger than the file", EditedWav([](auto& f) { PutU32At(f, 16, 0xFFFFFFF0u); }),
         ERROR_FILEDATA},
        {"short format chunk", EditedWav([](auto& f) { PutU32At(f, 16, 14); }), ERROR_FILEDATA},
        {"no data chunk", EditedWav([](auto& f) { std::memcpy(&f[36], "junk", 4); }), ERROR_FILEDATA},
        {"block size off", EditedWav([](auto& f) { f[32] = 4; }), ERROR_FILEDATA},
        {"data not whole frames", EditedWav([](auto& f) { PutU32At(f, 40, 199 - 2); }), ERROR_FILEDATA},
        {"empty data", ko::tools::MakeWav(Layout(1, 1, 8000, 16), {}), ERROR_EMPTY},
        {"three channels", ko::tools::MakeWav(Layout(1, 3, 8000, 16), std::vector<uint8_t>(12)),
         ERROR_FORMAT},
        {"no channels", EditedWav([](auto& f) { f[22] = 0; }), ERROR_FORMAT},
        {"rate 0", EditedWav([](auto& f) { PutU32At(f, 24, 0); }), ERROR_FORMAT},
        {"rate above 192 kHz", EditedWav([](auto& f) { PutU32At(f, 24, 192001); }), ERROR_FORMAT},
        {"12 bits", ko::tools::MakeWav(Layout(1, 1, 8000, 12), std::vector<uint8_t>(6)), ERROR_FORMAT},
        {"float 16", ko::tools::MakeWav(Layout(3, 1, 8000, 16), std::vector<uint8_t>(4)), ERROR_FORMAT},
        {"ADPCM", EditedWav([](auto& f) { f[20] = 2; }), ERROR_FORMAT},
        {"mu-law", EditedWav([](auto& f) { f[20] = 7; }), ERROR_FORMAT},
        {"extensible of unknown kind",
         []
         {
             std::vector<uint8_t> f =
                 ko::tools::MakeWav(Layout(1, 1, 8000, 16, true), std::vector<uint8_t>(4));
             f[20 + 24 + 5] ^= 0x55; // inside the sub-format GUID
             return f;
         }(),
         ERROR_FORMAT},
        // libvorbisfile finds no Vorbis stream in what is there.
        {"Ogg signature only", {'O', 'g', 'g', 'S', 0, 2, 0, 0}, ERROR_FORMAT},
    };
    // Each case must also give the same error as a sample and as a stream, checked inside Verdict.
    for (const Case& c : cases) EXPECT_EQ(Verdict(c.file), c.error) << c.name;
    EXPECT_EQ(Verdict(good), ERROR_OK);
}

TEST_F(AudioDecoderTest, ASampleAboveTheSizeLimitIsRefused)
{
    // The WAV's 1000 samples of 16 bits make 2000 bytes, just over the 1998-byte limit; both files
    // fit within 16000.
    const std::vector<uint8_t> wav = ko::tools::MakeWav16(std::vector<int16_t>(1000, 5), 8000, 1);
    const std::vector<uint8_t> ogg =
        ko::tools::EncodeOggVorbis(ko::test::SineFloat(300, 8000, 8000), 8000, 1);
    for (const std::vector<uint8_t>* file : {&wav, &ogg})
    {
        DecodedSample sample;
        int error = -1;
        EXPECT_FALSE(DecodeWholeSample(file->data(), file->size(), 1998, sample, error));
        EXPECT_EQ(error, ERROR_TOOLARGE);
        EXPECT_TRUE(DecodeWholeSample(file->data(), file->size(), 16000, sample, error)) << error;
    }
}

TEST_F(AudioDecoderTest, ChainedOggPlaysOnOnlyWhenEveryLinkMatchesTheFirst)
{
    const std::vector<uint8_t> a =
        ko::tools::EncodeOggVorbis(ko::test::SineFloat(300, 22050, 11025), 22050, 1, 0.3f, 1);
    const std::vector<uint8_t> b =
        ko::tools::EncodeOggVorbis(ko::test::SineFloat(600, 22050, 22050), 22050, 1, 0.3f, 2);
    const std::vector<uint8_t> c =
        ko::tools::EncodeOggVorbis(ko::test::SineFloat(600, 44100, 22050), 44100, 1, 0.3f, 3);
    const std::vector<uint8_t> d =
        ko::tools::EncodeOggVorbis(ko::test::SineFloat(600, 22050, 22050, 0.5, 2), 22050, 2, 0.3f, 4);
    // same joins links of equal rate and channel count; otherRate and otherChannels append a link
    // that differs from the first in rate or in channels.
    std::vector<uint8_t> same = a;
    same.insert(same.end(), b.begin(), b.end());
    std::vector<uint8_t> otherRate = a;
    otherRate.insert(otherRate.end(), c.begin(), c.end());
    std::vector<uint8_t> otherChannels = a;
    otherChannels.insert(otherChannels.end(), d.begin(), d.end());

    EXPECT_EQ(Verdict(same), ERROR_OK);
    EXPECT_EQ(Verdict(otherRate), ERROR_FORMAT);
    EXPECT_EQ(Verdict(otherChannels), ERROR_FORMAT);
    DecodedSample sample;
    int error = -1;
    ASSERT_TRUE(DecodeWholeSample(same.data(), same.size(), kMaxSampleBytes, sample, error));
    // 11025 + 22050 frames: the second link's frames follow the first's.
    EXPECT_EQ(sample.format.frames, 11025u + 22050u);
    // From the first link on.
    EXPECT_NEAR(
        ko::test::EstimatePitch(std::vector<float>(sample.pcm.begin(), sample.pcm.begin() + 10000), 22050),
        300.0, 1.0);

    // Encoding no samples still yields bytes but nothing to play, hence ERROR_EMPTY; the first 60
    // bytes of a alone are refused as ERROR_FORMAT.
    const std::vector<uint8_t> empty = ko::tools::EncodeOggVorbis({}, 22050, 1);
    ASSERT_FALSE(empty.empty());
    EXPECT_EQ(Verdict(empty), ERROR_EMPTY);
    EXPECT_EQ(Verdict(std::vector<uint8_t>(a.begin(), a.begin() + 60)), ERROR_FORMAT);
}

// Random damage to good files: every result is a handle or a refusal, and what does load plays.
TEST_F(AudioDecoderTest, SeededMutationsOfAWavAndAnOggAreSafe)
{
    const std::vector<uint8_t> wav =
        ko::tools::MakeWav16(ko::test::SinePcm16(440, 22050, 2000, 0.5, 2), 22050, 2);
    const std::vector<uint8_t> ogg =
        ko::tools::EncodeOggVorbis(ko::test::SineFloat(440, 22050, 6000, 0.5, 2), 22050, 2, 0.2f);
    ko::platform::audio::CCaptureAudioOutput* capture = ko::test::ScopedCaptureOutput::Output();
    // A fixed seed makes every round's damage the same on each run, so a failing round can be
    // replayed.
    std::mt19937 random(20240611);
    int loaded = 0;
    for (int round = 0; round < 400; ++round)
    {
        // Odd rounds damage a fresh copy of the Ogg, even rounds one of the WAV.
        std::vector<uint8_t> file = round % 2 ? ogg : wav;
        const int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits; ++e)
        {
            // The headers matter most, so they get most of the damage.
            const size_t span = random() % 3 == 0 ? file.size() : std::min<size_t>(file.size(), 200);
            file[random() % span] = uint8_t(random());
        }
        // One round in four also truncates to a random shorter length, possibly to nothing.
        if (random() % 4 == 0) file.resize(random() % file.size());
        const HSAMPLE sample = SampleLoad(true, file.data(), 0, uint32_t(file.size()), 8, 0);
        const HSTREAM stream = StreamCreateFile(true, file.data(), 0, file.size(), 0);
        if (sample)
        {
            ChannelPlay(SampleGetChannel(sample, false), true);
            ++loaded;
        }
        if (stream) ChannelPlay(stream, true);
        // Rendering 3000 frames runs whatever loaded through its decoder before the capture is
        // cleared for the next round.
        capture->RenderFrames(3000);
        capture->Clear();
        if (sample) SampleFree(sample);
        if (stream) StreamFree(stream);
    }
    // At least one damaged file must still load, so the playing path is exercised.
    EXPECT_GT(loaded, 0);
}

} // namespace
