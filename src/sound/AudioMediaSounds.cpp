/*
 * Passes the media sound calls of clips and movies straight to the audio manager's instance-id
 * operations. The only extra work is in Play, which turns the C string id into the manager's
 * string type.
 */
#include "sound/AudioMediaSounds.h"

#include "sound/AudioManager.h"

namespace ko
{
namespace sound
{

namespace
{

core::CAudioManager& Manager()
{
    return core::CAudioManager::Instance();
}

} // namespace

uint32_t CAudioMediaSounds::Play(const char* soundId, int32_t repeatCount)
{
    // A null id starts nothing, and 0 is the same answer the manager gives when it starts nothing;
    // every other parameter stays as declared.
    if (!soundId) return 0;
    // Every other setting as declared.
    return Manager().Play(StringA88(soundId), -2.0f, -2.0f, -2, repeatCount, -2.0f);
}

bool CAudioMediaSounds::Pause(uint32_t instance, bool pause)
{
    return Manager().Pause(instance, pause);
}

bool CAudioMediaSounds::Stop(uint32_t instance, float fadeMs)
{
    return Manager().Stop(instance, fadeMs);
}

bool CAudioMediaSounds::SetPosition(uint32_t instance, float seconds)
{
    return Manager().SetPosition(instance, seconds);
}

bool CAudioMediaSounds::SetRepeatCount(uint32_t instance, int32_t count)
{
    return Manager().SetRepeatCount(instance, count);
}

float CAudioMediaSounds::GetVolume(uint32_t instance)
{
    return Manager().GetVolume(instance);
}

bool CAudioMediaSounds::SetVolume(uint32_t instance, float volume, float fadeMs, float delayMs)
{
    return Manager().SetVolume(instance, volume, fadeMs, delayMs);
}

} // namespace sound
} // namespace ko
