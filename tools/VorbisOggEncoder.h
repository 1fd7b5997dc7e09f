// The libvorbis VBR encoder state and the Ogg stream its packets go into, shared by the sound writers and
// the video clip generator; each lays out its own pages.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cstdint>

namespace ko
{
namespace tools
{

class VorbisOggEncoder
{
public:
    // quality is the VBR quality (-0.1 .. 1); serial names the logical stream.
    VorbisOggEncoder(uint32_t channels, uint32_t rate, float quality, int serial)
    {
        vorbis_info_init(&info);
        m_Ready = vorbis_encode_init_vbr(&info, long(channels), long(rate), quality) == 0;
        if (!m_Ready) return;
        vorbis_comment_init(&comment);
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        ogg_stream_init(&stream, serial);
    }

    ~VorbisOggEncoder()
    {
        if (m_Ready)
        {
            ogg_stream_clear(&stream);
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
            vorbis_comment_clear(&comment);
        }
        vorbis_info_clear(&info);
    }

    VorbisOggEncoder(const VorbisOggEncoder&) = delete;
    VorbisOggEncoder& operator=(const VorbisOggEncoder&) = delete;

    // False when libvorbis refused the channels, rate or quality.
    bool Ready() const { return m_Ready; }

    // Encodes the blocks written so far; each packet goes into the stream, then afterPacket() runs.
    template <typename F> void Drain(F afterPacket)
    {
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                afterPacket();
            }
        }
    }

    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;

private:
    bool m_Ready = false;
};

} // namespace tools
} // namespace ko
