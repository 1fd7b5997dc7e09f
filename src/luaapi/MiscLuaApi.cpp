#include "luaapi/MiscLuaApi.h"

#include "core/math/Vector.h"
#include "core/text/String.h"
#include "lua/Declare.h"
#include "lua/Lua.h"
#include "lua/StdTable.h"
#include "luaapi/AnimLuaApi.h"

namespace ko::luaapi
{
namespace
{
template <typename T> mluabind::i::CCl<misc::Vector<T>>& DeclareVector(const char* name)
{
    using V = misc::Vector<T>;
    return mluabind::Class<V>(name)
        .template Constructor<>()
        .template Constructor<T, T>()
        .Property("X", &V::x)
        .Property("Y", &V::y);
}

const char* FixedText(const StringA88& s)
{
    return s.c_str();
}
bool IsEmpty(const StringA88& s)
{
    return s.empty();
}
} // namespace

void RegisterMiscLuaApi(ko::lua::CLua& state)
{
    using namespace mluabind;
    state.BeginRegistration();
    ko::lua::BindStd(state);
    state.RegisterNamespace(
        DeclareNamespace("ko").AddNamespace(DeclareNamespace("misc")
                                                .AddNamespace(DeclareAnimNamespace())
                                                .AddClass(DeclareVector<float>("FloatVector"))
                                                .AddClass(DeclareVector<int>("IntVector"))
                                                .AddClass(Class<StringA88>("StringA88")
                                                              .Constructor<>()
                                                              .Constructor<const char*>()
                                                              .Method("c_str", &FixedText)
                                                              .Method("empty", &IsEmpty))));
    state.EndRegistration();
}

} // namespace ko::luaapi
