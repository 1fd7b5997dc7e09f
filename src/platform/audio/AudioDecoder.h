// Sound file decoding, chosen by content: WAV (PCM of 8 to 32 bits, float, extensible) by hand, Ogg
// Vorbis through libvorbisfile over memory; mono or stereo, kMinFileRate to kMaxFileRate. Anything else
// is refused. Every size in a file is checked against the bytes there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ko
{
namespace platform
{
namespace audio
{

struct AudioFormat
{
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint64_t frames = 0; // as the file declares; a damaged file may end sooner
};

// A decoder over bytes it does not own (they must outlive it). Frames are interleaved floats in
// -1..1; non-finite values in a file become 0.
class IAudioDecoder
{
public:
    virtual ~IAudioDecoder() {}
    const AudioFormat& GetFormat() const { return m_Format; }
    // Up to frames frames; fewer only at the end of the data (or where damaged data stops it).
    virtual uint32_t Read(float* out, uint32_t frames) = 0;
    virtual bool Seek(uint64_t frame) = 0;

protected:
    AudioFormat m_Format;
};

// A decoder for the bytes, or null with error set to one of the library's codes.
std::unique_ptr<IAudioDecoder> OpenAudioDecoder(const uint8_t* data, size_t size, int& error);

// A whole file as 16-bit interleaved frames, refused (error set) when it would pass maxBytes.
struct DecodedSample
{
    AudioFormat format;
    std::vector<int16_t> pcm;
};
bool DecodeWholeSample(const uint8_t* data, size_t size, uint64_t maxBytes, DecodedSample& out, int& error);

// Rounds to nearest and saturates; the decoders never hand out non-finite values.
inline int16_t FloatToPcm16(float x)
{
    float v = x * 32768.0f;
    v = v < -32768.0f ? -32768.0f : (v > 32767.0f ? 32767.0f : v);
    return static_cast<int16_t>(v >= 0 ? v + 0.5f : v - 0.5f);
}

} // namespace audio
} // namespace platform
} // namespace ko
