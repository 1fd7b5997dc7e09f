/*
 * Paints the intro clip as YCbCr samples and synthesises its sound track. The IntroScene
 * constructor renders everything that never changes once per output pixel, working in 640-wide
 * base coordinates: the still landscape in RGB and at full light in YCbCr, plus coverage maps for
 * the attic window and the title. For each frame, StateAt derives the timed values (lantern
 * position, flicker, window colour, title fade and overall light) from the frame number and frame
 * rate. Shade then composites them over the stored still. IntroSound shares only the timing
 * constants with the picture, so its fades and bells line up with the picture's.
 */
#include "Intro.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace ko::videogen
{

namespace
{

constexpr double kPi = 3.14159265358979323846;
// Every drawing coordinate below is in base pixels of a picture this wide. The scale is the output
// width divided by it; the height plays no part in scaling.
constexpr float kBaseWidth = 640;

// The times of the story, in seconds: the lantern goes up the path at an even pace from the start, goes
// in, the attic window lights up, the title fades in; the picture comes up from dim and ends in black.
constexpr double kWalkEnd = 4.8;
// The lantern fades out from 0.2 s before this moment to 0.2 s after it, and the window brightens
// over the 0.4 s that follow it.
constexpr double kInside = 5.0;
// The title fades in from 5.2 s to 6.4 s, and IntroSound strikes its first bell at kTitle.
constexpr double kTitle = 5.2, kTitleIn = 1.2;
constexpr double kFadeIn = 1.0, kFadeOut = 0.8;

// Cubic smoothstep: 0 at edge0 and 1 at edge1, so a value a quarter of the way along gives
// 0.15625. With edge0 above edge1 it falls instead, which callers use for coverage inside a
// circle. Edges at ±px around a boundary give a one-pixel antialiased edge.
float Smooth(float edge0, float edge1, float v)
{
    const float t = std::clamp((v - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// The hill the house stands on, its top at (400, 200).
float HillTop(float u)
{
    // v grows downward, so this parabola is highest at u = 400. At u = 70, where the lantern
    // starts, it gives 200 + 0.0012 × 330² ≈ 330.7.
    return 200 + 0.0012f * (u - 400) * (u - 400);
}

float FarHills(float u)
{
    return 252 + 14 * std::sin(u * 0.012f + 1) + 8 * std::sin(u * 0.031f);
}

// Integer mix of a base-pixel cell's coordinates. Stars are scattered by it, so the star field
// follows base coordinates rather than the output size.
uint32_t Hash(uint32_t a, uint32_t b)
{
    uint32_t h = a * 374761393u + b * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// 5 x 7 letters of the title, rows from the top.
const char* Glyph(char c)
{
    // Each string holds 7 rows of 5 cells, read as glyph[row * 5 + column]. Any character without
    // an entry, the space included, gives nullptr and is laid out as a gap.
    switch (c)
    {
    case 'A':
        return ".###.#...##...#######...##...##...#";
    case 'T':
        return "#####..#....#....#....#....#....#..";
    case 'I':
        return ".###...#....#....#....#....#...###.";
    case 'C':
        return ".###.#...##....#....#....#...#.###.";
    case 'O':
        return ".###.#...##...##...##...##...#.###.";
    case 'F':
        return "######....#....####.#....#....#....";
    case 'W':
        return "#...##...##...##.#.##.#.###.###...#";
    case 'H':
        return "#...##...##...#######...##...##...#";
    case 'S':
        return ".#####....#.....###.....#....#####.";
    case 'P':
        return "####.#...##...#####.#....#....#....";
    case 'E':
        return "######....#....####.#....#....#####";
    case 'R':
        return "####.#...##...#####.#.#..#..#.#...#";
    default:
        return nullptr;
    }
}

const char kTitleText[] = "ATTIC OF WHISPERS";
constexpr float kCell = 4;       // a glyph cell, base pixels
constexpr float kTitleTop = 288; // base pixels
constexpr int kGlyphAdvance = 6; // cells
constexpr int kSpaceAdvance = 3;

// Tells whether a cell of the whole title, counted in cells from its left and top, is set. A
// letter takes 5 cells plus one of spacing, and a gap takes 3. For example, column 7 passes 'A' at
// 0 and lands in the first 'T' at 6, glyph column 1.
bool TitleCell(int column, int row)
{
    int at = 0;
    for (const char* c = kTitleText; *c; ++c)
    {
        const char* glyph = Glyph(*c);
        const int advance = glyph ? kGlyphAdvance : kSpaceAdvance;
        if (glyph && column >= at && column < at + 5)
            return row >= 0 && row < 7 && glyph[row * 5 + column - at] == '#';
        at += advance;
    }
    return false;
}

int TitleColumns()
{
    int at = 0;
    for (const char* c = kTitleText; *c; ++c) at += Glyph(*c) ? kGlyphAdvance : kSpaceAdvance;
    // The last letter's spacing column is dropped. For this title, 15 letters and 2 gaps give 15 ×
    // 6 + 2 × 3 − 1 = 95 columns.
    return at - 1;
}

} // namespace

// All four per-pixel buffers are sized width × height and filled in one pass. With scale = width /
// 640, a 1280-wide clip draws the same scene at scale 2.
IntroScene::IntroScene(int width, int height, int frames, double fps)
    : m_Width(width), m_Height(height), m_Frames(frames), m_Fps(fps), m_Scale(float(width) / kBaseWidth),
      m_Still(size_t(width) * size_t(height)), m_Title(size_t(width) * size_t(height)),
      m_AtticWindow(size_t(width) * size_t(height)), m_StillYuv(size_t(width) * size_t(height))
{
    // Centres the title on base x = 320: 320 − 95 × 4 / 2 = 130.
    const float titleLeft = 320 - TitleColumns() * kCell / 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            // Pixel centres are mapped to base coordinates. px is one output pixel in base units,
            // the width of every antialiased edge below.
            const float u = (float(x) + 0.5f) / m_Scale, v = (float(y) + 0.5f) / m_Scale, px = 1 / m_Scale;
            // The sky, its stars and the moon with its halo.
            const float h = std::clamp(v / 250, 0.0f, 1.0f);
            Rgb c{0.02f + 0.10f * h, 0.03f + 0.10f * h, 0.10f + 0.20f * h};
            const uint32_t star = Hash(uint32_t(u), uint32_t(v));
            // Cells whose hash is a multiple of 509 get a star, and further hash bits set its
            // brightness k between 0.35 and 0.944.
            if (star % 509 == 0)
            {
                const float k = 0.35f + 0.6f * float((star >> 12) % 100) / 100;
                c = Rgb{c.r + k * 0.9f, c.g + k * 0.9f, c.b + k};
            }
            // The moon is centred at (530, 64) with radius 20. Its halo fades exponentially with
            // distance beyond the rim.
            const float moon = std::hypot(u - 530, v - 64);
            const float halo = 0.22f * std::exp(-std::max(0.0f, moon - 20) / 22);
            c = Rgb{c.r + halo * 0.8f, c.g + halo * 0.85f, c.b + halo};
            const float disc = Smooth(20 + px, 20 - px, moon);
            const float shade = 0.93f + 0.07f * std::sin(u * 0.17f + 1) * std::sin(v * 0.13f + 2);
            c = Rgb{c.r + (0.90f * shade - c.r) * disc, c.g + (0.90f * shade - c.g) * disc,
                    c.b + (0.82f * shade - c.b) * disc};
            // The far hills, then the house's hill.
            const float far = Smooth(FarHills(u) - px, FarHills(u) + px, v);
            c = Rgb{c.r + (0.04f - c.r) * far, c.g + (0.06f - c.g) * far, c.b + (0.12f - c.b) * far};
            // Coverage is 1 below the hill's curve. depth then darkens the slope over the 120 base
            // pixels below the top.
            const float hill = Smooth(HillTop(u) - px, HillTop(u) + px, v);
            const float depth = std::clamp((v - HillTop(u)) / 120, 0.0f, 1.0f);
            c = Rgb{c.r + (0.035f - 0.02f * depth - c.r) * hill, c.g + (0.06f - 0.03f * depth - c.g) * hill,
                    c.b + (0.07f - 0.03f * depth - c.b) * hill};
            // The house: walls, roof, chimney, door and a dimly lit window below.
            auto paint = [&](float cover, Rgb to) {
                c = Rgb{c.r + (to.r - c.r) * cover, c.g + (to.g - c.g) * cover, c.b + (to.b - c.b) * cover};
            };
            // Coverage of an axis-aligned rectangle. The smallest distance to its four sides is
            // positive inside, and Smooth turns it into 0..1 across one pixel.
            auto box = [&](float u0, float v0, float u1, float v1) {
                return Smooth(-px, px, std::min({u - u0, u1 - u, v - v0, v1 - v}));
            };
            // Order matters: the chimney comes first so the walls and roof cover its lower end,
            // and the door, window and window bar go on top of the walls.
            paint(box(422, 116, 432, 140), Rgb{0.05f, 0.04f, 0.05f});
            paint(box(362, 150, 438, 206), Rgb{0.08f, 0.065f, 0.08f});
            // A gable with its apex at (400, 112) and slopes of 0.8, cut off at v = 154, four base
            // pixels into the walls.
            const float roofEdge = std::min(v - 112 - std::fabs(u - 400) * 0.8f, 154 - v);
            paint(Smooth(-px, px, roofEdge), Rgb{0.055f, 0.04f, 0.06f});
            paint(box(392, 182, 408, 206), Rgb{0.14f, 0.09f, 0.05f});
            paint(box(370, 164, 384, 178), Rgb{0.45f, 0.30f, 0.12f});
            paint(box(376.5f, 164, 377.5f, 178), Rgb{0.08f, 0.065f, 0.08f});
            // The attic's round window in the gable, dark until the lantern is inside.
            m_AtticWindow[i] = Smooth(7 + px, 7 - px, std::hypot(u - 400, v - 136)) *
                               (std::fabs(u - 400) < 0.8f || std::fabs(v - 136) < 0.8f ? 0.2f : 1.0f);
            // The dark frame, of radius 8.5, goes into the still. It stays visible around the
            // glass, whose coverage above stops at radius 7; the 0.2 factor there keeps the cross
            // bars dim when lit.
            paint(Smooth(8.5f + px, 8.5f - px, std::hypot(u - 400, v - 136)), Rgb{0.03f, 0.025f, 0.03f});
            m_Still[i] = c;
            // The still is kept twice: in RGB for pixels that need compositing, and as ready YCbCr
            // at full light for Shade's fast path.
            m_StillYuv[i] = ToYuv(c, 1);
            // The title's coverage, four samples a side.
            float title = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                {
                    // Sixteen sub-samples on a 4 × 4 grid inside the output pixel, moved into
                    // title cell space. Each one that falls in a set cell adds 1/16.
                    const float su = (float(x) + (float(sx) + 0.5f) / 4) / m_Scale - titleLeft;
                    const float sv = (float(y) + (float(sy) + 0.5f) / 4) / m_Scale - kTitleTop;
                    if (su >= 0 && sv >= 0 && TitleCell(int(su / kCell), int(sv / kCell))) title += 1.0f / 16;
                }
            m_Title[i] = title;
        }
}

IntroScene::Point IntroScene::LanternAt(int frame) const
{
    const double t = frame / m_Fps;
    // k runs from 0 to 1 by kWalkEnd and then holds, so the lantern walks from u = 70 to 396 and
    // stays at the door. At 25 fps, frame 60 gives t = 2.4 s, k = 0.5 and u = 233.
    const float k = std::clamp(float(t / kWalkEnd), 0.0f, 1.0f);
    const float u = 70 + (396 - 70) * k;
    // It sways a little with the steps.
    const float v = HillTop(u) - 9 + 1.5f * std::sin(float(t) * 7.0f) * (k < 1 ? 1.0f : 0.0f);
    return Point{u * m_Scale, v * m_Scale};
}

IntroScene::FrameState IntroScene::StateAt(int frame) const
{
    const double t = frame / m_Fps, end = m_Frames / m_Fps;
    FrameState s;
    // Two sines at unrelated rates keep the flicker between 0.76 and 1.
    s.flicker = 0.88f + 0.07f * std::sin(float(frame) * 1.7f) + 0.05f * std::sin(float(frame) * 0.63f);
    const float lit = Smooth(float(kInside), float(kInside + 0.4), float(t)) * s.flicker;
    s.window = Rgb{0.06f + 0.94f * lit, 0.05f + 0.70f * lit, 0.05f + 0.28f * lit};
    // Stays at 1 while the lantern is outside and falls to 0 between 4.8 and 5.2 s; from then on
    // Shade no longer draws it.
    s.carried = 1 - Smooth(float(kInside - 0.2), float(kInside + 0.2), float(t));
    s.lantern = LanternAt(frame);
    s.title = Smooth(float(kTitle), float(kTitle + kTitleIn), float(t));
    // Takes the lower of the fade-in (0.3 rising to 1 over the first second) and the fade-out
    // (edges swapped, so it falls to 0 at the end). For 200 frames at 25 fps, end = 8 s and
    // darkening starts at 7.2 s.
    s.light = std::min(0.3f + 0.7f * Smooth(0, float(kFadeIn), float(t)),
                       Smooth(float(end), float(end - kFadeOut), float(t)));
    return s;
}

Yuv IntroScene::ToYuv(const Rgb& c, float light)
{
    // light scales the colour before clamping to 0..1. Luma uses the BT.601 weights mapped to
    // 16..235, and the colour differences are mapped to 128 ± 112.
    const float r = std::clamp(c.r * light, 0.0f, 1.0f), g = std::clamp(c.g * light, 0.0f, 1.0f),
                b = std::clamp(c.b * light, 0.0f, 1.0f);
    const float luma = 0.299f * r + 0.587f * g + 0.114f * b;
    return Yuv{uint8_t(std::lround(16 + 219 * luma)), uint8_t(std::lround(128 + 224 * 0.564f * (b - luma))),
               uint8_t(std::lround(128 + 224 * 0.713f * (r - luma)))};
}

Yuv IntroScene::Shade(const FrameState& s, int x, int y) const
{
    const size_t i = size_t(y) * size_t(m_Width) + size_t(x);
    // The lantern's glow is too faint to count beyond 100 pixels.
    const float du = (float(x) + 0.5f - s.lantern.x) / m_Scale,
                dv = (float(y) + 0.5f - s.lantern.y) / m_Scale;
    const bool nearLantern = s.carried > 0 && std::fabs(du) < 100 && std::fabs(dv) < 100;
    const float w = m_AtticWindow[i], title = m_Title[i] * s.title;
    // Most of the picture stands still between the fades.
    if (s.light == 1 && w == 0 && title == 0 && !nearLantern) return m_StillYuv[i];
    Rgb c = m_Still[i];
    // The attic window: dark, then warm.
    if (w > 0)
        c = Rgb{c.r + (s.window.r - c.r) * w, c.g + (s.window.g - c.g) * w, c.b + (s.window.b - c.b) * w};
    // The lantern, until it has gone in.
    if (nearLantern)
    {
        const float d2 = du * du + dv * dv;
        // A tight Gaussian core over a wide haze, scaled by how much the lantern is still carried
        // and by the flicker. It is added warmer in red than in blue.
        const float glow = s.carried * s.flicker * (0.9f * std::exp(-d2 / 72) + 0.3f * std::exp(-d2 / 900));
        c = Rgb{c.r + glow, c.g + glow * 0.72f, c.b + glow * 0.30f};
        // Within 2.5 base pixels the flame itself adds up to near white; ToYuv clamps the
        // overflow.
        if (d2 < 2.5f * 2.5f) c = Rgb{c.r + s.carried, c.g + s.carried * 0.9f, c.b + s.carried * 0.6f};
    }
    // The title.
    if (title > 0)
        c = Rgb{c.r + (0.96f - c.r) * title, c.g + (0.82f - c.g) * title, c.b + (0.50f - c.b) * title};
    // Up from dim at the start, down to black at the end.
    return ToYuv(c, s.light);
}

Yuv IntroScene::Pixel(int frame, int x, int y) const
{
    // Builds the frame state for a single pixel. Frame builds it once for the whole frame instead.
    return Shade(StateAt(frame), x, y);
}

void IntroScene::Frame(int frame, std::vector<Yuv>& out) const
{
    const FrameState s = StateAt(frame);
    out.resize(size_t(m_Width) * size_t(m_Height));
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x) out[size_t(y) * size_t(m_Width) + size_t(x)] = Shade(s, x, y);
}

std::vector<float> IntroSound(int sampleRate, int channels, double seconds)
{
    // Holds round(seconds × sampleRate) frames of interleaved samples; 8 s at 44100 Hz in stereo
    // gives 352800 × 2 floats.
    const long total = std::lround(seconds * sampleRate);
    std::vector<float> out(size_t(total) * size_t(channels));
    uint32_t noise[2] = {0x1234u, 0x9876u};
    double low[2] = {0, 0}, lower[2] = {0, 0};
    // A minor, slowly swelling: A2, E3, A3, C4.
    const double chord[] = {110.0, 164.81, 220.0, 261.63};
    // The bell as the title comes: E5, then A5.
    const double bells[][2] = {{kTitle, 659.26}, {kTitle + 0.45, 880.0}};
    for (long i = 0; i < total; ++i)
    {
        const double t = double(i) / sampleRate;
        // Fades in over 0.5 s and out over the last kFadeOut seconds, matching the picture's fade
        // to black.
        const double fade = std::min({1.0, t / 0.5, (seconds - t) / kFadeOut});
        // gust moves slowly between 0.2 and 1.0 and sets both the wind's loudness and its
        // brightness.
        const double gust = 0.6 + 0.3 * std::sin(2 * kPi * t / 5.0) + 0.1 * std::sin(2 * kPi * t / 1.7 + 1);
        double pad = 0;
        // The chord swells in over the first 2.5 s, and each tone carries a slight slow tremolo.
        const double swell = std::min(1.0, t / 2.5);
        for (size_t n = 0; n < 4; ++n)
            pad +=
                std::sin(2 * kPi * chord[n] * t + double(n)) * (0.9 + 0.1 * std::sin(2 * kPi * 0.3 * t + n));
        double bell = 0;
        for (const auto& b : bells)
        {
            const double s = t - b[0];
            // A bell adds nothing before its strike. After it, a 4 ms attack and an exponential
            // decay shape the tone and its second and third harmonics.
            if (s < 0) continue;
            const double w = 2 * kPi * b[1] * s;
            bell += std::min(1.0, s / 0.004) * std::exp(-s * 2.5) *
                    (std::sin(w) + 0.3 * std::sin(2 * w) * std::exp(-s * 6) + 0.1 * std::sin(3 * w));
        }
        for (int c = 0; c < channels; ++c)
        {
            // Noise and filter state is kept per channel parity: channels 0 and 1 get separate
            // wind, and any further channel steps the state of its parity again.
            const int k = c % 2;
            noise[k] = noise[k] * 1664525u + 1013904223u;
            // Maps the top 24 bits of the generator state to −1..1.
            const double white = double(noise[k] >> 8) / double(1u << 23) - 1.0;
            const double cutoff = 0.015 + 0.02 * gust;
            // Two one-pole low-passes in a row soften the white noise into wind, and the cutoff
            // rises with the gust.
            low[k] += cutoff * (white - low[k]);
            lower[k] += cutoff * (low[k] - lower[k]);
            const double wind = lower[k] * gust * 1.6;
            const double v = wind + 0.045 * swell * pad + 0.16 * bell;
            out[size_t(i) * size_t(channels) + size_t(c)] = float(fade * v);
        }
    }
    return out;
}

} // namespace ko::videogen
