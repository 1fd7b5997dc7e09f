// Video: a generated 1024 x 768 Theora clip at 3-4 Mbit/s decoded alone, decoded and converted, and
// decoded, converted and uploaded into a texture, in frames per second; the conversion of one decoded
// picture by the tables, by each fast path and by libswscale (YUV420P to BGRA, one thread, the same
// planes), in megapixels per second, with the fast path's ratio to libswscale.
// Targets: the fast path at least 1.0x libswscale; decode + convert at least 240 frames per second.
#include "core/time/TimeManager.h"
#include "graphics/device/D3DDevice.h"
#include "graphics/images/Surface.h"
#include "graphics/resources/TextureManager.h"
#include "platform/d3d9/MemoryPresentSink.h"
#include "platform/video/YuvToBgra.h"
#include "videogen/VideoGen.h"

// The FFmpeg headers are C, so their declarations need C linkage to link against libswscale.
extern "C"
{
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

using ko::platform::YuvPath;

namespace
{

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// The clip's length, the point where Decoder starts again and, halved, the frame ThePlanes keeps.
constexpr int kFrames = 50;

// The clip's Theora packets, headers first.
struct Clip
{
    std::vector<std::vector<uint8_t>> packets;
    double megabitsPerSecond = 0;
};

Clip& TheClip()
{
    // Generated and split once, on first use by any benchmark or by ThePlanes, and kept for the
    // whole run.
    static Clip clip = []
    {
        ko::videogen::Options o;
        o.width = kWidth;
        o.height = kHeight;
        o.frames = kFrames;
        o.quality = 50;
        const std::vector<uint8_t> bytes = ko::videogen::MakeClip(o);
        Clip c;
        // Bits over seconds, with the length taken as kFrames / o.fpsNumerator: with fpsNumerator
        // 25, 1,000,000 bytes give 8,000,000 bits / 2 s / 1e6 = 4 Mbit/s.
        c.megabitsPerSecond = double(bytes.size()) * 8 / (double(kFrames) / o.fpsNumerator) / 1e6;
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        // The whole clip goes to the sync layer in one buffer, so the loop below sees every page
        // without reading more.
        char* buffer = ogg_sync_buffer(&sync, long(bytes.size()));
        std::memcpy(buffer, bytes.data(), bytes.size());
        ogg_sync_wrote(&sync, long(bytes.size()));
        ogg_stream_state stream;
        bool open = false;
        ogg_page page;
        while (ogg_sync_pageout(&sync, &page) == 1)
        {
            // The stream takes the serial number of the first page; ogg_stream_pagein refuses
            // pages with any other serial, so only that stream's packets are kept.
            if (!open)
            {
                ogg_stream_init(&stream, ogg_page_serialno(&page));
                open = true;
            }
            ogg_stream_pagein(&stream, &page);
            ogg_packet packet;
            // Packet data lives in the stream state, which is cleared below, so each packet is
            // copied out.
            while (ogg_stream_packetout(&stream, &packet) == 1)
                c.packets.emplace_back(packet.packet, packet.packet + packet.bytes);
        }
        if (open) ogg_stream_clear(&stream);
        ogg_sync_clear(&sync);
        return c;
    }();
    return clip;
}

// A decoder over the clip that starts again at its end.
class Decoder
{
public:
    Decoder()
    {
        th_info_init(&m_Info);
        th_comment_init(&m_Comment);
        // Theora has three header packets (info, comment, setup); the loop leaves m_Next at 3, the
        // first frame packet.
        for (m_Next = 0; m_Next < 3; ++m_Next)
        {
            ogg_packet p = Packet(m_Next);
            th_decode_headerin(&m_Info, &m_Comment, &m_Setup, &p);
        }
        m_Decoder = th_decode_alloc(&m_Info, m_Setup);
    }
    ~Decoder()
    {
        th_decode_free(m_Decoder);
        th_setup_free(m_Setup);
        th_comment_clear(&m_Comment);
        th_info_clear(&m_Info);
    }

    void DecodeFrame()
    {
        // At the end a fresh decoder is made from the kept info and setup and the headers are
        // skipped, so frames start again from the first one instead of continuing from the last
        // frame's state.
        if (m_Next >= TheClip().packets.size())
        {
            th_decode_free(m_Decoder);
            m_Decoder = th_decode_alloc(&m_Info, m_Setup);
            m_Next = 3;
        }
        ogg_packet p = Packet(m_Next++);
        th_decode_packetin(m_Decoder, &p, nullptr);
    }

    ko::platform::YuvPicture Picture()
    {
        th_ycbcr_buffer b;
        // The planes point into the decoder's own buffers, which the next th_decode_packetin
        // replaces, so a picture is only good until the next DecodeFrame; ThePlanes copies it for
        // that reason.
        th_decode_ycbcr_out(m_Decoder, b);
        ko::platform::YuvPicture picture;
        // The size comes from plane 0, the luma plane; each chroma plane keeps its own stride.
        picture.width = b[0].width;
        picture.height = b[0].height;
        picture.y = {b[0].data, b[0].stride};
        picture.cb = {b[1].data, b[1].stride};
        picture.cr = {b[2].data, b[2].stride};
        return picture;
    }

private:
    // Wraps stored bytes without copying them: the packet points into TheClip, and only packet 0
    // is marked as the start of the stream.
    static ogg_packet Packet(size_t i)
    {
        std::vector<uint8_t>& bytes = TheClip().packets[i];
        ogg_packet p{};
        p.packet = bytes.data();
        p.bytes = long(bytes.size());
        p.b_o_s = i == 0;
        p.granulepos = -1;
        return p;
    }

    th_info m_Info;
    th_comment m_Comment;
    th_setup_info* m_Setup = nullptr;
    th_dec_ctx* m_Decoder = nullptr;
    // Index of the next packet to feed.
    size_t m_Next = 0;
};

// A device on a memory sink, for the uploads.
class DeviceScope
{
public:
    DeviceScope()
    {
        ko::platform::RegisterPresentSink(&m_Sink, &m_Sink);
        ko::graphics::CD3DDevice::Instance().CreateOrReset(&m_Sink, 64, 48, false);
    }
    ~DeviceScope()
    {
        ko::core::CTextureManager::ResetForTests();
        ko::graphics::CD3DDevice::DestroyInstanceForTests();
        ko::platform::UnregisterPresentSink(&m_Sink);
    }

private:
    ko::platform::CMemoryPresentSink m_Sink{64, 48};
};

void Frames(benchmark::State& state, bool convert, bool upload)
{
    DeviceScope device;
    Decoder decoder;
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    ko::graphics::CSurface* surface =
        upload ? ko::core::CTextureManager::Instance().CreateSurface(kWidth, kHeight) : nullptr;
    for (auto _ : state)
    {
        // Every variant decodes one packet per pass and the decoder loops, so the clip's 50 frames
        // can repeat many times in one benchmark.
        decoder.DecodeFrame();
        if (convert)
        {
            const ko::platform::YuvPicture picture = decoder.Picture();
            // Converts the whole picture, from 0, 0 over 1024 x 768, into pixels with rows kWidth
            // apart.
            ko::platform::ConvertYuvToBgra(picture, 0, 0, kWidth, kHeight, pixels.data(), kWidth);
        }
        // surface is null when upload is off or when CreateSurface failed, so the upload step is
        // then silently left out.
        if (surface) surface->UploadPixels(pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    // kIsRate turns iterations into frames per second; Mbit/s is a constant of the clip, not a
    // measurement.
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["Mbit/s"] = TheClip().megabitsPerSecond;
}

void BM_Decode(benchmark::State& state)
{
    Frames(state, false, false);
}
void BM_DecodeConvert(benchmark::State& state)
{
    Frames(state, true, false);
}
void BM_DecodeConvertUpload(benchmark::State& state)
{
    Frames(state, true, true);
}

// One decoded picture from the middle of the clip, kept for the conversion benchmarks.
struct Planes
{
    std::vector<uint8_t> y, cb, cr;
    ko::platform::YuvPicture picture;
};

const Planes& ThePlanes()
{
    static const Planes planes = []
    {
        Decoder decoder;
        // kFrames / 2 = 25 packets are decoded, so the kept picture comes from the middle of the
        // clip.
        for (int i = 0; i < kFrames / 2; ++i) decoder.DecodeFrame();
        const ko::platform::YuvPicture p = decoder.Picture();
        Planes out;
        auto copy = [](const ko::platform::YuvPlane& plane, int w, int h, std::vector<uint8_t>& to)
        {
            // Rows are copied without the decoder's stride padding, leaving planes packed with
            // stride equal to width, the strides that Scaler assumes.
            to.resize(size_t(w) * h);
            for (int r = 0; r < h; ++r)
                std::memcpy(&to[size_t(r) * w], plane.data + std::ptrdiff_t(r) * plane.stride, size_t(w));
        };
        copy(p.y, kWidth, kHeight, out.y);
        // The chroma planes are taken as half size each way, 512 x 384, the 4:2:0 layout Scaler
        // declares.
        copy(p.cb, kWidth / 2, kHeight / 2, out.cb);
        copy(p.cr, kWidth / 2, kHeight / 2, out.cr);
        out.picture.width = kWidth;
        out.picture.height = kHeight;
        // These pointers into out's vectors stay valid after the return, because returning the
        // local either elides it or moves it, and moving a vector keeps its buffer.
        out.picture.y = {out.y.data(), kWidth};
        out.picture.cb = {out.cb.data(), kWidth / 2};
        out.picture.cr = {out.cr.data(), kWidth / 2};
        return out;
    }();
    return planes;
}

void Convert(benchmark::State& state, YuvPath path)
{
    // Each fast path runs only where IsYuvPathAvailable allows it; otherwise the benchmark reports
    // an error instead of a time.
    if (!ko::platform::IsYuvPathAvailable(path))
    {
        state.SkipWithError("the processor lacks this path");
        return;
    }
    const Planes& planes = ThePlanes();
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    for (auto _ : state)
    {
        ko::platform::ConvertYuvToBgra(path, planes.picture, 0, 0, kWidth, kHeight, out.data(), kWidth);
        benchmark::DoNotOptimize(out.data());
    }
    // One item per pixel: 786,432 per pass, so 2 ms per pass gives about 393 million pixels per
    // second.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_ConvertTables(benchmark::State& state)
{
    Convert(state, YuvPath::Tables);
}
void BM_ConvertSse2(benchmark::State& state)
{
    Convert(state, YuvPath::Sse2);
}
void BM_ConvertAvx2(benchmark::State& state)
{
    Convert(state, YuvPath::Avx2);
}
void BM_ConvertAvx512(benchmark::State& state)
{
    Convert(state, YuvPath::Avx512);
}

struct Scaler
{
    // Input and output have the same size, so the context only converts YUV420P to BGRA; it is
    // made when Scaler is constructed and freed by its destructor.
    SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight,
                                         AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    ~Scaler() { sws_freeContext(context); }
    void Run(const Planes& p, std::vector<uint32_t>& out)
    {
        const uint8_t* source[3] = {p.y.data(), p.cb.data(), p.cr.data()};
        const int sourceStrides[3] = {kWidth, kWidth / 2, kWidth / 2};
        uint8_t* target[1] = {reinterpret_cast<uint8_t*>(out.data())};
        // Bytes per row: 1024 pixels of 4 bytes.
        const int targetStrides[1] = {kWidth * 4};
        sws_scale(context, source, sourceStrides, 0, kHeight, target, targetStrides);
    }
};

void BM_ConvertSwscale(benchmark::State& state)
{
    const Planes& planes = ThePlanes();
    Scaler scaler;
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    for (auto _ : state)
    {
        scaler.Run(planes, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The fast path and libswscale taken in turns on the same picture, so both see the same machine load;
// "ratio" is libswscale's time over the fast path's (above 1: the fast path is quicker).
void BM_FastPathOverSwscale(benchmark::State& state)
{
    const Planes& planes = ThePlanes();
    Scaler scaler;
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    double fast = 0, sws = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        // Each pass times the fast path between t0 and t1 and libswscale between t1 and t2, both
        // writing into the same buffer.
        ko::platform::ConvertYuvToBgra(planes.picture, 0, 0, kWidth, kHeight, out.data(), kWidth);
        benchmark::DoNotOptimize(out.data());
        const auto t1 = Clock::now();
        scaler.Run(planes, out);
        benchmark::DoNotOptimize(out.data());
        const auto t2 = Clock::now();
        fast += std::chrono::duration<double, std::milli>(t1 - t0).count();
        sws += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    // The totals divided by the iterations give ms per conversion: 20 ms and 30 ms over 10 passes
    // give fast_ms 2, swscale_ms 3 and a ratio of 1.5.
    state.counters["fast_ms"] = fast / n;
    state.counters["swscale_ms"] = sws / n;
    state.counters["ratio"] = fast > 0 ? sws / fast : 0;
}

} // namespace

// Times are printed in milliseconds; the conversion benchmarks also print items per second from
// SetItemsProcessed.
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeConvert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeConvertUpload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertSse2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertAvx2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertAvx512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertSwscale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastPathOverSwscale)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
