/*
 * Plays an Ogg file's first Theora stream, and its first Vorbis stream if present, from a data
 * source. Open reads and checks the headers, makes the decoder and measures the duration from the
 * file's tail. AttachAudio may then give the sound a receiver. Each Update advances the timer,
 * decodes sound up to half a second ahead and video up to the due frame, then converts that frame
 * to BGRA. Both decoders pull pages through ReadPage, which offers each page to both streams, so
 * pages read for one side wait queued in the other.
 */
#include "platform/video/TheoraVideoClip.h"

#include "platform/video/TheoraStreamInfo.h"
#include "platform/video/YuvToBgra.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ko::platform
{

namespace
{

constexpr int kReadBytes = 4096;
// How far the decoded sound runs ahead of the clock, so the stream never starves between updates.
constexpr double kAudioLeadSeconds = 0.5;

} // namespace

TheoraVideoClip::TheoraVideoClip(std::unique_ptr<TheoraDataSource> source) : m_Source(std::move(source))
{
    // Everything the destructor clears without checking a flag is set up here, so a clip that
    // never opens can still be destroyed.
    ogg_sync_init(&m_Sync);
    th_info_init(&m_Info);
    th_comment_init(&m_Comment);
    vorbis_info_init(&m_VorbisInfo);
    vorbis_comment_init(&m_VorbisComment);
}

TheoraVideoClip::~TheoraVideoClip()
{
    // The interface may be the clock; it goes before the decoders it never touches.
    m_Timer = &m_OwnTimer;
    m_Audio.reset();
    if (m_Decoder) th_decode_free(m_Decoder);
    if (m_Setup) th_setup_free(m_Setup);
    th_comment_clear(&m_Comment);
    th_info_clear(&m_Info);
    if (m_HasTheora) ogg_stream_clear(&m_TheoraStream);
    // The block and DSP state exist only after Open initialised them, which m_VorbisReady records.
    if (m_VorbisReady)
    {
        vorbis_block_clear(&m_VorbisBlock);
        vorbis_dsp_clear(&m_VorbisDsp);
    }
    if (m_HasVorbis) ogg_stream_clear(&m_VorbisStream);
    vorbis_comment_clear(&m_VorbisComment);
    vorbis_info_clear(&m_VorbisInfo);
    ogg_sync_clear(&m_Sync);
}

bool TheoraVideoClip::ReadRawPage(ogg_page& page)
{
    for (;;)
    {
        const int r = ogg_sync_pageout(&m_Sync, &page);
        if (r > 0) return true;
        if (r < 0) continue; // bytes skipped to the next capture pattern
        // The source is read, 4096 bytes at a time, only when no complete page is buffered; a read
        // of 0 or less means the end.
        char* buffer = ogg_sync_buffer(&m_Sync, kReadBytes);
        const int n = buffer ? m_Source->Read(buffer, kReadBytes) : 0;
        if (n <= 0) return false;
        ogg_sync_wrote(&m_Sync, n);
    }
}

bool TheoraVideoClip::ReadPage()
{
    ogg_page page;
    if (!ReadRawPage(page)) return false;
    // A stream takes only its own pages; the sound's are kept only while someone decodes them.
    if (m_HasTheora) ogg_stream_pagein(&m_TheoraStream, &page);
    if (m_HasVorbis && (m_VorbisHeaders < 3 || m_Audio)) ogg_stream_pagein(&m_VorbisStream, &page);
    return true;
}

void TheoraVideoClip::DropVorbis()
{
    // Returns the Vorbis side to its constructed state, so the destructor's clears stay matched
    // and ReadPage queues no more sound pages.
    if (m_HasVorbis) ogg_stream_clear(&m_VorbisStream);
    m_HasVorbis = false;
    m_VorbisHeaders = 0;
    vorbis_comment_clear(&m_VorbisComment);
    vorbis_info_clear(&m_VorbisInfo);
    vorbis_info_init(&m_VorbisInfo);
    vorbis_comment_init(&m_VorbisComment);
}

bool TheoraVideoClip::ReadHeaders()
{
    // The pages that begin the streams come first; the first Theora and the first Vorbis stream are kept.
    ogg_page page;
    for (;;)
    {
        if (!ReadRawPage(page)) return false;
        // The first page that begins no stream ends the stream list; it may carry header packets,
        // so the kept streams take it before the loop stops.
        if (!ogg_page_bos(&page))
        {
            if (m_HasTheora) ogg_stream_pagein(&m_TheoraStream, &page);
            if (m_HasVorbis) ogg_stream_pagein(&m_VorbisStream, &page);
            break;
        }
        ogg_stream_state test;
        // Each beginning page gets a trial stream, and its first packet decides whether it is
        // Theora, Vorbis or neither.
        ogg_stream_init(&test, ogg_page_serialno(&page));
        ogg_stream_pagein(&test, &page);
        ogg_packet packet;
        bool kept = false;
        if (ogg_stream_packetout(&test, &packet) == 1)
        {
            if (!m_HasTheora && th_decode_headerin(&m_Info, &m_Comment, &m_Setup, &packet) > 0)
            {
                // The trial state moves by a byte copy and is not cleared afterwards, so the kept
                // stream now owns its buffers.
                std::memcpy(&m_TheoraStream, &test, sizeof test);
                m_HasTheora = true;
                m_TheoraHeaders = 1;
                kept = true;
            }
            else if (!m_HasVorbis && vorbis_synthesis_idheader(&packet) &&
                     vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) == 0)
            {
                std::memcpy(&m_VorbisStream, &test, sizeof test);
                m_HasVorbis = true;
                m_VorbisHeaders = 1;
                kept = true;
            }
        }
        // Unkept streams are freed at once, including a second Theora or Vorbis stream.
        if (!kept) ogg_stream_clear(&test);
    }
    if (!m_HasTheora) return false;

    // The remaining headers of both.
    while (m_TheoraHeaders < 3 || (m_HasVorbis && m_VorbisHeaders < 3))
    {
        ogg_packet packet;
        while (m_TheoraHeaders < 3)
        {
            const int r = ogg_stream_packetout(&m_TheoraStream, &packet);
            if (r == 0) break;
            // Any faulty Theora header packet fails the whole open.
            if (r < 0 || th_decode_headerin(&m_Info, &m_Comment, &m_Setup, &packet) <= 0) return false;
            ++m_TheoraHeaders;
        }
        while (m_HasVorbis && m_VorbisHeaders < 3)
        {
            const int r = ogg_stream_packetout(&m_VorbisStream, &packet);
            if (r == 0) break;
            // A damaged sound header costs the sound only.
            if (r < 0 || vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) != 0)
            {
                DropVorbis();
                break;
            }
            ++m_VorbisHeaders;
        }
        if (m_TheoraHeaders == 3 && (!m_HasVorbis || m_VorbisHeaders == 3)) break;
        // Running out of file is fatal only while video headers are missing; missing sound headers
        // cost only the sound.
        if (!ReadPage())
        {
            if (m_TheoraHeaders < 3) return false;
            DropVorbis();
        }
    }
    return true;
}

bool TheoraVideoClip::Open(uint32_t maxWidth, uint32_t maxHeight)
{
    if (!m_Source || !ReadHeaders()) return false;
    if (!IsPlayableTheora(m_Info, maxWidth, maxHeight)) return false;
    // The setup data only builds the decoder, so it is freed whether or not that worked.
    m_Decoder = th_decode_alloc(&m_Info, m_Setup);
    th_setup_free(m_Setup);
    m_Setup = nullptr;
    if (!m_Decoder) return false;
    if (m_HasVorbis)
    {
        if (vorbis_synthesis_init(&m_VorbisDsp, &m_VorbisInfo) == 0)
        {
            vorbis_block_init(&m_VorbisDsp, &m_VorbisBlock);
            m_VorbisReady = true;
        }
        else
            DropVorbis();
    }
    // FindDuration needs the decoder to turn granules into frames, so it runs after the
    // allocation.
    FindDuration();
    m_Frame.m_Width = int(m_Info.pic_width);
    m_Frame.m_Height = int(m_Info.pic_height);
    // The frame holds only the picture region, one 32-bit pixel each: 640 x 360 gives 230400
    // pixels.
    m_Frame.m_Pixels.assign(size_t(m_Info.pic_width) * m_Info.pic_height, 0u);
    return true;
}

void TheoraVideoClip::AttachAudio(TheoraAudioInterfaceFactory* factory)
{
    if (m_VorbisReady && factory)
        m_Audio.reset(factory->CreateInstance(this, m_VorbisInfo.channels, int(m_VorbisInfo.rate)));
    // With no receiver the sound counts as finished, so DecodeAudio returns at once and ReadPage
    // stops queuing Vorbis pages.
    m_AudioFinished = !m_Audio;
}

void TheoraVideoClip::FindDuration()
{
    const uint64_t size = m_Source->GetSize();
    // The tail scan moves the source's position, so it is saved here and restored afterwards for
    // the packets that follow the headers.
    const uint64_t resume = m_Source->GetPosition();
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    const int64_t last = FindLastFrame(size, m_TheoraStream.serialno, m_Decoder, m_Info, sync,
                                       [this](uint64_t offset, uint32_t bytes, ogg_sync_state& s)
                                       {
                                           m_Source->Seek(offset);
                                           while (bytes > 0)
                                           {
                                               // Reads until the requested bytes are in or the
                                               // source runs dry; a short read only leaves less to
                                               // scan.
                                               char* buffer = ogg_sync_buffer(&s, long(bytes));
                                               const int n = buffer ? m_Source->Read(buffer, int(bytes)) : 0;
                                               if (n <= 0) break;
                                               ogg_sync_wrote(&s, n);
                                               bytes -= uint32_t(n);
                                           }
                                       });
    ogg_sync_clear(&sync);
    m_Source->Seek(resume);
    // The duration ends where the last frame does: last frame 299 at 30/1 gives 300 / 30 = 10 s.
    // Without a last frame it is left unchanged.
    if (last >= 0) m_Duration = float(double(last + 1) * m_Info.fps_denominator / m_Info.fps_numerator);
}

float TheoraVideoClip::GetTimePosition() const
{
    float t = m_Timer->GetTime();
    // Negative or NaN clock times read as 0, and times past a known duration are held at it.
    if (!(t > 0.0f)) return 0.0f;
    return m_Duration > 0.0f && t > m_Duration ? m_Duration : t;
}

void TheoraVideoClip::Update(float timeIncrease)
{
    if (m_Timer->IsPaused()) return;
    // The timer moves first, so both decoders aim at the new time.
    m_Timer->Update(timeIncrease);
    DecodeAudio();
    DecodeVideo();
}

void TheoraVideoClip::DecodeAudio()
{
    if (!m_Audio || m_AudioFinished) return;
    // The target is in samples: at 2 s and 44100 Hz, sound is decoded up to 2.5 x 44100 = 110250
    // samples.
    const double wanted = (double(GetTimePosition()) + kAudioLeadSeconds) * double(m_VorbisInfo.rate);
    while (double(m_AudioPushed) < wanted)
    {
        float** pcm = nullptr;
        const int n = vorbis_synthesis_pcmout(&m_VorbisDsp, &pcm);
        if (n > 0)
        {
            // The last packet's granule says where the sound ends; samples past it are padding.
            int take = n;
            if (m_AudioEnd >= 0 && int64_t(m_AudioPushed) + take > m_AudioEnd)
                take = int(std::max<int64_t>(0, m_AudioEnd - int64_t(m_AudioPushed)));
            if (take > 0) m_Audio->InsertData(pcm, take);
            m_AudioPushed += uint64_t(take);
            // All n samples are marked read even when fewer were passed on, because the rest lie
            // past the end.
            vorbis_synthesis_read(&m_VorbisDsp, n);
            if (take < n || (m_AudioEnd >= 0 && int64_t(m_AudioPushed) >= m_AudioEnd))
            {
                m_AudioFinished = true;
                return;
            }
            continue;
        }
        ogg_packet packet;
        const int r = ogg_stream_packetout(&m_VorbisStream, &packet);
        if (r == 0)
        {
            if (!ReadPage())
            {
                m_AudioFinished = true;
                return;
            }
            continue;
        }
        if (r < 0) continue;
        // The end-of-stream packet's granule is the sound's total sample count, which sets the
        // trimming above.
        if (packet.e_o_s && packet.granulepos >= 0) m_AudioEnd = packet.granulepos;
        // A packet that fails to synthesise is dropped, and the loop moves on.
        if (vorbis_synthesis(&m_VorbisBlock, &packet) == 0)
            vorbis_synthesis_blockin(&m_VorbisDsp, &m_VorbisBlock);
    }
}

void TheoraVideoClip::DecodeVideo()
{
    // The frame due: the last one whose start the clock has reached (a hair early counts, so summed
    // increments that fall just short of a frame's start do not hold it back).
    const double frames = double(GetTimePosition()) * m_Info.fps_numerator / m_Info.fps_denominator;
    // A clock of 1.99999 s at 30/1 gives 59.9997 frames, and the slack lifts that to frame 60.
    const int64_t due = int64_t(std::floor(frames + 1e-3));
    // Every packet up to the due frame goes through the decoder, because later frames are built on
    // earlier ones.
    while (!m_VideoFinished && m_DecodedFrame < due)
    {
        ogg_packet packet;
        const int r = ogg_stream_packetout(&m_TheoraStream, &packet);
        if (r == 0)
        {
            if (!ReadPage()) m_VideoFinished = true;
            continue;
        }
        if (r < 0) continue;
        ogg_int64_t granule = -1;
        const int result = th_decode_packetin(m_Decoder, &packet, &granule);
        // TH_DUPFRAME still counts as a frame; other failing packets are skipped.
        if (result != 0 && result != TH_DUPFRAME) continue;
        const int64_t frame = granule >= 0 ? th_granule_frame(m_Decoder, granule) : -1;
        // A granule that gives a frame number jumps the count to it; otherwise the count steps by
        // one, so it never goes backwards.
        m_DecodedFrame = frame > m_DecodedFrame ? frame : m_DecodedFrame + 1;
    }
    // Only a newly decoded frame is converted, once per Update however many frames were decoded.
    if (m_DecodedFrame > m_ConvertedFrame) ConvertFrame();
}

void TheoraVideoClip::ConvertFrame()
{
    th_ycbcr_buffer ycbcr;
    // On failure the previous picture and the counters stay as they were.
    if (th_decode_ycbcr_out(m_Decoder, ycbcr) != 0) return;
    YuvPicture picture;
    picture.width = ycbcr[0].width;
    picture.height = ycbcr[0].height;
    picture.y = YuvPlane{ycbcr[0].data, ycbcr[0].stride};
    picture.cb = YuvPlane{ycbcr[1].data, ycbcr[1].stride};
    picture.cr = YuvPlane{ycbcr[2].data, ycbcr[2].stride};
    // The picture region is checked against the decoded plane size before any pixel is read.
    if (uint64_t(m_Info.pic_x) + m_Info.pic_width > uint64_t(picture.width) ||
        uint64_t(m_Info.pic_y) + m_Info.pic_height > uint64_t(picture.height))
        return;
    ConvertYuvToBgra(picture, int(m_Info.pic_x), int(m_Info.pic_y), int(m_Info.pic_width),
                     int(m_Info.pic_height), m_Frame.m_Pixels.data(), std::ptrdiff_t(m_Info.pic_width));
    m_ConvertedFrame = m_DecodedFrame;
    m_Frame.m_Number = m_DecodedFrame;
    // The frame's time is its start: frame 60 at 30/1 is 2 s.
    m_Frame.m_Time = float(double(m_DecodedFrame) * m_Info.fps_denominator / m_Info.fps_numerator);
    m_FramePending = true;
}

} // namespace ko::platform
