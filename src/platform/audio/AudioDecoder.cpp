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

bool DecodeWholeSample(const uint8_t* data, size_t size, uint64_t maxBytes, DecodedSample& out, int& error)
{
    std::unique_ptr<IAudioDecoder> decoder = OpenAudioDecoder(data, size, error);
    if (!decoder) return false;
    const AudioFormat& format = decoder->GetFormat();
    const uint64_t frameBytes = uint64_t(format.channels) * 2;
    if (format.frames > maxBytes / frameBytes)
    {
        error = ERROR_TOOLARGE;
        return false;
    }
    out.format = format;
    out.pcm.clear();

    if (CWavDecoder* wav = dynamic_cast<CWavDecoder*>(decoder.get()))
    {
        out.pcm.resize(format.frames * format.channels);
        wav->ReadPcm16(out.pcm.data(), format.frames);
    }
    else
    {
        // The data decides how much there is, within the limit; the declared length only sizes the
        // first allocation, as far as a file of this size can plausibly hold.
        const uint64_t maxFrames = maxBytes / frameBytes;
        out.pcm.reserve(size_t(std::min<uint64_t>(format.frames, uint64_t(size) * 64) * format.channels));
        std::vector<float> block(size_t(4096) * format.channels);
        uint64_t frames = 0;
        for (;;)
        {
            const uint32_t n = decoder->Read(block.data(), 4096);
            if (n == 0) break;
            if (frames + n > maxFrames)
            {
                error = ERROR_TOOLARGE;
                return false;
            }
            const size_t at = out.pcm.size();
            out.pcm.resize(at + size_t(n) * format.channels);
            int16_t* dst = out.pcm.data() + at;
            for (size_t i = 0; i < size_t(n) * format.channels; ++i) dst[i] = FloatToPcm16(block[i]);
            frames += n;
        }
        out.format.frames = frames;
    }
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
