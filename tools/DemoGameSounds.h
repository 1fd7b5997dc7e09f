// The sounds of the demo game, computed from sine tones and noise so that each run writes the same
// bytes: the menu's music-box loop, two game tracks of two kinds ("calm" and "tense"), the short swell
// played before the tense track, the attic's creak, the soft tap of a miss and the cues of a find, a hint,
// a lock opening and a level done. Used by demosounds.
#pragma once

#include "SoundWriters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

namespace ko::tools::demo
{

constexpr double kTau = 6.28318530717958647692;
constexpr uint32_t kMusicRate = 22050;

inline double NoteHz(int semitonesFromA4)
{
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

// Adds a plucked note (a sine with a soft octave, quick attack, exponential decay) into a loop buffer;
// the tail wraps to the start, so the loop has no seam.
inline void AddPluck(std::vector<float>& loop, double start, double hz, double seconds, float gain)
{
    const size_t begin = size_t(start * kMusicRate), length = size_t(seconds * kMusicRate);
    for (size_t i = 0; i < length; ++i)
    {
        const double t = double(i) / kMusicRate;
        const double envelope = std::min(1.0, t / 0.004) * std::exp(-t * 5.0);
        const double v = std::sin(kTau * hz * t) + 0.3 * std::sin(kTau * 2 * hz * t) * std::exp(-t * 9.0);
        loop[(begin + i) % loop.size()] += float(gain * envelope * v);
    }
}

// A held chord with slow attack and release.
inline void AddPad(std::vector<float>& out, double start, double seconds, const std::vector<int>& notes,
                   float gain)
{
    const size_t begin = size_t(start * kMusicRate), length = size_t(seconds * kMusicRate);
    for (size_t i = 0; i < length && begin + i < out.size(); ++i)
    {
        const double t = double(i) / kMusicRate;
        const double envelope = std::min({1.0, t / 0.6, (seconds - t) / 0.6});
        double v = 0;
        for (int n : notes)
        {
            const double hz = NoteHz(n);
            v += std::sin(kTau * hz * t) + 0.2 * std::sin(kTau * hz * 1.003 * t);
        }
        out[begin + i] += float(gain * envelope * v / double(notes.size()));
    }
}

// The menu: 8 s of arpeggios over A minor, F, C and G, looped by the track group "menu".
inline std::vector<float> MenuLoop()
{
    std::vector<float> loop(size_t(8 * kMusicRate), 0.0f);
    const int chords[4][3] = {{0, 3, 7}, {-4, 0, 3}, {3, 7, 10}, {-2, 2, 5}}; // from A4
    for (int bar = 0; bar < 4; ++bar)
        for (int step = 0; step < 8; ++step)
        {
            const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
            const int octave = step >= 4 ? 12 : 0;
            AddPluck(loop, bar * 2.0 + step * 0.25, NoteHz(chords[bar][pattern[step]] + octave), 1.2, 0.22f);
        }
    return loop;
}

// The calm game track: 10 s of slow pads.
inline std::vector<float> CalmTrack()
{
    std::vector<float> out(size_t(10 * kMusicRate), 0.0f);
    AddPad(out, 0.0, 5.2, {-12, -5, 0, 3}, 0.35f);
    AddPad(out, 4.8, 5.2, {-16, -9, -4, 0}, 0.35f);
    return out;
}

// The tense game track: 8 s of a low drone beating against a minor second, with a slow tremolo.
inline std::vector<float> TenseTrack()
{
    const size_t n = size_t(8 * kMusicRate);
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = double(i) / kMusicRate;
        const double envelope = std::min({1.0, t / 0.3, (8.0 - t) / 0.3});
        const double tremolo = 0.7 + 0.3 * std::sin(kTau * 3.0 * t);
        const double v = std::sin(kTau * NoteHz(-24) * t) + 0.5 * std::sin(kTau * NoteHz(-23) * t) +
                         0.25 * std::sin(kTau * NoteHz(-12) * t + std::sin(kTau * 0.5 * t));
        out[i] = float(0.3 * envelope * tremolo * v);
    }
    return out;
}

// Played before the tense track when the music turns: 1.5 s of a rising tone swelling out of noise.
inline std::vector<float> PreTense()
{
    const size_t n = size_t(1.5 * kMusicRate);
    std::vector<float> out(n);
    uint32_t state = 24680;
    double low = 0, phase = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = double(i) / kMusicRate;
        state = state * 1664525u + 1013904223u;
        low += 0.05 * (double(state >> 8) / double(1u << 23) - 1.0 - low);
        phase += kTau * (110.0 + 110.0 * t / 1.5) / kMusicRate;
        const double envelope = std::min(1.0, t / 1.3) * std::min(1.0, (1.5 - t) / 0.05);
        out[i] = float(envelope * (0.35 * std::sin(phase) + 0.8 * low));
    }
    return out;
}

// A floorboard's creak: 0.7 s of glottal-like pulses whose rate wanders, through two resonances.
inline std::vector<int16_t> Creak()
{
    constexpr uint32_t rate = 22050;
    const size_t n = size_t(0.7 * rate);
    std::vector<int16_t> out(n);
    double phase = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = double(i) / rate;
        const double hz =
            40 + 60 * std::sin(kTau * 0.7 * t) * std::sin(kTau * 0.7 * t) + 15 * std::sin(kTau * 9 * t);
        phase += hz / rate;
        double pulse = 0;
        if (phase >= 1)
        {
            phase -= 1;
            pulse = 1;
        }
        // Two two-pole resonators at 600 and 1,400 Hz.
        const double r = 0.985;
        const double c1 = 2 * r * std::cos(kTau * 600 / rate), c2 = 2 * r * std::cos(kTau * 1400 / rate);
        const double y = pulse + c1 * y1 - r * r * y2;
        y2 = y1, y1 = y;
        const double z = pulse + c2 * z1 - r * r * z2;
        z2 = z1, z1 = z;
        const double envelope = std::min({1.0, t / 0.02, (0.7 - t) / 0.1});
        out[i] = int16_t(std::lround(std::clamp(envelope * (y * 0.1 + z * 0.07), -1.0, 1.0) * 32000));
    }
    return out;
}

// A miss in the scene: 0.18 s of a soft, low tap (a falling sine with a breath of noise), quiet beside
// the chime, so a player hears the click fell on nothing without being scolded.
inline std::vector<int16_t> Miss()
{
    constexpr uint32_t rate = 22050;
    const size_t n = size_t(0.18 * rate);
    std::vector<int16_t> out(n);
    double phase = 0, noise = 0;
    uint32_t seed = 12345;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = double(i) / rate;
        phase += (220 - 80 * t / 0.18) / rate;
        seed = seed * 214013u + 2531011u;
        // Low-passed noise: each sample moves a tenth of the way to a new random value.
        noise += 0.1 * ((double((seed >> 16) & 0x7FFF) / 16383.5 - 1) - noise);
        const double envelope = std::min(1.0, t / 0.004) * std::exp(-t / 0.04);
        const double v = envelope * (0.8 * std::sin(kTau * phase) + 0.3 * noise);
        out[i] = int16_t(std::lround(std::clamp(v * 0.18, -1.0, 1.0) * 32000));
    }
    return out;
}

// The cues are short mono clips at this rate, as the creak and the miss.
constexpr uint32_t kCueRate = 22050;

// A float clip in -1..1 as 16-bit samples, held within full scale.
inline std::vector<int16_t> ToPcm16(const std::vector<float>& clip)
{
    std::vector<int16_t> out(clip.size());
    for (size_t i = 0; i < clip.size(); ++i)
        out[i] = int16_t(std::lround(std::clamp(double(clip[i]), -1.0, 1.0) * 32000));
    return out;
}

// A bell-like note into a cue: a sine with a soft fifth above, a 4 ms attack and an exponential decay
// (decay: seconds to fall to a third).
inline void AddBell(std::vector<float>& out, double start, double hz, double decay, float gain)
{
    const size_t begin = size_t(start * kCueRate);
    for (size_t i = begin; i < out.size(); ++i)
    {
        const double t = double(i - begin) / kCueRate;
        const double envelope = std::min(1.0, t / 0.004) * std::exp(-t / decay);
        const double v = std::sin(kTau * hz * t) + 0.25 * std::sin(kTau * 1.5 * hz * t) * std::exp(-t / 0.1);
        out[i] += float(gain * envelope * v);
    }
}

// The last 20 ms of a cue fade out, so it ends without a click.
inline void FadeTail(std::vector<float>& out)
{
    const size_t fade = std::min(out.size(), size_t(0.02 * kCueRate));
    for (size_t i = 0; i < fade; ++i) out[out.size() - 1 - i] *= float(i) / float(fade);
}

// A find: 0.45 s, two quick bright notes rising a fourth (E6, A6), glad but short, so finds in quick
// succession do not pile up.
inline std::vector<int16_t> Find()
{
    std::vector<float> out(size_t(0.45 * kCueRate), 0.0f);
    AddBell(out, 0.0, NoteHz(19), 0.08, 0.22f);
    AddBell(out, 0.07, NoteHz(24), 0.12, 0.26f);
    FadeTail(out);
    return ToPcm16(out);
}

// A hint: 0.8 s of a soft shimmer, five high notes of a pentatonic run falling like the sparkle's stars.
inline std::vector<int16_t> Hint()
{
    std::vector<float> out(size_t(0.8 * kCueRate), 0.0f);
    const int notes[5] = {31, 28, 26, 24, 21}; // E7, C#7, B6, A6, F#6 from A4
    for (int i = 0; i < 5; ++i) AddBell(out, 0.06 * i, NoteHz(notes[i]), 0.15, 0.1f);
    FadeTail(out);
    return ToPcm16(out);
}

// A lock opening: 0.5 s, the click of the bolt and the clack of the hasp a moment later, each a burst of
// noise through a metallic ring, then a low thud of the lid or drawer giving.
inline std::vector<int16_t> Unlock()
{
    std::vector<float> out(size_t(0.5 * kCueRate), 0.0f);
    uint32_t seed = 4242;
    const double r = 0.99;
    for (const auto& [start, hz, gain] : {std::tuple{0.0, 2400.0, 0.5}, std::tuple{0.12, 1700.0, 0.7}})
    {
        const size_t begin = size_t(start * kCueRate);
        const double c = 2 * r * std::cos(kTau * hz / kCueRate);
        double y1 = 0, y2 = 0;
        for (size_t i = begin; i < out.size(); ++i)
        {
            const double t = double(i - begin) / kCueRate;
            seed = seed * 214013u + 2531011u;
            const double noise = t < 0.004 ? double((seed >> 16) & 0x7FFF) / 16383.5 - 1 : 0.0;
            const double y = noise + c * y1 - r * r * y2;
            y2 = y1, y1 = y;
            out[i] += float(gain * 0.08 * y * std::exp(-t / 0.03));
        }
    }
    const size_t thud = size_t(0.2 * kCueRate);
    for (size_t i = thud; i < out.size(); ++i)
    {
        const double t = double(i - thud) / kCueRate;
        out[i] += float(0.35 * std::min(1.0, t / 0.01) * std::exp(-t / 0.06) * std::sin(kTau * 90 * t));
    }
    FadeTail(out);
    return ToPcm16(out);
}

// A level done: 1.6 s, a rising arpeggio of C major (C5 E5 G5 C6) ringing on into its last note, with a
// shimmer above it, as the sparkles rise.
inline std::vector<int16_t> LevelDone()
{
    std::vector<float> out(size_t(1.6 * kCueRate), 0.0f);
    const int notes[4] = {3, 7, 10, 15}; // C5, E5, G5, C6 from A4
    for (int i = 0; i < 4; ++i) AddBell(out, 0.11 * i, NoteHz(notes[i]), i == 3 ? 0.5 : 0.3, 0.16f);
    for (int i = 0; i < 4; ++i) AddBell(out, 0.45 + 0.05 * i, NoteHz(27 + 2 * i), 0.12, 0.05f);
    FadeTail(out);
    return ToPcm16(out);
}

} // namespace ko::tools::demo
