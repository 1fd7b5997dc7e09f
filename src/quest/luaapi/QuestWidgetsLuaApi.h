// The quest engine's widgets, the game cursor and the objects box in the table "qe", each piece with its
// pointer class (and the cursor's "Instance" table, the box's entries and iterators), for BindQuestEngine
// to place in the table's order.
#pragma once

namespace mluabind
{
class NamespaceDeclaration;
}

namespace qe
{

void AddAlphaImageWidgetLuaApi(mluabind::NamespaceDeclaration& qe);
void AddCursorLuaApi(mluabind::NamespaceDeclaration& qe);
void AddObjectsBoxLuaApi(mluabind::NamespaceDeclaration& qe);
// The objects box widget and the scene widget.
void AddSceneWidgetsLuaApi(mluabind::NamespaceDeclaration& qe);

} // namespace qe
