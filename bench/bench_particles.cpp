// Particle systems at 1024 x 768 on the memory sink: 20 and 100 continuous systems of about 500 live 8 x 8
// additive particles each, stepped by 16 ms a frame, alone and with drawing, against the same number of
// 8 x 8 additive quads sent straight to the batcher (the raster benchmark's tiny additive case). Rates
// are particles (or quads) per second in the runs and per millisecond in the table at the end, beside the
// targets; the quads shifted between pixels show what filtering costs the raster. One system declared at
// every bound the loader holds declarations to (512 particles, each covering the screen) must step and
// draw within a frame of 60 a second.
#include "BenchQuads.h"
#include "PngFile.h"
#include "anim/particles/ParticleSystem.h"
#include "anim/particles/ParticlesLoader.h"
#include "core/files/GamePack.h"
#include "core/time/TimeManager.h"
#include "graphics/device/D3DDevice.h"
#include "graphics/images/Surface.h"
#include "graphics/images/Texture.h"
#include "graphics/render/Renderer.h"
#include "graphics/render/SinkRenderWindow.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/resources/TexturesBlob.h"
#include "platform/d3d9/MemoryPresentSink.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ko::graphics;

namespace
{

constexpr int kPerSystem = 500;   // 250 births a second, each living 2000 ms
constexpr uint32_t kFrameMs = 16; // one frame's step

using SinkWindow = CSinkRenderWindow;

// Every count, time and size a declaration may ask for at the most the loader lets through: 512 particles
// a system, the longest lives, the most births and the largest sizes (each particle of the 8 x 8 picture
// then covers the whole screen), continuous and additive.
std::string AtTheBound()
{
    const double size = CParticleSystem::kMaxSize, reach = CParticleSystem::kMaxReach;
    char text[768];
    std::snprintf(text, sizeof text,
                  "<particle id=\"bound\" tex_id=\"tiny\" flags=\"2560\" emission=\"%g\" "
                  "life_time_min=\"%g\" life_time_max=\"%g\" max_life_particles=\"%d\" pos=\"512 384\" "
                  "emiter_size=\"%g %g\" spread=\"6.28\" size=\"%g %g %g 1 %g\" base_var_color=\"0\"/>",
                  double(CParticleSystem::kMaxEmission), double(CParticleSystem::kMaxLifeMs),
                  double(CParticleSystem::kMaxLifeMs), CParticleSystem::kMaxCapacity, reach, reach, size,
                  size, size, size);
    return text;
}

bool WritePng(const std::string& path, int w, int h, const std::vector<uint32_t>& argb)
{
    return ko::tools::WritePngFile(path, w, h, true, ko::tools::kDefaultPngCompression,
                                   [&](int y, png_byte* row)
                                   {
                                       for (int x = 0; x < w; ++x)
                                       {
                                           const uint32_t c = argb[size_t(y) * w + x];
                                           row[x * 4] = png_byte(c >> 16);
                                           row[x * 4 + 1] = png_byte(c >> 8);
                                           row[x * 4 + 2] = png_byte(c);
                                           row[x * 4 + 3] = png_byte(c >> 24);
                                       }
                                   });
}

// A scratch game folder with the 8 x 8 texture and the template, a renderer on the memory sink, and the
// declarations loaded from there.
class World
{
public:
    World()
    {
        char pattern[] = "/tmp/ko_bench_particles_XXXXXX";
        m_Folder = mkdtemp(pattern);
        m_OldDir = std::filesystem::current_path();
        std::filesystem::current_path(m_Folder);
        std::filesystem::create_directories("gfx");
        std::filesystem::create_directories("properties");
        WritePng("gfx/tiny.png", 8, 8, ko::bench::MakePixels(8, 8, false, ko::bench::kTinyTextureSeed));
        std::ofstream("properties/resources.xml")
            << "<?xml version=\"1.0\"?><r><surfaces><surface path=\"gfx/tiny.png\"/></surfaces>"
               "<group id=\"g\"><image id=\"tiny\" path=\"gfx/tiny.png\"/></group></r>";
        // Continuous (2048) and additive (512); births anywhere on the screen, drifting and falling.
        std::ofstream("properties/particle.xml")
            << "<?xml version=\"1.0\"?><particles><particle id=\"tiny\" tex_id=\"tiny\" flags=\"2560\" "
               "emission=\"250\" life_time_min=\"2000\" life_time_max=\"2000\" max_life_particles=\"512\" "
               "pos=\"512 384\" emiter_size=\"1000 740\" start_speed_min=\"5\" start_speed_max=\"20\" "
               "spread=\"6.28\" grav_min=\"2\" grav_max=\"6\" size=\"1 1 1 0 0\" base_var_color=\"0\"/>"
            << AtTheBound() << "</particles>";

        ko::platform::RegisterPresentSink(&m_Sink, &m_Sink);
        m_Renderer = std::make_unique<CRenderer>();
        m_Renderer->SetWindow(&m_Window);
        m_Renderer->SetSourceResolution(1024, 768);
        m_Renderer->InitWindow(false, true, 1024, 768);

        ko::core::CGamePack::ResetForTests();
        m_Blob.Load();
        ko::core::CTextureManager::Instance().SetAllOnDemand(false);
        ko::core::CTextureManager::Instance().CreateTextureInformation(m_Blob);
        CParticlesLoader::Instance().Load();
    }

    ~World()
    {
        m_Systems.clear();
        ko::core::CTextureManager::ResetForTests();
        m_Blob.Release();
        m_Renderer.reset();
        CD3DDevice::DestroyInstanceForTests();
        ko::platform::UnregisterPresentSink(&m_Sink);
        std::filesystem::current_path(m_OldDir);
        std::filesystem::remove_all(m_Folder);
    }

    // count systems of the template, run for a whole life (of the tiny ones) so each holds its steady
    // particles.
    void MakeSystems(int count, const char* id = "tiny")
    {
        m_Systems.clear();
        for (int i = 0; i < count; ++i)
        {
            auto system = std::make_unique<CParticleSystem>(ko::core::CTimeManager::Instance().AttachTimer());
            system->LoadById(ko::StringA88(id));
            system->Reset();
            for (int t = 0; t < 2000; t += int(kFrameMs)) system->Step(kFrameMs);
            m_Systems.push_back(std::move(system));
        }
    }

    int LiveParticles() const
    {
        int n = 0;
        for (const auto& s : m_Systems) n += s->GetLifeParticlesCount();
        return n;
    }

    CRenderer& Renderer() { return *m_Renderer; }
    std::vector<std::unique_ptr<CParticleSystem>>& Systems() { return m_Systems; }
    ko::platform::CDirect3DTexture9* TinyTexture()
    {
        CTexture* t = ko::core::CTextureManager::Instance().GetItem("tiny");
        return t && t->GetSurface() ? t->GetSurface()->GetD3DTexture() : nullptr;
    }

private:
    std::string m_Folder;
    std::filesystem::path m_OldDir;
    ko::platform::CMemoryPresentSink m_Sink{1024, 768};
    SinkWindow m_Window{m_Sink};
    std::unique_ptr<CRenderer> m_Renderer;
    ko::core::CTexturesBlob m_Blob;
    std::vector<std::unique_ptr<CParticleSystem>> m_Systems;
};

void SetRate(benchmark::State& state, double itemsPerIteration)
{
    state.counters["items/s"] =
        benchmark::Counter(itemsPerIteration * double(state.iterations()), benchmark::Counter::kIsRate);
}

void Particles_Update(benchmark::State& state)
{
    World world;
    world.MakeSystems(int(state.range(0)));
    const int live = world.LiveParticles();
    for (auto _ : state)
        for (auto& s : world.Systems()) s->Step(kFrameMs);
    state.counters["live"] = live;
    SetRate(state, live);
}

// count systems of the template stepped and drawn a frame an iteration; the rate counts particles, or
// frames when perFrame.
void StepAndDraw(benchmark::State& state, int count, const char* id, bool perFrame)
{
    World world;
    world.MakeSystems(count, id);
    const int live = world.LiveParticles();
    CRenderer& renderer = world.Renderer();
    for (auto _ : state)
    {
        if (!renderer.BeginScene()) continue;
        for (auto& s : world.Systems())
        {
            s->Step(kFrameMs);
            s->Render(renderer);
        }
        renderer.EndScene();
    }
    state.counters["live"] = live;
    SetRate(state, perFrame ? 1 : live);
}

void Particles_UpdateAndDraw(benchmark::State& state)
{
    StepAndDraw(state, int(state.range(0)), "tiny", false);
}

// One system at the bound: the time is that of a frame.
void Particles_AtTheBound(benchmark::State& state)
{
    StepAndDraw(state, 1, "bound", true);
}

// The quads of the raster benchmark, whole pixels apart, each texel on a pixel centre; shifted by a fraction
// of a pixel, as particles lie, every pixel mixes four texels.
void SendQuads(benchmark::State& state, float shift)
{
    World world;
    const int count = int(state.range(0)) * kPerSystem;
    std::vector<Vertex> v = ko::bench::TinyQuads(count);
    for (Vertex& x : v)
    {
        x.x += shift;
        x.y += shift;
    }
    CRenderer& renderer = world.Renderer();
    auto* texture = world.TinyTexture();
    for (auto _ : state)
    {
        if (!renderer.BeginScene()) continue;
        CRenderBatcher& batcher = renderer.GetBatcher();
        batcher.SetBlendMode(BlendAdditive);
        batcher.SetTexture(0, texture);
        batcher.AddPrimitives(ko::platform::D3DPT_TRIANGLELIST, v.data(), uint32_t(v.size()));
        renderer.EndScene();
    }
    SetRate(state, count);
}

void RawQuads(benchmark::State& state)
{
    SendQuads(state, 0.0f);
}

void RawQuadsBetweenPixels(benchmark::State& state)
{
    SendQuads(state, 0.37f);
}

BENCHMARK(Particles_Update)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Particles_UpdateAndDraw)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Particles_AtTheBound)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawQuads)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawQuadsBetweenPixels)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

class RateReporter : public ko::bench::CounterReporter
{
public:
    RateReporter() : CounterReporter("items/s", 1000.0) {}

    // Per millisecond; the median when the runs were repeated.
    double Rate(const std::string& name)
    {
        if (m_Rates.count(name + "_median")) return m_Rates[name + "_median"];
        return m_Rates.count(name) ? m_Rates[name] : 0.0;
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nper millisecond    %12s %12s %12s %8s %14s %8s\n", "update", "with draw", "raw quads",
                "ratio", "between pixels", "ratio");
    for (const char* n : {"20", "100"})
    {
        const std::string suffix = std::string("/") + n + "/real_time";
        const double update = reporter.Rate("Particles_Update" + suffix);
        const double drawn = reporter.Rate("Particles_UpdateAndDraw" + suffix);
        const double raw = reporter.Rate("RawQuads" + suffix);
        const double between = reporter.Rate("RawQuadsBetweenPixels" + suffix);
        std::printf("%3s systems        %12.0f %12.0f %12.0f %8.2f %14.0f %8.2f\n", n, update, drawn, raw,
                    raw > 0 ? drawn / raw : 0.0, between, between > 0 ? drawn / between : 0.0);
    }
    const double frames = reporter.Rate("Particles_AtTheBound/real_time");
    std::printf("one system at the bound %12.2f ms a frame\n", frames > 0 ? 1.0 / frames : 0.0);
    std::printf("targets: update >= 20000 particles/ms; with draw >= 0.50 of the raw quads; at the bound "
                "<= 16.7 ms a frame\n");
    benchmark::Shutdown();
    return 0;
}
