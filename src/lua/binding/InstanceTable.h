// A singleton as the scripts reach it: a table holding one function "Instance" that returns the
// singleton as a view Lua does not own. Used by every table that offers singletons (qe, game).
#pragma once

#include "lua/binding/Declare.h"

namespace ko::lua
{

template <typename T> T& InstanceOf()
{
    return T::Instance();
}

template <typename T> mluabind::NamespaceDeclaration& DeclareInstanceTable(const char* name)
{
    return mluabind::DeclareNamespace(name).AddFunction(mluabind::Function("Instance", &InstanceOf<T>));
}

} // namespace ko::lua
