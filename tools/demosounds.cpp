// Makes the bundled demo's sounds: a short chime (0.6 s, mono 22,050 Hz WAV) that the loading screen
// plays on demand, and a wind loop (6 s, stereo 44,100 Hz Ogg Vorbis) that loops as its music. Both are
// computed, so the output is the same on every run.
// The demo game's music, the attic's creak, the miss's tap and the cues of the level come from
// DemoGameSounds.h.
// Usage: demosounds [demo folder]   (default "demo"; writes <folder>/sfx/chime.wav, wind.ogg, menu.ogg,
// calm.ogg, tense.ogg, pre_tense.ogg, creak.wav, miss.wav, find.wav, hint.wav, unlock.wav and
// level_done.wav)
#include "DemoGameSounds.h"
#include "SoundWriters.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kChimePitch = 880.0; // A5
constexpr uint32_t kChimeRate = 22050;
constexpr double kChimeLevel = 0.5;
constexpr uint32_t kWindRate = 44100;
constexpr double kWindSeconds = 6.0;

// A struck bell: the fundamental with two quieter harmonics, a 5 ms attack and an exponential decay
// that reaches silence at the end. Its peak stays near a third of full scale: a button's chime and the
// dialog it opens ring together, over the music.
std::vector<int16_t> Chime()
{
    const size_t frames = size_t(0.6 * kChimeRate);
    std::vector<int16_t> pcm(frames);
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = double(i) / kChimeRate;
        const double attack = std::min(1.0, t / 0.005);
        const double tail = std::min(1.0, (0.6 - t) / 0.02); // no click at the end
        const double envelope = attack * tail * std::exp(-t * 6.0);
        const double w = 2 * kPi * kChimePitch * t;
        const double v = 0.55 * std::sin(w) + 0.12 * std::sin(2 * w) * std::exp(-t * 8.0) +
                         0.05 * std::sin(3 * w) * std::exp(-t * 12.0);
        pcm[i] = int16_t(std::lround(32767.0 * kChimeLevel * envelope * v));
    }
    return pcm;
}

// Deterministic noise in -1..1.
class Noise
{
public:
    explicit Noise(uint32_t seed) : m_State(seed) {}
    double Next()
    {
        m_State = m_State * 1664525u + 1013904223u;
        return double(m_State >> 8) / double(1u << 23) - 1.0;
    }

private:
    uint32_t m_State;
};

// Wind: low-passed noise swelling and easing twice per loop. The loop's end is cross-faded into its
// start, so playing it over and over has no seam.
std::vector<float> Wind()
{
    const size_t frames = size_t(kWindSeconds * kWindRate);
    const size_t fade = kWindRate / 2;
    std::vector<float> raw((frames + fade) * 2);
    Noise noise[2] = {Noise(12345), Noise(67890)};
    double low[2] = {0, 0}, lower[2] = {0, 0};
    for (size_t i = 0; i < frames + fade; ++i)
    {
        const double t = double(i) / kWindRate;
        // The gusts repeat with the loop, so the cross-fade joins like with like.
        const double gust = 0.55 + 0.35 * std::sin(2 * kPi * 2.0 * t / kWindSeconds) +
                            0.1 * std::sin(2 * kPi * 5.0 * t / kWindSeconds + 1.0);
        const double cutoff = 0.02 + 0.03 * gust; // brighter as it blows harder
        for (int c = 0; c < 2; ++c)
        {
            low[c] += cutoff * (noise[c].Next() - low[c]);
            lower[c] += cutoff * (low[c] - lower[c]);
            raw[2 * i + c] = float(lower[c] * gust * 2.2);
        }
    }
    std::vector<float> loop(raw.begin(), raw.begin() + frames * 2);
    for (size_t i = 0; i < fade; ++i)
    {
        const float k = float(i) / float(fade);
        for (int c = 0; c < 2; ++c)
            loop[2 * i + c] = loop[2 * i + c] * k + raw[2 * (frames + i) + c] * (1 - k);
    }
    return loop;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = std::filesystem::path(argc > 1 ? argv[1] : "demo") / "sfx";
    std::error_code error;
    std::filesystem::create_directories(folder, error);

    const std::vector<uint8_t> chime = ko::tools::MakeWav16(Chime(), kChimeRate, 1);
    const std::vector<uint8_t> wind = ko::tools::EncodeOggVorbis(Wind(), kWindRate, 2, 0.1f, 1);
    if (wind.empty())
    {
        std::fprintf(stderr, "demosounds: the wind loop could not be encoded\n");
        return 1;
    }
    namespace demo = ko::tools::demo;
    const std::vector<uint8_t> menu =
        ko::tools::EncodeOggVorbis(demo::MenuLoop(), demo::kMusicRate, 1, 0.1f, 2);
    const std::vector<uint8_t> calm =
        ko::tools::EncodeOggVorbis(demo::CalmTrack(), demo::kMusicRate, 1, 0.0f, 3);
    const std::vector<uint8_t> tense =
        ko::tools::EncodeOggVorbis(demo::TenseTrack(), demo::kMusicRate, 1, 0.0f, 4);
    const std::vector<uint8_t> preTense =
        ko::tools::EncodeOggVorbis(demo::PreTense(), demo::kMusicRate, 1, 0.0f, 5);
    const std::vector<uint8_t> creak = ko::tools::MakeWav16(demo::Creak(), 22050, 1);
    const std::vector<uint8_t> miss = ko::tools::MakeWav16(demo::Miss(), 22050, 1);
    const std::vector<uint8_t> find = ko::tools::MakeWav16(demo::Find(), demo::kCueRate, 1);
    const std::vector<uint8_t> hint = ko::tools::MakeWav16(demo::Hint(), demo::kCueRate, 1);
    const std::vector<uint8_t> unlock = ko::tools::MakeWav16(demo::Unlock(), demo::kCueRate, 1);
    const std::vector<uint8_t> levelDone = ko::tools::MakeWav16(demo::LevelDone(), demo::kCueRate, 1);
    if (menu.empty() || calm.empty() || tense.empty() || preTense.empty())
    {
        std::fprintf(stderr, "demosounds: the music could not be encoded\n");
        return 1;
    }
    for (const auto& file :
         {std::make_pair("chime.wav", &chime), std::make_pair("wind.ogg", &wind),
          std::make_pair("menu.ogg", &menu), std::make_pair("calm.ogg", &calm),
          std::make_pair("tense.ogg", &tense), std::make_pair("pre_tense.ogg", &preTense),
          std::make_pair("creak.wav", &creak), std::make_pair("miss.wav", &miss),
          std::make_pair("find.wav", &find), std::make_pair("hint.wav", &hint),
          std::make_pair("unlock.wav", &unlock), std::make_pair("level_done.wav", &levelDone)})
    {
        if (!WriteFile(folder / file.first, *file.second))
        {
            std::fprintf(stderr, "demosounds: cannot write %s\n", (folder / file.first).string().c_str());
            return 1;
        }
        std::printf("%s: %zu bytes\n", (folder / file.first).string().c_str(), file.second->size());
    }
    return 0;
}
