// The iterators that native classes hand to scripts over their lists and vectors, walked with IsEnd /
// Get / Next: a container pointer and a position (the container must outlive the iterator), or a
// snapshot of the elements.
#pragma once

#include <vector>

namespace ko
{
namespace misc
{

template <typename C> class CGenericIterator
{
public:
    // Points into its container: never the result of a call into Lua.
    using NonOwning = void;
    using Container = C;
    using Element = typename C::value_type;
    static constexpr bool IsConstIterator = false;

    CGenericIterator() : m_Container(nullptr), m_Position() {}
    explicit CGenericIterator(C& container) : m_Container(&container), m_Position(container.begin()) {}

    // At the end this stays put: stepping past the end of a standard container is undefined.
    void Next()
    {
        if (!IsEnd()) ++m_Position;
    }
    // Only valid while IsValid(); callers check first.
    Element& Get() { return *m_Position; }
    const Element& Get() const { return *m_Position; }
    bool IsEnd() const { return !m_Container || m_Position == m_Container->end(); }
    bool IsValid() const { return !IsEnd(); }

private:
    C* m_Container;
    typename C::iterator m_Position;
};

template <typename C> class CConstGenericIterator
{
public:
    using NonOwning = void;
    using Container = C;
    using Element = typename C::value_type;
    static constexpr bool IsConstIterator = true;

    CConstGenericIterator() : m_Container(nullptr), m_Position() {}
    explicit CConstGenericIterator(const C& container)
        : m_Container(&container), m_Position(container.begin())
    {
    }

    void Next()
    {
        if (!IsEnd()) ++m_Position;
    }
    const Element& Get() const { return *m_Position; }
    bool IsEnd() const { return !m_Container || m_Position == m_Container->end(); }
    bool IsValid() const { return !IsEnd(); }

private:
    const C* m_Container;
    typename C::const_iterator m_Position;
};

// The iterator over a list the walk must not see change (children removed or swapped by the loop's
// own calls): it walks its own copy of the elements, taken when it was made, and keeps them alive.
template <typename T, bool Const> class CSnapshotIterator
{
public:
    using Container = std::vector<T>;
    using Element = T;
    static constexpr bool IsConstIterator = Const;

    CSnapshotIterator() = default;
    template <typename C> explicit CSnapshotIterator(const C& items) : m_Items(items.begin(), items.end()) {}

    void Next()
    {
        if (!IsEnd()) ++m_Position;
    }
    Element& Get() { return m_Items[m_Position]; }
    const Element& Get() const { return m_Items[m_Position]; }
    bool IsEnd() const { return m_Position >= m_Items.size(); }
    bool IsValid() const { return !IsEnd(); }

private:
    Container m_Items;
    std::size_t m_Position = 0;
};

template <typename T> CGenericIterator<std::vector<T>> MakeGenericIterator(std::vector<T>& v)
{
    return CGenericIterator<std::vector<T>>(v);
}
template <typename T> CConstGenericIterator<std::vector<T>> MakeGenericIterator(const std::vector<T>& v)
{
    return CConstGenericIterator<std::vector<T>>(v);
}

} // namespace misc
} // namespace ko
