// One composite frame through the renderer's public operations: a full-screen background, 40 sprites
// of 128 x 128, 300 glyph-size quads and 500 additive particle quads, on the 1024 x 768 virtual screen
// shown in a 1024 x 768 and a 1920 x 1080 window, beside a memcpy of a frame of the window's size. The table
// at the end gives the median and the minimum of the repetitions, and the median over the memcpy's.
#include "BenchQuads.h"
#include "core/math/FloatMatrix.h"
#include "graphics/device/D3DDevice.h"
#include "graphics/render/Renderer.h"
#include "graphics/images/Surface.h"
#include "graphics/images/Texture.h"
#include "platform/d3d9/MemoryPresentSink.h"
#include "graphics/render/SinkRenderWindow.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace ko::graphics;
using ko::misc::FloatRect;
using ko::misc::ShortRect;

namespace
{

uint32_t NextRandom(uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return state ^ (state >> 13);
}

using SinkWindow = ko::graphics::CSinkRenderWindow;

struct Scene
{
    std::unique_ptr<CSurface> surfaces[4];
    std::unique_ptr<CTexture> background, sprite, glyphs, particle;
    std::vector<float> x, y;

    std::unique_ptr<CTexture> Make(int i, int w, int h, bool opaque, uint32_t seed)
    {
        surfaces[i] = std::make_unique<CSurface>(uint16_t(w), uint16_t(h), 0);
        surfaces[i]->CreateD3DTexture();
        std::vector<uint32_t> px(size_t(w) * h);
        for (auto& p : px) p = NextRandom(seed) | (opaque ? 0xFF000000u : 0u);
        surfaces[i]->UploadPixels(px.data());
        return std::make_unique<CTexture>(surfaces[i].get());
    }

    Scene()
    {
        background = Make(0, 1024, 768, true, 1);
        sprite = Make(1, 128, 128, false, 2);
        glyphs = Make(2, 256, 256, false, 3);
        particle = Make(3, 16, 16, false, 4);
        uint32_t seed = 99;
        for (int i = 0; i < 1000; ++i)
        {
            x.push_back(float(NextRandom(seed) % 1000));
            y.push_back(float(NextRandom(seed) % 740));
        }
    }

    void Draw(CRenderer& r) const
    {
        r.RenderTexture(background.get(), FloatRect(0, 0, 1024, 768), 0, Color());
        for (int i = 0; i < 40; ++i)
            r.RenderTexture(sprite.get(), FloatRect(x[i] * 0.88f, y[i] * 0.83f, 128, 128), 0, Color());
        for (int i = 0; i < 300; ++i)
        {
            const ShortRect glyph(short((i % 16) * 16), short((i / 16 % 16) * 16), 12, 16);
            r.RenderTexture(glyphs.get(), x[i + 40], y[i + 40], glyph, Color(255, 230, 200, 255));
        }
        r.PushBlendMode();
        r.SetBlendMode(BlendAdditive);
        for (int i = 0; i < 500; ++i)
            r.RenderTexture(particle.get(), FloatRect(x[i + 340], y[i + 340], 16, 16), 0,
                            Color(255, 160, 60, 180));
        r.PopBlendMode();
    }
};

void CompositeFrame(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    ko::platform::CMemoryPresentSink sink(width, height);
    ko::platform::RegisterPresentSink(&sink, &sink);
    SinkWindow window(sink);
    {
        CRenderer renderer;
        renderer.SetWindow(&window);
        renderer.SetSourceResolution(1024, 768);
        renderer.InitWindow(false, true, width, height);
        Scene scene;
        for (auto _ : state)
        {
            if (!renderer.BeginScene()) continue;
            scene.Draw(renderer);
            renderer.EndScene();
        }
    }
    CD3DDevice::DestroyInstanceForTests();
    ko::platform::UnregisterPresentSink(&sink);
}

constexpr int kRepetitions = 7;

// The floor of a frame: copying its pixels once.
void MemcpyFrame(benchmark::State& state)
{
    const size_t pixels = size_t(state.range(0)) * size_t(state.range(1));
    std::vector<uint32_t> a(pixels, 1), b(pixels, 2);
    for (auto _ : state)
    {
        std::memcpy(b.data(), a.data(), pixels * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(CompositeFrame)
    ->Args({1024, 768})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions);
BENCHMARK(MemcpyFrame)
    ->Args({1024, 768})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ko::bench::PinToOneCpu();
    ko::bench::CounterReporter reporter("", 1.0); // seconds an iteration
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%d repetitions   %12s %12s %12s %10s %8s\n", kRepetitions, "median ms", "min ms",
                "memcpy ms", "x memcpy", "target");
    for (const char* size : {"1024/768", "1920/1080"})
    {
        const double median = reporter.Median(std::string("CompositeFrame/") + size) * 1e3;
        const double least = reporter.Min(std::string("CompositeFrame/") + size) * 1e3;
        const double copy = reporter.Median(std::string("MemcpyFrame/") + size) * 1e3;
        std::printf("%-16s %12.3f %12.3f %12.3f %10.2f %8s\n", size, median, least, copy,
                    copy > 0 ? median / copy : 0.0, std::strcmp(size, "1024/768") == 0 ? "<= 6" : "<= 8");
    }
    benchmark::Shutdown();
    return 0;
}
