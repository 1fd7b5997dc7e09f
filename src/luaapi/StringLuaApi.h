// The fixed-size string classes StringA24 ... StringW124 of the table "ko", and the global text
// helpers FormatString, _T and T_; run inside the misc registration's bracket.
#pragma once

namespace ko::lua
{
class CLua;
}
namespace mluabind
{
class NamespaceDeclaration;
}

namespace ko::luaapi
{
// Registers the globals FormatString, _T and T_.
void RegisterTextGlobals(ko::lua::CLua& state);
// The nine fixed-string classes, for the caller's "ko" namespace.
void AddFixedStrings(mluabind::NamespaceDeclaration& ko);
} // namespace ko::luaapi
