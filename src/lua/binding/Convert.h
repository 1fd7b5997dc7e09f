// Conversions between Lua values and native parameter and result types, deduced from the declared
// C++ types: match cost, extraction, signature text and pushing. Included by lua/binding/Host.h.
#pragma once

#include <algorithm>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace ko
{
template <typename T, unsigned N> class String;
}

namespace mluabind
{
namespace i
{

// The engine's fixed 8-bit strings (identifiers): a Lua string taken for one by value or const
// reference is made right in the call, as the class's constructor from text would make it.
template <typename C> struct IsFixedNarrowString : std::false_type
{
};
template <unsigned N> struct IsFixedNarrowString<ko::String<char, N>> : std::true_type
{
};

// Thrown after a failure was reported inside a dispatched call: the call ends with no results.
struct CallAborted
{
};

// The UTF-16 form of a wide-text argument, the call's own, valid until the call in progress ends.
const char16_t* WideArgument(CHost* host, const char* text);
std::string WideToAnsi(const std::u16string& text);
std::string WideCharToAnsi(char16_t c);
// The single UTF-16 unit a Lua string stands for, or -1.
int SingleWideChar(const char* text, std::size_t length);

std::string Demangle(const char* name);
std::string TypeNameOf(const std::type_info& type);
const char* ClassNameOr(CHost* host, TypeKey key, const char* fallback);
// The API tables' name of a class: a framework class by its Lua name, another registered class by its
// full name (std.string), an undeclared one by its C++ name.
void NoteClass(CHost* host, TypeKey key, const std::type_info& type, std::string& out);
GenericClass* FindClassForParam(CHost* host, lua_State* L, TypeKey key, const std::type_info& type);
// A value a property setter cannot take: reported with the value's description.
void ReportSetterMismatch(CHost* host, lua_State* L, int valueIndex);
[[noreturn]] void AbortExtraction(CHost* host, lua_State* L, const char* message, const char* arg = nullptr);
// The object a holder argument stands for, as the class of key. One that is gone is reported once for the
// member in progress and taken as none where asNone says the parameter may take none, else the call ends
// (CallAborted); a checked one is noted in flight for the call (CHost::NoteInFlight).
void* ObjectArgument(CHost* host, lua_State* L, const ObjectHolder& h, TypeKey key, bool asNone);

// What the API tables call a long: 32 bits whatever the platform's long is.
enum Long32 : int32_t
{
};

template <typename T> constexpr const char* NumberName()
{
    if constexpr (std::is_same_v<T, int>)
        return "int";
    else if constexpr (std::is_same_v<T, unsigned>)
        return "unsigned";
    else if constexpr (std::is_same_v<T, short>)
        return "short";
    else if constexpr (std::is_same_v<T, unsigned short>)
        return "unsigned short";
    else if constexpr (std::is_same_v<T, long>)
        return "long";
    else if constexpr (std::is_same_v<T, unsigned long>)
        return "unsigned long";
    else if constexpr (std::is_same_v<T, long long>)
        return "long long";
    else if constexpr (std::is_same_v<T, unsigned long long>)
        return "unsigned long long";
    else if constexpr (std::is_same_v<T, float>)
        return "float";
    else if constexpr (std::is_same_v<T, double>)
        return "double";
    else if constexpr (std::is_same_v<T, signed char>)
        return "signed char";
    else if constexpr (std::is_same_v<T, unsigned char>)
        return "unsigned char";
    else if constexpr (std::is_enum_v<T>)
        return "int";
    else
        return "number";
}

// A number type as the API tables write it.
template <typename T> constexpr const char* NumberNote()
{
    if constexpr (std::is_same_v<T, Long32>)
        return "long";
    else if constexpr (std::is_same_v<T, unsigned>)
        return "unsigned int";
    else
        return NumberName<T>();
}

// Text classes are written as the tables write text: string, wstring (a non-const reference keeps &).
template <typename C> constexpr const char* TextClassNote()
{
    if constexpr (std::is_same_v<C, std::string>)
        return "string";
    else if constexpr (std::is_same_v<C, std::u16string>)
        return "wstring";
    else
        return nullptr;
}

// Numbers to integers truncate toward zero; out-of-range values wrap through 64 bits as the
// scripts' 32-bit flags expect (-1 gives all bits set), never undefined behaviour.
template <typename T> T NumberTo(lua_Number v)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        // A double outside the float's range has no defined conversion: it becomes an infinity.
        if constexpr (sizeof(T) < sizeof(lua_Number))
        {
            if (v > std::numeric_limits<T>::max()) return std::numeric_limits<T>::infinity();
            if (v < -std::numeric_limits<T>::max()) return -std::numeric_limits<T>::infinity();
        }
        return static_cast<T>(v);
    }
    else
    {
        int64_t w = 0;
        if (v == v)
        {
            if (v >= 9.2e18)
                w = std::numeric_limits<int64_t>::max();
            else if (v <= -9.2e18)
                w = std::numeric_limits<int64_t>::min();
            else
                w = static_cast<int64_t>(v);
        }
        // A 32-bit unsigned count or flag takes -2^31..2^32-1 as they stand; beyond, it keeps to that
        // range, so a huge negative count never wraps round to a small one.
        if constexpr (std::is_unsigned_v<T> && sizeof(T) == 4)
            w = std::clamp<int64_t>(w, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<uint32_t>::max());
        if constexpr (std::is_enum_v<T>)
            return static_cast<T>(static_cast<std::underlying_type_t<T>>(w));
        else
            return static_cast<T>(static_cast<std::make_unsigned_t<T>>(w));
    }
}

// Argument conversion for a declared parameter type P.
template <typename P> struct Arg
{
    using D = std::remove_cv_t<std::remove_reference_t<P>>;
    static constexpr bool IsPtr = std::is_pointer_v<D>;
    using Pointee = std::remove_pointer_t<D>;
    using C = std::remove_cv_t<std::conditional_t<IsPtr, Pointee, D>>;
    static constexpr bool IsBool = std::is_same_v<D, bool>;
    static constexpr bool IsChar = std::is_same_v<D, char> && !IsPtr;
    static constexpr bool IsWChar = std::is_same_v<D, char16_t> && !IsPtr;
    static constexpr bool IsNumber = (std::is_arithmetic_v<D> || std::is_enum_v<D>)&&!IsBool && !IsChar &&
                                     !IsWChar && !std::is_same_v<D, wchar_t>;
    static constexpr bool IsText = IsPtr && std::is_same_v<C, char> && std::is_const_v<Pointee>;
    static constexpr bool IsWText = IsPtr && std::is_same_v<C, char16_t> && std::is_const_v<Pointee>;
    static constexpr bool IsClass = std::is_class_v<C>;
    // A non-const reference or pointer cannot take a const object.
    static constexpr bool NeedsMutable =
        IsClass && (IsPtr ? !std::is_const_v<Pointee>
                          : (std::is_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>));
    static_assert(IsBool || IsChar || IsWChar || IsNumber || IsText || IsWText || IsClass,
                  "parameter type has no Lua conversion");
    static constexpr bool FixedTextByValue = IsFixedNarrowString<C>::value && !IsPtr && !NeedsMutable;

    // nil stands for no object: only a pointer can take it, and at 2 so that a text overload (nil at
    // 1) wins over it instead of tying. Never a temporary: a reference or value needs an object.
    static int ClassCost(CHost* host, lua_State* L, int index, bool allowImplicit)
    {
        const int t = lua_type(L, index);
        if (t == LUA_TNIL) return IsPtr ? 2 : NoMatch;
        if (ObjectHolder* h = t == LUA_TUSERDATA ? ToHolder(L, index) : nullptr)
        {
            if (!(NeedsMutable && h->isConst))
            {
                if (h->cls->Key() == KeyOf<C>()) return 1;
                if (h->cls->IsDerivedFrom(KeyOf<C>())) return 2;
            }
        }
        // A temporary made for the call cannot stand for an object the callee may change or keep:
        // it is gone when the call returns.
        if (!allowImplicit || NeedsMutable) return NoMatch;
        if constexpr (FixedTextByValue) return t == LUA_TSTRING ? 3 : NoMatch;
        GenericClass* target = FindClassForParam(host, L, KeyOf<C>(), typeid(C));
        if (!target) return NoMatch;
        return target->CanConstructFrom(host, L, index) ? 3 : NoMatch;
    }

    static int Cost(CHost* host, lua_State* L, int index, bool allowImplicit)
    {
        const int t = lua_type(L, index);
        if constexpr (IsBool)
            return t == LUA_TBOOLEAN ? 1 : t == LUA_TNUMBER ? 2 : NoMatch;
        else if constexpr (IsNumber)
            return t == LUA_TNUMBER ? 1 : t == LUA_TBOOLEAN ? 2 : NoMatch;
        else if constexpr (IsText)
            return t == LUA_TSTRING || t == LUA_TNIL ? 1 : NoMatch;
        else if constexpr (IsWText)
            return t == LUA_TSTRING || t == LUA_TNIL ? 2 : NoMatch;
        else if constexpr (IsChar)
            return t == LUA_TSTRING && lua_objlen(L, index) == 1 ? 1 : NoMatch;
        else if constexpr (IsWChar)
        {
            if (t != LUA_TSTRING) return NoMatch;
            std::size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            return SingleWideChar(s, n) >= 0 ? 1 : NoMatch;
        }
        else
            return ClassCost(host, L, index, allowImplicit);
    }

    static C* ClassPointer(CHost* host, lua_State* L, int index)
    {
        if (ObjectHolder* h = ToHolder(L, index))
        {
            if (!(NeedsMutable && h->isConst) && h->cls->IsDerivedFrom(KeyOf<C>()))
                return static_cast<C*>(ObjectArgument(host, L, *h, KeyOf<C>(), IsPtr));
        }
        else if (IsPtr && lua_isnil(L, index))
            return nullptr;
        // The match allowed a temporary made from the value; the class's constructors say which.
        if (NeedsMutable || lua_isnil(L, index))
            AbortExtraction(host, L,
                            "PM::ExtractParam: panic - MLuaBind internal error: trying to extract an "
                            "unconvertable parameter!");
        GenericClass* target = host->FindClassByType(KeyOf<C>());
        if (!target)
            AbortExtraction(host, L, "PM::ExtractParam: panic - can't find generic class for '%s'.",
                            TypeNameOf(typeid(C)).c_str());
        // Made in the host's scratch room where it can be: no allocation for a text made an id.
        if (void* placed = target->PlaceObjectFrom(host, L, index)) return static_cast<C*>(placed);
        void* made = target->ConstructObjectFrom(host, L, index);
        if (!made)
            AbortExtraction(host, L,
                            "PM::ExtractParam: panic - MLuaBind internal error: trying to extract an "
                            "unconvertable parameter!");
        if (target->IsCounted())
        {
            // A counted temporary may be kept by the callee: the call's reference lets it go.
            if (void* hold = target->HoldOf(made, true)) host->PushCleanup(hold, target->DropOf());
        }
        else
            host->PushCleanup(made, target->Destroy());
        return static_cast<C*>(made);
    }

    // An empty smart pointer up-casts to no object; a reference or value cannot be made from it.
    static C* NonNull(CHost* host, lua_State* L, C* object)
    {
        if (!object)
            AbortExtraction(host, L, "PM::ExtractParam: panic - an empty object given for '%s'.",
                            TypeNameOf(typeid(C)).c_str());
        return object;
    }

    static decltype(auto) Get(CHost* host, lua_State* L, int index)
    {
        if constexpr (IsBool)
        {
            if (lua_type(L, index) == LUA_TBOOLEAN) return lua_toboolean(L, index) != 0;
            return NumberTo<long long>(lua_tonumber(L, index)) != 0;
        }
        else if constexpr (IsNumber)
        {
            // Only a number or a boolean gets here, and only false or a 0 reads as 0.
            const lua_Number v = lua_tonumber(L, index);
            if (v == 0 && lua_type(L, index) == LUA_TBOOLEAN)
                return static_cast<D>(lua_toboolean(L, index) ? 1 : 0);
            return NumberTo<D>(v);
        }
        else if constexpr (IsText)
            return static_cast<const char*>(lua_isnil(L, index) ? nullptr : lua_tostring(L, index));
        else if constexpr (IsWText)
        {
            if (lua_isnil(L, index)) return static_cast<const char16_t*>(nullptr);
            return WideArgument(host, lua_tostring(L, index));
        }
        else if constexpr (IsChar)
            return static_cast<char>(lua_tostring(L, index)[0]);
        else if constexpr (IsWChar)
        {
            std::size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            return static_cast<char16_t>(SingleWideChar(s, n));
        }
        else if constexpr (IsPtr)
            return static_cast<Pointee*>(ClassPointer(host, L, index));
        else if constexpr (FixedTextByValue)
        {
            if (lua_type(L, index) == LUA_TSTRING) return C(lua_tostring(L, index));
            return C(*NonNull(host, L, ClassPointer(host, L, index)));
        }
        else if constexpr (std::is_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>)
            return static_cast<C&>(*NonNull(host, L, ClassPointer(host, L, index)));
        else
            return static_cast<const C&>(*NonNull(host, L, ClassPointer(host, L, index)));
    }

    static constexpr ParamShape Shape()
    {
        constexpr uint16_t nil = 1u << LUA_TNIL, boolean = 1u << LUA_TBOOLEAN, number = 1u << LUA_TNUMBER,
                           string = 1u << LUA_TSTRING;
        if constexpr (IsBool)
            return {boolean, number, true, nullptr, false};
        else if constexpr (IsNumber)
            return {number, boolean, true, nullptr, false};
        else if constexpr (IsText)
            return {uint16_t(string | nil), 0, true, nullptr, false};
        else if constexpr (IsWText)
            return {0, uint16_t(string | nil), true, nullptr, false};
        else if constexpr (IsChar || IsWChar)
            return {string, 0, false, nullptr, false}; // one character only
        else
            return {0, 0, false, &TypeTag<C>::tag, IsPtr};
    }

    // The parameter as the API tables write it.
    static void Note(CHost* host, std::string& out)
    {
        if constexpr (IsBool)
            out += "bool";
        else if constexpr (IsNumber)
            out += NumberNote<D>();
        else if constexpr (IsText)
            out += "string";
        else if constexpr (IsWText)
            out += "wstring";
        else if constexpr (IsChar)
            out += "char";
        else if constexpr (IsWChar)
            out += "wchar_t";
        else
        {
            if constexpr (!IsPtr && TextClassNote<C>() != nullptr)
                out += TextClassNote<C>();
            else
                NoteClass(host, KeyOf<C>(), typeid(C), out);
            if (IsPtr)
                out += "*";
            else if (NeedsMutable)
                out += "&";
        }
    }

    static void Name(CHost* host, std::string& out)
    {
        if constexpr (IsBool)
            out += "bool";
        else if constexpr (IsNumber)
            out += NumberName<D>();
        else if constexpr (IsText)
            out += "const char*";
        else if constexpr (IsWText)
            out += "const wchar_t*";
        else if constexpr (IsChar)
            out += std::is_reference_v<P> ? "const char&" : "char";
        else if constexpr (IsWChar)
            out += std::is_reference_v<P> ? "const wchar_t&" : "wchar_t";
        else
        {
            const bool isConst = IsPtr ? std::is_const_v<Pointee> : !NeedsMutable;
            if (isConst) out += "const ";
            out += ClassNameOr(host, KeyOf<C>(), "unknown type");
            if (IsPtr)
                out += "*";
            else if (std::is_reference_v<P>)
                out += "&";
        }
    }
};

// offered: 0 for a call, n > 0 to test an implicit construction from n values, CountChecked for a
// call whose caller has already found its argument count to be the parameter count.
constexpr int CountChecked = -1;

template <typename... A>
int MatchArgs([[maybe_unused]] CHost* host, lua_State* L, int first, int offered,
              [[maybe_unused]] bool allowImplicit)
{
    constexpr int n = static_cast<int>(sizeof...(A));
    if (offered != CountChecked)
    {
        const int available = lua_gettop(L) - first + 1;
        if (offered == 0 ? available != n : (available < offered || n > offered)) return NoMatch;
    }
    int cost = 1;
    int index = first;
    const bool ok =
        ((cost = MulCost(cost, Arg<A>::Cost(host, L, index++, allowImplicit)), cost < NoMatch) && ...);
    (void)index;
    return ok ? cost : NoMatch;
}

template <typename... A> void BuildNotes([[maybe_unused]] CHost* host, [[maybe_unused]] std::string& out)
{
    bool first = true;
    ((out += first ? "" : ", ", first = false, Arg<A>::Note(host, out)), ...);
    (void)first;
}

template <typename... A> void BuildSignature([[maybe_unused]] CHost* host, [[maybe_unused]] std::string& out)
{
    bool first = true;
    ((out += first ? "" : ", ", first = false, Arg<A>::Name(host, out)), ...);
    (void)first;
}

// Pushes a copy of n bytes of text. Lua checks its collector before it copies a pushed text, and a
// finalizer run there may change or free the text: it is copied first, on the stack where it is short.
inline void PushTextCopy(lua_State* L, const char* text, std::size_t n)
{
    constexpr std::size_t Room = 256;
    if (n <= Room)
    {
        char copy[Room];
        std::memcpy(copy, text, n);
        lua_pushlstring(L, copy, n);
    }
    else
    {
        const std::string copy(text, n);
        lua_pushlstring(L, copy.data(), n);
    }
}

// Pushes a native value of declared type R; returns how many values were pushed.
template <typename R> struct Ret
{
    using D = std::remove_cv_t<std::remove_reference_t<R>>;
    static constexpr bool IsPtr = std::is_pointer_v<D>;
    using Pointee = std::remove_pointer_t<D>;
    using C = std::remove_cv_t<std::conditional_t<IsPtr, Pointee, D>>;

    // The result as the API tables write it; nothing for no result.
    static void Note(CHost* host, std::string& out)
    {
        if constexpr (std::is_void_v<R>)
            return;
        else if constexpr (std::is_same_v<D, bool>)
            out += "bool";
        else if constexpr (std::is_same_v<D, char>)
            out += "char";
        else if constexpr (std::is_same_v<D, char16_t>)
            out += "wchar_t";
        else if constexpr (std::is_arithmetic_v<D> || std::is_enum_v<D>)
            out += NumberNote<D>();
        else if constexpr (IsPtr && (std::is_same_v<C, char> || std::is_same_v<C, char16_t>))
            out += "string";
        else
        {
            constexpr bool isRef = std::is_reference_v<R>;
            constexpr bool isConst =
                IsPtr ? std::is_const_v<Pointee> : isRef && std::is_const_v<std::remove_reference_t<R>>;
            if (isConst) out += "const ";
            NoteClass(host, KeyOf<C>(), typeid(C), out);
            if (IsPtr)
                out += "*";
            else if (isRef)
                out += "&";
        }
    }

    // A const reference: a value class goes out as a copy.
    static constexpr bool IsConstRef =
        std::is_reference_v<R> && std::is_const_v<std::remove_reference_t<R>> && std::is_class_v<C>;

    // How the result reaches Lua, for the lifetime check of a listing: "copy" (a value, a number or a
    // Lua string), "counted" (its holder takes a reference), "checked" (an engine-owned object behind a
    // checked handle), "application" (a singleton or a part of the application), "view" (a pointer or a
    // reference into native memory that the holder keeps only where it points into the object the call
    // was made on), "unset" (a class whose kind was never declared), "unbound" (a class the state does
    // not know, which is never pushed).
    static void Kind(CHost* host, std::string& out)
    {
        if constexpr (std::is_void_v<R> || std::is_arithmetic_v<D> || std::is_enum_v<D>)
            out += "copy";
        else if constexpr (IsPtr && (std::is_same_v<C, char> || std::is_same_v<C, char16_t>))
            out += "copy";
        else if constexpr (!IsPtr && !std::is_reference_v<R>)
            out += "copy";
        else
        {
            const GenericClass* cls = host ? host->FindClassByType(KeyOf<C>()) : nullptr;
            const i::Kind kind = cls ? cls->GetKind() : i::Kind::Unset;
            // A class the state does not know never reaches its scripts: the push is refused.
            if (!cls)
                out += "unbound";
            else if (kind == i::Kind::Value)
                out += IsConstRef && std::is_copy_constructible_v<C> ? "copy" : "view";
            else if (kind == i::Kind::EngineOwned)
                out += "checked";
            else
                out += KindName(kind);
        }
    }

    static int PushClassPointer(CHost* host, lua_State* L, const C* object, bool isConst)
    {
        if (!object)
        {
            lua_pushnil(L);
            return 1;
        }
        GenericClass* cls = host->FindClassByType(KeyOf<C>());
        if (!cls)
        {
            host->ReportErrorOn(L, "CreateCustomLuaVariable<ByPtr> can't find GenericClass for %s!\n",
                                TypeNameOf(typeid(C)).c_str());
            return 0;
        }
        cls->PushView(L, const_cast<C*>(object), isConst);
        return 1;
    }

    template <typename V> static int Push(CHost* host, lua_State* L, V&& value)
    {
        if constexpr (std::is_same_v<D, bool>)
            lua_pushboolean(L, value ? 1 : 0);
        else if constexpr (std::is_same_v<D, char>)
        {
            const char c = value;
            lua_pushlstring(L, &c, c ? 1 : 0);
        }
        else if constexpr (std::is_same_v<D, char16_t>)
        {
            const std::string s = value ? WideCharToAnsi(value) : std::string();
            lua_pushlstring(L, s.data(), s.size());
        }
        else if constexpr (std::is_arithmetic_v<D>)
            lua_pushnumber(L, static_cast<lua_Number>(value));
        else if constexpr (std::is_enum_v<D>)
            lua_pushnumber(L, static_cast<lua_Number>(static_cast<std::underlying_type_t<D>>(value)));
        else if constexpr (IsPtr && std::is_same_v<C, char>)
        {
            const char* text = value;
            if (text)
                PushTextCopy(L, text, std::strlen(text));
            else
                lua_pushnil(L);
        }
        else if constexpr (IsPtr && std::is_same_v<C, char16_t>)
        {
            const char16_t* text = value;
            if (text)
            {
                // Converted whole: the shared conversion buffers would cut a long text.
                const std::string ansi = WideToAnsi(text);
                lua_pushlstring(L, ansi.data(), ansi.size());
            }
            else
                lua_pushnil(L);
        }
        else if constexpr (IsPtr)
        {
            static_assert(std::is_class_v<C>, "result type has no Lua conversion");
            return PushClassPointer(host, L, value, std::is_const_v<Pointee>);
        }
        else if constexpr (std::is_reference_v<R>)
        {
            static_assert(std::is_class_v<C>, "result type has no Lua conversion");
            if constexpr (IsConstRef && std::is_copy_constructible_v<C>)
            {
                // A value is copied: the copy outlives whatever the reference pointed into.
                GenericClass* cls = host->FindClassByType(KeyOf<C>());
                if (cls && cls->GetKind() == i::Kind::Value)
                {
                    cls->PushObject(L, new C(value), true, true);
                    return 1;
                }
            }
            return PushClassPointer(host, L, &value, std::is_const_v<std::remove_reference_t<R>>);
        }
        else
        {
            static_assert(std::is_class_v<C>, "result type has no Lua conversion");
            GenericClass* cls = host->FindClassByType(KeyOf<C>());
            if (!cls)
            {
                host->ReportErrorOn(L, "CreateCustomLuaVariable<ByVal> can't find GenericClass for %s!\n",
                                    TypeNameOf(typeid(C)).c_str());
                return 0;
            }
            cls->PushObject(L, new C(std::forward<V>(value)), true, std::is_const_v<R>);
            return 1;
        }
        return 1;
    }
};

} // namespace i

} // namespace mluabind
