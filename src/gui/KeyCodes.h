// The framework's key codes: digits and letters keep their virtual-key codes, the keys the GUI acts on
// get codes from 10000, every other key is KO_NONE.
#pragma once

namespace ko::gui
{

enum KeyCodes
{
    KO_NONE = 0,
    KO_LEFT = 10000,
    KO_RIGHT = 10001,
    KO_UP = 10002,
    KO_DOWN = 10003,
    KO_HOME = 10004,
    KO_END = 10005,
    KO_PGUP = 10006,
    KO_PGDOWN = 10007,
    KO_INSERT = 10008,
    KO_DELETE = 10009,
    KO_SPACE = 10010,
    KO_BACK = 10011,
    KO_RETURN = 10012,
    KO_TAB = 10013,
    KO_ESC = 10014,
    KO_F1 = 10015,
    KO_F2 = 10016,
    KO_F3 = 10017,
    KO_F4 = 10018,
    KO_F5 = 10019,
    KO_F6 = 10020,
    KO_F7 = 10021,
    KO_F8 = 10022,
    KO_F9 = 10023,
    KO_F10 = 10024,
    KO_F11 = 10025,
    KO_F12 = 10026,
    KO_OEM_2 = 10027,
};

// The key code of a virtual key.
int TranslateVirtualKey(int virtualKey);

} // namespace ko::gui
