// Rasterizer speed at 1024 x 768 against pixman doing the same compositing, and a memcpy of one frame.
// Prints megapixels per second for each case and, at the end, our rate over pixman's.
#include "BenchPixman.h"
#include "BenchQuads.h"
#include "graphics/device/D3DDevice.h"
#include "graphics/device/RenderBatcher.h"
#include "platform/d3d9/MemoryPresentSink.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace ko::graphics;
using namespace ko::platform;
using ko::bench::AddQuad;
using ko::bench::MakePixels;
using ko::bench::Positions;

namespace
{

// The 1024 x 768 target that every case fills or draws into.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// The stretch for the scaled case. It brings the 728 x 546 source to nearly the full target.
constexpr float kScale = 1.40625f;
constexpr int kScaledSourceW = 728; // 728 x 1.40625 = 1023.75
constexpr int kScaledSourceH = 546; // 546 x 1.40625 = 767.8
// 5,000 quads of 16 x 16 make 1,280,000 pixels per iteration; 2,000 of 8 x 8 make 128,000.
constexpr int kSmallQuads = 5000;
constexpr int kTinyQuads = 2000;
// The table prints the median of these, all from the same run.
constexpr int kRepetitions = 5;

// The engine side: the device holder on a memory sink, a batcher, and textures.
class Engine
{
public:
    // The present sink is registered before the device is created on it. Textures are made only
    // after the device and batcher states exist, because MakeTexture asks the device for them.
    // Only the full-screen opaque texture is made with the opaque flag set.
    Engine()
    {
        RegisterPresentSink(&m_Sink, &m_Sink);
        CD3DDevice::Instance().CreateOrReset(&m_Sink, kWidth, kHeight, false);
        m_Batcher.SetDefaultStates();
        m_Opaque = MakeTexture(kWidth, kHeight, MakePixels(kWidth, kHeight, true, 1));
        m_Blended = MakeTexture(kWidth, kHeight, MakePixels(kWidth, kHeight, false, 2));
        m_Scaled =
            MakeTexture(kScaledSourceW, kScaledSourceH, MakePixels(kScaledSourceW, kScaledSourceH, false, 3));
        m_Small = MakeTexture(16, 16, MakePixels(16, 16, false, 4));
        m_Tiny = MakeTexture(8, 8, MakePixels(8, 8, false, ko::bench::kTinyTextureSeed));
    }

    // Copies px, which must hold w * h pixels, one row at a time. The locked Pitch can be wider
    // than w * 4, so rows land Pitch bytes apart.
    CDirect3DTexture9* MakeTexture(int w, int h, const std::vector<uint32_t>& px)
    {
        CDirect3DTexture9* t = nullptr;
        CD3DDevice::Instance().GetDevice()->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t,
                                                          nullptr);
        LockedRect locked;
        t->LockRect(0, &locked, nullptr, 0);
        for (int y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, &px[size_t(y) * w],
                        size_t(w) * 4);
        t->UnlockRect(0);
        return t;
    }

    // Sets texture and blend, queues the triangles, then flushes. Each call to Draw therefore
    // hands its own batch on within the iteration.
    void Draw(CDirect3DTexture9* texture, int blend, const std::vector<Vertex>& v)
    {
        m_Batcher.SetTexture(0, texture);
        m_Batcher.SetBlendMode(blend);
        m_Batcher.AddPrimitives(D3DPT_TRIANGLELIST, v.data(), uint32_t(v.size()));
        m_Batcher.Flush();
    }

    // Built from kWidth and kHeight before the constructor body registers it. It is declared
    // before m_Batcher, so it is constructed first.
    CMemoryPresentSink m_Sink{kWidth, kHeight};
    CRenderBatcher m_Batcher;
    CDirect3DTexture9* m_Opaque = nullptr;
    CDirect3DTexture9* m_Blended = nullptr;
    CDirect3DTexture9* m_Scaled = nullptr;
    CDirect3DTexture9* m_Small = nullptr;
    CDirect3DTexture9* m_Tiny = nullptr;
};

// A function-local static: built by the first case that asks for it, shared by every engine case,
// and kept until exit.
Engine& GetEngine()
{
    static Engine engine;
    return engine;
}

// Stores the total megapixels drawn, and kIsRate divides by elapsed time. For example, 786,432
// pixels per iteration over 1,000 iterations in one second gives about 786 Mpix/s.
void SetRate(benchmark::State& state, double pixelsPerIteration)
{
    state.counters["Mpix/s"] = benchmark::Counter(pixelsPerIteration / 1e6 * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

// The vertices are built once, outside the loop. BeginScene and EndScene bracket the whole timed
// loop rather than each iteration.
template <class Build>
void RunEngine(benchmark::State& state, CDirect3DTexture9* texture, int blend, double pixels, Build build)
{
    Engine& engine = GetEngine();
    std::vector<Vertex> v;
    build(v);
    engine.m_Batcher.BeginScene();
    for (auto _ : state) engine.Draw(texture, blend, v);
    engine.m_Batcher.EndScene();
    SetRate(state, pixels);
}

void Ours_Opaque1to1(benchmark::State& state)
{
    RunEngine(state, GetEngine().m_Opaque, BlendNormal, double(kWidth) * kHeight,
              [](std::vector<Vertex>& v) { AddQuad(v, 0, 0, kWidth, kHeight); });
}

void Ours_Blended1to1(benchmark::State& state)
{
    RunEngine(state, GetEngine().m_Blended, BlendNormal, double(kWidth) * kHeight,
              [](std::vector<Vertex>& v) { AddQuad(v, 0, 0, kWidth, kHeight); });
}

void Ours_BlendedScaled(benchmark::State& state)
{
    // The quad is 1023.75 x 767.8, so the small texture is stretched by kScale. The rate counts
    // the full 1024 x 768 target.
    RunEngine(state, GetEngine().m_Scaled, BlendNormal, double(kWidth) * kHeight,
              [](std::vector<Vertex>& v)
              { AddQuad(v, 0, 0, kScaledSourceW * kScale, kScaledSourceH * kScale); });
}

void Ours_Small16Blended(benchmark::State& state)
{
    RunEngine(state, GetEngine().m_Small, BlendNormal, double(kSmallQuads) * 256,
              [](std::vector<Vertex>& v)
              {
                  // Same count, size and seed as Pixman_Small16Blended, so both sides get their
                  // positions from Positions with identical arguments.
                  Positions p(kSmallQuads, 16, 7);
                  for (int i = 0; i < kSmallQuads; ++i) AddQuad(v, float(p.x[i]), float(p.y[i]), 16, 16);
              });
}

void Ours_Tiny8Additive(benchmark::State& state)
{
    // TinyQuads supplies its own vertices. The pixman side places its squares with Positions and
    // kTinyPositionSeed.
    RunEngine(state, GetEngine().m_Tiny, BlendAdditive, double(kTinyQuads) * 64,
              [](std::vector<Vertex>& v) { v = ko::bench::TinyQuads(kTinyQuads); });
}

// A reference ceiling: a plain copy of one 1024 x 768 frame, counted in the same pixels per
// second.
void Memcpy_Frame(benchmark::State& state)
{
    std::vector<uint32_t> a(size_t(kWidth) * kHeight, 1), b(size_t(kWidth) * kHeight, 2);
    for (auto _ : state)
    {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        // Both calls keep the compiler from dropping the copy, whose result is never read.
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    SetRate(state, double(kWidth) * kHeight);
}

BENCHMARK(Ours_Opaque1to1)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(Ours_Blended1to1)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(Ours_BlendedScaled)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(Ours_Small16Blended)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(Ours_Tiny8Additive)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(Memcpy_Frame)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

#ifdef KO_HAVE_PIXMAN
// Pixman takes premultiplied pixels; the conversion happens here, outside the timed loops.
using ko::bench::PixmanImage;

// One shared opaque-black x8r8g8b8 target for all pixman cases. Like the engine's target, it keeps
// what earlier iterations drew.
PixmanImage& PixmanTarget()
{
    static PixmanImage target(kWidth, kHeight, std::vector<uint32_t>(size_t(kWidth) * kHeight, 0xFF000000u),
                              false, PIXMAN_x8r8g8b8);
    return target;
}

void Pixman_Opaque1to1(benchmark::State& state)
{
    // The source is built before the loop, so its setup is not timed. OVER is used even though
    // these pixels are opaque.
    PixmanImage src(kWidth, kHeight, MakePixels(kWidth, kHeight, true, 1), true, PIXMAN_a8r8g8b8);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, src.image, nullptr, PixmanTarget().image, 0, 0, 0, 0, 0, 0,
                                 kWidth, kHeight);
    SetRate(state, double(kWidth) * kHeight);
}

void Pixman_Blended1to1(benchmark::State& state)
{
    PixmanImage src(kWidth, kHeight, MakePixels(kWidth, kHeight, false, 2), true, PIXMAN_a8r8g8b8);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, src.image, nullptr, PixmanTarget().image, 0, 0, 0, 0, 0, 0,
                                 kWidth, kHeight);
    SetRate(state, double(kWidth) * kHeight);
}

void Pixman_BlendedScaled(benchmark::State& state)
{
    PixmanImage src(kScaledSourceW, kScaledSourceH, MakePixels(kScaledSourceW, kScaledSourceH, false, 3),
                    true, PIXMAN_a8r8g8b8);
    pixman_transform_t transform;
    // Pixman's transform maps target points back to the source, so the factor is 1 / kScale to
    // enlarge. Bilinear filtering with PAD edges repeats the border texels for samples past the
    // source's edge.
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(1.0 / kScale),
                                pixman_double_to_fixed(1.0 / kScale));
    pixman_image_set_transform(src.image, &transform);
    pixman_image_set_filter(src.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(src.image, PIXMAN_REPEAT_PAD);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, src.image, nullptr, PixmanTarget().image, 0, 0, 0, 0, 0, 0,
                                 kWidth, kHeight);
    SetRate(state, double(kWidth) * kHeight);
}

void Pixman_Small16Blended(benchmark::State& state)
{
    PixmanImage src(16, 16, MakePixels(16, 16, false, 4), true, PIXMAN_a8r8g8b8);
    // The same Positions arguments as the engine's small-quad case.
    Positions p(kSmallQuads, 16, 7);
    for (auto _ : state)
        for (int i = 0; i < kSmallQuads; ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, src.image, nullptr, PixmanTarget().image, 0, 0, 0, 0,
                                     p.x[i], p.y[i], 16, 16);
    SetRate(state, double(kSmallQuads) * 256);
}

void Pixman_Tiny8Additive(benchmark::State& state)
{
    PixmanImage src(8, 8, MakePixels(8, 8, false, ko::bench::kTinyTextureSeed), true, PIXMAN_a8r8g8b8);
    Positions p(kTinyQuads, 8, ko::bench::kTinyPositionSeed);
    for (auto _ : state)
        for (int i = 0; i < kTinyQuads; ++i)
            pixman_image_composite32(PIXMAN_OP_ADD, src.image, nullptr, PixmanTarget().image, 0, 0, 0, 0,
                                     p.x[i], p.y[i], 8, 8);
    SetRate(state, double(kTinyQuads) * 64);
}

BENCHMARK(Pixman_Opaque1to1)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(Pixman_Blended1to1)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(Pixman_BlendedScaled)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(Pixman_Small16Blended)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(Pixman_Tiny8Additive)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
#endif

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ko::bench::PinToOneCpu();
    // Collects the rates while printing as usual, for the ratio table at the end.
    ko::bench::CounterReporter reporter("Mpix/s", 1.0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nmedians of %d repetitions\n%-16s %12s %12s %8s %12s\n", kRepetitions, "case",
                "ours Mpix/s", "pixman", "ratio", "memcpy");
    // The copy rate is printed in every row as a common reference.
    const double copy = reporter.Median("Memcpy_Frame");
    for (const char* name : {"Opaque1to1", "Blended1to1", "BlendedScaled", "Small16Blended", "Tiny8Additive"})
    {
        // Case names are the shared suffix with each side's prefix. A missing pixman case, as
        // without KO_HAVE_PIXMAN, leaves theirs to whatever Median reports.
        const double ours = reporter.Median(std::string("Ours_") + name);
        const double theirs = reporter.Median(std::string("Pixman_") + name);
        // Both are rates, so above 1 means ours is faster. For example, 1,200 against 800 prints
        // 1.50. It prints 0 when pixman's rate is not above zero.
        std::printf("%-16s %12.1f %12.1f %8.2f %12.1f\n", name, ours, theirs,
                    theirs > 0 ? ours / theirs : 0.0, copy);
    }
    std::printf("targets: opaque >= 1.0 of pixman, the other four >= 1.5\n");
    benchmark::Shutdown();
    return 0;
}
