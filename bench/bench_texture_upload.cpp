// Upload of decoded pixels into a device texture, in megabytes of pixels per second: a screen-sized
// picture into a surface whose rows match the texture's pitch (one copy) and one whose pitch differs
// (row by row), and the whole first-use load of a declared image (read, decode, upload).
#include "core/files/GamePack.h"
#include "graphics/device/D3DDevice.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/resources/TexturesBlob.h"
#include "platform/d3d9/MemoryPresentSink.h"

#include "../tests/graphics/ImageWriters.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <vector>

using ko::core::CTextureManager;
using ko::graphics::CD3DDevice;
using ko::graphics::CSurface;

namespace
{

constexpr uint16_t kWidth = 1024;
constexpr uint16_t kHeight = 768;

// A device on a memory sink for the lifetime of a benchmark.
class DeviceScope
{
public:
    explicit DeviceScope(int extraPitch = 0)
    {
        ko::platform::ResetD3D9Faults();
        ko::platform::GetD3D9Faults().extraPitchBytes = extraPitch;
        ko::platform::RegisterPresentSink(&m_Sink, &m_Sink);
        CD3DDevice::Instance().CreateOrReset(&m_Sink, 64, 48, false);
    }
    ~DeviceScope()
    {
        CTextureManager::ResetForTests();
        CD3DDevice::DestroyInstanceForTests();
        ko::platform::UnregisterPresentSink(&m_Sink);
        ko::platform::ResetD3D9Faults();
    }

private:
    ko::platform::CMemoryPresentSink m_Sink{64, 48};
};

std::vector<uint32_t> Picture()
{
    std::vector<uint32_t> pixels(std::size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            pixels[y * kWidth + x] = 0xFF000000u | ((x << 12) ^ (y * 40503u));
    return pixels;
}

void Upload(benchmark::State& state, int extraPitch)
{
    DeviceScope device(extraPitch);
    CSurface* surface = CTextureManager::Instance().CreateSurface(kWidth, kHeight);
    if (!surface)
    {
        state.SkipWithError("no texture");
        return;
    }
    const std::vector<uint32_t> pixels = Picture();
    for (auto _ : state) benchmark::DoNotOptimize(surface->UploadPixels(pixels.data()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size() * 4));
}

void BM_UploadPixels(benchmark::State& state)
{
    Upload(state, 0);
}
BENCHMARK(BM_UploadPixels);

void BM_UploadPixelsOtherPitch(benchmark::State& state)
{
    Upload(state, 64);
}
BENCHMARK(BM_UploadPixelsOtherPitch);

// A declared PNG loaded on first use, then unloaded again, over and over.
void BM_LoadDeclaredImage(benchmark::State& state)
{
    ko::test::ScratchFolder folder("bench_upload");
    ko::test::PngImage png;
    png.width = kWidth;
    png.height = kHeight;
    for (uint32_t value : Picture())
        png.samples.insert(png.samples.end(), {uint16_t((value >> 16) & 0xFF), uint16_t((value >> 8) & 0xFF),
                                               uint16_t(value & 0xFF), 255});
    folder.Write("gfx/room.png", ko::test::EncodePNG(png));
    const std::string xml = "<?xml version=\"1.0\"?><r><surfaces><surface path=\"gfx/room.png\"/></surfaces>"
                            "<group><image id=\"room\" path=\"gfx/room.png\"/></group></r>";
    folder.Write("properties/resources.xml", ko::test::Bytes(xml.begin(), xml.end()));

    DeviceScope device;
    ko::core::CTexturesBlob blob;
    blob.Load();
    CTextureManager& manager = CTextureManager::Instance();
    manager.CreateTextureInformation(blob);
    CSurface* surface = manager.GetItem("room") ? manager.GetItem("room")->GetSurface() : nullptr;
    if (!surface)
    {
        state.SkipWithError("no declared image");
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(surface->GetD3DTexture());
        surface->Unload();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_LoadDeclaredImage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
