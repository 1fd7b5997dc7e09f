/*
 * Plays a named widget sound through the audio manager; empty names play nothing.
 */
#include "gui/WidgetSound.h"

#include "sound/AudioManager.h"

namespace ko::gui
{

uint32_t PlayWidgetSound(const StringA88& name)
{
    if (name.empty()) return 0;
    return core::CAudioManager::Instance().Play(name, -2, -2, -2, -2, -2);
}

} // namespace ko::gui
