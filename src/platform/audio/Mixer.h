// The mixer's voices and the one routine that mixes a voice into the output: linear interpolation from
// the voice's rate to the mix rate on 32.32 positions, per-side gains that ramp over kRampFrames, and
// seamless loops. Called with the library's lock held.
#pragma once

#include "platform/audio/AudioDecoder.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ko
{
namespace platform
{
namespace audio
{
namespace detail
{

constexpr uint32_t kRampFrames = 64;
constexpr uint32_t kStreamBufferFrames = 4096;

// A decoded sample; its playbacks read it in place.
struct SampleData
{
    std::vector<int16_t> pcm;
    uint32_t frames = 0;
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint32_t maxPlaybacks = 0;
    std::vector<uint32_t> playbacks; // handles holding a place, at most maxPlaybacks
};

// The queue of a push stream: interleaved floats in a ring that grows as needed.
class FloatQueue
{
public:
    size_t Size() const { return m_Size; }
    void Clear()
    {
        m_Head = 0;
        m_Size = 0;
    }
    void Push(const float* data, size_t count);
    // Moves up to count floats to out; returns how many.
    size_t Pop(float* out, size_t count);
    size_t Drop(size_t count);

private:
    std::vector<float> m_Data;
    size_t m_Head = 0;
    size_t m_Size = 0;
};

enum class VoiceKind
{
    Playback,   // one playback of a sample
    FileStream, // decodes while it plays
    PushStream  // plays what its owner queues
};

enum class VoiceState
{
    Stopped,
    Playing,
    Paused
};

struct Voice
{
    VoiceKind kind = VoiceKind::Playback;
    VoiceState state = VoiceState::Stopped;
    uint32_t rate = 0;     // the source's own rate
    uint32_t channels = 0; // 1 or 2
    float freq = 0;        // the rate played at; 0 means the source's own
    float volume = 1;
    float pan = 0;
    uint32_t flags = 0;

    // Per-side gains; a change while playing ramps from the current to the new ones.
    float gain[2] = {1, 1};
    float target[2] = {1, 1};
    float rampDelta[2] = {0, 0};
    uint32_t rampLeft = 0;

    // 32.32 frames: playbacks count in their sample, streams from their start (or last seek).
    uint64_t pos = 0;

    // Playback.
    const SampleData* sample = nullptr;
    uint32_t sampleHandle = 0;

    // Streams: the frames [bufStart, bufStart + bufFrames) are in the buffer.
    std::unique_ptr<IAudioDecoder> decoder;
    uint64_t length = 0; // file streams: frames
    std::vector<float> buffer;
    int64_t bufStart = 0;
    uint32_t bufFrames = 0;
    bool sourceDone = false; // the decoder reached its end in this pass
    int64_t passEnd = -1;    // looping file streams: the frame at which the next pass begins
    FloatQueue queue;        // push streams

    // Sets the gains from volume and pan: at once unless the voice is playing.
    void UpdateGains(bool immediate);
    // The step per output frame, 32.32.
    uint64_t Step(uint32_t mixRate) const;
    // Frames played (playbacks, file streams) or consumed (push streams).
    uint64_t PositionFrames() const;
    // A file stream or push stream moved to frame; false when the decoder cannot seek there.
    bool SeekStream(uint64_t frame);
    // A push stream with nothing left to play.
    bool IsStarved() const;
};

// Adds frames of the voice to out (frames x 2 floats). A voice that ends becomes Stopped.
void MixVoice(Voice& voice, float* out, uint32_t frames, uint32_t mixRate);
// Limits the sum to -1..1.
void ClipMix(float* out, uint32_t frames);

} // namespace detail
} // namespace audio
} // namespace platform
} // namespace ko
