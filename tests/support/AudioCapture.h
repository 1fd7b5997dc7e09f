// The capture audio output for tests, and small measures of what it captured: a scope that makes the
// audio library start on the capture output (or the null one), and the pitch and level of a stretch of
// the mix.
#pragma once

#include "platform/audio/Audio.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/headless/NullAudioOutput.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace ko::test
{

// While alive, every Init of the audio library opens a capture output (or a null one).
class ScopedCaptureOutput
{
public:
    explicit ScopedCaptureOutput(bool capture = true)
    {
        platform::audio::SetAudioOutputFactoryForTests(
            [capture]() -> std::unique_ptr<platform::audio::CAudioOutput>
            {
                if (capture) return std::make_unique<platform::audio::CCaptureAudioOutput>();
                return std::make_unique<platform::audio::CNullAudioOutput>();
            });
    }
    ~ScopedCaptureOutput() { platform::audio::SetAudioOutputFactoryForTests(nullptr); }
    ScopedCaptureOutput(const ScopedCaptureOutput&) = delete;
    ScopedCaptureOutput& operator=(const ScopedCaptureOutput&) = delete;

    // The output of the running library, when it is a capture output.
    static platform::audio::CCaptureAudioOutput* Output()
    {
        return dynamic_cast<platform::audio::CCaptureAudioOutput*>(platform::audio::GetAudioOutputForTests());
    }
};

// One side (0 left, 1 right) of frames [from, from + count) of interleaved stereo.
inline std::vector<float> Side(const std::vector<float>& stereo, int side, size_t from = 0,
                               size_t count = ~size_t(0))
{
    std::vector<float> out;
    for (size_t i = from; i < stereo.size() / 2 && i - from < count; ++i) out.push_back(stereo[2 * i + side]);
    return out;
}

// The frequency in Hz of a periodic signal, from its rising zero crossings (interpolated).
inline double EstimatePitch(const std::vector<float>& signal, double rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < signal.size(); ++i)
    {
        if (signal[i - 1] < 0 && signal[i] >= 0)
        {
            const double t = double(i - 1) + signal[i - 1] / (signal[i - 1] - signal[i]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * rate / (last - first);
}

inline float PeakLevel(const std::vector<float>& signal)
{
    float peak = 0;
    for (float v : signal) peak = std::max(peak, std::fabs(v));
    return peak;
}

// A sine of the frequency and amplitude as 16-bit frames (every channel the same).
inline std::vector<int16_t> SinePcm16(double frequency, double rate, size_t frames, double amplitude = 0.5,
                                      int channels = 1)
{
    std::vector<int16_t> pcm;
    for (size_t i = 0; i < frames; ++i)
    {
        const int16_t v =
            int16_t(std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * frequency * double(i) / rate)));
        for (int c = 0; c < channels; ++c) pcm.push_back(v);
    }
    return pcm;
}

inline std::vector<float> SineFloat(double frequency, double rate, size_t frames, double amplitude = 0.5,
                                    int channels = 1)
{
    std::vector<float> out;
    for (size_t i = 0; i < frames; ++i)
    {
        const float v = float(amplitude * std::sin(2 * M_PI * frequency * double(i) / rate));
        for (int c = 0; c < channels; ++c) out.push_back(v);
    }
    return out;
}

} // namespace ko::test
