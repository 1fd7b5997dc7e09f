// Objects a script makes whose address native code keeps beyond any Lua holder (textures drawn by
// images, widgets and the cursor) live as long as the Lua state that made them.
#pragma once

#include "lua/Declare.h"

namespace ko::luaapi
{

// A constructor policy: the new object's holder is kept in the state's registry until it closes.
mluabind::i::GenericMethodPolicy* KeepWhileStateLives();

} // namespace ko::luaapi
