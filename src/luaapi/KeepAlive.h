// Textures a script makes are shown by native code (images, widgets, the cursor) beyond any Lua holder:
// the script's state holds one reference to each until it closes, and whatever shows one holds another.
#pragma once

#include "lua/Declare.h"

namespace ko::luaapi
{

// A constructor policy for textures: the new texture is counted, its Lua holders are views, and the
// state holds its reference until it closes.
mluabind::i::GenericMethodPolicy* CountedWhileStateLives();

} // namespace ko::luaapi
