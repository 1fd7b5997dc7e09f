/*
 * Decodes one Ogg Theora file held in memory. Load takes the file from the game pack and feeds it
 * to the Ogg sync layer piece by piece until the Theora stream and its three headers are read;
 * StartDecoder then makes the decoder. DecodeStep pulls one packet at a time, feeding pages and
 * bytes on demand, and GetPicture exposes the decoder's planes. ComputeDurationMs scans through
 * the same sync state and so ends with Rewind.
 */
#include "graphics/video/VideoStreamSet.h"

#include "core/files/GamePack.h"
#include "platform/video/TheoraStreamInfo.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ko::graphics
{

namespace
{

constexpr uint32_t kFeedBytes = 32768;

} // namespace

CVideoStreamSet::CVideoStreamSet()
{
    ogg_sync_init(&m_Sync);
    th_info_init(&m_Info);
    th_comment_init(&m_Comment);
}

CVideoStreamSet::~CVideoStreamSet()
{
    Free();
    ogg_sync_clear(&m_Sync);
    th_comment_clear(&m_Comment);
    th_info_clear(&m_Info);
}

// Leaves the object as it was after construction, with info and comment cleared and made again, so
// Load can be called any number of times.
void CVideoStreamSet::Free()
{
    if (m_Decoder) th_decode_free(m_Decoder);
    m_Decoder = nullptr;
    if (m_Setup) th_setup_free(m_Setup);
    m_Setup = nullptr;
    if (m_HasStream) ogg_stream_clear(&m_Stream);
    m_HasStream = false;
    m_Headers = 0;
    m_Granule = -1;
    m_HasPicture = false;
    ogg_sync_reset(&m_Sync);
    th_comment_clear(&m_Comment);
    th_info_clear(&m_Info);
    th_info_init(&m_Info);
    th_comment_init(&m_Comment);
    // The pack's buffer is given back here, which is why Load stores it before its own checks.
    if (m_Data) core::CGamePack::Instance().FreeFile(m_Data);
    m_Data = nullptr;
    m_Size = 0;
    m_Read = 0;
}

uint32_t CVideoStreamSet::FeedData()
{
    // At most 32768 bytes per call: with 70000 bytes and 65536 already read, this copies the last
    // 4464; at the end it returns 0.
    const uint32_t n = std::min(m_Size - m_Read, kFeedBytes);
    if (n == 0) return 0;
    char* buffer = ogg_sync_buffer(&m_Sync, long(n));
    if (!buffer) return 0;
    std::memcpy(buffer, m_Data + m_Read, n);
    ogg_sync_wrote(&m_Sync, long(n));
    m_Read += n;
    return n;
}

bool CVideoStreamSet::Load(const char* path)
{
    Free();
    if (!path) return false;
    uint32_t size = 0;
    const void* data = core::CGamePack::Instance().LoadFile(path, &size);
    if (!data) return false;
    m_Data = static_cast<const uint8_t*>(data);
    m_Size = size;
    // Stored before this check so that Free releases an empty file as well.
    if (size == 0) return false;

    // The pages that begin streams; the first that is Theora is kept, the page after them joins it.
    ogg_page page;
    for (;;)
    {
        const int r = ogg_sync_pageout(&m_Sync, &page);
        if (r < 0) return false;
        if (r == 0)
        {
            if (FeedData() == 0) return false;
            continue;
        }
        // The first page that does not begin a stream ends the header pages; it goes to the Theora
        // stream, whose pagein refuses pages with another serial number.
        if (!ogg_page_bos(&page))
        {
            if (!m_HasStream) return false;
            ogg_stream_pagein(&m_Stream, &page);
            break;
        }
        // Begin-of-stream pages after the Theora one are skipped.
        if (m_HasStream) continue;
        ogg_stream_state test;
        ogg_stream_init(&test, ogg_page_serialno(&page));
        ogg_stream_pagein(&test, &page);
        ogg_packet packet;
        const int got = ogg_stream_packetout(&test, &packet);
        if (got < 0)
        {
            ogg_stream_clear(&test);
            return false;
        }
        // A positive result means the first Theora header was taken; the first packets of other
        // codecs are not, and their trial stream is cleared.
        if (got > 0 && th_decode_headerin(&m_Info, &m_Comment, &m_Setup, &packet) > 0)
        {
            // A byte copy moves the trial state over without clearing it, so its buffers now
            // belong to m_Stream.
            std::memcpy(&m_Stream, &test, sizeof test);
            m_HasStream = true;
            m_Headers = 1;
        }
        else
            ogg_stream_clear(&test);
    }

    // The other two headers.
    while (m_Headers < 3)
    {
        ogg_packet packet;
        const int r = ogg_stream_packetout(&m_Stream, &packet);
        if (r < 0) return false;
        if (r > 0)
        {
            // Zero here would mean a video packet before all the headers, and it ends the load
            // like an error.
            if (th_decode_headerin(&m_Info, &m_Comment, &m_Setup, &packet) <= 0) return false;
            ++m_Headers;
            continue;
        }
        const int p = ogg_sync_pageout(&m_Sync, &page);
        if (p < 0) return false;
        if (p > 0)
            ogg_stream_pagein(&m_Stream, &page);
        else if (FeedData() == 0)
            return false;
    }
    return true;
}

bool CVideoStreamSet::StartDecoder(uint32_t maxWidth, uint32_t maxHeight)
{
    if (!m_HasStream || m_Headers < 3 || !platform::IsPlayableTheora(m_Info, maxWidth, maxHeight))
        return false;
    m_Decoder = th_decode_alloc(&m_Info, m_Setup);
    m_HasPicture = false;
    return m_Decoder != nullptr;
}

CVideoStreamSet::Step CVideoStreamSet::DecodeStep()
{
    if (!m_Decoder) return Step::Ended;
    ogg_packet packet;
    for (;;)
    {
        const int r = ogg_stream_packetout(&m_Stream, &packet);
        if (r > 0) break;
        if (r < 0) continue; // a gap in the data: the next packet follows it
        ogg_page page;
        const int p = ogg_sync_pageout(&m_Sync, &page);
        if (p > 0)
            ogg_stream_pagein(&m_Stream, &page);
        else if (p == 0 && FeedData() == 0)
            return Step::Ended;
    }
    ogg_int64_t granule = -1;
    // 0 is a new picture and a positive result a duplicate frame; both give a granule position.
    const int result = th_decode_packetin(m_Decoder, &packet, &granule);
    if (result == TH_EBADPACKET) return Step::Refused;
    if (result >= 0) m_Granule = granule;
    // A duplicate frame (an empty packet) repeats the last picture; only a decoded one makes one.
    if (result == 0) m_HasPicture = true;
    return Step::Decoded;
}

int64_t CVideoStreamSet::GetDecodedTimeMs() const
{
    if (!m_Decoder || m_Granule < 0) return -1;
    uint32_t ms = 0;
    // Fails to the largest int64, so a bad granule never reads as an early time.
    if (!platform::FrameStartMs(th_granule_frame(m_Decoder, m_Granule), m_Info, ms))
        return std::numeric_limits<int64_t>::max();
    return ms;
}

bool CVideoStreamSet::GetPicture(platform::YuvPicture& picture)
{
    th_ycbcr_buffer ycbcr;
    // Fails before the first decoded picture, when the planes hold nothing.
    if (!m_Decoder || !m_HasPicture || th_decode_ycbcr_out(m_Decoder, ycbcr) != 0) return false;
    // 4:2:0: each chroma plane covers the luma plane at half resolution.
    if (ycbcr[0].width <= 0 || ycbcr[0].height <= 0 || 2 * ycbcr[1].width < ycbcr[0].width ||
        2 * ycbcr[1].height < ycbcr[0].height || ycbcr[2].width != ycbcr[1].width ||
        ycbcr[2].height != ycbcr[1].height)
        return false;
    picture.width = ycbcr[0].width;
    picture.height = ycbcr[0].height;
    picture.y = platform::YuvPlane{ycbcr[0].data, ycbcr[0].stride};
    picture.cb = platform::YuvPlane{ycbcr[1].data, ycbcr[1].stride};
    picture.cr = platform::YuvPlane{ycbcr[2].data, ycbcr[2].stride};
    return true;
}

uint32_t CVideoStreamSet::ComputeDurationMs()
{
    uint32_t ms = 0;
    // The lambda copies the requested range of the file into the given sync state; FindLastFrame
    // chooses the offsets.
    const int64_t last = platform::FindLastFrame(m_Size, m_Stream.serialno, m_Decoder, m_Info, m_Sync,
                                                 [this](uint64_t offset, uint32_t bytes, ogg_sync_state& sync)
                                                 {
                                                     char* buffer = ogg_sync_buffer(&sync, long(bytes));
                                                     if (!buffer) return;
                                                     std::memcpy(buffer, m_Data + offset, bytes);
                                                     ogg_sync_wrote(&sync, long(bytes));
                                                 });
    // With no frame found, ms stays 0 and the duration is one frame length; a last frame at 9960
    // ms with 40 ms frames gives 10000.
    if (last >= 0) platform::FrameStartMs(last, m_Info, ms);
    Rewind();
    return platform::AddSaturating(ms, platform::FrameLengthMs(m_Info));
}

void CVideoStreamSet::Rewind()
{
    // Keeps the headers, setup and file; only the reading positions and the decoder state go back.
    ogg_sync_reset(&m_Sync);
    // Packets left in the stream from before would come first; and a decoder that goes on from its
    // old position would number the first pictures wrongly until a granule set it right.
    if (m_HasStream) ogg_stream_reset(&m_Stream);
    if (m_Decoder)
    {
        th_decode_free(m_Decoder);
        m_Decoder = th_decode_alloc(&m_Info, m_Setup);
    }
    m_HasPicture = false;
    m_Granule = -1;
    m_Read = 0;
}

} // namespace ko::graphics
