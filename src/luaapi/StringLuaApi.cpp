/*
 * Declares to Lua the nine fixed-size string classes and the global text helpers. The template
 * Fixed supplies every class with the same constructors, methods and operators.
 * RegisterTextGlobals registers overloaded _T (to UTF-16), T_ (to narrow) and FormatString in the
 * global table, and the binding picks an overload by the argument types. AddFixedStrings only adds
 * classes to a namespace that the caller builds and registers; it opens no registration bracket of
 * its own.
 */
#include "luaapi/StringLuaApi.h"

#include "core/text/String.h"
#include "core/text/TypedFormat.h"
#include "lua/binding/Declare.h"
#include "lua/host/Lua.h"
#include "lua/binding/std/StringClass.h"

namespace ko::luaapi
{
namespace
{
using mluabind::Class;
using mluabind::Function;
using mluabind::OpAdd;
using mluabind::OpEq;
using mluabind::OpToString;

// One family for the nine classes; a null text from nil is the empty text (find: no text).
template <typename S> struct Fixed
{
    using T = typename S::value_type;
    static const T* Text(const S& s) { return s.c_str(); }
    static bool Empty(const S& s) { return s.empty(); }
    // Not found (or a start past the end) is the all-ones position scripts compare with; nil is no
    // text at all and is found nowhere.
    static unsigned Find(const S& s, const T* text, unsigned start)
    {
        // A null text returns the all-ones position at once, so find is never handed a null
        // pointer.
        if (!text) return static_cast<unsigned>(-1);
        // npos narrows to the same all-ones unsigned value, so searching "ab" in "xyz" gives it.
        return static_cast<unsigned>(s.find(text, start));
    }
    static S Concat(const S& a, const S& b)
    {
        // The result is a new value, and neither operand changes.
        S out = a;
        out.append(b);
        return out;
    }
    static bool Equal(const S& a, const S& b) { return a == b; }
    static bool EqualText(const S& a, const T* b)
    {
        // A one-element array holding only the terminator replaces nil, so nil compares equal only
        // to an empty string.
        static const T none[1] = {0};
        return a == (b ? b : none);
    }

    // Two OpEq entries are declared, one for string against string and one for string against raw
    // text. The declaration is returned by reference so it can be chained into AddClass.
    static mluabind::i::CCl<S>& Declare(const char* name)
    {
        return Class<S>(name)
            .Value()
            .template Constructor<>()
            .template Constructor<const T*>()
            .Method("c_str", &Text)
            .Method("empty", &Empty)
            .Method("find", &Find)
            .Operator(OpToString, &Text)
            .Operator(OpAdd, &Concat)
            .Operator(OpEq, &Equal)
            .Operator(OpEq, &EqualText);
    }
};

// Each overload packs its arguments into a brace list for FormatTyped. One overload per type
// combination lets Lua pass up to two strings or integers in any order.
std::u16string Format1(const std::u16string& f, const std::u16string& a)
{
    return FormatTyped(f, {a});
}
std::u16string Format1(const std::u16string& f, int a)
{
    return FormatTyped(f, {a});
}
std::u16string Format2(const std::u16string& f, const std::u16string& a, const std::u16string& b)
{
    return FormatTyped(f, {a, b});
}
std::u16string Format2(const std::u16string& f, int a, int b)
{
    return FormatTyped(f, {a, b});
}
std::u16string Format2(const std::u16string& f, const std::u16string& a, int b)
{
    return FormatTyped(f, {a, b});
}
std::u16string Format2(const std::u16string& f, int a, const std::u16string& b)
{
    return FormatTyped(f, {a, b});
}
// The parameter types are given explicitly so the overloaded name resolves to exactly one pointer.
// For example, FormatOf<int, W>(&Format2) picks the (int, text) overload.
template <typename... A> auto FormatOf(std::u16string (*f)(const std::u16string&, A...))
{
    return f;
}

std::u16string WideCopy(const std::u16string& text)
{
    return text;
}
std::u16string WideOfStd(const std::string& text)
{
    return AnsiToWide(text);
}
std::u16string WideOfText(const char* text)
{
    // nil becomes the empty text instead of being converted.
    return text ? AnsiToWide(text) : std::u16string();
}
// By value: the text parameter's conversion is declared for the type itself.
std::string NarrowCopy(ko::lua::NarrowText text)
{
    return text.text;
}
std::string NarrowOfWide(const std::u16string& text)
{
    return WideToAnsi(text);
}
} // namespace

void RegisterTextGlobals(ko::lua::CLua& state)
{
    using namespace mluabind;
    using W = const std::u16string&;
    // The empty namespace name puts these functions in the global table. _T and T_ each get
    // overloads that differ only in argument type.
    state.RegisterNamespace(DeclareNamespace("")
                                .AddFunction(Function("_T", &WideCopy))
                                .AddFunction(Function("_T", &WideOfStd))
                                .AddFunction(Function("_T", &WideOfText))
                                .AddFunction(Function("T_", &NarrowCopy))
                                .AddFunction(Function("T_", &NarrowOfWide))
                                .AddFunction(Function("FormatString", FormatOf<W>(&Format1)))
                                .AddFunction(Function("FormatString", FormatOf<int>(&Format1)))
                                .AddFunction(Function("FormatString", FormatOf<W, W>(&Format2)))
                                .AddFunction(Function("FormatString", FormatOf<int, int>(&Format2)))
                                .AddFunction(Function("FormatString", FormatOf<W, int>(&Format2)))
                                .AddFunction(Function("FormatString", FormatOf<int, W>(&Format2))));
}

// Each class is chained onto ko, which the caller registers afterwards.
void AddFixedStrings(mluabind::NamespaceDeclaration& ko)
{
    ko.AddClass(Fixed<StringA24>::Declare("StringA24"))
        .AddClass(Fixed<StringA32>::Declare("StringA32"))
        .AddClass(Fixed<StringA40>::Declare("StringA40"))
        .AddClass(Fixed<StringA56>::Declare("StringA56"))
        .AddClass(Fixed<StringA88>::Declare("StringA88"))
        .AddClass(Fixed<StringA120>::Declare("StringA120"))
        .AddClass(Fixed<StringW28>::Declare("StringW28"))
        .AddClass(Fixed<StringW60>::Declare("StringW60"))
        .AddClass(Fixed<StringW124>::Declare("StringW124"));
}

} // namespace ko::luaapi
