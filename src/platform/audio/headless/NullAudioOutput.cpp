#include "platform/audio/headless/NullAudioOutput.h"

#include <algorithm>

namespace ko
{
namespace platform
{
namespace audio
{

namespace
{
constexpr uint32_t kBlockFrames = 1024;
}

bool CNullAudioOutput::Open(uint32_t rate, IMixSource* source)
{
    m_Source = source;
    m_Rate = rate;
    m_Paused = false;
    m_TotalMs = 0;
    m_TimeFrames = 0;
    m_Block.assign(size_t(kBlockFrames) * 2, 0.0f);
    return true;
}

void CNullAudioOutput::Close()
{
    m_Source = nullptr;
}

void CNullAudioOutput::AdvanceApplicationTime(uint32_t ms)
{
    // Frames from the whole time told so far, so that no fraction of a frame is ever lost.
    m_TotalMs += ms;
    const uint64_t target = m_TotalMs * m_Rate / 1000;
    uint64_t frames = target - m_TimeFrames;
    m_TimeFrames = target;
    while (frames > 0 && m_Source && !m_Paused)
    {
        const uint32_t n = uint32_t(std::min<uint64_t>(frames, 1u << 30));
        RenderFrames(n);
        frames -= n;
    }
}

void CNullAudioOutput::RenderFrames(uint32_t frames)
{
    while (frames > 0 && m_Source && !m_Paused)
    {
        const uint32_t n = std::min(frames, kBlockFrames);
        m_Source->Mix(m_Block.data(), n);
        OnFrames(m_Block.data(), n);
        m_FramesMixed += n;
        frames -= n;
    }
}

} // namespace audio
} // namespace platform
} // namespace ko
