#include "gui/WidgetSound.h"

namespace ko::gui
{

uint32_t PlayWidgetSound(const StringA88& name)
{
    if (name.empty()) return 0;
    return 0;
}

} // namespace ko::gui
