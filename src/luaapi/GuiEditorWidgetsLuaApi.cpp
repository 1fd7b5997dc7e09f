#include "luaapi/GuiEditorWidgetsLuaApi.h"

#include "lua/Declare.h"

namespace ko::luaapi
{

void AddEditorWidgetClasses(mluabind::NamespaceDeclaration&) {}

} // namespace ko::luaapi
