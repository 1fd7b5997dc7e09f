/*
 * Maps virtual-key codes to framework key codes: digits and capital letters stay as they are, the
 * listed keys get KO_ codes, and everything else gives KO_NONE.
 */
#include "gui/KeyCodes.h"

namespace ko::gui
{

int TranslateVirtualKey(int vk)
{
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return vk;
    // The twelve codes 112 to 123 map in order, so 115 gives KO_F1 + 3, which is KO_F4.
    if (vk >= 112 && vk <= 123) return KO_F1 + (vk - 112);
    switch (vk)
    {
    case 37:
        return KO_LEFT;
    case 39:
        return KO_RIGHT;
    case 38:
        return KO_UP;
    case 40:
        return KO_DOWN;
    case 36:
        return KO_HOME;
    case 35:
        return KO_END;
    case 33:
        return KO_PGUP;
    case 34:
        return KO_PGDOWN;
    case 45:
        return KO_INSERT;
    case 46:
        return KO_DELETE;
    case 32:
        return KO_SPACE;
    case 8:
        return KO_BACK;
    case 13:
        return KO_RETURN;
    case 9:
        return KO_TAB;
    case 27:
        return KO_ESC;
    case 191:
        return KO_OEM_2;
    default:
        return KO_NONE;
    }
}

} // namespace ko::gui
