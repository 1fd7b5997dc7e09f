// One declarer per pattern that many native types follow: reference-counted pointers, list
// iterators, standard vectors and pairs. Each returns the declaration for the caller's namespace and
// must run inside a registration bracket. The GUI instantiates them for its own classes.
#pragma once

#include "lua/GenericIterator.h"
#include "lua/STLIteratorHolder.h"

#include <boost/intrusive_ptr.hpp>

#include <utility>
#include <vector>

namespace mluabind
{
namespace i
{

template <typename X> struct PtrOps
{
    using P = boost::intrusive_ptr<X>;
    static X* Raw(P* p) { return p->get(); }
    static X* Get(const P& p) { return p.get(); }
    static void Swap(P& a, P& b) { a.swap(b); }
    static P* FromRaw(X* x) { return new P(x); }
};

template <typename It> struct ListIteratorOps
{
    using E = typename It::Element;
    static const E& CheckedConst(const It& it)
    {
        if (it.IsEnd()) Fail("Get: the iterator is at the end");
        return it.Get();
    }
    static E& Checked(It& it)
    {
        if (it.IsEnd()) Fail("Get: the iterator is at the end");
        return it.Get();
    }
    static void Next(It& it) { it.Next(); }
    static bool IsEnd(const It& it) { return it.IsEnd(); }
};

template <typename T> struct VectorOps
{
    using V = std::vector<T>;
    using P = std::conditional_t<std::is_class_v<T>, const T&, T>;
    using CO = ContainerOps<V>;
    using It = ForwardIt<V>;

    static V* MakeEmpty() { return new V(); }
    static V* MakeCopy(const V& v) { return new V(v); }

    static std::size_t Checked(const V& v, unsigned index, const char* what)
    {
        if (index >= v.size()) Fail("%s: index %u is out of range (size %u)", what, index, Size32(v));
        return index;
    }
    static T& At(V& v, unsigned index) { return v[Checked(v, index, "at")]; }
    static T CAt(const V& v, unsigned index) { return v[Checked(v, index, "at")]; }
    static T& Front(V& v) { return v[Checked(v, 0, "front")]; }
    static T CFront(const V& v) { return v[Checked(v, 0, "front")]; }
    static T& Back(V& v) { return v[Checked(v, Size32(v) - 1, "back")]; }
    static T CBack(const V& v) { return v[Checked(v, Size32(v) - 1, "back")]; }

    static It Erase(V& v, const It& at)
    {
        const std::size_t k = IndexIn(at, v, true);
        v.erase(v.begin() + k);
        return MakeIterator<It>(v, static_cast<long long>(k));
    }
    static It EraseRange(V& v, const It& first, const It& last)
    {
        const std::size_t a = IndexIn(first, v, false);
        const std::size_t b = IndexIn(last, v, false);
        if (a > b) Fail("erase: the range is reversed");
        v.erase(v.begin() + a, v.begin() + b);
        return MakeIterator<It>(v, static_cast<long long>(a));
    }
    static It Insert(V& v, const It& at, P value)
    {
        const std::size_t k = IndexIn(at, v, false);
        CO::CheckGrowth(v, 1, "insert");
        T copy = value; // the value may be an element of v itself
        v.insert(v.begin() + k, std::move(copy));
        return MakeIterator<It>(v, static_cast<long long>(k));
    }
    static void InsertCount(V& v, const It& at, unsigned n, P value)
    {
        const std::size_t k = IndexIn(at, v, false);
        CO::CheckGrowth(v, n, "insert");
        T copy = value;
        v.insert(v.begin() + k, n, copy);
    }
    template <typename H> static void InsertRange(V& v, const It& at, const H& first, const H& last)
    {
        const std::size_t k = IndexIn(at, v, false);
        const V items = RangeOf(first, last);
        CO::CheckGrowth(v, items.size(), "insert");
        v.insert(v.begin() + k, items.begin(), items.end());
    }
    static void AssignCount(V& v, unsigned n, P value)
    {
        T copy = value;
        v.assign(CO::CheckedCount(v, n, "assign"), copy);
    }
    template <typename H> static void AssignRange(V& v, const H& first, const H& last)
    {
        v = RangeOf(first, last);
    }
    static void PopBack(V& v)
    {
        if (v.empty()) Fail("pop_back: the vector is empty");
        v.pop_back();
    }
    static void PushBack(V& v, P value)
    {
        CO::CheckGrowth(v, 1, "push_back");
        T copy = value;
        v.push_back(std::move(copy));
    }
    static void Reserve(V& v, unsigned n) { v.reserve(CO::CheckedCount(v, n, "reserve")); }
    static void Resize(V& v, unsigned n, P value)
    {
        T copy = value;
        v.resize(CO::CheckedCount(v, n, "resize"), copy);
    }
};

} // namespace i

// The class of boost::intrusive_ptr<X>: X's methods and properties work on it, a raw X becomes one
// (taking the object out of Lua's ownership), "get" gives the raw pointer and "swap" exchanges two.
template <typename X> i::CCl<boost::intrusive_ptr<X>>& DeclarePtrClass(const char* name)
{
    using Ops = i::PtrOps<X>;
    i::CCl<boost::intrusive_ptr<X>>& cls = Class<boost::intrusive_ptr<X>>(name);
    cls.UpCast(&Ops::Raw);
    i::CheckedDeclarer<boost::intrusive_ptr<X>>(cls)
        .template Construct<&Ops::FromRaw>(MakeAdoptPolicy(1))
        .Method("get", &Ops::Get)
        .Method("swap", &Ops::Swap);
    return cls;
}

// The class of a list iterator (ko::misc::CGenericIterator or CConstGenericIterator): scripts walk it
// with IsEnd, Get and Next; Get at the end is reported and gives nil.
template <typename It> i::CCl<It>& DeclareIteratorClass(const char* name)
{
    using Ops = i::ListIteratorOps<It>;
    i::CCl<It>& cls = Class<It>(name);
    cls.KeepsParent = true;
    i::CheckedDeclarer<It> d(cls);
    if constexpr (It::IsConstIterator)
        d.Method("Next", &Ops::Next).Method("Get", &Ops::CheckedConst).Method("IsEnd", &Ops::IsEnd);
    else
        d.Method("Get", &Ops::CheckedConst)
            .Method("Get", &Ops::Checked)
            .Method("Next", &Ops::Next)
            .Method("IsEnd", &Ops::IsEnd);
    return cls;
}

// The class of std::vector<T> and, in a namespace of the same name, its four iterator classes; both
// come inside a namespace without a name, so the caller's namespace receives them.
template <typename T> NamespaceDeclaration& DeclareVectorClass(const char* name)
{
    using V = std::vector<T>;
    using Ops = i::VectorOps<T>;
    using CO = i::ContainerOps<V>;
    using namespace i;
    CCl<V>& cls = Class<V>(name);
    CheckedDeclarer<V> d(cls);
    d.template Construct<&Ops::MakeEmpty>().template Construct<&Ops::MakeCopy>();
    CO::Declare(d);
    d.Method("erase", &Ops::Erase)
        .Method("erase", &Ops::EraseRange)
        .Method("insert", &Ops::Insert)
        .Method("insert", &Ops::InsertCount)
        .Method("insert", &Ops::template InsertRange<ForwardIt<V>>)
        .Method("insert", &Ops::template InsertRange<ConstForwardIt<V>>)
        .Method("insert", &Ops::template InsertRange<ReverseIt<V>>)
        .Method("insert", &Ops::template InsertRange<ConstReverseIt<V>>)
        .Method("front", &Ops::CFront)
        .Method("front", &Ops::Front)
        .Method("back", &Ops::CBack)
        .Method("back", &Ops::Back)
        .Method("at", &Ops::CAt)
        .Method("at", &Ops::At)
        .Method("assign", &Ops::AssignCount)
        .Method("assign", &Ops::template AssignRange<ForwardIt<V>>)
        .Method("assign", &Ops::template AssignRange<ConstForwardIt<V>>)
        .Method("assign", &Ops::template AssignRange<ReverseIt<V>>)
        .Method("assign", &Ops::template AssignRange<ConstReverseIt<V>>)
        .Method("pop_back", &Ops::PopBack)
        .Method("push_back", &Ops::PushBack)
        .Method("reserve", &Ops::Reserve)
        .Method("resize", &Ops::Resize);
    return DeclareNamespace("").AddClass(cls).AddNamespace(DeclareContainerIterators<V>(name));
}

// The class of std::pair<A, B>: made empty, with the properties "first" and "second".
template <typename A, typename B> i::CCl<std::pair<A, B>>& DeclarePairClass(const char* name)
{
    using P = std::pair<A, B>;
    return Class<P>(name)
        .template Constructor<>()
        .Property("first", &P::first)
        .Property("second", &P::second);
}

} // namespace mluabind
