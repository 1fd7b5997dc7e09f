// Decoding speed of the PNG and JPEG decoders on a screen-sized picture, in megabytes of decoded
// 32-bit pixels per second.
#include "graphics/images/JPEGDecoder.h"
#include "graphics/images/PNGDecoder.h"

#include "../tests/graphics/ImageWriters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

using ko::misc::imagelib::CJPEGDecoder;
using ko::misc::imagelib::CPNGDecoder;
using ko::misc::imagelib::ImageBuffer;
using ko::test::Bytes;

namespace
{

constexpr uint32_t kWidth = 1024;
constexpr uint32_t kHeight = 768;

// Smooth gradients with a little noise, closer to painted game art than flat colour or pure noise.
uint8_t Sample(uint32_t x, uint32_t y, int channel)
{
    // Each channel gets its own phase through the channel index, so R, G and B differ; the sine
    // term spans ±60 and the cosine term ±50.
    const double wave = std::sin(x * 0.013 + channel) * 60 + std::cos(y * 0.021 - channel) * 50;
    // The shift keeps the top five bits of the mixed coordinates, so noise runs from 0 to 31.
    const uint32_t noise = (x * 1103515245u + y * 12345u + channel * 2654435761u) >> 27;
    return uint8_t(std::lround(120 + wave) + noise);
}

const Bytes& Png(int colorType)
{
    static Bytes rgba, rgb;
    // Only PNG_COLOR_TYPE_RGB has its own slot; any other colour type is cached in rgba, whichever
    // type built it first.
    Bytes& file = colorType == PNG_COLOR_TYPE_RGB ? rgb : rgba;
    // Encoding runs once per slot, on first use, before the timed loop; later calls reuse the same
    // bytes.
    if (file.empty())
    {
        ko::test::PngImage image;
        image.width = kWidth;
        image.height = kHeight;
        image.colorType = colorType;
        const int channels = ko::test::PngChannels(colorType);
        // Samples go row by row, channel-interleaved; channel 3, present only for RGBA, is a
        // horizontal alpha ramp x / 4, from 0 at x = 0 to 255 at x = 1023.
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                for (int c = 0; c < channels; ++c)
                    image.samples.push_back(c == 3 ? uint8_t(x / 4) : Sample(x, y, c));
        file = ko::test::EncodePNG(image);
    }
    return file;
}

const Bytes& Jpeg(int components)
{
    static Bytes colour, grey;
    // One component selects the greyscale slot and the JCS_GRAYSCALE space below; any other count
    // is cached and declared as RGB.
    Bytes& file = components == 1 ? grey : colour;
    if (file.empty())
    {
        std::vector<uint8_t> samples;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                for (int c = 0; c < components; ++c) samples.push_back(Sample(x, y, c));
        file = ko::test::EncodeJPEG(kWidth, kHeight, components, components == 1 ? JCS_GRAYSCALE : JCS_RGB,
                                    samples, 90, true);
    }
    return file;
}

template <typename Decoder> void Decode(benchmark::State& state, const Bytes& file)
{
    for (auto _ : state)
    {
        ImageBuffer out;
        // A fresh decoder and ImageBuffer each iteration, so their construction and freeing fall
        // inside the timing; the file size is narrowed to uint32_t.
        if (!Decoder().Decode(file.data(), uint32_t(file.size()), out))
        {
            state.SkipWithError("decoding failed");
            break;
        }
        // Keeps the decoded pixels observably used, so the decode cannot be dropped as dead work.
        benchmark::DoNotOptimize(out.pixels.get());
    }
    // An iteration-invariant rate: 1024 × 768 × 4 / 1e6 = 3.145728 MB times the iterations, over
    // the elapsed time, reported as decoded MB per second.
    state.counters["decoded_MB"] =
        benchmark::Counter(double(kWidth) * kHeight * 4 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_KB"] = double(file.size()) / 1024;
}

void BM_DecodePNG_RGBA(benchmark::State& state)
{
    Decode<CPNGDecoder>(state, Png(PNG_COLOR_TYPE_RGB_ALPHA));
}
void BM_DecodePNG_RGB(benchmark::State& state)
{
    Decode<CPNGDecoder>(state, Png(PNG_COLOR_TYPE_RGB));
}
void BM_DecodeJPEG_Colour(benchmark::State& state)
{
    Decode<CJPEGDecoder>(state, Jpeg(3));
}
void BM_DecodeJPEG_Grey(benchmark::State& state)
{
    Decode<CJPEGDecoder>(state, Jpeg(1));
}

BENCHMARK(BM_DecodePNG_RGBA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePNG_RGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJPEG_Colour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJPEG_Grey)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
