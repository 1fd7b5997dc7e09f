// One Ogg Theora clip of the video-playback kit, with its Vorbis sound when it has one. Decoding runs
// inside Update on the caller's thread: the sound is decoded until it leads the clip's clock by half a
// second, then the pictures up to the one due, of which only that one is converted. A clip shows its
// picture region and keeps its last frame when the stream ends.
#pragma once

#include "platform/video/TheoraAudioInterface.h"
#include "platform/video/TheoraDataSource.h"
#include "platform/video/TheoraTimer.h"
#include "platform/video/TheoraVideoFrame.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include <cstdint>
#include <memory>

namespace ko::platform
{

class TheoraVideoClip
{
public:
    ~TheoraVideoClip();
    TheoraVideoClip(const TheoraVideoClip&) = delete;
    TheoraVideoClip& operator=(const TheoraVideoClip&) = delete;

    // The picture region's size.
    int GetWidth() const { return int(m_Info.pic_width); }
    int GetHeight() const { return int(m_Info.pic_height); }

    // The frame due now and not yet popped, or null.
    TheoraVideoFrame* GetNextFrame() { return m_FramePending ? &m_Frame : nullptr; }
    void PopFrame() { m_FramePending = false; }

    // The clock's time, within 0 and the duration, and the duration, in seconds.
    float GetTimePosition() const;
    float GetDuration() const { return m_Duration; }

    // The clock the clip runs on: its own unless another was set (null gives its own back).
    TheoraTimer* GetTimer() { return m_Timer; }
    void SetTimer(TheoraTimer* timer) { m_Timer = timer ? timer : &m_OwnTimer; }

    // Advances the clock by the increment (nothing while it is paused) and decodes what is due.
    void Update(float timeIncrease);

    bool HasAudio() const { return m_HasVorbis; }
    // All the sound there is was handed to the audio interface.
    bool IsAudioFinished() const { return m_AudioFinished; }
    TheoraAudioInterface* GetAudioInterface() const { return m_Audio.get(); }
    TheoraDataSource* GetDataSource() const { return m_Source.get(); }
    // The frames decoded and converted so far.
    int64_t GetDecodedFrameNumber() const { return m_DecodedFrame; }

private:
    friend class TheoraVideoManager;
    explicit TheoraVideoClip(std::unique_ptr<TheoraDataSource> source);
    // Reads the headers of the first Theora stream and the first Vorbis stream, sets the decoders up
    // and finds the duration; false for anything that cannot be played.
    bool Open(uint32_t maxWidth, uint32_t maxHeight);
    void AttachAudio(TheoraAudioInterfaceFactory* factory);

    // The next page of the file; false when the data has run out.
    bool ReadRawPage(ogg_page& page);
    // The next page into the streams being read; false when the data has run out.
    bool ReadPage();
    void DropVorbis();
    bool ReadHeaders();
    void FindDuration();
    void DecodeAudio();
    void DecodeVideo();
    void ConvertFrame();

    std::unique_ptr<TheoraDataSource> m_Source;
    ogg_sync_state m_Sync;
    bool m_SyncReady = false;

    ogg_stream_state m_TheoraStream;
    bool m_HasTheora = false;
    int m_TheoraHeaders = 0;
    th_info m_Info;
    th_comment m_Comment;
    th_setup_info* m_Setup = nullptr;
    th_dec_ctx* m_Decoder = nullptr;

    ogg_stream_state m_VorbisStream;
    bool m_HasVorbis = false;
    int m_VorbisHeaders = 0;
    vorbis_info m_VorbisInfo;
    vorbis_comment m_VorbisComment;
    vorbis_dsp_state m_VorbisDsp;
    vorbis_block m_VorbisBlock;
    bool m_VorbisReady = false;

    std::unique_ptr<TheoraAudioInterface> m_Audio;
    bool m_AudioFinished = false;
    uint64_t m_AudioPushed = 0; // frames handed to the audio interface
    int64_t m_AudioEnd = -1;    // the last packet's granule: where the sound stops
    bool m_VideoFinished = false;

    TheoraTimer m_OwnTimer;
    TheoraTimer* m_Timer = &m_OwnTimer;
    float m_Duration = 0.0f;
    int64_t m_DecodedFrame = -1;
    int64_t m_ConvertedFrame = -1;
    TheoraVideoFrame m_Frame;
    bool m_FramePending = false;
};

} // namespace ko::platform
