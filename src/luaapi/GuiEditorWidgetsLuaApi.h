// The editor widgets' part of "ko.gui": the tree with its nodes and selection vector, the
// transformation gizmo and the time line with its bars, key points, animations and their iterators.
#pragma once

namespace mluabind
{
class NamespaceDeclaration;
}

namespace ko::luaapi
{
// Adds the tree, transformation and time-line classes to the "gui" namespace being built, where the
// table's order puts them (after the progress bar).
void AddEditorWidgetClasses(mluabind::NamespaceDeclaration& gui);
} // namespace ko::luaapi
