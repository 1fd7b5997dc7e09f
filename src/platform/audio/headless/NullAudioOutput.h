// The headless outputs. The null output mixes exactly the frames of the application time it is told
// about and drops them, so positions move and sounds end on time without a device; the capture output
// keeps them for tests to read. Neither has a thread or a clock: equal calls give equal samples.
#pragma once

#include "platform/audio/AudioOutput.h"

#include <vector>

namespace ko
{
namespace platform
{
namespace audio
{

class CNullAudioOutput : public CAudioOutput
{
public:
    const char* GetName() const override { return "null"; }
    bool Open(uint32_t rate, IMixSource* source) override;
    void Close() override;
    void SetPaused(bool paused) override { m_Paused = paused; }
    void AdvanceApplicationTime(uint32_t ms) override;

    // Mixes the next frames now (while open and not paused).
    void RenderFrames(uint32_t frames);
    // Frames mixed so far.
    uint64_t GetFramesMixed() const { return m_FramesMixed; }

protected:
    // What becomes of each mixed block (frames x 2 floats).
    virtual void OnFrames(const float* frames, uint32_t count) {}

private:
    IMixSource* m_Source = nullptr;
    uint32_t m_Rate = 0;
    bool m_Paused = false;
    uint64_t m_TotalMs = 0;    // application time told so far
    uint64_t m_TimeFrames = 0; // the frames that time stands for
    uint64_t m_FramesMixed = 0;
    std::vector<float> m_Block;
};

class CCaptureAudioOutput : public CNullAudioOutput
{
public:
    const char* GetName() const override { return "capture"; }
    // Interleaved left, right floats of every frame mixed since the last Clear.
    const std::vector<float>& GetSamples() const { return m_Samples; }
    size_t GetFrameCount() const { return m_Samples.size() / 2; }
    void Clear() { m_Samples.clear(); }

protected:
    void OnFrames(const float* frames, uint32_t count) override
    {
        m_Samples.insert(m_Samples.end(), frames, frames + size_t(count) * 2);
    }

private:
    std::vector<float> m_Samples;
};

} // namespace audio
} // namespace platform
} // namespace ko
