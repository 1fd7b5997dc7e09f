// What the video tests share: generated clips, a data source over bytes in memory, the reference decoding
// of a clip's sound through libvorbisfile, and picture checks against the generator's source.
#pragma once

#include "platform/video/TheoraDataSource.h"
#include "support/OggEdit.h"
#include "platform/video/YuvToBgra.h"
#include "videogen/VideoGen.h"

#include <vorbis/vorbisfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace ko::test
{

class MemoryDataSource : public platform::TheoraDataSource
{
public:
    explicit MemoryDataSource(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    int Read(void* output, int bytes) override
    {
        if (bytes <= 0 || m_Position >= m_Bytes.size()) return 0;
        const size_t n = std::min<size_t>(size_t(bytes), m_Bytes.size() - m_Position);
        std::memcpy(output, m_Bytes.data() + m_Position, n);
        m_Position += n;
        return int(n);
    }
    std::string GetName() override { return "memory"; }
    void Seek(uint64_t position) override { m_Position = std::min<uint64_t>(position, m_Bytes.size()); }
    uint64_t GetSize() override { return m_Bytes.size(); }
    uint64_t GetPosition() override { return m_Position; }

private:
    std::vector<uint8_t> m_Bytes;
    uint64_t m_Position = 0;
};

inline videogen::Options ClipOptions(int width, int height, int frames, bool sound = false)
{
    videogen::Options o;
    o.width = width;
    o.height = height;
    o.frames = frames;
    o.sound = sound;
    o.sampleRate = 22050;
    o.channels = 2;
    return o;
}

// The whole sound of a clip as libvorbisfile decodes its Vorbis stream (taken out of the clip on its own,
// since libvorbisfile trips over some interleavings of another stream), channels interleaved.
inline std::vector<float> ReferenceSound(const std::vector<uint8_t>& clip, int* channels = nullptr,
                                         long* rate = nullptr)
{
    const uint32_t serial = StreamSerial(clip, "\x01vorbis", 7);
    std::vector<uint8_t> vorbis;
    for (const OggPageSpan& p : OggPages(clip))
        if (p.serial == serial)
            vorbis.insert(vorbis.end(), clip.begin() + long(p.offset),
                          clip.begin() + long(p.offset + p.headerLength + p.bodyLength));
    struct Cursor
    {
        const std::vector<uint8_t>* bytes;
        size_t at;
    } cursor{&vorbis, 0};
    ov_callbacks callbacks;
    callbacks.read_func = [](void* out, size_t size, size_t count, void* user) -> size_t
    {
        auto* c = static_cast<Cursor*>(user);
        const size_t n = std::min(size * count, c->bytes->size() - c->at);
        std::memcpy(out, c->bytes->data() + c->at, n);
        c->at += n;
        return size ? n / size : 0;
    };
    callbacks.seek_func = [](void* user, ogg_int64_t offset, int whence) -> int
    {
        auto* c = static_cast<Cursor*>(user);
        const int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? int64_t(c->at)
                                                  : int64_t(c->bytes->size());
        const int64_t to = base + offset;
        if (to < 0 || to > int64_t(c->bytes->size())) return -1;
        c->at = size_t(to);
        return 0;
    };
    callbacks.close_func = nullptr;
    callbacks.tell_func = [](void* user) -> long { return long(static_cast<Cursor*>(user)->at); };
    OggVorbis_File file;
    std::vector<float> out;
    if (ov_open_callbacks(&cursor, &file, nullptr, 0, callbacks) != 0) return out;
    const vorbis_info* info = ov_info(&file, -1);
    if (channels) *channels = info->channels;
    if (rate) *rate = info->rate;
    for (;;)
    {
        float** pcm = nullptr;
        int section = 0;
        const long n = ov_read_float(&file, &pcm, 4096, &section);
        if (n <= 0) break;
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < info->channels; ++c) out.push_back(pcm[c][i]);
    }
    ov_clear(&file);
    return out;
}

// Compares a decoded frame (rows stride pixels apart) with the generator's source converted by the
// tables: block centres within 4 on every channel, and a mean error under 2 over the whole picture.
inline ::testing::AssertionResult MatchesSource(const videogen::Options& o, int frame, const uint32_t* pixels,
                                                std::ptrdiff_t stride)
{
    double total = 0;
    for (int y = 0; y < o.height; ++y)
        for (int x = 0; x < o.width; ++x)
        {
            const videogen::Yuv s = videogen::SourcePixel(o, frame, x, y);
            const uint32_t want = platform::YuvToBgraPixel(s.y, s.u, s.v);
            const uint32_t got = pixels[y * stride + x];
            int worst = 0;
            for (int shift = 0; shift < 24; shift += 8)
            {
                const int d = std::abs(int((want >> shift) & 0xFF) - int((got >> shift) & 0xFF));
                worst = std::max(worst, d);
                total += d;
            }
            const bool centre = (x % 16 == 8) && (y % 16 == 8) && x + 8 <= o.width && y + 8 <= o.height;
            if (centre && worst > 4)
                return ::testing::AssertionFailure()
                       << "frame " << frame << " block centre " << x << "," << y << " off by " << worst;
        }
    const double mean = total / (3.0 * o.width * o.height);
    if (mean >= 2.0) return ::testing::AssertionFailure() << "frame " << frame << " mean error " << mean;
    return ::testing::AssertionSuccess();
}

// Damaged forms of a clip, each with a name: the empty file, random bytes, the clip cut every 97
// bytes, a bit flipped in each header packet, last granules of -1 and 2^62, a frame 1,048,560 wide.
// Also clips that are whole but not playable: sound only, 4:2:2 and 4:4:4 pictures; and one under 4096
// bytes, which is playable.
struct DamagedClip
{
    std::string name;
    std::vector<uint8_t> bytes;
};

inline std::vector<DamagedClip> DamagedClips()
{
    videogen::Options o = ClipOptions(32, 32, 6, true);
    o.sampleRate = 8000;
    o.channels = 1;
    const std::vector<uint8_t> clip = videogen::MakeClip(o);
    std::vector<DamagedClip> out;
    out.push_back({"empty", {}});
    std::vector<uint8_t> random(6000);
    uint32_t state = 7;
    for (auto& b : random) b = uint8_t((state = state * 214013u + 2531011u) >> 16);
    out.push_back({"random", random});
    for (size_t cut = 97; cut < clip.size(); cut += 97)
        out.push_back(
            {"cut at " + std::to_string(cut), std::vector<uint8_t>(clip.begin(), clip.begin() + long(cut))});
    const uint32_t theora = TheoraSerial(clip), vorbis = StreamSerial(clip, "\x01vorbis", 7);
    for (int packet = 0; packet < 3; ++packet)
        for (uint32_t serial : {theora, vorbis})
        {
            std::vector<uint8_t> flipped = clip;
            if (FlipBitInPacket(flipped, serial, packet))
                out.push_back({"bit flipped in header " + std::to_string(packet) + " of " +
                                   (serial == theora ? "theora" : "vorbis"),
                               flipped});
        }
    for (int64_t granule : {int64_t(-1), int64_t(1) << 62})
    {
        std::vector<uint8_t> g = clip;
        SetLastGranule(g, theora, granule);
        out.push_back({"last granule " + std::to_string(granule), g});
    }
    std::vector<uint8_t> wide = clip;
    SetTheoraFrameWidthBlocks(wide, 65535);
    out.push_back({"1048560 wide", wide});
    videogen::Options soundOnly = o;
    soundOnly.frames = 0;
    out.push_back({"vorbis only", videogen::MakeClip(soundOnly)});
    for (auto chroma : {videogen::Chroma::Yuv422, videogen::Chroma::Yuv444})
    {
        videogen::Options c = o;
        c.sound = false;
        c.chroma = chroma;
        out.push_back({chroma == videogen::Chroma::Yuv422 ? "4:2:2" : "4:4:4", videogen::MakeClip(c)});
    }
    videogen::Options tiny = ClipOptions(16, 16, 2);
    tiny.quality = 10;
    out.push_back({"under 4096 bytes", videogen::MakeClip(tiny)});
    return out;
}

} // namespace ko::test
