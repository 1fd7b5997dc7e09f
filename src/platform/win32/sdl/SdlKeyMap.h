// Physical keys of SDL as the virtual keys and scan codes Win32 reports for them.
#pragma once

#include <SDL.h>

namespace ko
{
namespace platform
{

struct SdlKeyInfo
{
    int virtualKey = 0; // 0: a key Win32 programs would not see
    int scanCode = 0;   // set-1 scan code, as in bits 16..23 of a key message's lParam
    bool extended = false;
};

// Letters and digits follow the layout (the key's symbol), every other key its position.
SdlKeyInfo LookUpSdlKey(const SDL_Keysym& key);
// The scan codes that make up a virtual key (generic modifiers give both sides); count written.
int SdlScancodesForVirtualKey(int virtualKey, SDL_Scancode* out, int capacity);

} // namespace platform
} // namespace ko
