// The Lua table "ko.gui": the key codes and justifications, the cursor, the widget and window base
// classes with their pointer classes, the Lua "Super" calls of windows, and the standard widgets built
// so far (label, button, Lua widget, tool-tip helper).
#pragma once

namespace ko::lua
{
class CLua;
}

namespace ko::luaapi
{
void RegisterGuiLuaApi(ko::lua::CLua& state);
}
