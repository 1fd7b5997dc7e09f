// The audio layer's speed beside peers run on the same data in the same process:
// - mixing 32 and 128 looping voices (half mono 22,050 Hz, half stereo 48 kHz, each with its own speed,
//   volume and pan) for 10 s at 44.1 kHz, as times real time, against OpenAL Soft's loopback device
//   with its linear resampler and HRTF off; neither may put out silence;
// - Ogg Vorbis decoding through our sample and stream paths against plain ov_read, in MB/s of 16-bit
//   output.
// The two sides take turns second by second (or file by file) inside one benchmark, each timed on its
// own, so a busy machine slows both alike and the ratio holds.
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
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace audio = ko::platform::audio;

namespace
{

// Both mixers render at this rate, and RenderSecond produces exactly kMixRate frames, so one call
// is one second of output.
constexpr uint32_t kMixRate = 44100;
// Each benchmark iteration renders this many seconds from every mixer, which is how Mix converts
// iterations into seconds of audio.
constexpr uint32_t kSeconds = 10;
// A second splits into 43 full chunks and a last one of 44100 - 43 * 1024 = 68 frames.
constexpr uint32_t kChunk = 1024; // frames per render call, as a device asks

// ---- the shared voices ----

struct Buffers
{
    std::vector<int16_t> mono22;   // 1 s, 22,050 Hz
    std::vector<int16_t> stereo48; // 1 s, 48 kHz
    // The same PCM wrapped as WAV files, for our SampleLoad; OpenAL receives the raw PCM buffers
    // instead.
    std::vector<uint8_t> monoWav, stereoWav;
};

// Fills the buffers on the first call, detected by mono22 being empty, and returns the same static
// object afterwards, so every mixer plays identical data.
const Buffers& SharedBuffers()
{
    static Buffers b;
    if (b.mono22.empty())
    {
        // Two sines at 330 and 1210 Hz, peaking at no more than 12000, well inside int16.
        for (uint32_t i = 0; i < 22050; ++i)
            b.mono22.push_back(int16_t(9000 * std::sin(2 * M_PI * 330 * i / 22050.0) +
                                       3000 * std::sin(2 * M_PI * 1210 * i / 22050.0)));
        // Interleaved left and right: 48000 frames become 96000 values, with a 220 Hz left channel
        // and a 277 Hz right channel.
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

// Depends only on i and count, so both mixers build the same voices. Example for i = 1, count =
// 32: stereo, speed 0.75 + 0.5 * 37 / 100 = 0.935, volume (0.3 + 0.7 * 53 / 96) * 4 / 32 ≈ 0.086,
// pan -1 + 2 * 71 / 88 ≈ 0.614.
VoiceSetup Voice(int i, int count)
{
    VoiceSetup v;
    // Odd voices are stereo and even voices are mono, giving half of each.
    v.stereo = i % 2 == 1;
    // (i * 37) % 101 lies in 0..100, so the speed lies in 0.75..1.25.
    v.speed = 0.75f + 0.5f * float((i * 37) % 101) / 100.0f;
    // Quiet enough that the sum rarely clips, loud enough to be heard.
    v.volume = (0.3f + 0.7f * float((i * 53) % 97) / 96.0f) * 4.0f / float(count);
    // (i * 71) % 89 lies in 0..88, so the pan covers -1..1.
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
        // Looks at every 64th float of the interleaved buffer (n frames are 2n floats). The count
        // grows by ceil(2n / 64), the number of values visited: 1024 frames give 32, and 68 frames
        // give 3.
        for (uint32_t i = 0; i < n * 2; i += 64)
            sum += double(frames[i]) * frames[i]; // a sparse look suffices
        count += (n * 2 + 63) / 64;
    }
    // Zero when nothing was added, so a mixer that never delivered output counts as silent.
    double Rms() const { return count ? std::sqrt(sum / double(count)) : 0.0; }
};

// A mixer set up with the voices, rendering a second of output at a time.
class Mixer
{
public:
    virtual ~Mixer() {}
    virtual bool Ready() const = 0;
    virtual void RenderSecond() = 0;
    Loudness loudness;
    // Accumulates across all iterations; Mix divides the audio seconds rendered by this total.
    double seconds = 0; // wall time spent rendering
};

// Times one call.
double Timed(const std::function<void()>& f)
{
    // A steady clock, so changes to the wall clock cannot distort a measurement.
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- our mixer ----

class MeasuringOutput : public audio::CNullAudioOutput
{
public:
    const char* GetName() const override { return "bench"; }
    Loudness* loudness = nullptr;

protected:
    // Every block the output renders passes through here, so loudness must be set before the first
    // render, as the OurMixer constructor does.
    void OnFrames(const float* frames, uint32_t count) override { loudness->Add(frames, count); }
};

class OurMixer : public Mixer
{
public:
    explicit OurMixer(int count)
    {
        const Buffers& b = SharedBuffers();
        // The factory must be installed before Init, so that the output Init creates is a
        // MeasuringOutput; the static_cast below relies on this.
        audio::SetAudioOutputFactoryForTests(
            [] { return std::unique_ptr<audio::CAudioOutput>(new MeasuringOutput()); });
        audio::Init(1, kMixRate, 0, nullptr, nullptr);
        m_Output = static_cast<MeasuringOutput*>(audio::GetAudioOutputForTests());
        m_Output->loudness = &loudness;
        // Eight playbacks per sample at most: more voices take more samples of the same data.
        audio::HSAMPLE sample[2] = {0, 0};
        for (int i = 0; i < count; ++i)
        {
            const VoiceSetup v = Voice(i, count);
            // Voices alternate mono and stereo, so a new sample of each kind is loaded at the
            // start of each group of 16 and then serves eight voices. With 128 voices that makes
            // eight mono and eight stereo samples.
            if (i % 16 < 2)
            {
                const std::vector<uint8_t>& file = v.stereo ? b.stereoWav : b.monoWav;
                sample[v.stereo] = audio::SampleLoad(true, file.data(), 0, uint32_t(file.size()), 8, 0);
            }
            const audio::HCHANNEL channel = audio::SampleGetChannel(sample[v.stereo], false);
            // The play rate is the source rate times the speed; voice 1, stereo with speed 0.935,
            // plays at 48000 * 0.935 = 44880 Hz.
            audio::ChannelSetAttribute(channel, audio::ATTRIB_FREQ,
                                       (v.stereo ? 48000.0f : 22050.0f) * v.speed);
            audio::ChannelSetAttribute(channel, audio::ATTRIB_VOL, v.volume);
            audio::ChannelSetAttribute(channel, audio::ATTRIB_PAN, v.pan);
            audio::ChannelFlags(channel, audio::SAMPLE_LOOP, audio::SAMPLE_LOOP);
            // ChannelPlay comes first so it runs for every voice; the mixer counts as ready once
            // any one channel has started.
            m_Ready = audio::ChannelPlay(channel, true) || m_Ready;
        }
    }
    ~OurMixer() override
    {
        // Shuts the audio layer down before removing the factory, the reverse of the set-up order.
        audio::Free();
        audio::SetAudioOutputFactoryForTests(nullptr);
    }
    bool Ready() const override { return m_Ready; }
    void RenderSecond() override
    {
        // The last pass asks only for the frames left, so exactly kMixRate frames are rendered.
        for (uint32_t done = 0; done < kMixRate; done += kChunk)
            m_Output->RenderFrames(std::min(kChunk, kMixRate - done));
    }

private:
    MeasuringOutput* m_Output = nullptr;
    bool m_Ready = false;
};

#ifdef KO_HAVE_OPENAL
// ---- OpenAL Soft on its loopback device ----

class OpenALMixer : public Mixer
{
public:
    // m_Sources is sized up front so alGenSources can write all count names into it.
    explicit OpenALMixer(int count) : m_Sources(count)
    {
        const Buffers& b = SharedBuffers();
        // Fetches the loopback extension by name; if either function is missing, the mixer stays
        // not ready and Mix skips the run.
        auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        m_Render =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!openLoopback || !m_Render) return;
        m_Device = openLoopback(nullptr);
        // Float stereo output at kMixRate with HRTF off, and room for 256 mono and 256 stereo
        // sources, enough for 128 voices; the 0 ends the list.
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
        m_Context = m_Device ? alcCreateContext(m_Device, attributes) : nullptr;
        // Returning here leaves m_Ready false.
        if (!m_Context || !alcMakeContextCurrent(m_Context)) return;
        // With no distance model, a source's position changes only its direction, never its gain.
        alDistanceModel(AL_NONE);
        auto resamplerName = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
        ALint linear = -1, resamplers = 0;
        alGetIntegerv(AL_NUM_RESAMPLERS_SOFT, &resamplers);
        // Keeps the last resampler whose name contains "Linear"; if none is found, or the query
        // function is missing, linear stays -1 and the mixer is not ready.
        for (ALint i = 0; resamplerName && i < resamplers; ++i)
            if (std::string(resamplerName(AL_RESAMPLER_NAME_SOFT, i)).find("Linear") != std::string::npos)
                linear = i;
        alGenBuffers(2, m_Buffers);
        // Sizes are in bytes: 22050 samples * 2 = 44100, and 96000 stereo values * 2 = 192000.
        alBufferData(m_Buffers[0], AL_FORMAT_MONO16, b.mono22.data(), ALsizei(b.mono22.size() * 2), 22050);
        alBufferData(m_Buffers[1], AL_FORMAT_STEREO16, b.stereo48.data(), ALsizei(b.stereo48.size() * 2),
                     48000);
        alGenSources(count, m_Sources.data());
        for (int i = 0; i < count; ++i)
        {
            const VoiceSetup v = Voice(i, count);
            const ALuint s = m_Sources[i];
            alSourcei(s, AL_BUFFER, ALint(m_Buffers[v.stereo ? 1 : 0]));
            alSourcei(s, AL_LOOPING, AL_TRUE);
            alSourcef(s, AL_PITCH, v.speed);
            alSourcef(s, AL_GAIN, v.volume);
            // Pan as a direction in front of the listener.
            alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
            // A unit vector in front of the listener (negative z): pan 0.614 gives x = 0.614 and z
            // ≈ -0.79.
            alSource3f(s, AL_POSITION, v.pan, 0.0f, -std::sqrt(1.0f - v.pan * v.pan));
            if (linear >= 0) alSourcei(s, AL_SOURCE_RESAMPLER_SOFT, linear);
            alSourcePlay(s);
        }
        // alGetError reports the first error raised anywhere during set-up; a linear resampler is
        // also required.
        m_Ready = alGetError() == AL_NO_ERROR && linear >= 0;
        // Two floats per frame, for one chunk of interleaved stereo.
        m_Chunk.resize(kChunk * 2);
    }
    ~OpenALMixer() override
    {
        // Without a context, set-up stopped before any sources or buffers were created.
        if (!m_Context) return;
        alDeleteSources(ALsizei(m_Sources.size()), m_Sources.data());
        alDeleteBuffers(2, m_Buffers);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_Context);
        alcCloseDevice(m_Device);
    }
    bool Ready() const override { return m_Ready; }
    void RenderSecond() override
    {
        for (uint32_t done = 0; done < kMixRate; done += kChunk)
        {
            const uint32_t n = std::min(kChunk, kMixRate - done);
            // Renders n interleaved stereo float frames into m_Chunk.
            m_Render(m_Device, m_Chunk.data(), ALCsizei(n));
            loudness.Add(m_Chunk.data(), n);
        }
    }

private:
    LPALCRENDERSAMPLESSOFT m_Render = nullptr;
    ALCdevice* m_Device = nullptr;
    ALCcontext* m_Context = nullptr;
    ALuint m_Buffers[2] = {0, 0};
    std::vector<ALuint> m_Sources;
    std::vector<float> m_Chunk;
    bool m_Ready = false;
};
#endif

// Ten seconds from each mixer per iteration, a second from one, then a second from the other.
void Mix(benchmark::State& state)
{
    // The voice count comes from the benchmark argument, 32 or 128.
    const int count = int(state.range(0));
    std::vector<std::unique_ptr<Mixer>> mixers;
    mixers.emplace_back(new OurMixer(count));
#ifdef KO_HAVE_OPENAL
    mixers.emplace_back(new OpenALMixer(count));
#endif
    // One mixer that failed set-up skips the whole run, because a lone rate has nothing to compare
    // against.
    for (const auto& mixer : mixers)
        if (!mixer->Ready())
        {
            state.SkipWithError("a mixer could not be set up");
            return;
        }
    // Seconds alternate between the mixers, and each call is timed on its own, so load on the
    // machine hits both alike.
    for (auto _ : state)
        for (uint32_t second = 0; second < kSeconds; ++second)
            for (const auto& mixer : mixers) mixer->seconds += Timed([&] { mixer->RenderSecond(); });
    // For example, 3 iterations make 30 s of audio; if our mixer spent 0.5 s, ours_x_realtime is
    // 60.
    const double audioSeconds = double(kSeconds) * double(state.iterations());
    // Names follow the order of mixers: ours first, then OpenAL.
    const char* names[] = {"ours_x_realtime", "openal_x_realtime"};
    for (size_t i = 0; i < mixers.size(); ++i)
    {
        state.counters[names[i]] = audioSeconds / mixers[i]->seconds;
        // Checked after timing, over everything each mixer put out.
        if (mixers[i]->loudness.Rms() < 1e-3) state.SkipWithError("a mix is silent");
    }
    // OpenAL's time over ours, so a value above 1 means our mixer is faster.
    if (mixers.size() == 2) state.counters["ratio"] = mixers[1]->seconds / mixers[0]->seconds;
}
BENCHMARK(Mix)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

// ---- Ogg Vorbis decoding ----

// 20 s of stereo music-like sound at 44.1 kHz.
const std::vector<uint8_t>& Ogg()
{
    static std::vector<uint8_t> file;
    if (file.empty())
    {
        std::vector<float> frames;
        uint32_t noise = 1;
        // 20 s make 882000 stereo frames.
        for (uint32_t i = 0; i < 44100 * 20; ++i)
        {
            // A fixed seed, so the encoded file is identical on every run.
            noise = noise * 1664525u + 1013904223u;
            const double t = double(i) / 44100;
            // Reading the state as a signed int32 and dividing by 2^31 gives [-1, 1), scaled to
            // ±0.05.
            const float n = float(int32_t(noise) / 2147483648.0) * 0.05f;
            // Each channel is a sine under a slow sin or cos envelope of period 2 s; the noise
            // enters the left channel with a plus sign and the right with a minus.
            frames.push_back(float(0.3 * std::sin(2 * M_PI * 220 * t) * std::sin(M_PI * t)) + n);
            frames.push_back(float(0.3 * std::sin(2 * M_PI * 330 * t) * std::cos(M_PI * t)) - n);
        }
        file = ko::tools::EncodeOggVorbis(frames, 44100, 2, 0.4f);
    }
    return file;
}

// 882000 frames * 2 channels * 2 bytes = 3,528,000 bytes.
constexpr uint64_t kOggBytes = 44100ull * 20 * 2 * 2; // 16-bit output of the whole file

struct Memory
{
    const uint8_t* data;
    // at is the read position inside data.
    size_t size, at;
};

// The whole file through libvorbisfile's own 16-bit reading; the bytes it gave.
uint64_t PlainOvRead(const std::vector<uint8_t>& file, std::vector<char>& buffer)
{
    Memory m{file.data(), file.size(), 0};
    // The read callback copies only whole elements of size s and returns how many it copied, 0 at
    // the end of the data.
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
                                        // Turns whence into a base offset and refuses any target
                                        // before the start or past the end.
                                        const ogg_int64_t base = whence == SEEK_SET   ? 0
                                                                 : whence == SEEK_CUR ? ogg_int64_t(m.at)
                                                                                      : ogg_int64_t(m.size);
                                        if (base + offset < 0 || base + offset > ogg_int64_t(m.size))
                                            return -1;
                                        m.at = size_t(base + offset);
                                        return 0;
                                    },
                                    nullptr,
                                    [](void* u) -> long { return long(static_cast<Memory*>(u)->at); }};
    OggVorbis_File vf;
    // Zero bytes on failure to open, which Mix... OggDecode then reports as a short decode.
    if (ov_open_callbacks(&m, &vf, nullptr, 0, callbacks) != 0) return 0;
    int link = 0;
    long n;
    uint64_t bytes = 0;
    while ((n = ov_read(&vf, buffer.data(), int(buffer.size()), 0, 2, 1, &link)) > 0) bytes += uint64_t(n);
    ov_clear(&vf);
    benchmark::DoNotOptimize(buffer.data());
    return bytes;
}

uint64_t OursSample(const std::vector<uint8_t>& file)
{
    audio::DecodedSample sample;
    int error = 0;
    // The error code is not checked; a failed decode shows up as too few bytes.
    audio::DecodeWholeSample(file.data(), file.size(), audio::kMaxSampleBytes, sample, error);
    benchmark::DoNotOptimize(sample.pcm.data());
    // Counts two bytes per pcm element, the same measure as ov_read's 16-bit output.
    return sample.pcm.size() * 2;
}

uint64_t OursStream(const std::vector<uint8_t>& file, std::vector<float>& buffer)
{
    int error = 0;
    std::unique_ptr<audio::IAudioDecoder> decoder = audio::OpenAudioDecoder(file.data(), file.size(), error);
    if (!decoder) return 0;
    uint64_t bytes = 0;
    uint32_t n;
    while ((n = decoder->Read(buffer.data(), 4096)) > 0) bytes += uint64_t(n) * 4;
    benchmark::DoNotOptimize(buffer.data());
    return bytes;
}

// Each iteration decodes the file once on each road, in turn.
void OggDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& file = Ogg();
    // A 16384-byte buffer for ov_read, and 8192 floats, or 4096 stereo frames, for the stream
    // decoder.
    std::vector<char> shorts(4096 * 4);
    std::vector<float> floats(4096 * 2);
    // Index 0 is ov_read, 1 the whole-sample decode, 2 the stream decode.
    double seconds[3] = {0, 0, 0};
    uint64_t bytes[3] = {0, 0, 0};
    for (auto _ : state)
    {
        seconds[0] += Timed([&] { bytes[0] = PlainOvRead(file, shorts); });
        seconds[1] += Timed([&] { bytes[1] = OursSample(file); });
        seconds[2] += Timed([&] { bytes[2] = OursStream(file, floats); });
    }
    // Each road must deliver at least 3,528,000 * 99 / 100 = 3,492,720 bytes; only the last
    // iteration's counts are checked.
    for (uint64_t b : bytes)
        if (b < kOggBytes * 99 / 100) state.SkipWithError("short decode");
    // Rates use the expected byte count, so all three roads are measured against the same amount
    // of output.
    const double megabytes = double(kOggBytes) / 1e6 * double(state.iterations());
    state.counters["ov_read_MB/s"] = megabytes / seconds[0];
    state.counters["sample_MB/s"] = megabytes / seconds[1];
    state.counters["stream_MB/s"] = megabytes / seconds[2];
    // Ratios are ov_read's time over ours, so a value above 1 means our road is faster.
    state.counters["sample_ratio"] = seconds[0] / seconds[1];
    state.counters["stream_ratio"] = seconds[0] / seconds[2];
}
BENCHMARK(OggDecode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
