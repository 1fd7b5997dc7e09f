// The standard widgets' part of "ko.gui", added after the base classes in the table's order.
#pragma once

namespace mluabind
{
class NamespaceDeclaration;
}

namespace ko::luaapi
{
// Adds the standard widget classes (and their pointer classes) to the "gui" namespace being built.
void AddStandardWidgetClasses(mluabind::NamespaceDeclaration& gui);
} // namespace ko::luaapi
