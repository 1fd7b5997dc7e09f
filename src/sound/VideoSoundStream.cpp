/*
 * Wraps an audio library push stream, remembering the library session current when it was made.
 * Each call forwards to the library only while that session is still the current one, so a stream
 * that outlives a shutdown or restart does nothing with its old handle. GetPositionSeconds then
 * keeps returning the last position it read.
 */
#include "sound/VideoSoundStream.h"

#include "sound/SoundLibrary.h"

namespace ko
{
namespace sound
{

CVideoSoundStream::CVideoSoundStream(uint32_t stream) : m_Stream(stream), m_Session(GetBassSession()) {}

CVideoSoundStream::~CVideoSoundStream()
{
    if (IsAlive()) BassStreamFree(m_Stream);
}

bool CVideoSoundStream::IsAlive() const
{
    // A session of 0 never counts as alive.
    return m_Session != 0 && m_Session == GetBassSession();
}

void CVideoSoundStream::PutData(const float* samples, uint32_t bytes)
{
    if (IsAlive()) BassStreamPutData(m_Stream, samples, bytes);
}

void CVideoSoundStream::Play(bool restart)
{
    if (IsAlive()) BassChannelPlay(m_Stream, restart);
}

void CVideoSoundStream::Pause()
{
    if (IsAlive()) BassChannelPause(m_Stream);
}

void CVideoSoundStream::SetVolume(float volume)
{
    if (IsAlive()) BassChannelSetVolume(m_Stream, volume);
}

void CVideoSoundStream::SetPositionSeconds(float seconds)
{
    if (IsAlive()) BassChannelSetPositionSeconds(m_Stream, seconds);
}

float CVideoSoundStream::GetPositionSeconds()
{
    if (IsAlive()) m_Position = BassChannelGetPositionSeconds(m_Stream);
    return m_Position;
}

std::unique_ptr<graphics::IVideoPushStream> CreateVideoSoundStream(uint32_t frequency, uint32_t channels)
{
    const uint32_t stream = BassCreatePushStream(frequency, channels);
    if (!stream) return nullptr;
    return std::make_unique<CVideoSoundStream>(stream);
}

} // namespace sound
} // namespace ko
