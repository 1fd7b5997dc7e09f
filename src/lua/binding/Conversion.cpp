// Conversions of values between Lua and C++: texts, type names, casts along the class tree and the
// cast built-ins scripts call.
#include "lua/binding/DispatchShared.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <memory>
#include <utility>

#include "core/text/String.h"

namespace mluabind
{
namespace i
{

namespace
{
const char* const TagKey = "__MLUABIND_LUANAMESPACEDESCRIPTIONTAG";

const char* TargetName(lua_State* L, int index, std::string& storage)
{
    if (lua_type(L, index) == LUA_TSTRING) return lua_tostring(L, index);
    if (lua_type(L, index) == LUA_TTABLE)
    {
        lua_getfield(L, index, TagKey);
        if (lua_type(L, -1) == LUA_TSTRING) storage = lua_tostring(L, -1);
        lua_pop(L, 1);
        if (!storage.empty()) return storage.c_str();
    }
    return nullptr;
}

// A cast is another holder of the very object its source holds (an iterator, a pointer object, a
// string): it checks what the source checks, and keeps the source holder alive, and through it whatever
// the source keeps alive. Keeping only the source's own anchors would let the source go, and its object
// with it, while the cast still acts on it.
void PushCast(lua_State* L, GenericClass* target, void* object, const ObjectHolder& source)
{
    target->PushSharing(L, object, source);
    Anchor(L, -1, 1);
}

int LuaCast(lua_State* L)
{
    CHost* host = CHost::FromState(L);
    ObjectHolder* h = lua_gettop(L) >= 2 ? ToHolder(L, 1) : nullptr;
    if (!h)
    {
        host->ReportErrorOn(L, "LuaCast: missings parameters");
        return 0;
    }
    std::string storage;
    const char* name = TargetName(L, 2, storage);
    if (!name)
    {
        host->ReportErrorOn(L, "LuaCast: can't retreive target type name");
        return 0;
    }
    GenericClass* target = host->FindClassByName(name);
    if (!target)
    {
        host->ReportErrorOn(L, "LuaCast: can't target generic class for %s", name);
        return 0;
    }
    // A holder whose object is gone casts to nothing.
    void* converted = h->cls->ConvertTo(host, target->Key(), h->Object());
    if (!converted)
        lua_pushnil(L);
    else
        PushCast(L, target, converted, *h);
    return 1;
}

// The cast a script asks for when it knows better than the class tree. It is still taken only where the
// object really is of the target class (up, or down as its run-time type allows): a pointer read as an
// unrelated class, or a light userdata read as any class, would let a script read and write memory
// that is no such object. Everything else is refused with one report naming both sides.
int LuaCastUnsafe(lua_State* L)
{
    CHost* host = CHost::FromState(L);
    const int type = lua_gettop(L) >= 2 ? lua_type(L, 1) : LUA_TNONE;
    if (type != LUA_TUSERDATA && type != LUA_TLIGHTUSERDATA)
    {
        host->ReportErrorOn(L, "LuaCastUnsafe: missings parameters");
        return 0;
    }
    std::string storage;
    const char* name = TargetName(L, 2, storage);
    if (!name)
    {
        host->ReportErrorOn(L, "LuaCastUnsafe: can't retreive target type name");
        return 0;
    }
    GenericClass* target = host->FindClassByName(name);
    if (!target)
    {
        lua_pushnil(L);
        return 1;
    }
    ObjectHolder* h = type == LUA_TUSERDATA ? ToHolder(L, 1) : nullptr;
    if (!h)
    {
        host->ReportErrorOn(L, "LuaCastUnsafe: can't cast %s to %s: it is no object of a bound class",
                            type == LUA_TLIGHTUSERDATA ? "a raw pointer" : "a foreign userdata", name);
        lua_pushnil(L);
        return 1;
    }
    // A holder whose object is gone casts to nothing, as with __cast.
    void* object = h->Object();
    void* converted = object ? h->cls->ConvertTo(host, target->Key(), object) : nullptr;
    if (converted)
        PushCast(L, target, converted, *h);
    else
    {
        if (object)
            host->ReportErrorOn(L, "LuaCastUnsafe: can't cast %s to %s: the object is not of that class",
                                h->cls->FullName.c_str(), name);
        lua_pushnil(L);
    }
    return 1;
}

int LuaConst(lua_State* L)
{
    if (lua_gettop(L) == 0)
    {
        lua_pushnil(L);
        return 1;
    }
    if (ObjectHolder* h = ToHolder(L, 1))
    {
        const bool makeConst = lua_gettop(L) < 2 || lua_toboolean(L, 2) != 0;
        // A counted object its holder neither counts nor owns is native code's own, lent as it is (the
        // empty settings group every failed look-up shares, the application's groups; a view of one
        // checks its owner's link instead): a const view of it stays const.
        if (!makeConst && h->isConst && h->cls->IsCounted() && h->how != Hold::Counted && !h->owned)
        {
            if (CHost* host = CHost::FromState(L))
                host->ReportErrorOn(L, "__const: this %s belongs to native code; it stays const",
                                    h->cls->FullName.c_str());
        }
        else
            h->isConst = makeConst;
    }
    lua_pushvalue(L, 1);
    return 1;
}

int TypeOf(lua_State* L, bool extended, bool rtti)
{
    const int top = lua_gettop(L);
    if (top == 0)
    {
        lua_pushstring(L, "nil");
        return 1;
    }
    const int t = lua_type(L, top);
    if (t == LUA_TLIGHTUSERDATA)
        lua_pushstring(L, "raw pointer");
    else if (t == LUA_TUSERDATA)
    {
        ObjectHolder* h = ToHolder(L, top);
        if (!h)
            lua_pushstring(L, "userdata");
        else if (rtti)
            lua_pushstring(L, h->cls->RttiName().c_str());
        else
        {
            std::string text = h->cls->FullName;
            if (extended && h->isConst) text += " const";
            if (extended && h->owned) text += " owned";
            lua_pushlstring(L, text.data(), text.size());
        }
    }
    else
        lua_pushstring(L, lua_typename(L, t));
    return 1;
}
int GetType(lua_State* L)
{
    return TypeOf(L, false, false);
}
int GetTypeEx(lua_State* L)
{
    return TypeOf(L, true, false);
}
int GetRttiType(lua_State* L)
{
    return TypeOf(L, false, true);
}

} // namespace

const char16_t* WideArgument(CHost* host, const char* text)
{
    // Lua strings may hold zero bytes; the conversion takes the text up to the first one. Kept in the
    // call's scratch room, else a temporary of the call: never a shared buffer, which the callee's own
    // calls into Lua would convert other texts into while the callee still reads this one.
    std::u16string wide = ko::AnsiToWide(std::string(text));
    const std::size_t bytes = (wide.size() + 1) * sizeof(char16_t);
    if (void* room = host->PushScratch(bytes, alignof(char16_t)))
    {
        std::memcpy(room, wide.c_str(), bytes);
        return static_cast<const char16_t*>(room);
    }
    auto* whole = new std::u16string(std::move(wide));
    host->PushCleanup(whole, [](void* p) { delete static_cast<std::u16string*>(p); });
    return whole->c_str();
}

std::string WideToAnsi(const std::u16string& text)
{
    return ko::WideToAnsi(text);
}

std::string WideCharToAnsi(char16_t c)
{
    return ko::WideToAnsi(std::u16string(1, c));
}

int SingleWideChar(const char* text, std::size_t length)
{
    if (length == 0 || length > 3) return -1;
    const std::u16string w = ko::AnsiToWide(std::string(text, length));
    return w.size() == 1 ? int(w[0]) : -1;
}

std::string Demangle(const char* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                &std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

std::string TypeNameOf(const std::type_info& type)
{
    return Demangle(type.name());
}

const char* ClassNameOr(CHost* host, TypeKey key, const char* fallback)
{
    GenericClass* cls = host ? host->FindClassByType(key) : nullptr;
    return cls ? cls->FullName.c_str() : fallback;
}

GenericClass* FindClassForParam(CHost* host, lua_State* L, TypeKey key, const std::type_info& type)
{
    GenericClass* cls = host->FindClassByType(key);
    if (!cls)
        host->ReportErrorOn(
            L, "ParameterMatcherForClasses::MatchParam: panic - can't find generic class for '%s'.",
            TypeNameOf(type).c_str());
    return cls;
}

void* GenericClass::UpCastTo(CHost* host, TypeKey key, void* object) const
{
    if (key == m_Key) return object;
    auto path = m_BasePaths.find(key);
    if (path == m_BasePaths.end()) return nullptr;
    const std::vector<GenericClass*>& chain = path->second;
    if (chain.size() == 1)
    {
        auto link = m_Bases.find(key);
        return link == m_Bases.end() ? nullptr : link->second->UpCast(object);
    }
    GenericClass* above = chain[chain.size() - 2];
    auto link = m_Bases.find(above->m_Key);
    if (link == m_Bases.end()) return nullptr;
    return above->UpCastTo(host, key, link->second->UpCast(object));
}

void* GenericClass::ConvertTo(CHost* host, TypeKey key, void* object) const
{
    if (!object) return nullptr;
    if (IsDerivedFrom(key)) return UpCastTo(host, key, object);
    if (GenericClass* target = host->FindClassByType(key))
    {
        auto path = target->m_BasePaths.find(m_Key);
        if (path != target->m_BasePaths.end())
        {
            // The chain runs from the class right above us down to the target.
            void* current = object;
            TypeKey from = m_Key;
            for (GenericClass* step : path->second)
            {
                auto link = step->m_Bases.find(from);
                if (link == step->m_Bases.end() || !link->second->CanDownCast())
                {
                    current = nullptr;
                    break;
                }
                current = link->second->DownCast(current);
                if (!current) break;
                from = step->m_Key;
            }
            if (current) return current;
        }
    }
    for (auto& link : m_Bases)
    {
        GenericClass* base = host->FindClassByType(link.first);
        if (!base) continue;
        if (void* r = base->ConvertTo(host, key, link.second->UpCast(object))) return r;
    }
    return nullptr;
}

bool GenericClass::CanConstructFrom(CHost* host, lua_State* L, int index) const
{
    if (m_ImplicitConstructors == 0) return false;
    for (CustomClass::Constructor* c : m_Constructors)
        if (c->argCount == 1 && !c->copy && c->matcher(host, L, index, 1, false) < NoMatch) return true;
    return false;
}

void* GenericClass::ConstructObjectFrom(CHost* host, lua_State* L, int index) const
{
    for (CustomClass::Constructor* c : m_Constructors)
    {
        if (c->argCount != 1 || c->copy || c->matcher(host, L, index, 1, false) >= NoMatch) continue;
        // The policy's argument 1 is the value converted here, not the outer call's first argument.
        if (c->policy) c->policy->BeforeCall(host, L, nullptr, false, index);
        void* object = c->creator(host, L, index);
        if (c->policy) c->policy->AfterCall(host, L, nullptr, false, 0);
        return object;
    }
    host->ReportErrorOn(
        L,
        "GenericClass::ConstructObjectFrom: panic - can't find constructor to impicity create "
        "object '%s'",
        FullName.c_str());
    return nullptr;
}

void* GenericClass::PlaceObjectFrom(CHost* host, lua_State* L, int index) const
{
    if (!m_DestroyInPlace || IsCounted()) return nullptr;
    for (CustomClass::Constructor* c : m_Constructors)
    {
        if (c->argCount != 1 || c->copy || c->matcher(host, L, index, 1, false) >= NoMatch) continue;
        if (!c->placer || c->policy) return nullptr;
        void* room = host->PushScratch(m_PlaceSize, m_PlaceAlign);
        if (!room) return nullptr;
        void* object = c->placer(room, host, L, index);
        host->SetLastCleanup(m_DestroyInPlace);
        return object;
    }
    return nullptr;
}

} // namespace i

void CHost::RegisterBuiltins()
{
    const std::pair<const char*, lua_CFunction> builtins[] = {
        {"__get_rtti_type", &i::Guarded<&i::GetRttiType>},
        {"__get_type", &i::Guarded<&i::GetType>},
        {"__get_typeex", &i::Guarded<&i::GetTypeEx>},
        {"__cast_unsafe", &i::Guarded<&i::LuaCastUnsafe>},
        {"__const", &i::Guarded<&i::LuaConst>},
        {"__cast", &i::Guarded<&i::LuaCast>},
    };
    for (const auto& builtin : builtins)
    {
        lua_pushcclosure(m_State, builtin.second, 0);
        lua_setglobal(m_State, builtin.first);
    }
}

} // namespace mluabind
