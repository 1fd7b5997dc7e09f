// A position in a standard container (vector, string or list) as scripts hold it: the container and
// the index of the element. The index is checked at every use, so an iterator at or past either end, or
// one whose container shrank, is reported instead of read through.
#pragma once

#include "lua/binding/std/CheckedCall.h"

#include <boost/intrusive_ptr.hpp>

#include <algorithm>
#include <iterator>
#include <type_traits>

namespace mluabind
{
namespace i
{

template <typename C, bool Const, bool Reverse> struct STLIteratorHolder
{
    // Points into its container: never the result of a call into Lua.
    using NonOwning = void;
    using Container = C;
    using Element = typename C::value_type;
    static constexpr bool IsConst = Const;
    static constexpr bool IsReverse = Reverse;

    C* container = nullptr;
    // Index of the element referred to; the reverse kinds walk towards 0 and end at -1.
    long long pos = 0;

    bool AtElement() const
    {
        return container && pos >= 0 && pos < static_cast<long long>(container->size());
    }
    void Step(long long n)
    {
        // Bounded, so no number of steps can overflow.
        const long long limit = 1LL << 40;
        pos = std::clamp(pos + (Reverse ? -n : n), -limit, limit);
    }
};

// The element at index pos of c (a walk from the front for a list).
template <typename C> auto& ElementAt(C& c, std::size_t pos)
{
    return *std::next(c.begin(), static_cast<std::ptrdiff_t>(pos));
}
template <typename C> auto PlaceAt(C& c, std::size_t pos)
{
    return std::next(c.begin(), static_cast<std::ptrdiff_t>(pos));
}

template <typename H> H MakeIterator(const typename H::Container& c, long long pos)
{
    H it;
    it.container = const_cast<typename H::Container*>(&c);
    it.pos = pos;
    return it;
}
template <typename H> H FirstOf(const typename H::Container& c)
{
    return MakeIterator<H>(c, H::IsReverse ? static_cast<long long>(c.size()) - 1 : 0);
}
template <typename H> H PastLastOf(const typename H::Container& c)
{
    return MakeIterator<H>(c, H::IsReverse ? -1 : static_cast<long long>(c.size()));
}

// The elements from first up to last, copied (so a range of the container itself can be inserted).
template <typename H> typename H::Container RangeOf(const H& first, const H& last)
{
    using C = typename H::Container;
    if (!first.container || first.container != last.container)
        Fail("iterator range: the two iterators belong to different containers");
    const C& c = *first.container;
    const long long size = static_cast<long long>(c.size());
    if constexpr (H::IsReverse)
    {
        if (last.pos < -1 || last.pos > first.pos || first.pos >= size)
            Fail("iterator range: positions outside the container");
        return C(std::next(c.rbegin(), size - 1 - first.pos), std::next(c.rbegin(), size - 1 - last.pos));
    }
    else
    {
        if (first.pos < 0 || first.pos > last.pos || last.pos > size)
            Fail("iterator range: positions outside the container");
        return C(std::next(c.begin(), first.pos), std::next(c.begin(), last.pos));
    }
}

// The index an "iterator" of c stands for; atElement refuses the end position.
template <typename H> std::size_t IndexIn(const H& it, const typename H::Container& c, bool atElement)
{
    if (it.container != &c) Fail("iterator: it does not belong to this container");
    const long long limit = static_cast<long long>(c.size()) - (atElement ? 1 : 0);
    if (it.pos < 0 || it.pos > limit)
        Fail("iterator: no %s at this position", atElement ? "element" : "place");
    return static_cast<std::size_t>(it.pos);
}

template <typename H> struct IteratorOps
{
    using E = typename H::Element;
    static void Inc(H& it) { it.Step(1); }
    static void Dec(H& it) { it.Step(-1); }
    static bool Eq(const H& a, const H& b) { return a.container == b.container && a.pos == b.pos; }
    static bool Lt(const H& a, const H& b)
    {
        return a.container == b.container && (H::IsReverse ? a.pos > b.pos : a.pos < b.pos);
    }
    static bool Le(const H& a, const H& b) { return Lt(a, b) || Eq(a, b); }
    static H Add(const H& a, int n)
    {
        H r = a;
        r.Step(n);
        return r;
    }
    static H Sub(const H& a, int n)
    {
        H r = a;
        r.Step(-static_cast<long long>(n));
        return r;
    }
};

// How the elements of a container cross the boundary. As themselves by default: a class element as a
// copy of it, anything else as its value. A view of a class element would outlive it once the container
// lets it go (pop_back, clear, erase, a vector growing), and keeping the container alive cannot help.
template <typename T> struct SameElement
{
    using Param = std::conditional_t<std::is_class_v<T>, const T&, T>;
    using Ref = std::conditional_t<std::is_class_v<T>, T, T&>;
    using ConstRef = T;
    static T ToElement(Param value) { return value; }
    static Ref Out(T& element) { return element; }
    static ConstRef ConstOut(const T& element) { return element; }
    static int Push(CHost* host, lua_State* L, T& element, bool isConst)
    {
        if constexpr (std::is_class_v<T>)
            return isConst ? Ret<const T>::Push(host, L, element) : Ret<T>::Push(host, L, element);
        else
            return Ret<T>::Push(host, L, element);
    }
};

// Elements that are intrusive pointers cross as the objects they point to: scripts give and get the
// object (or nil), and the container keeps its reference.
template <typename X> struct PointeeElement
{
    using T = boost::intrusive_ptr<X>;
    using Param = X*;
    using Ref = X*;
    using ConstRef = const X*;
    static T ToElement(X* value) { return T(value); }
    static Ref Out(T& element) { return element.get(); }
    static ConstRef ConstOut(const T& element) { return element.get(); }
    static int Push(CHost* host, lua_State* L, T& element, bool isConst)
    {
        return Ret<X*>::PushClassPointer(host, L, element.get(), isConst);
    }
};

// The "value" of an iterator: read for every kind, written for the changeable kinds.
template <typename H, typename Cross = SameElement<typename H::Element>>
class IteratorValueMember : public GenericMember
{
    using Param = typename Cross::Param;

public:
    IteratorValueMember()
    {
        TypeNote = &BuildNotes<Param>;
        Writable = !H::IsConst;
    }
    int Get(CHost* host, lua_State* L, const CallSelf& self) override
    {
        const H* it = static_cast<const H*>(self.object);
        if (!it->AtElement())
        {
            host->ReportErrorOn(L, "iterator value: no element at this position");
            return 0;
        }
        return Cross::Push(host, L, ElementAt(*it->container, static_cast<std::size_t>(it->pos)),
                           H::IsConst || self.isConst);
    }
    int Set(CHost* host, lua_State* L, const CallSelf& self, int valueIndex) override
    {
        if constexpr (H::IsConst)
        {
            host->ReportErrorOn(
                L, "FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available.\n");
        }
        else
        {
            H* it = static_cast<H*>(self.object);
            if (Arg<Param>::Cost(host, L, valueIndex, true) >= NoMatch)
            {
                ReportSetterMismatch(host, L, valueIndex);
                return 0;
            }
            if (!it->AtElement())
            {
                host->ReportErrorOn(L, "iterator value: no element at this position");
                return 0;
            }
            CallGuard guard(host);
            ElementAt(*it->container, static_cast<std::size_t>(it->pos)) =
                Cross::ToElement(Arg<Param>::Get(host, L, valueIndex));
        }
        return 0;
    }
};

// A container whose iterators step one element at a time (a list) has no ordering or arithmetic on
// them.
template <typename C>
constexpr bool RandomAccess =
    std::is_base_of_v<std::random_access_iterator_tag,
                      typename std::iterator_traits<typename C::iterator>::iterator_category>;

template <typename H, typename Cross = SameElement<typename H::Element>>
GenericClass& DeclareIteratorHolderClass(const char* name)
{
    using Ops = IteratorOps<H>;
    CCl<H>& cls = Class<H>(name).Value();
    // A script's iterator keeps the container it walks alive.
    cls.KeepsParent = true;
    cls.AddProperty("value", Make<IteratorValueMember<H, Cross>>());
    CheckedDeclarer<H> d(cls);
    d.Method("inc", &Ops::Inc).Method("dec", &Ops::Dec).Operator(OpEq, &Ops::Eq);
    if constexpr (RandomAccess<typename H::Container>)
        d.Operator(OpLt, &Ops::Lt)
            .Operator(OpLe, &Ops::Le)
            .Operator(OpAdd, &Ops::Add)
            .Operator(OpSub, &Ops::Sub);
    return cls;
}

template <typename C> using ForwardIt = STLIteratorHolder<C, false, false>;
template <typename C> using ConstForwardIt = STLIteratorHolder<C, true, false>;
template <typename C> using ReverseIt = STLIteratorHolder<C, false, true>;
template <typename C> using ConstReverseIt = STLIteratorHolder<C, true, true>;

// The four iterator classes of a container, in a namespace named like its class.
template <typename C, typename Cross = SameElement<typename C::value_type>>
NamespaceDeclaration& DeclareContainerIterators(const char* containerName)
{
    return DeclareNamespace(containerName)
        .AddClass(DeclareIteratorHolderClass<ForwardIt<C>, Cross>("iterator"))
        .AddClass(DeclareIteratorHolderClass<ConstForwardIt<C>, Cross>("const_iterator"))
        .AddClass(DeclareIteratorHolderClass<ReverseIt<C>, Cross>("reverse_iterator"))
        .AddClass(DeclareIteratorHolderClass<ConstReverseIt<C>, Cross>("const_reverse_iterator"));
}

// The container operations every container class shares: begin, _end, rbegin, rend, clear, empty,
// size, swap, capacity and max_size.
template <typename C> struct ContainerOps
{
    static ForwardIt<C> Begin(C& c) { return FirstOf<ForwardIt<C>>(c); }
    static ConstForwardIt<C> CBegin(const C& c) { return FirstOf<ConstForwardIt<C>>(c); }
    static ForwardIt<C> End(C& c) { return PastLastOf<ForwardIt<C>>(c); }
    static ConstForwardIt<C> CEnd(const C& c) { return PastLastOf<ConstForwardIt<C>>(c); }
    static ReverseIt<C> RBegin(C& c) { return FirstOf<ReverseIt<C>>(c); }
    static ConstReverseIt<C> CRBegin(const C& c) { return FirstOf<ConstReverseIt<C>>(c); }
    static ReverseIt<C> REnd(C& c) { return PastLastOf<ReverseIt<C>>(c); }
    static ConstReverseIt<C> CREnd(const C& c) { return PastLastOf<ConstReverseIt<C>>(c); }
    static void Clear(C& c) { c.clear(); }
    static bool Empty(const C& c) { return c.empty(); }
    static unsigned Size(const C& c) { return Size32(c); }
    static unsigned Capacity(const C& c)
    {
        if constexpr (RandomAccess<C>)
            return Pos32(c.capacity());
        else
            return 0;
    }
    static unsigned MaxSize(const C& c) { return MaxSize32(c); }
    static void Swap(C& a, C& b) { a.swap(b); }

    // Refuses sizes beyond max_size (and the all-ones "-1").
    static std::size_t CheckedCount(const C& c, unsigned n, const char* what)
    {
        if (n > MaxSize32(c)) Fail("%s: %u elements exceed max_size", what, n);
        return n;
    }
    static void CheckGrowth(const C& c, std::size_t added, const char* what)
    {
        const std::size_t limit = MaxSize32(c);
        if (c.size() > limit || added > limit - c.size()) Fail("%s: the result would exceed max_size", what);
    }

    // A list has no capacity.
    static void Declare(CheckedDeclarer<C>& d)
    {
        d.Method("begin", &Begin)
            .Method("begin", &CBegin)
            .Method("_end", &End)
            .Method("_end", &CEnd)
            .Method("rbegin", &RBegin)
            .Method("rbegin", &CRBegin)
            .Method("rend", &REnd)
            .Method("rend", &CREnd)
            .Method("clear", &Clear)
            .Method("empty", &Empty)
            .Method("size", &Size)
            .Method("swap", &Swap);
        if constexpr (RandomAccess<C>) d.Method("capacity", &Capacity);
        d.Method("max_size", &MaxSize);
    }
};

} // namespace i
} // namespace mluabind
