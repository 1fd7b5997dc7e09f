// The push stream a played video feeds its sound into, over the audio library through the sound code's
// wrappers; the application installs CreateVideoSoundStream as the video player's stream maker.
#pragma once

#include "graphics/video/VideoPushStream.h"

#include <cstdint>
#include <memory>

namespace ko
{
namespace sound
{

class CVideoSoundStream : public graphics::IVideoPushStream
{
public:
    // Takes over a stream of the library's current session.
    explicit CVideoSoundStream(uint32_t stream);
    ~CVideoSoundStream() override;
    CVideoSoundStream(const CVideoSoundStream&) = delete;
    CVideoSoundStream& operator=(const CVideoSoundStream&) = delete;

    void PutData(const float* samples, uint32_t bytes) override;
    void Play(bool restart) override;
    void Pause() override;
    void SetVolume(float volume) override;
    void SetPositionSeconds(float seconds) override;
    // Once the library is gone, the position last read: the clock stands.
    float GetPositionSeconds() override;

    uint32_t GetHandle() const { return m_Stream; }

private:
    // A clip may outlive the sound device (its player held by Lua, or the kit's clips destroyed when the
    // process ends): the handle is used only while the library that made it runs.
    bool IsAlive() const;

    uint32_t m_Stream;
    uint32_t m_Session;
    float m_Position = 0.0f;
};

// A float push stream at the frequency with the channel count; null when the library makes none.
std::unique_ptr<graphics::IVideoPushStream> CreateVideoSoundStream(uint32_t frequency, uint32_t channels);

} // namespace sound
} // namespace ko
