// The Lua table "ko.gui": the key codes and justifications, the insets, the cursor, the effects, the
// widget manager, the widget and window base classes with their pointer and iterator classes, and the
// Lua "Super" calls of windows; then the standard widgets (GuiWidgetsLuaApi.h).
#pragma once

namespace ko::lua
{
class CLua;
}

namespace ko::luaapi
{
void RegisterGuiLuaApi(ko::lua::CLua& state);
}
