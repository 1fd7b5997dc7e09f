// The declared sounds that Theora clips and Flash movies start and steer with themselves: the audio
// manager's operations on playing instances, reached through this interface because the sound layer
// stands above graphics. The layer above installs the real one; until then nothing starts.
#pragma once

#include <cstdint>

namespace ko::graphics
{

class IMediaSounds
{
public:
    virtual ~IMediaSounds() {}
    // Starts the declared sound with its declared settings; a repeat count of -2 keeps the declared one.
    // The instance id, 0 when nothing started.
    virtual uint32_t Play(const char* soundId, int32_t repeatCount) = 0;
    virtual bool Pause(uint32_t instance, bool pause) = 0;
    virtual bool Stop(uint32_t instance, float fadeMs) = 0;
    virtual bool SetPosition(uint32_t instance, float seconds) = 0;
    virtual bool SetRepeatCount(uint32_t instance, int32_t count) = 0;
    virtual float GetVolume(uint32_t instance) = 0;
    virtual bool SetVolume(uint32_t instance, float volume, float fadeMs, float delayMs) = 0;
};

// Null gives the stand-in back, which starts nothing.
void SetMediaSounds(IMediaSounds* sounds);
IMediaSounds& GetMediaSounds();

} // namespace ko::graphics
