// Ogg Vorbis through libvorbisfile, reading from memory. Chained files play on only when every link
// has the layout and rate of the first.
#pragma once

#include "platform/audio/AudioDecoder.h"

#include <vorbis/vorbisfile.h>

namespace ko
{
namespace platform
{
namespace audio
{

bool IsOggData(const uint8_t* data, size_t size);

class COggDecoder : public IAudioDecoder
{
public:
    COggDecoder() = default;
    ~COggDecoder() override;
    COggDecoder(const COggDecoder&) = delete;
    COggDecoder& operator=(const COggDecoder&) = delete;

    bool Open(const uint8_t* data, size_t size, int& error);
    uint32_t Read(float* out, uint32_t frames) override;
    uint32_t ReadPcm16(int16_t* out, uint32_t frames) override;
    bool Seek(uint64_t frame) override;

private:
    // Decodes up to frames frames and hands each block of channel arrays to store(pcm, count, at).
    template <typename Store> uint32_t Decode(uint32_t frames, Store store);
    static size_t ReadBytes(void* ptr, size_t size, size_t count, void* source);
    static int SeekBytes(void* source, ogg_int64_t offset, int whence);
    static long TellBytes(void* source);

    const uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Offset = 0;
    OggVorbis_File m_File;
    bool m_Open = false;
};

} // namespace audio
} // namespace platform
} // namespace ko
