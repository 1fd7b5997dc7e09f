// The quest engine's widgets, the game cursor and the objects box in the table "qe", with their
// pointer classes, the cursor's "Instance" table and the box's iterators.
#pragma once

namespace mluabind
{
class NamespaceDeclaration;
}

namespace qe
{

void DeclareQuestWidgets(mluabind::NamespaceDeclaration& qe);

} // namespace qe
