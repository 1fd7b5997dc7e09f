// The sound device through SDL2 audio: 32-bit float stereo at the mixer's rate (SDL converts when the
// device wants another format); SDL calls the mixer on its own audio thread.
#pragma once

#include "platform/audio/AudioOutput.h"

#include <cstdint>

namespace ko
{
namespace platform
{
namespace audio
{

class CSdlAudioOutput : public CAudioOutput
{
public:
    ~CSdlAudioOutput() override { Close(); }
    const char* GetName() const override { return "sdl"; }
    bool Open(uint32_t rate, IMixSource* source) override;
    void Close() override;
    void SetPaused(bool paused) override;

private:
    static void Callback(void* user, uint8_t* stream, int length);

    IMixSource* m_Source = nullptr;
    uint32_t m_Device = 0;
    bool m_SubsystemUp = false;
};

} // namespace audio
} // namespace platform
} // namespace ko
