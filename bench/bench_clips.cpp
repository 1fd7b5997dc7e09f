// A screen of clips: 100 clips of 10 looping 32 x 32 image objects (4 key points each, moving position,
// angle and colour), updated and drawn on the 1024 x 768 virtual screen per frame, beside the same
// 1,000 quads drawn straight with CRenderer::RenderTexture. Both include the frame's clear and present;
// the time column is milliseconds per frame and the median rows are the ones to read.
#include "anim/Clip.h"
#include "anim/ClipsLoader.h"
#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/time/Clock.h"
#include "core/time/TimeManager.h"
#include "graphics/device/D3DDevice.h"
#include "graphics/images/Texture.h"
#include "graphics/render/Renderer.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/resources/TexturesBlob.h"
#include "platform/d3d9/MemoryPresentSink.h"

#include "../tests/graphics/ImageWriters.h"
#include "graphics/render/SinkRenderWindow.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace ko;
using ko::graphics::CRenderer;
using ko::misc::anim::CClip;

namespace
{

constexpr int kClips = 100;
constexpr int kObjects = 10;
// The clock advances by this many milliseconds per Step, so every frame moves the clips by the
// same amount.
constexpr int kFrameMs = 16;

using SinkWindow = graphics::CSinkRenderWindow;

// Two decimals, for the key-point positions written into the XML.
std::string Num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// Writes the sprite, its declaration and the clips into a scratch folder that becomes the working folder.
void WriteData(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder / "gfx");
    std::filesystem::create_directories(folder / "properties");
    test::PngImage png;
    png.width = png.height = 32;
    // A 32 x 32 gradient: red grows with x and green with y, up to 31 * 8 = 248, over constant
    // blue and full alpha.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            png.samples.insert(png.samples.end(),
                               {uint16_t(x * 8), uint16_t(y * 8), uint16_t(128), uint16_t(255)});
    const test::Bytes bytes = test::EncodePNG(png);
    std::FILE* f = std::fopen((folder / "gfx/sprite.png").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    auto write = [&](const char* name, const std::string& text)
    {
        std::FILE* out = std::fopen((folder / name).c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    };
    write("properties/resources.xml",
          "<?xml version=\"1.0\"?><r><surfaces><surface path=\"gfx/sprite.png\"/>"
          "</surfaces><group id=\"g\"><image id=\"sprite\" path=\"gfx/sprite.png\"/>"
          "</group></r>");

    // Each object circles its own place in the clip, turning and changing colour, well inside the clip.
    const char* colors[] = {"-1", "-14080", "-16711681", "-65536"};
    const char* angles[] = {"0", "0.3", "0.6", "0.3"};
    std::string xml = "<?xml version=\"1.0\"?><clips>";
    for (int c = 0; c < kClips; ++c)
    {
        xml += "<Clip id=\"c" + std::to_string(c) + "\" w=\"100\" h=\"100\">";
        for (int o = 0; o < kObjects; ++o)
        {
            // The polygon is a 32 x 32 square centred on the object's position.
            xml += "<image i_id=\"sprite\" vis=\"true\" at=\"1\" py=\"-16 -16 16 -16 16 16 -16 16\">";
            for (int k = 0; k < 4; ++k)
            {
                // Key points are a quarter turn apart, each object is offset by 0.7 rad and each
                // clip by c rad, so positions lie on a radius-20 circle around (50, 50), between
                // 30 and 70.
                const double a = k * 1.5707963 + o * 0.7 + c;
                // Times 0, 333, 666 and 1000: the +1 on the last key makes the loop last exactly
                // one second.
                xml += "<kp t=\"" + std::to_string(k * 333 + (k == 3 ? 1 : 0)) + "\" p=\"" +
                       Num(50 + 20 * std::cos(a)) + " " + Num(50 + 20 * std::sin(a)) +
                       "\" py=\"-16 -16 16 -16 16 16 -16 16\" a=\"" + angles[k] + "\" c=\"" +
                       colors[(k + o) % 4] + "\" itpl=\"true\"/>";
            }
            xml += "</image>";
        }
        xml += "</Clip>";
    }
    write("properties/clips.xml", xml + "</clips>");
}

// The renderer, the declared sprite and the loaded clips, on a clock that moves one frame per step.
struct Setup
{
    platform::CMemoryPresentSink sink{1024, 768};
    SinkWindow window{sink};
    std::filesystem::path folder, previous;
    double now = 0;
    std::unique_ptr<CRenderer> renderer;
    core::CTexturesBlob blob;
    std::vector<CClip> clips;

    // The data must be written and the working folder changed before the blob and the clip loader
    // read the relative paths.
    Setup()
    {
        previous = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() / ("ko_bench_clips_" + std::to_string(::getpid()));
        WriteData(folder);
        std::filesystem::current_path(folder);
        core::CGamePack::ResetForTests();
        // The clock returns now, which only Step advances, so runs repeat exactly; it is installed
        // before the time manager is reset.
        core::SetClockSourceForTests([this] { return now; });
        core::CTimeManager::ResetForTests();

        platform::RegisterPresentSink(&sink, &sink);
        renderer = std::make_unique<CRenderer>();
        renderer->SetWindow(&window);
        renderer->SetSourceResolution(1024, 768);
        renderer->InitWindow(false, true, 1024, 768);
        blob.Load();
        core::CTextureManager::Instance().CreateTextureInformation(blob);
        misc::anim::CClipsLoader::Instance().Load();
        clips.resize(kClips);
        for (int c = 0; c < kClips; ++c)
        {
            clips[c].Load(("c" + std::to_string(c)).c_str());
            // A 10 x 10 grid: x runs from 62 to 962 and y from 50 to 716.
            clips[c].SetPos(misc::FloatVector(62.0f + (c % 10) * 100.0f, 50.0f + (c / 10) * 74.0f));
        }
    }

    ~Setup()
    {
        // Tears down in roughly reverse order: clips before their loader, the renderer before the
        // device instance, and the folder is restored before it is removed.
        clips.clear();
        misc::anim::CClipsLoader::ResetForTests();
        core::CTextureManager::ResetForTests();
        blob.Release();
        renderer.reset();
        graphics::CD3DDevice::DestroyInstanceForTests();
        platform::UnregisterPresentSink(&sink);
        core::CTimeManager::ResetForTests();
        core::SetClockSourceForTests(nullptr);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
        core::CGamePack::ResetForTests();
    }

    void Step()
    {
        now += kFrameMs;
        core::CTimeManager::Instance().Update();
    }
};

void ClipsFrame(benchmark::State& state)
{
    Setup setup;
    for (auto _ : state)
    {
        setup.Step();
        for (CClip& clip : setup.clips) clip.Update();
        // A frame whose BeginScene fails is still timed, but only for its update.
        if (!setup.renderer->BeginScene()) continue;
        for (CClip& clip : setup.clips) clip.Draw(*setup.renderer);
        setup.renderer->EndScene();
    }
}

// The same quads where the clips put them in their first frame, drawn one by one.
void StraightQuads(benchmark::State& state)
{
    Setup setup;
    setup.Step();
    const graphics::CTexture* sprite = core::CTextureManager::Instance().GetItem("sprite");
    struct Quad
    {
        misc::Poly4 poly;
        graphics::Color color;
    };
    std::vector<Quad> quads;
    for (CClip& clip : setup.clips)
    {
        clip.Update();
        // Each object's polygon is moved by the clip's position less (50, 50).
        const misc::FloatVector offset = clip.GetPos() - misc::FloatVector(50, 50);
        for (misc::anim::CClipObject* object : clip)
            quads.push_back({object->GetLocation().GetPoly() + offset, object->GetColor()});
    }
    // The quads are fixed, but Step still advances the clock, so both benchmarks include the same
    // time update.
    for (auto _ : state)
    {
        setup.Step();
        if (!setup.renderer->BeginScene()) continue;
        for (const Quad& q : quads) setup.renderer->RenderTexture(sprite, q.poly, 0, q.color);
        setup.renderer->EndScene();
    }
}

// Seven repetitions per benchmark, with only their aggregates printed.
BENCHMARK(ClipsFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(StraightQuads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
