// Sound file decoding, chosen by content: WAV (PCM of 8 to 32 bits, float, extensible) by hand, Ogg
// Vorbis through libvorbisfile over memory; mono or stereo, kMinFileRate to kMaxFileRate. Anything else
// is refused. Every size in a file is checked against the bytes there are.
#pragma once

#include <algorithm>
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
    // The same as 16-bit frames (what samples keep).
    virtual uint32_t ReadPcm16(int16_t* out, uint32_t frames);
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

// A value that is not finite becomes 0 (written without branches, so loops over it vectorize).
inline float FiniteOrZero(float x)
{
    return x - x == 0.0f ? x : 0.0f;
}

// Rounds to nearest and saturates; x must be finite.
inline int16_t FloatToPcm16(float x)
{
    const float v = std::min(std::max(x * 32768.0f, -32768.0f), 32767.0f);
    return static_cast<int16_t>(static_cast<int32_t>(v + 32768.5f) - 32768);
}

} // namespace audio
} // namespace platform
} // namespace ko
