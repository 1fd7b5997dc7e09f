// One declarer per pattern that many native types follow: reference-counted pointers, list
// iterators, standard vectors, lists and pairs. Each returns the declaration for the caller's namespace and
// must run inside a registration bracket. The GUI instantiates them for its own classes.
#pragma once

#include "lua/binding/std/GenericIterator.h"
#include "lua/binding/std/STLIteratorHolder.h"

#include <boost/intrusive_ptr.hpp>

#include <list>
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

// The position-taking operations every sequence (vector, list) shares, on checked positions. Cross
// says how elements cross the boundary (SameElement, PointeeElement).
template <typename C, typename Cross = SameElement<typename C::value_type>> struct SequenceOps
{
    using T = typename C::value_type;
    using P = typename Cross::Param;
    using CO = ContainerOps<C>;
    using It = ForwardIt<C>;

    static C* MakeEmpty() { return new C(); }
    static C* MakeCopy(const C& c) { return new C(c); }
    static C* MakeCount(unsigned n) { return new C(CO::CheckedCount(C(), n, "constructor")); }
    static C* MakeCountOf(unsigned n, P value)
    {
        return new C(CO::CheckedCount(C(), n, "constructor"), Cross::ToElement(value));
    }

    static It Erase(C& c, const It& at)
    {
        const std::size_t k = IndexIn(at, c, true);
        c.erase(PlaceAt(c, k));
        return MakeIterator<It>(c, static_cast<long long>(k));
    }
    static It EraseRange(C& c, const It& first, const It& last)
    {
        const std::size_t a = IndexIn(first, c, false);
        const std::size_t b = IndexIn(last, c, false);
        if (a > b) Fail("erase: the range is reversed");
        c.erase(PlaceAt(c, a), PlaceAt(c, b));
        return MakeIterator<It>(c, static_cast<long long>(a));
    }
    static It Insert(C& c, const It& at, P value)
    {
        const std::size_t k = IndexIn(at, c, false);
        CO::CheckGrowth(c, 1, "insert");
        T copy = Cross::ToElement(value); // the value may be an element of c itself
        c.insert(PlaceAt(c, k), std::move(copy));
        return MakeIterator<It>(c, static_cast<long long>(k));
    }
    static void InsertCount(C& c, const It& at, unsigned n, P value)
    {
        const std::size_t k = IndexIn(at, c, false);
        CO::CheckGrowth(c, n, "insert");
        const T copy = Cross::ToElement(value);
        c.insert(PlaceAt(c, k), n, copy);
    }
    template <typename H> static void InsertRange(C& c, const It& at, const H& first, const H& last)
    {
        const std::size_t k = IndexIn(at, c, false);
        const C items = RangeOf(first, last);
        CO::CheckGrowth(c, items.size(), "insert");
        c.insert(PlaceAt(c, k), items.begin(), items.end());
    }
    static void AssignCount(C& c, unsigned n, P value)
    {
        const T copy = Cross::ToElement(value);
        c.assign(CO::CheckedCount(c, n, "assign"), copy);
    }
    template <typename H> static void AssignRange(C& c, const H& first, const H& last)
    {
        c = RangeOf(first, last);
    }
    static void PopBack(C& c)
    {
        if (c.empty()) Fail("pop_back: the %s is empty", RandomAccess<C> ? "vector" : "list");
        c.pop_back();
    }
    static void PushBack(C& c, P value)
    {
        CO::CheckGrowth(c, 1, "push_back");
        T copy = Cross::ToElement(value);
        c.push_back(std::move(copy));
    }
    static void Resize(C& c, unsigned n, P value)
    {
        const T copy = Cross::ToElement(value);
        c.resize(CO::CheckedCount(c, n, "resize"), copy);
    }

    // The members both declare, in one place.
    static void Declare(CheckedDeclarer<C>& d)
    {
        d.template Construct<&MakeEmpty>().template Construct<&MakeCopy>();
        d.Method("erase", &Erase)
            .Method("erase", &EraseRange)
            .Method("insert", &Insert)
            .Method("insert", &InsertCount)
            .Method("insert", &InsertRange<ForwardIt<C>>)
            .Method("insert", &InsertRange<ConstForwardIt<C>>)
            .Method("insert", &InsertRange<ReverseIt<C>>)
            .Method("insert", &InsertRange<ConstReverseIt<C>>)
            .Method("assign", &AssignCount)
            .Method("assign", &AssignRange<ForwardIt<C>>)
            .Method("assign", &AssignRange<ConstForwardIt<C>>)
            .Method("assign", &AssignRange<ReverseIt<C>>)
            .Method("assign", &AssignRange<ConstReverseIt<C>>)
            .Method("pop_back", &PopBack)
            .Method("push_back", &PushBack)
            .Method("resize", &Resize);
    }
};

template <typename T, typename Cross = SameElement<T>> struct VectorOps
{
    using V = std::vector<T>;
    using Ref = typename Cross::Ref;
    using ConstRef = typename Cross::ConstRef;

    static std::size_t Checked(const V& v, unsigned index, const char* what)
    {
        if (index >= v.size()) Fail("%s: index %u is out of range (size %u)", what, index, Size32(v));
        return index;
    }
    static Ref At(V& v, unsigned index) { return Cross::Out(v[Checked(v, index, "at")]); }
    static ConstRef CAt(const V& v, unsigned index) { return Cross::ConstOut(v[Checked(v, index, "at")]); }
    static Ref Front(V& v) { return Cross::Out(v[Checked(v, 0, "front")]); }
    static ConstRef CFront(const V& v) { return Cross::ConstOut(v[Checked(v, 0, "front")]); }
    static Ref Back(V& v) { return Cross::Out(v[Checked(v, Size32(v) - 1, "back")]); }
    static ConstRef CBack(const V& v) { return Cross::ConstOut(v[Checked(v, Size32(v) - 1, "back")]); }
    static void Reserve(V& v, unsigned n) { v.reserve(ContainerOps<V>::CheckedCount(v, n, "reserve")); }
};

template <typename T> struct ListOps
{
    using L = std::list<T>;
    using P = typename SequenceOps<L>::P;
    using CO = ContainerOps<L>;
    // A class element is handed out as a copy: a view would outlive its node after pop_back, clear or
    // erase (see SameElement).
    using Ref = typename SameElement<T>::Ref;
    using ConstRef = std::conditional_t<std::is_class_v<T>, const T, const T&>;

    template <typename X> static X& NotEmpty(X& l, const char* what)
    {
        if (l.empty()) Fail("%s: the list is empty", what);
        return l;
    }
    static Ref Front(L& l) { return NotEmpty(l, "front").front(); }
    static ConstRef CFront(const L& l) { return NotEmpty(l, "front").front(); }
    static Ref Back(L& l) { return NotEmpty(l, "back").back(); }
    static ConstRef CBack(const L& l) { return NotEmpty(l, "back").back(); }
    static void PopFront(L& l) { NotEmpty(l, "pop_front").pop_front(); }
    static void PushFront(L& l, P value)
    {
        CO::CheckGrowth(l, 1, "push_front");
        l.push_front(value);
    }
    static void Resize(L& l, unsigned n) { l.resize(CO::CheckedCount(l, n, "resize")); }
    static void Remove(L& l, P value)
    {
        const T copy = value; // the value may be an element of l itself
        l.remove(copy);
    }
    static void Reverse(L& l) { l.reverse(); }
    // Both lists are taken as sorted by the element's order; a list merged into itself stays as it is.
    template <typename Less> static void Merge(L& l, L& other)
    {
        if (&l == &other) return;
        CO::CheckGrowth(l, other.size(), "merge");
        l.merge(other, Less());
    }
};

} // namespace i

// The class of boost::intrusive_ptr<X>: X's methods and properties work on it, a raw X becomes one
// (taking the object out of Lua's ownership), "get" gives the raw pointer and "swap" exchanges two.
template <typename X> i::CCl<boost::intrusive_ptr<X>>& DeclarePtrClass(const char* name)
{
    using Ops = i::PtrOps<X>;
    // A pointer object is a value: copied, it shares its pointee, which is counted on its own.
    i::CCl<boost::intrusive_ptr<X>>& cls = Class<boost::intrusive_ptr<X>>(name).Value();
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
    i::CCl<It>& cls = Class<It>(name).Value();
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
// come inside a namespace without a name, so the caller's namespace receives them. Cross says how the
// elements cross the boundary; more, when given, adds the caller's own members to the class.
template <typename T, typename Cross = i::SameElement<T>>
NamespaceDeclaration& DeclareVectorClass(const char* name,
                                         void (*more)(i::CheckedDeclarer<std::vector<T>>&) = nullptr)
{
    using V = std::vector<T>;
    using Ops = i::VectorOps<T, Cross>;
    using namespace i;
    CCl<V>& cls = Class<V>(name).Value();
    CheckedDeclarer<V> d(cls);
    SequenceOps<V, Cross>::Declare(d);
    if (more) more(d);
    ContainerOps<V>::Declare(d);
    d.Method("front", &Ops::CFront)
        .Method("front", &Ops::Front)
        .Method("back", &Ops::CBack)
        .Method("back", &Ops::Back)
        .Method("at", &Ops::CAt)
        .Method("at", &Ops::At)
        .Method("reserve", &Ops::Reserve);
    return DeclareNamespace("").AddClass(cls).AddNamespace(DeclareContainerIterators<V, Cross>(name));
}

// The class of std::list<T> and, in a namespace of the same name, its four iterator classes, both in a
// namespace without a name as DeclareVectorClass gives them. Less orders the elements for "merge".
template <typename T, typename Less> NamespaceDeclaration& DeclareListClass(const char* name)
{
    using L = std::list<T>;
    using Ops = i::ListOps<T>;
    using namespace i;
    CCl<L>& cls = Class<L>(name).Value();
    CheckedDeclarer<L> d(cls);
    SequenceOps<L>::Declare(d);
    d.template Construct<&SequenceOps<L>::MakeCount>().template Construct<&SequenceOps<L>::MakeCountOf>();
    ContainerOps<L>::Declare(d);
    d.Method("back", &Ops::CBack)
        .Method("back", &Ops::Back)
        .Method("front", &Ops::CFront)
        .Method("front", &Ops::Front)
        .Method("merge", &Ops::template Merge<Less>)
        .Method("pop_front", &Ops::PopFront)
        .Method("push_front", &Ops::PushFront)
        .Method("remove", &Ops::Remove)
        .Method("reverse", &Ops::Reverse)
        .Method("resize", &Ops::Resize);
    return DeclareNamespace("").AddClass(cls).AddNamespace(DeclareContainerIterators<L>(name));
}

// The class of std::pair<A, B>: made empty, with the properties "first" and "second".
template <typename A, typename B> i::CCl<std::pair<A, B>>& DeclarePairClass(const char* name)
{
    using P = std::pair<A, B>;
    return Class<P>(name)
        .Value()
        .template Constructor<>()
        .Property("first", &P::first)
        .Property("second", &P::second);
}

} // namespace mluabind
