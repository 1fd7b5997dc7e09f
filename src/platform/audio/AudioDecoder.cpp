/*
 * Picks a decoder by sniffing the bytes, trying WAV before Ogg, and refuses anything else with
 * ERROR_FORMAT (or ERROR_EMPTY for null or empty input). ReadPcm16 turns any decoder's float
 * frames into 16-bit through a fixed block. DecodeWholeSample opens a decoder, rejects a declared
 * length past the byte limit, then reads until the decoder returns nothing, growing and finally
 * trimming the buffer to what was really decoded.
 */
#include "platform/audio/AudioDecoder.h"

#include "platform/audio/Audio.h"
#include "platform/audio/OggDecoder.h"
#include "platform/audio/WavDecoder.h"

#include <algorithm>

namespace ko
{
namespace platform
{
namespace audio
{

std::unique_ptr<IAudioDecoder> OpenAudioDecoder(const uint8_t* data, size_t size, int& error)
{
    if (!data || size == 0)
    {
        error = ERROR_EMPTY;
        return nullptr;
    }
    if (IsWavData(data, size))
    {
        std::unique_ptr<CWavDecoder> wav(new CWavDecoder());
        if (!wav->Open(data, size, error)) return nullptr;
        return wav;
    }
    if (IsOggData(data, size))
    {
        std::unique_ptr<COggDecoder> ogg(new COggDecoder());
        if (!ogg->Open(data, size, error)) return nullptr;
        return ogg;
    }
    error = ERROR_FORMAT;
    return nullptr;
}

uint32_t IAudioDecoder::ReadPcm16(int16_t* out, uint32_t frames)
{
    // Room for 1024 frames of at most two channels; each Read asks for no more than 1024 frames,
    // so the block cannot overflow.
    float block[1024 * 2];
    const uint32_t per = 1024;
    uint32_t done = 0;
    while (done < frames)
    {
        const uint32_t n = Read(block, std::min(per, frames - done));
        for (uint32_t i = 0; i < n * m_Format.channels; ++i)
            out[size_t(done) * m_Format.channels + i] = FloatToPcm16(block[i]);
        done += n;
        // A zero read ends the loop, so fewer than frames are returned only at the end of the
        // data.
        if (n == 0) break;
    }
    return done;
}

bool DecodeWholeSample(const uint8_t* data, size_t size, uint64_t maxBytes, DecodedSample& out, int& error)
{
    std::unique_ptr<IAudioDecoder> decoder = OpenAudioDecoder(data, size, error);
    if (!decoder) return false;
    const AudioFormat& format = decoder->GetFormat();
    const uint64_t frameBytes = uint64_t(format.channels) * 2;
    // Compared by division so the product cannot overflow: stereo has 4-byte frames, so 512 MiB
    // allows 134,217,728 frames.
    if (format.frames > maxBytes / frameBytes)
    {
        error = ERROR_TOOLARGE;
        return false;
    }
    out.format = format;
    out.pcm.clear();

    // The data decides how much there is, within the limit; the declared length only sizes the first
    // allocation, as far as a file of this size can plausibly hold.
    const uint64_t maxFrames = maxBytes / frameBytes;
    uint64_t frames = 0;
    // The +1 lets a read pass the declared count, so the loop notices longer data; a 1000-byte
    // file declaring a billion frames starts with 64,001.
    uint64_t capacity = std::min<uint64_t>(format.frames, uint64_t(size) * 64) + 1;
    out.pcm.resize(size_t(capacity * format.channels));
    for (;;)
    {
        if (frames == capacity)
        {
            capacity = std::min(capacity * 2, maxFrames + 1);
            out.pcm.resize(size_t(capacity * format.channels));
        }
        // Capped at 1<<20 frames so the request fits uint32_t.
        const uint32_t want = uint32_t(std::min<uint64_t>(capacity - frames, 1u << 20));
        const uint32_t n = decoder->ReadPcm16(out.pcm.data() + frames * format.channels, want);
        if (n == 0) break;
        frames += n;
        if (frames > maxFrames)
        {
            error = ERROR_TOOLARGE;
            return false;
        }
    }
    out.pcm.resize(size_t(frames * format.channels));
    out.format.frames = frames;
    if (out.format.frames == 0)
    {
        error = ERROR_EMPTY;
        return false;
    }
    error = ERROR_OK;
    return true;
}

} // namespace audio
} // namespace platform
} // namespace ko
