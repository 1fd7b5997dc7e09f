// The sound of a played video goes to a push stream of 32-bit float samples, whose playing position is
// also the video's clock. The streams come from the sound layer above, which installs its maker; without
// one no stream is made and videos play silent on the playback kit's clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace ko::graphics
{

class IVideoPushStream
{
public:
    virtual ~IVideoPushStream() {}
    // Appends interleaved samples; bytes is their size in bytes.
    virtual void PutData(const float* samples, uint32_t bytes) = 0;
    // restart plays from the beginning; otherwise a paused stream resumes.
    virtual void Play(bool restart) = 0;
    virtual void Pause() = 0;
    // Percent, 0..100.
    virtual void SetVolume(float volume) = 0;
    virtual void SetPositionSeconds(float seconds) = 0;
    // What the output has played of the stream, in seconds.
    virtual float GetPositionSeconds() = 0;
};

// A stream at the frequency with the channel count; null when no maker is installed or it gives none.
std::unique_ptr<IVideoPushStream> CreateVideoPushStream(uint32_t frequency, uint32_t channels);

// The layer above installs its maker; an empty one leaves videos silent.
using VideoPushStreamMaker = std::function<std::unique_ptr<IVideoPushStream>(uint32_t, uint32_t)>;
void SetVideoPushStreamMaker(VideoPushStreamMaker maker);

} // namespace ko::graphics
