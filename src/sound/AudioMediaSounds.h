// The declared sounds that clips and Flash movies start and steer, over the audio manager's operations
// on playing instances; the application installs it for the graphics code.
#pragma once

#include "graphics/video/MediaSounds.h"

namespace ko
{
namespace sound
{

class CAudioMediaSounds : public graphics::IMediaSounds
{
public:
    uint32_t Play(const char* soundId, int32_t repeatCount) override;
    bool Pause(uint32_t instance, bool pause) override;
    bool Stop(uint32_t instance, float fadeMs) override;
    bool SetPosition(uint32_t instance, float seconds) override;
    bool SetRepeatCount(uint32_t instance, int32_t count) override;
    float GetVolume(uint32_t instance) override;
    bool SetVolume(uint32_t instance, float volume, float fadeMs, float delayMs) override;
};

} // namespace sound
} // namespace ko
