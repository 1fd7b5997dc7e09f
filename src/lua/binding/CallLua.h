// Calls from native code into Lua by name: what each call keeps of its arguments, how it pushes them,
// and CHost's call templates. Included by Host.h after the conversions.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace mluabind
{
namespace i
{

// A text argument of a call into Lua, copied when the call starts: the look-up of the function and the
// pushes before it run script code, which may change or free the caller's text.
struct OwnedText
{
    std::string text;
    bool null;
};

// What a call into Lua keeps of an argument until it is pushed: texts are copied, the rest is passed on.
template <typename A> decltype(auto) OwnArgument(const A& value)
{
    if constexpr (std::is_same_v<A, std::string>)
        return OwnedText{value, false};
    else if constexpr (std::is_same_v<A, std::u16string>)
        // Converted whole: the shared conversion buffers would cut a long text.
        return OwnedText{WideToAnsi(value), false};
    else if constexpr (std::is_same_v<A, const char*> || std::is_same_v<A, char*>)
        return OwnedText{value ? std::string(value) : std::string(), value == nullptr};
    else if constexpr (std::is_array_v<A> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<A>>, char>)
        return OwnedText{std::string(value, ::strnlen(value, std::extent_v<A>)), false};
    else if constexpr (std::is_same_v<A, const char16_t*> || std::is_same_v<A, char16_t*>)
        return OwnedText{value ? WideToAnsi(value) : std::string(), value == nullptr};
    else
        return static_cast<const A&>(value);
}

// Arguments of calls into Lua: texts become Lua strings, objects by pointer are views, values copies.
template <typename A> int PushArgument(CHost* host, lua_State* L, const A& value)
{
    int n;
    if constexpr (std::is_same_v<A, OwnedText>)
    {
        if (value.null)
            lua_pushnil(L);
        else
            lua_pushlstring(L, value.text.data(), value.text.size());
        n = 1;
    }
    else if constexpr (std::is_array_v<A>)
        n = Ret<const std::remove_extent_t<A>*>::Push(host, L, value);
    else
        n = Ret<A>::Push(host, L, value);
    if (n == 0) lua_pushnil(L);
    return 1;
}

// The mark of a type that points into memory it does not own (Lua's heap, a container, another object):
// a view, an iterator over a container, a holder that does not own its object. Such a type declares
// "using NonOwning = void;"; the standard views are marked here.
template <typename T, typename = void> struct HasNonOwningMark : std::false_type
{
};
template <typename T> struct HasNonOwningMark<T, std::void_t<typename T::NonOwning>> : std::true_type
{
};
template <> struct HasNonOwningMark<std::string_view, void> : std::true_type
{
};
template <> struct HasNonOwningMark<std::u16string_view, void> : std::true_type
{
};

// Whether a type is marked, or a pointer, or is made of such a type (a pair, a container, an optional of
// one): whatever it holds dangles the same way.
template <typename T>
struct CarriesNonOwning : std::bool_constant<std::is_pointer_v<T> || HasNonOwningMark<T>::value>
{
};
template <template <typename...> class C, typename... A>
struct CarriesNonOwning<C<A...>> : std::bool_constant<HasNonOwningMark<C<A...>>::value ||
                                                      (CarriesNonOwning<std::remove_cv_t<A>>::value || ...)>
{
};

// A result that points into memory the call does not own: a text or an object held by Lua, the call's
// scratch room, or whatever a marked type points at. The call pops its result and ends, so the next
// collection may free what it points at.
template <typename R>
struct PointsIntoLua
    : std::bool_constant<std::is_reference_v<R> || CarriesNonOwning<std::remove_cv_t<R>>::value>
{
};

} // namespace i

template <typename R, typename... A> R CHost::CallLuaFunction(const char* name, const A&... args)
{
    CallStatus status;
    return CallByName<R>(status, name, args...);
}

template <typename R, typename... A>
R CHost::CallLuaFunction(CallStatus& status, const char* name, const A&... args)
{
    return CallByName<R>(status, name, args...);
}

template <typename R, typename... A>
R CHost::CallByName(CallStatus& outcome, const char* name, const A&... args)
{
    static_assert(sizeof...(A) <= 10, "at most 10 arguments");
    static_assert(!i::PointsIntoLua<R>::value,
                  "CallLuaFunction: the result would point into memory Lua frees after the call; ask for an "
                  "owning type: std::string or std::u16string for a text, a value class by value, a counted "
                  "object by its boost::intrusive_ptr");
    // Declared first, so it ends last: a host disposed of during the call goes only then.
    Pin pin(this);
    outcome = CallStatus::Failed;
    // The name is read again after the look-up ran script code, and the texts given are pushed after it:
    // copies of their own, so a script that changes or frees the caller's texts meanwhile meets none.
    const std::string own(name ? name : "");
    return CallOwned<R>(outcome, own.c_str(), i::OwnArgument(args)...);
}

template <typename R, typename... A>
R CHost::CallOwned(CallStatus& outcome, const char* name, const A&... args)
{
    // Finding the function and pushing the arguments allocate, and an allocation may run a collection
    // step whose finalizers raise: all of it runs protected, and such an error is reported.
    const auto refused = [&]
    { ReportError("CallLuaFunction: error - calls nested too deeply to call %s.", name); };
    if constexpr (std::is_void_v<R>)
        RunProtected([&](lua_State*) { CallByNameUnprotected<R>(outcome, name, args...); }, refused);
    else
    {
        R result{};
        RunProtected([&](lua_State*) { result = CallByNameUnprotected<R>(outcome, name, args...); }, refused);
        return result;
    }
}

template <typename R, typename... A>
R CHost::CallByNameUnprotected(CallStatus& outcome, const char* name, const A&... args)
{
    lua_State* L = m_State;
    const int top = lua_gettop(L);
    const int found = PushGlobalProtected(name);
    if (found <= 0)
    {
        if (found == 0)
        {
            outcome = CallStatus::NoFunction;
            ReportError("CallLuaFunction: error - can't find function %s.", name);
        }
        else
        {
            const std::string text = ErrorText(L, -1);
            if (!text.empty()) ReportError("%s", text.c_str());
            RecoverCollector(text);
        }
        lua_settop(L, top);
        return R();
    }
    (i::PushArgument(this, L, args), ...);
    // The host is current already: RunProtected put it on the current-host stack.
    const int status = lua_pcall(L, static_cast<int>(sizeof...(A)), std::is_void_v<R> ? 0 : 1, 0);
    if (status != 0)
    {
        const std::string text = ErrorText(L, -1);
        if (!text.empty()) ReportError("%s", text.c_str());
        RecoverCollector(text);
        lua_settop(L, top);
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R();
    }
    if constexpr (std::is_void_v<R>)
    {
        outcome = CallStatus::Called;
        lua_settop(L, top);
        return;
    }
    else
    {
        const int index = lua_gettop(L);
        if (i::Arg<R>::Cost(this, L, index, true) >= i::NoMatch)
        {
            lua_settop(L, top);
            ReportError("CallLuaFunction: return value can't be converted to desired type.");
            return R();
        }
        try
        {
            CallGuard guard(this);
            SiteScope site(this, "", name);
            R result = i::Arg<R>::Get(this, L, index);
            lua_settop(L, top);
            outcome = CallStatus::Called;
            return result;
        }
        catch (const i::CallAborted&)
        {
            // Already reported; native code never depends on a Lua call succeeding.
            lua_settop(L, top);
            return R();
        }
    }
}

} // namespace mluabind
