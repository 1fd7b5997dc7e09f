#include "graphics/video/BassInterface.h"

#include "graphics/video/VideoPlayer.h"
#include "platform/video/TheoraVideoClip.h"

#include <algorithm>

namespace ko::graphics
{

CBassInterface::CBassInterface(platform::TheoraVideoClip* clip, int channels, int frequency)
    : TheoraAudioInterface(clip, channels, frequency)
{
    // The buffer holds channels x frequency samples taken from the file: refuse what a push stream
    // cannot play rather than allocate whatever the file says.
    if (channels < 1 || channels > kMaxChannels || frequency < 1 || frequency > kMaxFrequency) return;
    m_Stream = CreateVideoPushStream(uint32_t(frequency), uint32_t(channels));
    if (!m_Stream) return;
    m_Buffer.resize(size_t(channels) * size_t(frequency));
    m_Volume = GetVideoVolume();
    m_Stream->SetVolume(m_Volume);
    m_Stream->Play(true);
    if (clip) clip->SetTimer(this);
}

CBassInterface::~CBassInterface() = default;

void CBassInterface::Flush()
{
    if (m_Fill == 0) return;
    m_Stream->PutData(m_Buffer.data(), uint32_t(m_Fill * sizeof(float)));
    m_Fill = 0;
}

void CBassInterface::InsertData(float** data, int samples)
{
    if (!m_Stream || samples <= 0) return;
    for (int i = 0; i < samples; ++i)
    {
        for (int c = 0; c < m_NumChannels; ++c) m_Buffer[m_Fill++] = data[c][i];
        if (m_Fill == m_Buffer.size()) Flush();
    }
    Flush();
    m_Pushed += uint64_t(samples);
}

void CBassInterface::Update(float timeIncrease)
{
    if (!m_Stream)
    {
        TheoraTimer::Update(timeIncrease);
        return;
    }
    const float volume = GetVideoVolume();
    if (volume != m_Volume)
    {
        m_Stream->SetVolume(volume);
        m_Volume = volume;
    }
    const float position = m_Stream->GetPositionSeconds();
    // Sound shorter than the picture would hold the clock at its end: once all of it has been handed
    // over and played, the clock runs on by the increment.
    const double pushed = double(m_Pushed) / m_Frequency;
    const bool playedOut = m_Clip && m_Clip->IsAudioFinished() && double(position) >= pushed - 1e-4;
    m_Time = playedOut ? std::max(m_Time + timeIncrease, position) : position;
    const float duration = m_Clip ? m_Clip->GetDuration() : 0.0f;
    if (duration > 0.0f && m_Time > duration) m_Time = duration;
}

void CBassInterface::Pause()
{
    if (m_Paused) return;
    if (m_Stream) m_Stream->Pause();
    m_Paused = true;
}

void CBassInterface::Play()
{
    if (!m_Paused) return;
    if (m_Stream) m_Stream->Play(false);
    m_Paused = false;
}

void CBassInterface::Seek(float time)
{
    if (m_Stream) m_Stream->SetPositionSeconds(time);
}

platform::TheoraAudioInterface* CBassInterfaceFactory::CreateInstance(platform::TheoraVideoClip* clip,
                                                                      int channels, int frequency)
{
    return new CBassInterface(clip, channels, frequency);
}

} // namespace ko::graphics
