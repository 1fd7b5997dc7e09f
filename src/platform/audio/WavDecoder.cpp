/*
 * Parses RIFF WAVE data held in memory and converts its samples in place. Open walks the chunk
 * list once to find the first fmt and data chunks, checks the format, including the sub-format of
 * extensible files, and keeps a pointer into the caller's bytes with the block size and frame
 * count; nothing is copied, so the bytes must outlive the decoder. Read and ReadPcm16 convert from
 * m_Position onward and advance it, with a direct path for 16-bit PCM and SampleAt for every other
 * encoding. Seek only moves m_Position.
 */
#include "platform/audio/WavDecoder.h"

#include "platform/audio/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ko
{
namespace platform
{
namespace audio
{

namespace
{

// Little-endian, assembled byte by byte, so host byte order and alignment do not matter: bytes
// 0x34 0x12 give 0x1234.
uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The format codes that the fmt chunk's tag, or the sub-format of an extensible file, is compared
// with.
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The sub-format GUID of an extensible file is its format code followed by these bytes.
const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

} // namespace

bool IsWavData(const uint8_t* data, size_t size)
{
    // Only the RIFF and WAVE tags are checked; the RIFF size is left for Open.
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
}

bool CWavDecoder::Open(const uint8_t* data, size_t size, int& error)
{
    // The structural refusals below report ERROR_FILEDATA; error is switched to ERROR_FORMAT
    // around the format checks and back afterwards.
    error = ERROR_FILEDATA;
    if (!IsWavData(data, size)) return false;
    // Chunks are read only inside both the RIFF size and the file (writers that stream leave the RIFF
    // size too large; the chunk sizes are what must fit).
    const uint64_t riffEnd = std::min<uint64_t>(8 + uint64_t(U32(data + 4)), size);

    const uint8_t* fmt = nullptr;
    uint32_t fmtSize = 0;
    const uint8_t* body = nullptr;
    uint64_t bodySize = 0;
    // The walk starts after the 12-byte RIFF header; a tail shorter than a full 8-byte chunk
    // header ends it.
    uint64_t at = 12;
    while (at + 8 <= riffEnd)
    {
        const uint8_t* chunk = data + at;
        const uint64_t chunkSize = U32(chunk + 4);
        // One chunk overrunning the end refuses the file even when fmt and data were already
        // found: with riffEnd 100, at 60 and chunkSize 40, 108 exceeds 100. The sum is 64-bit, so
        // a size near 4 GiB cannot wrap.
        if (at + 8 + chunkSize > riffEnd) return false;
        // Only the first fmt and data chunks count; later ones are skipped like any other chunk.
        if (!fmt && std::memcmp(chunk, "fmt ", 4) == 0)
        {
            fmt = chunk + 8;
            fmtSize = uint32_t(chunkSize);
        }
        else if (!body && std::memcmp(chunk, "data", 4) == 0)
        {
            body = chunk + 8;
            bodySize = chunkSize;
        }
        // Chunks are padded to even sizes; a missing pad byte at the very end is tolerated.
        at += 8 + chunkSize + (chunkSize & 1);
    }
    // 16 bytes hold every field read below, the last one at offset 14.
    if (!fmt || !body || fmtSize < 16) return false;

    uint16_t tag = U16(fmt);
    const uint32_t channels = U16(fmt + 2);
    const uint32_t rate = U32(fmt + 4);
    const uint32_t blockAlign = U16(fmt + 12);
    const uint32_t bits = U16(fmt + 14);
    if (tag == kFormatExtensible)
    {
        // The extensible block needs 40 bytes in all and an extension size of at least 22, the
        // sub-format starting at offset 24.
        if (fmtSize < 40 || U16(fmt + 16) < 22) return false;
        const uint8_t* guid = fmt + 24;
        if (std::memcmp(guid + 2, kGuidTail, sizeof kGuidTail) != 0)
        {
            error = ERROR_FORMAT;
            return false;
        }
        // The sub-format's first two bytes replace the tag, so extensible PCM and float go through
        // the same checks as plain files.
        tag = U16(guid);
    }

    error = ERROR_FORMAT;
    if (channels < 1 || channels > 2 || rate < kMinFileRate || rate > kMaxFileRate) return false;
    if (tag == kFormatPcm)
    {
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
        m_Encoding = Pcm;
    }
    else if (tag == kFormatFloat)
    {
        if (bits != 32 && bits != 64) return false;
        m_Encoding = Float;
    }
    else
    {
        return false;
    }
    error = ERROR_FILEDATA;
    // Stereo 16-bit must give a block of 4 bytes; as bits is at least 8 and channels at least 1,
    // blockAlign is nonzero before the modulo below.
    if (blockAlign != channels * bits / 8) return false;
    // A trailing partial frame refuses the file rather than being cut off.
    if (bodySize % blockAlign != 0) return false;
    if (bodySize == 0)
    {
        error = ERROR_EMPTY;
        return false;
    }

    m_Data = body;
    m_BlockAlign = blockAlign;
    m_BytesPerSample = bits / 8;
    m_Format.rate = rate;
    m_Format.channels = channels;
    m_Format.frames = bodySize / blockAlign;
    m_Position = 0;
    error = ERROR_OK;
    return true;
}

float CWavDecoder::SampleAt(const uint8_t* p) const
{
    // 64-bit values are clamped to plus or minus 1e30 before narrowing, so a finite double outside
    // float range does not become infinite.
    if (m_Encoding == Float)
    {
        if (m_BytesPerSample == 4)
        {
            float v;
            const uint32_t bits = U32(p);
            std::memcpy(&v, &bits, 4);
            return FiniteOrZero(v);
        }
        const uint64_t bits = uint64_t(U32(p)) | (uint64_t(U32(p + 4)) << 32);
        double v;
        std::memcpy(&v, &bits, 8);
        return std::isfinite(v) ? float(std::max(-1e30, std::min(1e30, v))) : 0.0f;
    }
    switch (m_BytesPerSample)
    {
    case 1:
        // 8-bit samples are unsigned around 128: 0 gives -1.0 and 255 gives 127/128.
        return (int(p[0]) - 128) * (1.0f / 128.0f);
    case 2:
        return int16_t(U16(p)) * (1.0f / 32768.0f);
    case 3:
        // The three bytes fill the top of an int32 so the sign comes from the last byte: bytes 00
        // 00 80 give 0x80000000, which is -1.0.
        return int32_t(uint32_t(p[0] << 8 | p[1] << 16 | uint32_t(p[2]) << 24)) * (1.0f / 2147483648.0f);
    default:
        return float(int32_t(U32(p))) * (1.0f / 2147483648.0f);
    }
}

uint32_t CWavDecoder::Read(float* out, uint32_t frames)
{
    // Clamped to the frames left, so at the end it returns 0; out needs room for frames times
    // channels values.
    const uint64_t n = std::min<uint64_t>(frames, m_Format.frames - m_Position);
    const uint8_t* p = m_Data + m_Position * m_BlockAlign;
    const uint64_t count = n * m_Format.channels;
    if (m_Encoding == Pcm && m_BytesPerSample == 2)
    {
        for (uint64_t i = 0; i < count; ++i) out[i] = int16_t(U16(p + 2 * i)) * (1.0f / 32768.0f);
    }
    else
    {
        for (uint64_t i = 0; i < count; ++i) out[i] = SampleAt(p + i * m_BytesPerSample);
    }
    m_Position += n;
    return uint32_t(n);
}

bool CWavDecoder::Seek(uint64_t frame)
{
    // Seeking to exactly the frame count is allowed and leaves nothing to read.
    if (frame > m_Format.frames) return false;
    m_Position = frame;
    return true;
}

uint32_t CWavDecoder::ReadPcm16(int16_t* out, uint32_t requested)
{
    const uint64_t frames = std::min<uint64_t>(requested, m_Format.frames - m_Position);
    const uint8_t* p = m_Data + m_Position * m_BlockAlign;
    const uint64_t count = frames * m_Format.channels;
    if (m_Encoding == Pcm && m_BytesPerSample == 2)
    {
        std::memcpy(out, p, count * 2); // little-endian, as every machine we build for
    }
    else if (m_Encoding == Pcm && m_BytesPerSample == 1)
    {
        // Exact widening: 0 gives -32768 and 255 gives 32512.
        for (uint64_t i = 0; i < count; ++i) out[i] = int16_t((int(p[i]) - 128) * 256);
    }
    else
    {
        // Every other encoding goes through float, so 24-bit, 32-bit and float samples are rounded
        // to 16 bits.
        for (uint64_t i = 0; i < count; ++i) out[i] = FloatToPcm16(SampleAt(p + i * m_BytesPerSample));
    }
    m_Position += frames;
    return uint32_t(frames);
}

} // namespace audio
} // namespace platform
} // namespace ko
