// The Lua table "ko.misc.anim": clip objects, image and nested-clip objects, and playable clips. The
// misc table's registration nests it.
#pragma once

namespace mluabind
{
class NamespaceDeclaration;
}

namespace ko::luaapi
{
// The namespace "anim", to be nested in "misc".
mluabind::NamespaceDeclaration& DeclareAnimNamespace();
} // namespace ko::luaapi
