#include "platform/audio/sdl/SdlAudioOutput.h"

#include <SDL.h>

#include <cstring>

namespace ko
{
namespace platform
{
namespace audio
{

bool CSdlAudioOutput::Open(uint32_t rate, IMixSource* source)
{
    Close();
    // The audio subsystem is started per output, so the driver named by SDL_AUDIODRIVER at this moment
    // is the one used.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        m_Error = SDL_GetError();
        return false;
    }
    m_SubsystemUp = true;
    m_Source = source;

    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof want);
    want.freq = int(rate);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &CSdlAudioOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have;
    m_Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_Device == 0)
    {
        m_Error = SDL_GetError();
        Close();
        return false;
    }
    SDL_PauseAudioDevice(m_Device, 0);
    return true;
}

void CSdlAudioOutput::Close()
{
    // Closing waits for a running callback, so the mixer is not called after this.
    if (m_Device) SDL_CloseAudioDevice(m_Device);
    m_Device = 0;
    if (m_SubsystemUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_SubsystemUp = false;
    m_Source = nullptr;
}

void CSdlAudioOutput::SetPaused(bool paused)
{
    if (m_Device) SDL_PauseAudioDevice(m_Device, paused ? 1 : 0);
}

void CSdlAudioOutput::Callback(void* user, uint8_t* stream, int length)
{
    CSdlAudioOutput* self = static_cast<CSdlAudioOutput*>(user);
    const uint32_t frames = uint32_t(length) / (2 * sizeof(float));
    if (self->m_Source)
        self->m_Source->Mix(reinterpret_cast<float*>(stream), frames);
    else
        std::memset(stream, 0, size_t(length));
}

} // namespace audio
} // namespace platform
} // namespace ko
