// Makes Ogg Theora clips (with an optional Vorbis tone) in memory, for the tests and the benchmark, and
// the demo's intro clip (Intro.h). Each frame is a grid of flat 16 x 16 blocks whose colours follow the frame
// number, with the frame number written in a bar of black and white cells across the top, so a decoded frame
// can be checked and identified after lossy coding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ko::videogen
{

enum class Chroma
{
    Yuv420,
    Yuv422,
    Yuv444
};

enum class Alpha
{
    None,
    Luma,     // the frames are grey: their luma is the alpha of the matching colour clip
    LowerHalf // the lower half of each frame carries the alpha of the upper half as grey
};

struct Options
{
    int width = 64; // the picture; the coded frame is rounded up to whole 16 x 16 blocks
    int height = 48;
    int fpsNumerator = 25;
    int fpsDenominator = 1;
    int frames = 25; // 0 makes a clip without a video stream
    Chroma chroma = Chroma::Yuv420;
    int quality = 63; // 0..63
    Alpha alpha = Alpha::None;

    bool sound = false;
    int sampleRate = 44100;
    int channels = 2;
    double soundSeconds = -1; // below 0: as long as the video
    double toneHz = 440.0;
    bool vorbisFirst = false;  // the Vorbis stream begins before the Theora stream
    float soundQuality = 0.4f; // Vorbis VBR quality, -0.1..1

    // The demo's intro (Intro.h) instead of the blocks and the tone.
    bool intro = false;
};

struct Yuv
{
    uint8_t y, u, v;
};

// The whole clip; empty when the encoder refuses the options.
std::vector<uint8_t> MakeClip(const Options& options);

// The source sample of picture pixel (x, y) of a frame, before coding.
Yuv SourcePixel(const Options& options, int frame, int x, int y);

// The colour of block (bx, by) of a frame and, for alpha clips, its alpha as luma (16..235).
Yuv BlockColor(int frame, int bx, int by);
uint8_t BlockAlphaLuma(int frame, int bx, int by);

// The frame-number bar: the top 16 rows, one bit per 8-pixel cell, lowest bit first.
constexpr int kBarHeight = 16;
constexpr int kBarCell = 8;
int FrameNumberBits(int width);
// Reads the bar from 32-bit BGRA pixels (rows by stride, in pixels); -1 when the picture is too narrow.
int ReadFrameNumber(const uint32_t* pixels, int width, int height, std::ptrdiff_t stride);

// Sample i of channel c of the tone (channels differ in phase, so swapped channels show).
float ToneSample(const Options& options, int channel, long i);

} // namespace ko::videogen
