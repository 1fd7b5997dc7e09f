// The audio layer's speed beside peers run on the same data in the same process:
// - mixing 32 and 128 looping voices (half mono 22,050 Hz, half stereo 48 kHz, each with its own speed,
//   volume and pan) for 10 s at 44.1 kHz, as times real time, against OpenAL Soft's loopback device
//   with its linear resampler and HRTF off; neither may put out silence;
// - Ogg Vorbis decoding through our sample and stream paths against plain ov_read, in MB/s of 16-bit
//   output.
#include "platform/audio/Audio.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/headless/NullAudioOutput.h"

#include "SoundWriters.h"

#include <benchmark/benchmark.h>

#ifdef KO_HAVE_OPENAL
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#endif

#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace audio = ko::platform::audio;

namespace
{

constexpr uint32_t kMixRate = 44100;
constexpr uint32_t kSeconds = 10;
constexpr uint32_t kChunk = 1024; // frames per render call, as a device asks

// ---- the shared voices ----

struct Buffers
{
    std::vector<int16_t> mono22;   // 1 s, 22,050 Hz
    std::vector<int16_t> stereo48; // 1 s, 48 kHz
    std::vector<uint8_t> monoWav, stereoWav;
};

const Buffers& SharedBuffers()
{
    static Buffers b;
    if (b.mono22.empty())
    {
        for (uint32_t i = 0; i < 22050; ++i)
            b.mono22.push_back(int16_t(9000 * std::sin(2 * M_PI * 330 * i / 22050.0) +
                                       3000 * std::sin(2 * M_PI * 1210 * i / 22050.0)));
        for (uint32_t i = 0; i < 48000; ++i)
        {
            b.stereo48.push_back(int16_t(8000 * std::sin(2 * M_PI * 220 * i / 48000.0)));
            b.stereo48.push_back(int16_t(8000 * std::sin(2 * M_PI * 277 * i / 48000.0)));
        }
        b.monoWav = ko::tools::MakeWav16(b.mono22, 22050, 1);
        b.stereoWav = ko::tools::MakeWav16(b.stereo48, 48000, 2);
    }
    return b;
}

// Voice i: its buffer, speed, volume and pan, the same for both mixers.
struct VoiceSetup
{
    bool stereo;
    float speed, volume, pan;
};

VoiceSetup Voice(int i, int count)
{
    VoiceSetup v;
    v.stereo = i % 2 == 1;
    v.speed = 0.75f + 0.5f * float((i * 37) % 101) / 100.0f;
    // Quiet enough that the sum rarely clips, loud enough to be heard.
    v.volume = (0.3f + 0.7f * float((i * 53) % 97) / 96.0f) * 4.0f / float(count);
    v.pan = -1.0f + 2.0f * float((i * 71) % 89) / 88.0f;
    return v;
}

// The loudness of what a mixer put out, to refuse a silent run.
struct Loudness
{
    double sum = 0;
    uint64_t count = 0;
    void Add(const float* frames, uint32_t n)
    {
        for (uint32_t i = 0; i < n * 2; i += 64)
            sum += double(frames[i]) * frames[i]; // a sparse look suffices
        count += (n * 2 + 63) / 64;
    }
    double Rms() const { return count ? std::sqrt(sum / double(count)) : 0.0; }
};

void ReportRealTime(benchmark::State& state, const Loudness& loudness)
{
    state.counters["x_realtime"] =
        benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rms"] = loudness.Rms();
    if (loudness.Rms() < 1e-3) state.SkipWithError("the mix is silent");
}

// ---- our mixer ----

class MeasuringOutput : public audio::CNullAudioOutput
{
public:
    const char* GetName() const override { return "bench"; }
    Loudness loudness;

protected:
    void OnFrames(const float* frames, uint32_t count) override { loudness.Add(frames, count); }
};

void Ours_Mix(benchmark::State& state)
{
    const int count = int(state.range(0));
    const Buffers& b = SharedBuffers();
    audio::SetAudioOutputFactoryForTests(
        [] { return std::unique_ptr<audio::CAudioOutput>(new MeasuringOutput()); });
    audio::Init(1, kMixRate, 0, nullptr, nullptr);
    MeasuringOutput* output = static_cast<MeasuringOutput*>(audio::GetAudioOutputForTests());
    const audio::HSAMPLE mono =
        audio::SampleLoad(true, b.monoWav.data(), 0, uint32_t(b.monoWav.size()), 8, 0);
    const audio::HSAMPLE stereo =
        audio::SampleLoad(true, b.stereoWav.data(), 0, uint32_t(b.stereoWav.size()), 8, 0);
    // Eight playbacks per sample at most: more voices take more samples of the same data.
    std::vector<audio::HSAMPLE> samples;
    for (int i = 0; i < count; ++i)
    {
        const VoiceSetup v = Voice(i, count);
        audio::HSAMPLE sample = v.stereo ? stereo : mono;
        if (i >= 16)
        {
            const std::vector<uint8_t>& file = v.stereo ? b.stereoWav : b.monoWav;
            sample = audio::SampleLoad(true, file.data(), 0, uint32_t(file.size()), 8, 0);
            samples.push_back(sample);
        }
        const audio::HCHANNEL channel = audio::SampleGetChannel(sample, false);
        audio::ChannelSetAttribute(channel, audio::ATTRIB_FREQ, (v.stereo ? 48000.0f : 22050.0f) * v.speed);
        audio::ChannelSetAttribute(channel, audio::ATTRIB_VOL, v.volume);
        audio::ChannelSetAttribute(channel, audio::ATTRIB_PAN, v.pan);
        audio::ChannelFlags(channel, audio::SAMPLE_LOOP, audio::SAMPLE_LOOP);
        audio::ChannelPlay(channel, true);
    }
    for (auto _ : state)
        for (uint32_t done = 0; done < kMixRate * kSeconds; done += kChunk) output->RenderFrames(kChunk);
    ReportRealTime(state, output->loudness);
    audio::Free();
    audio::SetAudioOutputFactoryForTests(nullptr);
}

#ifdef KO_HAVE_OPENAL
// ---- OpenAL Soft on its loopback device ----

void OpenAL_Mix(benchmark::State& state)
{
    const int count = int(state.range(0));
    const Buffers& b = SharedBuffers();
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !render)
    {
        state.SkipWithError("no loopback device");
        return;
    }
    ALCdevice* device = openLoopback(nullptr);
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 ALCint(kMixRate),
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 ALC_MONO_SOURCES,
                                 256,
                                 ALC_STEREO_SOURCES,
                                 256,
                                 0};
    ALCcontext* context = device ? alcCreateContext(device, attributes) : nullptr;
    if (!context || !alcMakeContextCurrent(context))
    {
        state.SkipWithError("no OpenAL context");
        return;
    }
    alDistanceModel(AL_NONE);
    auto resamplerName = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
    ALint linear = -1;
    ALint resamplers = 0;
    alGetIntegerv(AL_NUM_RESAMPLERS_SOFT, &resamplers);
    for (ALint i = 0; resamplerName && i < resamplers; ++i)
    {
        const std::string name = resamplerName(AL_RESAMPLER_NAME_SOFT, i);
        if (name.find("Linear") != std::string::npos) linear = i;
    }
    ALuint buffers[2];
    alGenBuffers(2, buffers);
    alBufferData(buffers[0], AL_FORMAT_MONO16, b.mono22.data(), ALsizei(b.mono22.size() * 2), 22050);
    alBufferData(buffers[1], AL_FORMAT_STEREO16, b.stereo48.data(), ALsizei(b.stereo48.size() * 2), 48000);
    std::vector<ALuint> sources(count);
    alGenSources(count, sources.data());
    for (int i = 0; i < count; ++i)
    {
        const VoiceSetup v = Voice(i, count);
        const ALuint s = sources[i];
        alSourcei(s, AL_BUFFER, ALint(buffers[v.stereo ? 1 : 0]));
        alSourcei(s, AL_LOOPING, AL_TRUE);
        alSourcef(s, AL_PITCH, v.speed);
        alSourcef(s, AL_GAIN, v.volume);
        // Pan as a direction in front of the listener.
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(s, AL_POSITION, v.pan, 0.0f, -std::sqrt(1.0f - v.pan * v.pan));
        if (linear >= 0) alSourcei(s, AL_SOURCE_RESAMPLER_SOFT, linear);
        alSourcePlay(s);
    }
    if (alGetError() != AL_NO_ERROR || linear < 0)
    {
        state.SkipWithError("OpenAL set-up failed");
        return;
    }
    std::vector<float> chunk(kChunk * 2);
    Loudness loudness;
    for (auto _ : state)
        for (uint32_t done = 0; done < kMixRate * kSeconds; done += kChunk)
        {
            render(device, chunk.data(), kChunk);
            loudness.Add(chunk.data(), kChunk);
        }
    ReportRealTime(state, loudness);
    alDeleteSources(count, sources.data());
    alDeleteBuffers(2, buffers);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(OpenAL_Mix)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(Ours_Mix)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

// ---- Ogg Vorbis decoding ----

// 20 s of stereo music-like sound at 44.1 kHz.
const std::vector<uint8_t>& Ogg()
{
    static std::vector<uint8_t> file;
    if (file.empty())
    {
        std::vector<float> frames;
        uint32_t noise = 1;
        for (uint32_t i = 0; i < 44100 * 20; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            const double t = double(i) / 44100;
            const float n = float(int32_t(noise) / 2147483648.0) * 0.05f;
            frames.push_back(float(0.3 * std::sin(2 * M_PI * 220 * t) * std::sin(M_PI * t)) + n);
            frames.push_back(float(0.3 * std::sin(2 * M_PI * 330 * t) * std::cos(M_PI * t)) - n);
        }
        file = ko::tools::EncodeOggVorbis(frames, 44100, 2, 0.4f);
    }
    return file;
}

constexpr double kOggBytes = 44100.0 * 20 * 2 * 2; // 16-bit output of the whole file

void ReportDecode(benchmark::State& state, uint64_t bytes)
{
    state.counters["MB/s"] =
        benchmark::Counter(kOggBytes / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
    if (double(bytes) < kOggBytes * 0.99) state.SkipWithError("short decode");
}

struct Memory
{
    const uint8_t* data;
    size_t size, at;
};

void Plain_OvRead(benchmark::State& state)
{
    const std::vector<uint8_t>& file = Ogg();
    std::vector<char> buffer(4096 * 4);
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        Memory m{file.data(), file.size(), 0};
        const ov_callbacks callbacks = {[](void* p, size_t s, size_t n, void* u) -> size_t
                                        {
                                            Memory& m = *static_cast<Memory*>(u);
                                            const size_t k = std::min(n, (m.size - m.at) / s);
                                            std::memcpy(p, m.data + m.at, k * s);
                                            m.at += k * s;
                                            return k;
                                        },
                                        [](void* u, ogg_int64_t offset, int whence) -> int
                                        {
                                            Memory& m = *static_cast<Memory*>(u);
                                            const ogg_int64_t base = whence == SEEK_SET ? 0
                                                                     : whence == SEEK_CUR
                                                                         ? ogg_int64_t(m.at)
                                                                         : ogg_int64_t(m.size);
                                            if (base + offset < 0 || base + offset > ogg_int64_t(m.size))
                                                return -1;
                                            m.at = size_t(base + offset);
                                            return 0;
                                        },
                                        nullptr,
                                        [](void* u) -> long { return long(static_cast<Memory*>(u)->at); }};
        OggVorbis_File vf;
        ov_open_callbacks(&m, &vf, nullptr, 0, callbacks);
        int link = 0;
        long n;
        bytes = 0;
        while ((n = ov_read(&vf, buffer.data(), int(buffer.size()), 0, 2, 1, &link)) > 0)
            bytes += uint64_t(n);
        ov_clear(&vf);
        benchmark::DoNotOptimize(buffer.data());
    }
    ReportDecode(state, bytes);
}

void Ours_DecodeSample(benchmark::State& state)
{
    const std::vector<uint8_t>& file = Ogg();
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        audio::DecodedSample sample;
        int error = 0;
        audio::DecodeWholeSample(file.data(), file.size(), audio::kMaxSampleBytes, sample, error);
        bytes = sample.pcm.size() * 2;
        benchmark::DoNotOptimize(sample.pcm.data());
    }
    ReportDecode(state, bytes);
}

void Ours_DecodeStream(benchmark::State& state)
{
    const std::vector<uint8_t>& file = Ogg();
    std::vector<float> buffer(4096 * 2);
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        int error = 0;
        std::unique_ptr<audio::IAudioDecoder> decoder =
            audio::OpenAudioDecoder(file.data(), file.size(), error);
        uint32_t n;
        bytes = 0;
        while ((n = decoder->Read(buffer.data(), 4096)) > 0) bytes += uint64_t(n) * 4;
        benchmark::DoNotOptimize(buffer.data());
    }
    ReportDecode(state, bytes);
}

BENCHMARK(Plain_OvRead)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_DecodeSample)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_DecodeStream)->Unit(benchmark::kMillisecond);

// Collects the rates while printing as usual, for the ratio table at the end.
class RateReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            for (const char* counter : {"x_realtime", "MB/s"})
            {
                auto it = run.counters.find(counter);
                if (it != run.counters.end() && !run.error_occurred)
                    m_Rates[run.benchmark_name()] = it->second.value;
            }
    }
    std::map<std::string, double> m_Rates;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto rate = [&](const std::string& name)
    { return reporter.m_Rates.count(name) ? reporter.m_Rates[name] : 0.0; };
    std::printf("\n%-22s %12s %12s %8s %8s\n", "case", "ours", "peer", "ratio", "target");
    for (const char* voices : {"32", "128"})
    {
        const double ours = rate(std::string("Ours_Mix/") + voices),
                     peer = rate(std::string("OpenAL_Mix/") + voices);
        std::printf("%-22s %11.1fx %11.1fx %8.2f %8s\n", (std::string("mix ") + voices + " voices").c_str(),
                    ours, peer, peer > 0 ? ours / peer : 0.0, ">= 1.00");
    }
    const double plain = rate("Plain_OvRead");
    for (const char* path : {"Ours_DecodeSample", "Ours_DecodeStream"})
        std::printf("%-22s %12.1f %12.1f %8.2f %8s\n", path + 5, rate(path), plain,
                    plain > 0 ? rate(path) / plain : 0.0, ">= 0.95");
    benchmark::Shutdown();
    return 0;
}
