// The Lua table "ko.misc", begun with what the GUI's handlers and scripts need: the vectors that carry
// mouse positions and the fixed string of widget ids; the "std" table comes first in its bracket.
#pragma once

namespace ko::lua
{
class CLua;
}

namespace ko::luaapi
{
void RegisterMiscLuaApi(ko::lua::CLua& state);
}
