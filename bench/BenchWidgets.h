// What the benchmarks of retained widgets (table, tree) share. No peer library builds such widgets, so
// each widget frame stands beside a floor in the same run: the same pictures and texts drawn straight
// through the renderer, in the widget's order and under its clips. Here: the scene (a renderer on the
// 1024 x 768 memory sink, the demo's font "default", textures made by the benchmark and served by
// name), the floor, and a reporter that keeps each benchmark's median for the summary of targets.
#pragma once

#include "core/files/GamePack.h"
#include "core/resources/ResourceDeclarations.h"
#include "graphics/device/D3DDevice.h"
#include "graphics/images/Surface.h"
#include "graphics/images/SurfaceOwner.h"
#include "graphics/images/Texture.h"
#include "graphics/render/Renderer.h"
#include "graphics/render/SinkRenderWindow.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/resources/TexturesBlob.h"
#include "graphics/text/FontManager.h"
#include "platform/d3d9/MemoryPresentSink.h"
#include "support/NamedTextures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace ko::bench
{

class WidgetScene
{
public:
    WidgetScene()
    {
        platform::RegisterPresentSink(&m_Sink, &m_Sink);
        renderer = std::make_unique<graphics::CRenderer>();
        renderer->SetWindow(&m_Window);
        renderer->SetSourceResolution(1024, 768);
        renderer->InitWindow(false, true, 1024, 768);
        if (chdir(KO_SOURCE_DIR "/demo") == 0)
        {
            core::CGamePack::ResetForTests();
            if (m_Blob.Load()) core::CTextureManager::Instance().CreateTextureInformation(m_Blob);
            core::CResourceDeclarations declarations;
            declarations.Load("properties/fonts.xml", nullptr);
            core::CFontManager::Instance().Load(declarations.GetRoot(), nullptr);
            font = core::CFontManager::Instance().GetItem("default");
        }
        if (!font) std::fprintf(stderr, "the demo font \"default\" did not load\n");
        graphics::SetSurfaceOwner(&m_Textures);
    }
    ~WidgetScene()
    {
        graphics::SetSurfaceOwner(nullptr);
        m_TextureList.clear();
        m_Surfaces.clear();
        core::CFontManager::ResetForTests();
        renderer.reset();
        core::CTextureManager::ResetForTests();
        graphics::CD3DDevice::DestroyInstanceForTests();
        platform::UnregisterPresentSink(&m_Sink);
    }
    WidgetScene(const WidgetScene&) = delete;
    WidgetScene& operator=(const WidgetScene&) = delete;

    graphics::CTexture* Solid(const std::string& name, int width, int height, uint32_t argb)
    {
        return Texture(name, width, height, [argb](int, int) { return argb; });
    }
    // A texture served under name whose pixel (x, y) is pixel(x, y).
    graphics::CTexture* Texture(const std::string& name, int width, int height,
                                const std::function<uint32_t(int, int)>& pixel)
    {
        m_Surfaces.push_back(std::make_unique<graphics::CSurface>(uint16_t(width), uint16_t(height), 0));
        graphics::CSurface* surface = m_Surfaces.back().get();
        surface->CreateD3DTexture();
        std::vector<uint32_t> pixels(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = pixel(x, y);
        surface->UploadPixels(pixels.data());
        m_TextureList.push_back(std::make_unique<graphics::CTexture>(surface));
        m_Textures.Add(name, m_TextureList.back().get());
        return m_TextureList.back().get();
    }

    std::unique_ptr<graphics::CRenderer> renderer;
    const graphics::CFont* font = nullptr;

private:
    platform::CMemoryPresentSink m_Sink{1024, 768};
    graphics::CSinkRenderWindow m_Window{m_Sink};
    core::CTexturesBlob m_Blob;
    test::NamedTextures m_Textures;
    std::vector<std::unique_ptr<graphics::CSurface>> m_Surfaces;
    std::vector<std::unique_ptr<graphics::CTexture>> m_TextureList;
};

// A widget's visible output as a list of direct renderer calls, in absolute coordinates.
class Floor
{
public:
    void Quad(const graphics::CTexture* texture, const misc::FloatRect& dest)
    {
        m_Items.push_back({Item::Quad, texture, dest, misc::ShortRect(), {}});
    }
    void Quad(const graphics::CTexture* texture, const misc::FloatRect& dest, const misc::ShortRect& source)
    {
        m_Items.push_back({Item::SourceQuad, texture, dest, source, {}});
    }
    void Text(const std::u16string& text, float x, float y)
    {
        m_Items.push_back({Item::Text, nullptr, misc::FloatRect(x, y, 0, 0), misc::ShortRect(), text});
    }
    // Until Unclip, everything is cut to rect.
    void Clip(const misc::FloatRect& rect)
    {
        m_Items.push_back({Item::Clip, nullptr, rect, misc::ShortRect(), {}});
    }
    void Unclip() { m_Items.push_back({Item::Unclip, nullptr, misc::FloatRect(), misc::ShortRect(), {}}); }
    size_t Size() const { return m_Items.size(); }

    void Draw(graphics::CRenderer& renderer, const graphics::CFont* font) const
    {
        const graphics::Color white(255, 255, 255, 255), none(0, 0, 0, 0);
        for (const Item& item : m_Items) switch (item.kind)
            {
            case Item::Quad:
                renderer.RenderTexture(item.texture, item.dest, 0, white);
                break;
            case Item::SourceQuad:
                renderer.RenderTexture(item.texture, item.dest, item.source, white);
                break;
            case Item::Text:
                renderer.RenderString(font, item.text, item.dest.x, item.dest.y, -1, -1, 0, white, none);
                break;
            case Item::Clip:
                renderer.PushState();
                renderer.SetClipPoly(misc::Poly4FromRect(item.dest));
                break;
            case Item::Unclip:
                renderer.PopState();
                break;
            }
    }

private:
    struct Item
    {
        enum Kind
        {
            Quad,
            SourceQuad,
            Text,
            Clip,
            Unclip
        } kind;
        const graphics::CTexture* texture;
        misc::FloatRect dest;
        misc::ShortRect source;
        std::u16string text;
    };
    std::vector<Item> m_Items;
};

// The console output, keeping each benchmark's median CPU time in microseconds (or its only run's, when
// it was not repeated): the benchmarks run on one thread, and CPU time leaves out the time other
// processes take the core.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            m_Micros[run.run_name.function_name] = run.GetAdjustedCPUTime() *
                                                   benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond) /
                                                   benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
    double Micros(const std::string& name) const
    {
        auto it = m_Micros.find(name);
        return it == m_Micros.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_Micros;
};

} // namespace ko::bench
