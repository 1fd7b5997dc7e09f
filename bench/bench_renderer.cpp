// One composite frame through the renderer's public operations: a full-screen background, 40 sprites
// of 128 x 128, 300 glyph-size quads and 500 additive particle quads, on the 1024 x 768 virtual screen
// shown in a 1024 x 768 and a 1920 x 1080 window; beside it the same frame composed by pixman (cleared,
// the same textures at the same places and scale, the glyphs as a8 masks under a solid colour, the
// particles added, then copied out as the present does), and a memcpy of a frame of the window's size.
// The table at the end gives the medians, the minimum of ours and our time over pixman's.
// Target: ours at most 1.0x pixman's time at both sizes.
#include "BenchPixman.h"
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

// Advances state in place with a multiply-add that wraps in 32 bits. The returned value XORs in
// the state shifted right by 13, mixing high bits into the low ones that the callers' % uses.
uint32_t NextRandom(uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return state ^ (state >> 13);
}

using SinkWindow = ko::graphics::CSinkRenderWindow;

// The scene's texels and places, shared by our frame and pixman's.
struct SceneData
{
    // Indexed in the same order as kSize: 0 background, 1 sprite, 2 glyphs, 3 particle.
    std::vector<uint32_t> texels[4]; // background, sprite, glyphs, particle
    std::vector<float> x, y;

    static constexpr int kSize[4][2] = {{1024, 768}, {128, 128}, {256, 256}, {16, 16}};

    // Texture i is seeded with i + 1, so every texture has its own fixed pattern. Only the
    // background is forced opaque; the others keep the random alpha byte.
    SceneData()
    {
        const bool opaque[4] = {true, false, false, false};
        for (int i = 0; i < 4; ++i)
        {
            uint32_t seed = uint32_t(i + 1);
            texels[i].resize(size_t(kSize[i][0]) * kSize[i][1]);
            for (auto& p : texels[i]) p = NextRandom(seed) | (opaque[i] ? 0xFF000000u : 0u);
        }
        uint32_t seed = 99;
        // 1,000 positions with x 0..999 and y 0..739. Draw uses 840 of them: 40 sprites, 300
        // glyphs, then 500 particles, each group at the next offset.
        for (int i = 0; i < 1000; ++i)
        {
            x.push_back(float(NextRandom(seed) % 1000));
            y.push_back(float(NextRandom(seed) % 740));
        }
    }
};

// One static copy, so our frame and pixman's frame read the same texels and positions.
const SceneData& TheSceneData()
{
    static const SceneData data;
    return data;
}

// The renderer-side textures. Each surface stays owned in surfaces[] while its texture points at
// it. surfaces is declared first, so the textures are destroyed before the surfaces.
struct Scene
{
    std::unique_ptr<CSurface> surfaces[4];
    std::unique_ptr<CTexture> background, sprite, glyphs, particle;
    const std::vector<float>& x = TheSceneData().x;
    const std::vector<float>& y = TheSceneData().y;

    // Creates the device texture before uploading to it, so a device must already exist.
    // CompositeFrame builds the Scene only after InitWindow.
    std::unique_ptr<CTexture> Make(int i)
    {
        const int w = SceneData::kSize[i][0], h = SceneData::kSize[i][1];
        surfaces[i] = std::make_unique<CSurface>(uint16_t(w), uint16_t(h), 0);
        surfaces[i]->CreateD3DTexture();
        surfaces[i]->UploadPixels(TheSceneData().texels[i].data());
        return std::make_unique<CTexture>(surfaces[i].get());
    }

    Scene()
    {
        background = Make(0);
        sprite = Make(1);
        glyphs = Make(2);
        particle = Make(3);
    }

    // Sprite positions are scaled by 0.88 and 0.83 so they stay on screen: 999 x 0.88 + 128 is
    // about 1007, and 739 x 0.83 + 128 is about 741.
    void Draw(CRenderer& r) const
    {
        r.RenderTexture(background.get(), FloatRect(0, 0, 1024, 768), 0, Color());
        for (int i = 0; i < 40; ++i)
            r.RenderTexture(sprite.get(), FloatRect(x[i] * 0.88f, y[i] * 0.83f, 128, 128), 0, Color());
        for (int i = 0; i < 300; ++i)
        {
            // Picks cell i of a 16 x 16 grid of 16-pixel cells and takes 12 x 16 of it. For
            // example, i = 17 gives the cell at (16, 16).
            const ShortRect glyph(short((i % 16) * 16), short((i / 16 % 16) * 16), 12, 16);
            r.RenderTexture(glyphs.get(), x[i + 40], y[i + 40], glyph, Color(255, 230, 200, 255));
        }
        // The additive mode is pushed and then popped, so the next frame's background starts under
        // the earlier blend mode.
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
    // The two Args values are the window's width and height.
    const int width = int(state.range(0)), height = int(state.range(1));
    ko::platform::CMemoryPresentSink sink(width, height);
    ko::platform::RegisterPresentSink(&sink, &sink);
    SinkWindow window(sink);
    {
        CRenderer renderer;
        renderer.SetWindow(&window);
        // The 1024 x 768 virtual screen is set before InitWindow sizes the window.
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

#ifdef KO_HAVE_PIXMAN
using ko::bench::PixmanImage;

// The renderer's mapping of the virtual screen into the window: proportions kept, centred.
struct Mapping
{
    // Example for 1920 x 1080: not 4:3, so activeWidth is 1440, which fits. Scale is then 1.40625
    // and offsetX is 240. For 1024 x 768 the first branch gives scale 1 with no offset.
    double scale = 1;
    int offsetX = 0, offsetY = 0;
    Mapping(int width, int height)
    {
        if (width * 768 == height * 1024)
        {
            scale = width / 1024.0;
            return;
        }
        const int activeWidth = int(double(height) * (1024.0 / 768.0));
        if (activeWidth <= width)
        {
            scale = activeWidth / 1024.0;
            offsetX = (width - activeWidth) / 2;
        }
        else
        {
            const int activeHeight = int(double(width) / (1024.0 / 768.0));
            scale = width / 1024.0;
            offsetY = (height - activeHeight) / 2;
        }
    }
    // Rounds to the nearest pixel. For example, 128 at scale 1.40625 is 180.
    int Size(double v) const { return int(v * scale + 0.5); }
};

pixman_image_t* SolidFill(int r, int g, int b, int a)
{
    // Premultiplied, 16 bits a channel.
    const pixman_color_t color{uint16_t(r * a / 255 * 257), uint16_t(g * a / 255 * 257),
                               uint16_t(b * a / 255 * 257), uint16_t(a * 257)};
    return pixman_image_create_solid_fill(&color);
}

// The frame of CompositeFrame composed with pixman.
void PixmanFrame(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const SceneData& data = TheSceneData();
    const Mapping m(width, height);
    // Cleared at the start of each iteration, then copied into presented, as the present does.
    PixmanImage target(width, height, std::vector<uint32_t>(size_t(width) * height), false, PIXMAN_x8r8g8b8);
    std::vector<uint32_t> presented(size_t(width) * height);
    PixmanImage background(1024, 768, data.texels[0], false, PIXMAN_x8r8g8b8);
    PixmanImage sprite(128, 128, data.texels[1], true, PIXMAN_a8r8g8b8);
    PixmanImage particle(16, 16, data.texels[3], true, PIXMAN_a8r8g8b8);
    // The glyph texture's coverage as an a8 mask, rows 256 bytes apart.
    std::vector<uint32_t> glyphBytes(256 * 256 / 4);
    auto* coverage = reinterpret_cast<uint8_t*>(glyphBytes.data());
    for (size_t i = 0; i < data.texels[2].size(); ++i) coverage[i] = uint8_t(data.texels[2][i] >> 24);
    pixman_image_t* glyphMask = pixman_image_create_bits(PIXMAN_a8, 256, 256, glyphBytes.data(), 256);
    pixman_image_t* glyphColor = SolidFill(255, 230, 200, 255);
    pixman_image_t* particleColor = SolidFill(255, 160, 60, 180);
    // The particle is drawn with this solid colour as its mask, with component alpha set on it.
    pixman_image_set_component_alpha(particleColor, 1);
    // Every sampled image gets bilinear filtering and PAD edges, so fractional placements are
    // filtered the same way throughout.
    for (pixman_image_t* image : {background.image, sprite.image, particle.image, glyphMask})
    {
        pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_set_repeat(image, PIXMAN_REPEAT_PAD);
    }
    // A quad's window position: whole pixels, and the fraction the image's transform samples by, as
    // the renderer's texture coordinates do (an identity transform is pixman's unfiltered copy).
    struct Place
    {
        int x, y;
        double fx, fy;
    };
    // Splits a virtual-screen point into a whole window pixel and its fraction. For example, vx =
    // 100.3 at 1920 x 1080 maps to 381.05: x 381, fx about 0.05.
    auto place = [&m](float vx, float vy)
    {
        const double x = vx * m.scale + m.offsetX, y = vy * m.scale + m.offsetY;
        return Place{int(x), int(y), x - int(x), y - int(y)};
    };
    auto sampleAt = [&m](pixman_image_t* image, const Place& p)
    {
        const double k = 1.0 / m.scale;
        // Scales by 1 / scale and shifts back by the fraction, so the sub-pixel offset shows up in
        // the sampled texels.
        pixman_transform_t t{{{pixman_double_to_fixed(k), 0, pixman_double_to_fixed(-p.fx * k)},
                              {0, pixman_double_to_fixed(k), pixman_double_to_fixed(-p.fy * k)},
                              {0, 0, pixman_fixed_1}}};
        // Set again before every composite, because each image is drawn at many places with
        // different fractions.
        pixman_image_set_transform(image, &t);
    };
    for (auto _ : state)
    {
        pixman_fill(target.pixels.data(), width, 32, 0, 0, width, height, 0xFF000000u);
        Place p = place(0, 0);
        sampleAt(background.image, p);
        // SRC overwrites the target with the opaque background, so nothing cleared beneath it is
        // blended.
        pixman_image_composite32(PIXMAN_OP_SRC, background.image, nullptr, target.image, 0, 0, 0, 0, p.x, p.y,
                                 m.Size(1024), m.Size(768));
        for (int i = 0; i < 40; ++i)
        {
            p = place(data.x[i] * 0.88f, data.y[i] * 0.83f);
            sampleAt(sprite.image, p);
            pixman_image_composite32(PIXMAN_OP_OVER, sprite.image, nullptr, target.image, 0, 0, 0, 0, p.x,
                                     p.y, m.Size(128), m.Size(128));
        }
        for (int i = 0; i < 300; ++i)
        {
            p = place(data.x[i + 40], data.y[i + 40]);
            sampleAt(glyphMask, p);
            // The mask's origin is the glyph cell scaled into window pixels, and the solid colour
            // is the source.
            pixman_image_composite32(PIXMAN_OP_OVER, glyphColor, glyphMask, target.image, 0, 0,
                                     m.Size((i % 16) * 16), m.Size((i / 16 % 16) * 16), p.x, p.y, m.Size(12),
                                     m.Size(16));
        }
        for (int i = 0; i < 500; ++i)
        {
            p = place(data.x[i + 340], data.y[i + 340]);
            sampleAt(particle.image, p);
            pixman_image_composite32(PIXMAN_OP_ADD, particle.image, particleColor, target.image, 0, 0, 0, 0,
                                     p.x, p.y, m.Size(16), m.Size(16));
        }
        // Stands in for the present's copy of the finished frame out of the target.
        std::memcpy(presented.data(), target.pixels.data(), presented.size() * 4);
        benchmark::DoNotOptimize(presented.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(particleColor);
    pixman_image_unref(glyphColor);
    pixman_image_unref(glyphMask);
}

// Timed in real milliseconds at both window sizes, matching CompositeFrame's registration.
BENCHMARK(PixmanFrame)
    ->Args({1024, 768})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions);
#endif

// The floor of a frame: copying its pixels once.
void MemcpyFrame(benchmark::State& state)
{
    // One frame's pixels at the window's size, copied once per iteration.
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
    // With an empty counter name the reporter collects times, which main scales by 1e3 into
    // milliseconds.
    ko::bench::CounterReporter reporter("", 1.0); // seconds an iteration
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%d repetitions   %12s %12s %12s %10s %12s %10s\n", kRepetitions, "median ms", "min ms",
                "pixman ms", "x pixman", "memcpy ms", "x memcpy");
    for (const char* size : {"1024/768", "1920/1080"})
    {
        // Each name is the case name plus its two Args, as in "CompositeFrame/1920/1080".
        const double median = reporter.Median(std::string("CompositeFrame/") + size) * 1e3;
        const double least = reporter.Min(std::string("CompositeFrame/") + size) * 1e3;
        const double pixman = reporter.Median(std::string("PixmanFrame/") + size) * 1e3;
        const double copy = reporter.Median(std::string("MemcpyFrame/") + size) * 1e3;
        // Both ratios are of times, so below 1 means ours is faster. For example, 4 ms against
        // pixman's 5 ms prints 0.80. Each ratio prints 0 when its divisor is not above zero.
        std::printf("%-16s %12.3f %12.3f %12.3f %10.2f %12.3f %10.2f\n", size, median, least, pixman,
                    pixman > 0 ? median / pixman : 0.0, copy, copy > 0 ? median / copy : 0.0);
    }
    std::printf("target: x pixman <= 1.0 at both sizes\n");
    benchmark::Shutdown();
    return 0;
}
