// Writers of sound files in memory, shared by the demo sound generator, the sound tests and the audio
// benchmark: RIFF WAVE of any layout (for odd and damaged files too) and Ogg Vorbis through
// libvorbisenc. Link vorbisenc to use EncodeOggVorbis.
#pragma once

#include "VorbisOggEncoder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace ko
{
namespace tools
{

inline void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

inline void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

struct WavLayout
{
    uint16_t formatTag = 1; // 1 PCM, 3 float
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    bool extensible = false; // the tag then goes into the sub-format GUID
};

// A WAVE file around data bytes that are already in the layout's encoding.
inline std::vector<uint8_t> MakeWav(const WavLayout& layout, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> fmt;
    const uint16_t blockAlign = uint16_t(layout.channels * layout.bits / 8);
    PutU16(fmt, layout.extensible ? 0xFFFE : layout.formatTag);
    PutU16(fmt, layout.channels);
    PutU32(fmt, layout.rate);
    PutU32(fmt, layout.rate * blockAlign);
    PutU16(fmt, blockAlign);
    PutU16(fmt, layout.bits);
    if (layout.extensible)
    {
        static const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        PutU16(fmt, 22);
        PutU16(fmt, layout.bits);
        PutU32(fmt, layout.channels == 2 ? 3 : 4);
        PutU16(fmt, layout.formatTag);
        fmt.insert(fmt.end(), tail, tail + 14);
    }
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    PutU32(out, uint32_t(4 + 8 + fmt.size() + 8 + data.size() + (data.size() & 1)));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, uint32_t(fmt.size()));
    out.insert(out.end(), fmt.begin(), fmt.end());
    PutTag(out, "data");
    PutU32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
    return out;
}

// 16-bit PCM from interleaved frames.
inline std::vector<uint8_t> MakeWav16(const std::vector<int16_t>& pcm, uint32_t rate, uint16_t channels)
{
    std::vector<uint8_t> data;
    data.reserve(pcm.size() * 2);
    for (int16_t s : pcm) PutU16(data, uint16_t(s));
    WavLayout layout;
    layout.channels = channels;
    layout.rate = rate;
    return MakeWav(layout, data);
}

// Interleaved frames in -1..1 as Ogg Vorbis at a VBR quality (-0.1 .. 1); serial names the logical
// stream (chained files need a new one per link). Empty on failure.
inline std::vector<uint8_t> EncodeOggVorbis(const std::vector<float>& frames, uint32_t rate,
                                            uint32_t channels, float quality = 0.4f, int serial = 1)
{
    std::vector<uint8_t> out;
    VorbisOggEncoder encoder(channels, rate, quality, serial);
    if (!encoder.Ready()) return out;

    auto flush = [&](bool force)
    {
        ogg_page page;
        while (force ? ogg_stream_flush(&encoder.stream, &page) : ogg_stream_pageout(&encoder.stream, &page))
        {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
    };

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&encoder.dsp, &encoder.comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&encoder.stream, &header);
    ogg_stream_packetin(&encoder.stream, &headerComment);
    ogg_stream_packetin(&encoder.stream, &headerCode);
    flush(true);

    const size_t total = frames.size() / channels;
    size_t at = 0;
    for (;;)
    {
        const size_t n = std::min<size_t>(4096, total - at);
        if (n > 0)
        {
            float** buffer = vorbis_analysis_buffer(&encoder.dsp, int(n));
            for (size_t i = 0; i < n; ++i)
                for (uint32_t c = 0; c < channels; ++c) buffer[c][i] = frames[(at + i) * channels + c];
        }
        vorbis_analysis_wrote(&encoder.dsp, int(n)); // 0 marks the end
        at += n;
        encoder.Drain([&] { flush(false); });
        if (n == 0) break;
    }
    flush(true);
    return out;
}

} // namespace tools
} // namespace ko
