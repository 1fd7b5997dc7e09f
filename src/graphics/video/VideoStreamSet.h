// One file of a Theora clip decoded on the main thread: the file's bytes from the game pack, fed to the
// Ogg framing in pieces of at most 32768 bytes, the Theora stream and its decoder.
#pragma once

#include "platform/video/YuvToBgra.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <cstdint>

namespace ko::graphics
{

class CVideoStreamSet
{
public:
    enum class Step
    {
        Decoded,
        Refused, // the packet was refused as bad
        Ended    // the data ran out
    };

    CVideoStreamSet();
    ~CVideoStreamSet();
    CVideoStreamSet(const CVideoStreamSet&) = delete;
    CVideoStreamSet& operator=(const CVideoStreamSet&) = delete;

    // The file, the page that begins its Theora stream and the three headers; false when any of it is
    // missing or broken.
    bool Load(const char* path);
    // Refuses what cannot be shown (only 4:2:0 pictures, frames within the limits) and makes the decoder.
    bool StartDecoder(uint32_t maxWidth, uint32_t maxHeight);
    // Back to the empty state, the file given back.
    void Free();
    bool IsLoaded() const { return m_Data != nullptr; }

    // Takes the next packet of the stream to the decoder, feeding pages and data as needed.
    Step DecodeStep();
    // The start of the picture decoded last, in ms: -1 before any, the largest value when its granule
    // gives no usable time.
    int64_t GetDecodedTimeMs() const;
    // The decoder's current picture.
    bool GetPicture(platform::YuvPicture& picture);

    // The time the clip lasts (the last frame's start plus one frame); the data is read from the start
    // again afterwards.
    uint32_t ComputeDurationMs();
    // Reads from the start again with a fresh decoder, so the first picture is frame 0 again.
    void Rewind();

    const th_info& GetInfo() const { return m_Info; }

private:
    uint32_t FeedData();

    const uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_Read = 0;
    ogg_sync_state m_Sync;
    ogg_stream_state m_Stream;
    bool m_HasStream = false;
    int m_Headers = 0;
    th_info m_Info;
    th_comment m_Comment;
    th_setup_info* m_Setup = nullptr;
    th_dec_ctx* m_Decoder = nullptr;
    ogg_int64_t m_Granule = -1;
    // Whether the decoder has put out a picture since it was made: before that its planes hold nothing.
    bool m_HasPicture = false;
};

} // namespace ko::graphics
