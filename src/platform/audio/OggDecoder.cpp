/*
 * Decodes Ogg Vorbis held in memory through libvorbisfile. Open gives the library three static
 * callbacks that read, seek and tell over the caller's byte range, with the decoder itself as the
 * source pointer, so the bytes must outlive the decoder. Open refuses the file unless every link
 * has the first link's channels and rate, that layout is mono or stereo, the rate is within the
 * file limits and the length is known and nonzero. Read and ReadPcm16 share the Decode loop, which
 * pulls planar float blocks from ov_read_float and lets a lambda interleave each block into float
 * or 16-bit output; Seek moves by PCM frame.
 */
#include "platform/audio/OggDecoder.h"

#include "platform/audio/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ko
{
namespace platform
{
namespace audio
{

bool IsOggData(const uint8_t* data, size_t size)
{
    // Only the four-byte capture pattern of the first page is checked; everything after it is left
    // for Open to judge.
    return size >= 4 && std::memcmp(data, "OggS", 4) == 0;
}

COggDecoder::~COggDecoder()
{
    // m_Open becomes true only after ov_open_callbacks succeeds, so a decoder that was never
    // opened skips ov_clear, while one that failed a later check in Open is still cleared.
    if (m_Open) ov_clear(&m_File);
}

// Counts whole items, as fread does: with size 4, count 10 and 6 bytes left, n is 1, 4 bytes are
// copied and the last 2 stay unread; size 0 returns before the division.
size_t COggDecoder::ReadBytes(void* ptr, size_t size, size_t count, void* source)
{
    COggDecoder* self = static_cast<COggDecoder*>(source);
    if (size == 0) return 0;
    const size_t left = self->m_Size - self->m_Offset;
    const size_t n = std::min(count, left / size);
    std::memcpy(ptr, self->m_Data + self->m_Offset, n * size);
    self->m_Offset += n * size;
    return n;
}

// The target offset must land within 0..m_Size, else -1 is returned and the offset is left as it
// was; with m_Size 100, offset -30 from SEEK_END gives 70, while +20 from SEEK_END is refused.
int COggDecoder::SeekBytes(void* source, ogg_int64_t offset, int whence)
{
    COggDecoder* self = static_cast<COggDecoder*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR)
        base = ogg_int64_t(self->m_Offset);
    else if (whence == SEEK_END)
        base = ogg_int64_t(self->m_Size);
    else if (whence != SEEK_SET)
        return -1;
    // Bounding offset on both sides first means base + offset is formed only once it is known to
    // lie in 0..m_Size.
    if (offset < -base || offset > ogg_int64_t(self->m_Size) - base) return -1;
    self->m_Offset = size_t(base + offset);
    return 0;
}

long COggDecoder::TellBytes(void* source)
{
    return long(static_cast<COggDecoder*>(source)->m_Offset);
}

bool COggDecoder::Open(const uint8_t* data, size_t size, int& error)
{
    m_Data = data;
    m_Size = size;
    m_Offset = 0;
    // The close callback is null because the bytes belong to the caller and ov_clear has nothing
    // of the source to release.
    const ov_callbacks callbacks = {&COggDecoder::ReadBytes, &COggDecoder::SeekBytes, nullptr,
                                    &COggDecoder::TellBytes};
    const int result = ov_open_callbacks(this, &m_File, nullptr, 0, callbacks);
    if (result != 0)
    {
        // libvorbisfile leaves nothing to clear after a failed open.
        error = result == OV_ENOTVORBIS ? ERROR_FORMAT : ERROR_FILEDATA;
        return false;
    }
    m_Open = true;

    const vorbis_info* first = ov_info(&m_File, 0);
    if (!first)
    {
        error = ERROR_FILEDATA;
        return false;
    }
    const long links = ov_streams(&m_File);
    // Links are compared with link 0, whose layout and rate become the decoder's format.
    for (long i = 1; i < links; ++i)
    {
        const vorbis_info* info = ov_info(&m_File, int(i));
        if (!info || info->channels != first->channels || info->rate != first->rate)
        {
            error = ERROR_FORMAT;
            return false;
        }
    }
    // Read and ReadPcm16 interleave only one or two channel arrays, so other counts are refused
    // here.
    if (first->channels < 1 || first->channels > 2 || first->rate < long(kMinFileRate) ||
        first->rate > long(kMaxFileRate))
    {
        error = ERROR_FORMAT;
        return false;
    }
    // With -1 this is the length of every link together; a negative value means the length is
    // unknown.
    const ogg_int64_t total = ov_pcm_total(&m_File, -1);
    if (total < 0)
    {
        error = ERROR_FILEDATA;
        return false;
    }
    if (total == 0)
    {
        error = ERROR_EMPTY;
        return false;
    }
    // After opening a chained file libvorbisfile may stand at a later link: start from the first.
    if (links > 1 && ov_pcm_seek(&m_File, 0) != 0)
    {
        error = ERROR_FILEDATA;
        return false;
    }
    m_Format.rate = uint32_t(first->rate);
    m_Format.channels = uint32_t(first->channels);
    m_Format.frames = uint64_t(total);
    error = ERROR_OK;
    return true;
}

template <typename Store> uint32_t COggDecoder::Decode(uint32_t frames, Store store)
{
    uint32_t done = 0;
    int holes = 0;
    while (done < frames)
    {
        float** pcm = nullptr;
        int link = 0;
        const long n = ov_read_float(&m_File, &pcm, int(std::min<uint32_t>(frames - done, 4096)), &link);
        // The holes counter is per call: up to 15 gaps are stepped over, and the 16th falls
        // through to the break below.
        if (n == OV_HOLE && ++holes < 16) continue; // a gap in the data: decoding goes on after it
        if (n <= 0) break;
        // at is the frame offset of this block within the call's output, so each block lands right
        // after the previous one.
        store(pcm, uint32_t(n), done);
        done += uint32_t(n);
    }
    return done;
}

uint32_t COggDecoder::Read(float* out, uint32_t frames)
{
    const uint32_t channels = m_Format.channels;
    return Decode(frames,
                  [&](float** pcm, uint32_t n, uint32_t at)
                  {
                      // out must hold frames times channels values; a short return means the
                      // stream ended or decoding failed.
                      float* dst = out + size_t(at) * channels;
                      if (channels == 1)
                      {
                          for (uint32_t i = 0; i < n; ++i) dst[i] = FiniteOrZero(pcm[0][i]);
                          return;
                      }
                      // libvorbisfile hands back one array per channel; they are woven into left,
                      // right pairs.
                      const float* l = pcm[0];
                      const float* r = pcm[1];
                      for (uint32_t i = 0; i < n; ++i)
                      {
                          dst[2 * i] = FiniteOrZero(l[i]);
                          dst[2 * i + 1] = FiniteOrZero(r[i]);
                      }
                  });
}

uint32_t COggDecoder::ReadPcm16(int16_t* out, uint32_t frames)
{
    const uint32_t channels = m_Format.channels;
    return Decode(frames,
                  [&](float** pcm, uint32_t n, uint32_t at)
                  {
                      int16_t* dst = out + size_t(at) * channels;
                      if (channels == 1)
                      {
                          for (uint32_t i = 0; i < n; ++i) dst[i] = FloatToPcm16(FiniteOrZero(pcm[0][i]));
                          return;
                      }
                      const float* l = pcm[0];
                      const float* r = pcm[1];
                      for (uint32_t i = 0; i < n; ++i)
                      {
                          dst[2 * i] = FloatToPcm16(FiniteOrZero(l[i]));
                          dst[2 * i + 1] = FloatToPcm16(FiniteOrZero(r[i]));
                      }
                  });
}

bool COggDecoder::Seek(uint64_t frame)
{
    // A frame number counts across all links; anything but 0 from libvorbisfile is reported as
    // false.
    return ov_pcm_seek(&m_File, ogg_int64_t(frame)) == 0;
}

} // namespace audio
} // namespace platform
} // namespace ko
