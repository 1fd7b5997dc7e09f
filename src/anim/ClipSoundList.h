// The one process-wide list of the sounds that clip objects started from their sound points, as pairs
// of the owning object and the sound instance. It lives to the end of the process, past every clip.
#pragma once

#include "core/text/String.h"

#include <cstddef>
#include <cstdint>

namespace ko::misc::anim
{

class CClipObject;

class CClipSoundList
{
public:
    // Starts a declared sound with its declared balance, volume, priority, repeat count and speed, and
    // records it for the owner; 0 when nothing started (nothing is recorded then).
    static uint32_t Start(const CClipObject* owner, const StringA88& soundId);
    // The owner's entries whose instance no longer plays are removed.
    static void DropFinished(const CClipObject* owner);
    static void Pause(const CClipObject* owner, bool pause);
    // Stops the owner's sounds at once and forgets them.
    static void StopAll(const CClipObject* owner);
    // Silences the owner's playing sounds, or gives them their declared volume again.
    static void SetSilenced(const CClipObject* owner, bool silenced);

    static size_t Count(const CClipObject* owner);
    static size_t Size();
};

} // namespace ko::misc::anim
