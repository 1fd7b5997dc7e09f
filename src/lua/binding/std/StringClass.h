// The Lua classes std.string and std.wstring (UTF-16): the standard string operations with every
// position, count and iterator checked against the string, sizes and positions in 32 bits.
#pragma once

#include "lua/binding/std/STLIteratorHolder.h"

#include "core/text/String.h"

#include <string>
#include <string_view>

namespace ko
{
namespace lua
{

// A Lua string for a wide-text parameter of std.wstring, converted whole (the shared conversion
// buffers of other wide parameters would cut long texts).
struct WideText
{
    // Owns the converted UTF-16 text, so a view into it stays valid for as long as the argument
    // value lives during the call.
    std::u16string text;
};

// A narrow text parameter that takes a Lua string or a std.string object alike, each at cost 1, so a
// Lua string picks it over a wide overload that converts.
struct NarrowText
{
    // The text is held by value, so a std.string argument is copied rather than referred to.
    std::string text;
};

} // namespace lua
} // namespace ko

namespace mluabind
{
namespace i
{
template <> struct Arg<ko::lua::NarrowText>
{
    // Returns the holder only for userdata whose class key is std::string. Any other userdata, a
    // std.wstring object for example, gives null and so does not match.
    static ObjectHolder* StdString(lua_State* L, int index)
    {
        ObjectHolder* h = lua_type(L, index) == LUA_TUSERDATA ? ToHolder(L, index) : nullptr;
        return h && h->cls->Key() == KeyOf<std::string>() ? h : nullptr;
    }
    static int Cost(CHost*, lua_State* L, int index, bool)
    {
        // A Lua string and a std.string object both cost 1; any other value, nil included, is
        // NoMatch.
        return lua_type(L, index) == LUA_TSTRING || StdString(L, index) ? 1 : NoMatch;
    }
    static ko::lua::NarrowText Get(CHost* host, lua_State* L, int index)
    {
        if (ObjectHolder* h = StdString(L, index))
        {
            // When ObjectArgument gives null, the argument is read as empty text.
            const auto* text =
                static_cast<const std::string*>(ObjectArgument(host, L, *h, KeyOf<std::string>(), false));
            return text ? ko::lua::NarrowText{*text} : ko::lua::NarrowText{};
        }
        std::size_t n = 0;
        // Cost admits only strings and std.string objects here, so this is a Lua string. The
        // length returned by lua_tolstring keeps embedded zero bytes in the copy.
        const char* s = lua_tolstring(L, index, &n);
        return ko::lua::NarrowText{s ? std::string(s, n) : std::string()};
    }
    static constexpr ParamShape Shape()
    {
        // The type mask sets the bits for the two Lua types that Cost accepts.
        return {uint16_t((1u << LUA_TSTRING) | (1u << LUA_TUSERDATA)), 0, false, nullptr, false};
    }
    static void Name(CHost*, std::string& out) { out += "string"; }
    static void Note(CHost*, std::string& out) { out += "string"; }
};

// Matches like any wide-text parameter: a Lua string or nil at cost 2.
template <> struct Arg<ko::lua::WideText>
{
    static int Cost(CHost*, lua_State* L, int index, bool)
    {
        const int t = lua_type(L, index);
        // Cost 2 against NarrowText's 1, and nil is accepted here but not there.
        return t == LUA_TSTRING || t == LUA_TNIL ? 2 : NoMatch;
    }
    static ko::lua::WideText Get(CHost*, lua_State* L, int index)
    {
        std::size_t n = 0;
        // nil gives an empty text; any other string is converted whole by AnsiToWide.
        const char* s = lua_isnil(L, index) ? nullptr : lua_tolstring(L, index, &n);
        return ko::lua::WideText{s ? ko::AnsiToWide(std::string(s, n)) : std::u16string()};
    }
    static void Name(CHost*, std::string& out) { out += "const wchar_t*"; }
    static void Note(CHost*, std::string& out) { out += "wstring"; }
};
} // namespace i
} // namespace mluabind

namespace ko
{
namespace lua
{

// Every string operation as a static function that takes the string as its first parameter.
// Positions are checked by Pos or Index, and any growth by CheckGrowth, before the standard call
// runs, so a failure leaves the string unchanged.
template <typename Ch> struct StringOps
{
    using S = std::basic_string<Ch>;
    using V = std::basic_string_view<Ch>;
    // Text arguments: 8-bit text as Lua holds it, wide text converted whole.
    using T = std::conditional_t<std::is_same_v<Ch, char>, const char*, WideText>;
    using CO = mluabind::i::ContainerOps<S>;
    using It = mluabind::i::ForwardIt<S>;

    // A null pointer gives an empty view rather than being measured.
    static V View(const Ch* t) { return t ? V(t) : V(); }
    // The view points into the argument's own buffer.
    static V View(const WideText& t) { return V(t.text); }
    // A count of characters of a text never reaches past the text's end.
    static V Prefix(const T& t, unsigned n) { return View(t).substr(0, n); }

    // The end itself is an accepted position: for size 5, pos 5 passes and 6 fails.
    static std::size_t Pos(const S& s, unsigned pos, const char* what)
    {
        if (pos > s.size())
            mluabind::Fail("%s: position %u is past the end (size %u)", what, pos, mluabind::i::Size32(s));
        return pos;
    }
    // Counts and start positions are widened through PosOf. The standard calls then cut a count to
    // the characters left after the position.
    static std::size_t Count(unsigned n) { return mluabind::i::PosOf(n); }
    // The string's length after replacing up to n characters at pos by added ones, checked.
    static void Grow(const S& s, std::size_t pos, std::size_t n, std::size_t added, const char* what)
    {
        // Callers check pos first, so s.size() - pos cannot wrap. Size 10, pos 8, n 5 and added 4
        // give removed 2 and a growth of 2.
        const std::size_t removed = std::min(n, s.size() - pos);
        // A replacement that does not lengthen the string is checked with a growth of 0.
        CO::CheckGrowth(s, added > removed ? added - removed : 0, what);
    }

    // Constructors.
    static S* MakeEmpty() { return new S(); }
    // The copy is a separate string from o.
    static S* MakeCopy(const S& o) { return new S(o); }
    static S* MakeText(T t) { return new S(View(t)); }
    static S* MakeTextCount(T t, unsigned n) { return new S(Prefix(t, n)); }
    // The position is checked, and the copy runs from it to the end of o.
    static S* MakeSub(const S& o, unsigned pos) { return new S(o, Pos(o, pos, "string")); }
    static S* MakeSubCount(const S& o, unsigned pos, unsigned n)
    {
        // A count larger than what is left after pos copies only up to the end of o.
        return new S(o, Pos(o, pos, "string"), Count(n));
    }
    // No string exists yet, so the fill count is checked against the max_size of an empty probe
    // string.
    static S* MakeFill(unsigned n, Ch c)
    {
        S probe;
        return new S(CO::CheckedCount(probe, n, "string"), c);
    }

    // append and assign share their forms.
    static S& Append(S& s, T t)
    {
        // The growth is checked before appending, so an over-long result fails before anything is
        // allocated.
        CO::CheckGrowth(s, View(t).size(), "append");
        return s.append(View(t));
    }
    static S& AppendN(S& s, T t, unsigned n)
    {
        CO::CheckGrowth(s, Prefix(t, n).size(), "append");
        return s.append(Prefix(t, n));
    }
    static S& AppendSub(S& s, const S& o, unsigned pos, unsigned n)
    {
        // The position in o is checked first, so the o.size() - p below cannot wrap.
        const std::size_t p = Pos(o, pos, "append");
        // Growth is counted as the characters append will actually copy: the requested count cut
        // to the rest of o.
        CO::CheckGrowth(s, std::min(Count(n), o.size() - p), "append");
        return s.append(o, p, Count(n));
    }
    static S& AppendStr(S& s, const S& o)
    {
        CO::CheckGrowth(s, o.size(), "append");
        return s.append(o);
    }
    static S& AppendFill(S& s, unsigned n, Ch c)
    {
        CO::CheckGrowth(s, n, "append");
        return s.append(n, c);
    }
    template <typename H> static void AppendRange(S& s, const H& first, const H& last)
    {
        // RangeOf refuses iterators of different strings and positions out of order. A reverse
        // range comes out reversed: rbegin to rend of "abc" is "cba".
        const S part = mluabind::i::RangeOf(first, last);
        CO::CheckGrowth(s, part.size(), "append");
        s.append(part);
    }
    // Assigning replaces the content, so the result is no longer than the source and needs no
    // growth check.
    static S& Assign(S& s, T t) { return s.assign(View(t)); }
    static S& AssignN(S& s, T t, unsigned n) { return s.assign(Prefix(t, n)); }
    static S& AssignSub(S& s, const S& o, unsigned pos, unsigned n)
    {
        return s.assign(o, Pos(o, pos, "assign"), Count(n));
    }
    static S& AssignStr(S& s, const S& o) { return s.assign(o); }
    // A fill count has no source string to bound it, so it is checked against max_size.
    static S& AssignFill(S& s, unsigned n, Ch c) { return s.assign(CO::CheckedCount(s, n, "assign"), c); }
    template <typename H> static void AssignRange(S& s, const H& first, const H& last)
    {
        // The range is copied before the assignment, so a range of s itself can be assigned to s.
        s = mluabind::i::RangeOf(first, last);
    }

    // Unlike Pos, the end is refused here: for size 3 only 0, 1 and 2 name characters.
    static std::size_t Index(const S& s, unsigned pos)
    {
        if (pos >= s.size())
            mluabind::Fail("at: position %u is out of range (size %u)", pos, mluabind::i::Size32(s));
        return pos;
    }
    // Both forms are declared as "at". The const form returns the character as a value; the other
    // returns a reference into the string.
    static Ch CAt(const S& s, unsigned pos) { return s[Index(s, pos)]; }
    static Ch& At(S& s, unsigned pos) { return s[Index(s, pos)]; }

    // A wide text is converted by its push, into a copy of the push's own.
    static const Ch* CStr(const S& s) { return s.c_str(); }
    // The length is reported in 32 bits.
    static unsigned Length(const S& s) { return mluabind::i::Size32(s); }

    // Reduces the standard compare result to -1, 0 or 1.
    static int Sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }
    static int Compare(const S& s, const S& o) { return Sign(s.compare(o)); }
    static int ComparePart(const S& s, unsigned pos, unsigned n, const S& o)
    {
        // The compared part starts at the checked position and is cut to the end of s.
        return Sign(s.compare(Pos(s, pos, "compare"), Count(n), o));
    }
    static int CompareText(const S& s, T t) { return Sign(s.compare(View(t))); }
    static int ComparePartText(const S& s, unsigned pos, unsigned n, T t)
    {
        return Sign(s.compare(Pos(s, pos, "compare"), Count(n), View(t)));
    }

    // The count is cut to the characters after pos, so a large n erases to the end.
    static S& Erase(S& s, unsigned pos, unsigned n) { return s.erase(Pos(s, pos, "erase"), Count(n)); }
    static It EraseAt(S& s, const It& at)
    {
        // The end iterator is refused here. The iterator returned keeps the index, so it now
        // refers to the character that followed, or to the end when the last one was removed.
        const std::size_t k = mluabind::i::IndexIn(at, s, true);
        s.erase(k, 1);
        return mluabind::i::MakeIterator<It>(s, static_cast<long long>(k));
    }
    static It EraseRange(S& s, const It& first, const It& last)
    {
        // Both iterators may be the end. When first equals last nothing is erased.
        const std::size_t a = mluabind::i::IndexIn(first, s, false);
        const std::size_t b = mluabind::i::IndexIn(last, s, false);
        // A reversed pair is refused before any change is made.
        if (a > b) mluabind::Fail("erase: the range is reversed");
        s.erase(a, b - a);
        return mluabind::i::MakeIterator<It>(s, static_cast<long long>(a));
    }

    // The search operations: find, rfind and the four character-set searches.
    enum Kind
    {
        Find,
        RFind,
        FirstOf,
        FirstNotOf,
        LastOf,
        LastNotOf
    };
    // The matched pattern is p with its length n, not a zero-terminated text. The start position
    // is widened, and the result comes back in 32 bits through Pos32.
    template <int K> static unsigned Search(const S& s, const Ch* p, unsigned pos, std::size_t n)
    {
        // A start past the end is left to the standard searches: find returns npos, and the rfind
        // and last-of forms search from the end.
        const std::size_t from = Count(pos);
        // Every branch below assigns r, so the npos here is only its starting value.
        std::size_t r = S::npos;
        if constexpr (K == Find)
            r = s.find(p, from, n);
        else if constexpr (K == RFind)
            r = s.rfind(p, from, n);
        else if constexpr (K == FirstOf)
            r = s.find_first_of(p, from, n);
        else if constexpr (K == FirstNotOf)
            r = s.find_first_not_of(p, from, n);
        else if constexpr (K == LastOf)
            r = s.find_last_of(p, from, n);
        else
            r = s.find_last_not_of(p, from, n);
        return mluabind::i::Pos32(r);
    }
    template <int K> static unsigned SearchText(const S& s, T t, unsigned pos)
    {
        // The length is passed explicitly, so only the view's characters form the pattern.
        return Search<K>(s, View(t).data(), pos, View(t).size());
    }
    template <int K> static unsigned SearchTextN(const S& s, T t, unsigned pos, unsigned n)
    {
        // The pattern is the first n characters of the text, or the whole text when n is larger.
        return Search<K>(s, Prefix(t, n).data(), pos, Prefix(t, n).size());
    }
    template <int K> static unsigned SearchStr(const S& s, const S& o, unsigned pos)
    {
        // An empty o matches at the start position for find.
        return Search<K>(s, o.data(), pos, o.size());
    }
    // The single character is searched by its address with a length of 1.
    static unsigned RFindChar(const S& s, Ch c, unsigned pos) { return Search<RFind>(s, &c, pos, 1); }

    static S& Insert(S& s, unsigned pos, T t)
    {
        // The position is checked before the growth, and both are checked before s is changed.
        const std::size_t p = Pos(s, pos, "insert");
        CO::CheckGrowth(s, View(t).size(), "insert");
        return s.insert(p, View(t));
    }
    static S& InsertN(S& s, unsigned pos, T t, unsigned n)
    {
        const std::size_t p = Pos(s, pos, "insert");
        CO::CheckGrowth(s, Prefix(t, n).size(), "insert");
        return s.insert(p, Prefix(t, n));
    }
    static S& InsertStr(S& s, unsigned pos, const S& o)
    {
        const std::size_t p = Pos(s, pos, "insert");
        CO::CheckGrowth(s, o.size(), "insert");
        return s.insert(p, o);
    }
    static S& InsertSub(S& s, unsigned pos, const S& o, unsigned pos2, unsigned n)
    {
        const std::size_t p = Pos(s, pos, "insert");
        const std::size_t p2 = Pos(o, pos2, "insert");
        // Both positions are checked first, and the growth counts only what will be copied from o
        // after p2.
        CO::CheckGrowth(s, std::min(Count(n), o.size() - p2), "insert");
        return s.insert(p, o, p2, Count(n));
    }
    static S& InsertFill(S& s, unsigned pos, unsigned n, Ch c)
    {
        const std::size_t p = Pos(s, pos, "insert");
        CO::CheckGrowth(s, n, "insert");
        return s.insert(p, n, c);
    }
    static void InsertFillAt(S& s, const It& at, unsigned n, Ch c)
    {
        // The end is an accepted insertion place, so inserting at _end appends.
        const std::size_t p = mluabind::i::IndexIn(at, s, false);
        CO::CheckGrowth(s, n, "insert");
        s.insert(p, n, c);
    }
    static It InsertCharAt(S& s, const It& at, Ch c)
    {
        const std::size_t p = mluabind::i::IndexIn(at, s, false);
        CO::CheckGrowth(s, 1, "insert");
        s.insert(p, 1, c);
        // The returned iterator refers to the inserted character.
        return mluabind::i::MakeIterator<It>(s, static_cast<long long>(p));
    }
    template <typename H> static void InsertRange(S& s, const It& at, const H& first, const H& last)
    {
        const std::size_t p = mluabind::i::IndexIn(at, s, false);
        // The range is copied before inserting, so a range of s itself can be inserted into s.
        const S part = mluabind::i::RangeOf(first, last);
        CO::CheckGrowth(s, part.size(), "insert");
        s.insert(p, part);
    }

    static void PushBack(S& s, Ch c)
    {
        CO::CheckGrowth(s, 1, "push_back");
        s.push_back(c);
    }

    static S& Replace(S& s, unsigned pos, unsigned n, T t)
    {
        const std::size_t p = Pos(s, pos, "replace");
        // Only the net growth is checked, since up to n characters at p are removed.
        Grow(s, p, Count(n), View(t).size(), "replace");
        return s.replace(p, Count(n), View(t));
    }
    static S& ReplaceStr(S& s, unsigned pos, unsigned n, const S& o)
    {
        const std::size_t p = Pos(s, pos, "replace");
        Grow(s, p, Count(n), o.size(), "replace");
        return s.replace(p, Count(n), o);
    }
    static S& ReplaceN(S& s, unsigned pos, unsigned n, T t, unsigned n2)
    {
        const std::size_t p = Pos(s, pos, "replace");
        Grow(s, p, Count(n), Prefix(t, n2).size(), "replace");
        return s.replace(p, Count(n), Prefix(t, n2));
    }
    static S& ReplaceFill(S& s, unsigned pos, unsigned n, unsigned n2, Ch c)
    {
        const std::size_t p = Pos(s, pos, "replace");
        Grow(s, p, Count(n), n2, "replace");
        return s.replace(p, Count(n), n2, c);
    }

    // Both counts are checked against max_size before the standard call can allocate.
    static void Reserve(S& s, unsigned n) { s.reserve(CO::CheckedCount(s, n, "reserve")); }
    static void Resize(S& s, unsigned n, Ch c) { s.resize(CO::CheckedCount(s, n, "resize"), c); }
    static S Substr(const S& s, unsigned pos, unsigned n)
    {
        // The substring starts at the checked position and is cut to the end of s.
        return s.substr(Pos(s, pos, "substr"), Count(n));
    }

    // Operators.
    static S Add(const S& a, const S& b)
    {
        // The growth is checked against a, so the sum cannot exceed max_size.
        CO::CheckGrowth(a, b.size(), "+");
        return a + b;
    }
    static S ConcatText(const S& a, T t)
    {
        CO::CheckGrowth(a, View(t).size(), "..");
        // a is copied, so concatenation leaves it unchanged.
        S r = a;
        r.append(View(t));
        return r;
    }
    static S TextConcat(T t, const S& b)
    {
        CO::CheckGrowth(b, View(t).size(), "..");
        // The text comes first in the result; b is appended after it.
        S r(View(t));
        r.append(b);
        return r;
    }
    static bool Eq(const S& a, const S& b) { return a == b; }
    // Views are compared with their lengths, so embedded zeros take part and no temporary string
    // is built.
    static bool EqText(const S& a, T t) { return V(a) == View(t); }
    static bool TextEq(T t, const S& b) { return V(b) == View(t); }
};

template <typename Ch> mluabind::NamespaceDeclaration& DeclareStringClass(const char* name)
{
    using namespace mluabind;
    using namespace mluabind::i;
    using O = StringOps<Ch>;
    using S = typename O::S;
    using CO = ContainerOps<S>;
    // The class is created by value, so scripts hold whole strings.
    CCl<S>& cls = Class<S>(name).Value();
    CheckedDeclarer<S> d(cls);
    // Seven constructors share one name, and the call's arguments pick the form.
    d.template Construct<&O::MakeEmpty>()
        .template Construct<&O::MakeCopy>()
        .template Construct<&O::MakeText>()
        .template Construct<&O::MakeTextCount>()
        .template Construct<&O::MakeSub>()
        .template Construct<&O::MakeSubCount>()
        .template Construct<&O::MakeFill>();
    // Adds begin, _end, rbegin, rend, clear, empty, size, swap, capacity and max_size.
    CO::Declare(d);
    d.Method("append", &O::Append)
        .Method("append", &O::AppendN)
        .Method("append", &O::AppendSub)
        .Method("append", &O::AppendStr)
        .Method("append", &O::AppendFill)
        .Method("append", &O::template AppendRange<ForwardIt<S>>)
        .Method("append", &O::template AppendRange<ConstForwardIt<S>>)
        .Method("append", &O::template AppendRange<ReverseIt<S>>)
        .Method("append", &O::template AppendRange<ConstReverseIt<S>>)
        .Method("assign", &O::Assign)
        .Method("assign", &O::AssignN)
        .Method("assign", &O::AssignSub)
        .Method("assign", &O::AssignStr)
        .Method("assign", &O::AssignFill)
        .Method("assign", &O::template AssignRange<ForwardIt<S>>)
        .Method("assign", &O::template AssignRange<ConstForwardIt<S>>)
        .Method("assign", &O::template AssignRange<ReverseIt<S>>)
        .Method("assign", &O::template AssignRange<ConstReverseIt<S>>)
        .Method("at", &O::CAt)
        .Method("at", &O::At)
        .Method("c_str", &O::CStr)
        .Method("length", &O::Length)
        .Method("compare", &O::Compare)
        .Method("compare", &O::ComparePart)
        .Method("compare", &O::CompareText)
        .Method("compare", &O::ComparePartText)
        .Method("erase", &O::Erase)
        .Method("erase", &O::EraseAt)
        .Method("erase", &O::EraseRange);
    // The search kind travels as an integral_constant type, so that K is a constant expression
    // usable as a template argument. Each name gets three forms: text, text with a count, and
    // string.
    auto searches = [&](const char* n, auto kind)
    {
        constexpr int K = decltype(kind)::value;
        d.Method(n, &O::template SearchText<K>)
            .Method(n, &O::template SearchTextN<K>)
            .Method(n, &O::template SearchStr<K>);
    };
    searches("find", std::integral_constant<int, O::Find>{});
    searches("rfind", std::integral_constant<int, O::RFind>{});
    searches("find_first_of", std::integral_constant<int, O::FirstOf>{});
    searches("find_first_not_of", std::integral_constant<int, O::FirstNotOf>{});
    searches("find_last_of", std::integral_constant<int, O::LastOf>{});
    searches("find_last_not_of", std::integral_constant<int, O::LastNotOf>{});
    // rfind gets a fourth form, which searches for a single character.
    d.Method("rfind", &O::RFindChar)
        .Method("insert", &O::Insert)
        .Method("insert", &O::InsertN)
        .Method("insert", &O::InsertStr)
        .Method("insert", &O::InsertSub)
        .Method("insert", &O::InsertFill)
        .Method("insert", &O::InsertFillAt)
        .Method("insert", &O::InsertCharAt)
        .Method("insert", &O::template InsertRange<ForwardIt<S>>)
        .Method("insert", &O::template InsertRange<ConstForwardIt<S>>)
        .Method("insert", &O::template InsertRange<ReverseIt<S>>)
        .Method("insert", &O::template InsertRange<ConstReverseIt<S>>)
        .Method("push_back", &O::PushBack)
        .Method("replace", &O::Replace)
        .Method("replace", &O::ReplaceStr)
        .Method("replace", &O::ReplaceN)
        .Method("replace", &O::ReplaceFill)
        .Method("reserve", &O::Reserve)
        .Method("resize", &O::Resize)
        .Method("substr", &O::Substr)
        .Operator(OpAdd, &O::Add)
        .Operator(OpEq, &O::Eq)
        .Operator(OpEq, &O::EqText)
        .OperatorBothSides(OpEq, &O::TextEq)
        .Operator(OpConcat, &O::Add)
        .Operator(OpConcat, &O::ConcatText)
        .OperatorBothSides(OpConcat, &O::TextConcat)
        .Operator(OpToString, &O::CStr);
    // Stored as a number, as every class constant is: the 32-bit all-ones "no position".
    cls.Constant("npos", 4294967295.0);
    // The declaration returned carries the class together with a namespace named like the class,
    // which holds its four iterator classes.
    return DeclareNamespace("").AddClass(cls).AddNamespace(DeclareContainerIterators<S>(name));
}

} // namespace lua
} // namespace ko
