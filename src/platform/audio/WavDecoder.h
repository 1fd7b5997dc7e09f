// RIFF WAVE files: PCM of 8, 16, 24 or 32 bits, 32- or 64-bit float, plain or extensible.
#pragma once

#include "platform/audio/AudioDecoder.h"

namespace ko
{
namespace platform
{
namespace audio
{

bool IsWavData(const uint8_t* data, size_t size);

class CWavDecoder : public IAudioDecoder
{
public:
    // Checks the whole layout; false with error set when the file is refused.
    bool Open(const uint8_t* data, size_t size, int& error);
    uint32_t Read(float* out, uint32_t frames) override;
    bool Seek(uint64_t frame) override;

    // Straight from the file's data (exact for 8- and 16-bit files).
    uint32_t ReadPcm16(int16_t* out, uint32_t frames) override;

private:
    enum Encoding
    {
        Pcm,
        Float
    };
    float SampleAt(const uint8_t* p) const;

    const uint8_t* m_Data = nullptr; // the first frame
    uint32_t m_BlockAlign = 0;
    uint32_t m_BytesPerSample = 0;
    Encoding m_Encoding = Pcm;
    uint64_t m_Position = 0;
};

} // namespace audio
} // namespace platform
} // namespace ko
