// The audio interface of a played video: takes the decoded sound from the playback kit and appends it
// to a float push stream, and, when the stream exists, is the clip's clock, following what the stream
// has played. Sound the stream cannot take (beyond stereo or 192 kHz) makes no stream: the clip then
// plays silent on the kit's clock.
#pragma once

#include "graphics/video/VideoPushStream.h"
#include "platform/video/TheoraAudioInterface.h"
#include "platform/video/TheoraTimer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ko::graphics
{

class CBassInterface : public platform::TheoraAudioInterface, public platform::TheoraTimer
{
public:
    static constexpr int kMaxChannels = 2;
    static constexpr int kMaxFrequency = 192000;

    CBassInterface(platform::TheoraVideoClip* clip, int channels, int frequency);
    ~CBassInterface() override;

    void InsertData(float** data, int samples) override;

    // The time becomes the stream's position (or, once the sound has played out, runs on by the
    // increment), at most the clip's duration; a changed video volume reaches the stream first.
    void Update(float timeIncrease) override;
    void Pause() override;
    void Play() override;
    void Seek(float time) override;

    bool HasStream() const { return m_Stream != nullptr; }

private:
    void Flush();

    std::vector<float> m_Buffer; // one second of interleaved sound
    size_t m_Fill = 0;
    std::unique_ptr<IVideoPushStream> m_Stream;
    float m_Volume = 0.0f; // the volume last applied to the stream
    uint64_t m_Pushed = 0; // frames appended to the stream
};

class CBassInterfaceFactory : public platform::TheoraAudioInterfaceFactory
{
public:
    platform::TheoraAudioInterface* CreateInstance(platform::TheoraVideoClip* clip, int channels,
                                                   int frequency) override;
};

} // namespace ko::graphics
