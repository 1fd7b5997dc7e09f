// The engine's one answer to "is it still there": checked handles to objects that may go while others
// still point at them (timers, timer groups, Lua states, quest tree nodes, the renderer). The object and
// its handles share a small link that outlives the object and says whether it still lives, so a handle
// kept past the object reads as empty instead of reaching freed memory. Asking costs one load; no table
// of live objects is searched.
#pragma once

#include <cstdint>
#include <utility>

namespace ko::misc
{

// The part an object shares with its handles: alive until the object ends its life, freed when the
// object and every handle have let it go. Main thread only.
class CLifeLink
{
public:
    // Made alive, with one reference: its maker's, who ends it and lets it go.
    CLifeLink() = default;
    CLifeLink(const CLifeLink&) = delete;
    CLifeLink& operator=(const CLifeLink&) = delete;

    bool Alive() const { return m_Alive; }
    void End() { m_Alive = false; }
    void AddRef() { ++m_Refs; }
    void Release()
    {
        if (--m_Refs == 0) delete this;
    }

private:
    ~CLifeLink() = default;
    uint32_t m_Refs = 1;
    bool m_Alive = true;
};

// Base of an engine-owned object. Its link is made when first asked for; a copy is a new object with a
// life of its own. An object may end its life before its destructor runs (a state dropped while a call
// into it still runs): its handles read as empty from then on.
class CLifeTracked
{
public:
    CLifeTracked() = default;
    CLifeTracked(const CLifeTracked&) {}
    CLifeTracked& operator=(const CLifeTracked&) { return *this; }
    ~CLifeTracked() { EndLife(); }

    // The object's link, for a handle to hold (AddRef it); a link that reads as dead once life ended.
    CLifeLink* GetLifeLink() const
    {
        if (!m_Link)
        {
            m_Link = new CLifeLink();
            if (m_Ended) m_Link->End();
        }
        return m_Link;
    }

protected:
    void EndLife()
    {
        m_Ended = true;
        if (!m_Link) return;
        m_Link->End();
        m_Link->Release();
        m_Link = nullptr;
    }

private:
    mutable CLifeLink* m_Link = nullptr;
    bool m_Ended = false;
};

// A life carried by a member instead of a base: for a class that must not be a CLifeTracked (the
// bindings would take a counted tree node or the renderer for engine-owned), or for a second life of
// one object (a Lua state's own end, apart from its dropping). Its owner ends it early, or it ends with
// the owner.
class CLifePart : public CLifeTracked
{
public:
    using CLifeTracked::EndLife;
};

// A checked pointer to an engine-owned T: the object while it lives, null once it has ended.
template <class T> class CLifeHandle
{
public:
    CLifeHandle() = default;
    CLifeHandle(T* object) { Reset(object); }
    // A handle to object whose life is told by one of its parts rather than by the object's own link.
    CLifeHandle(T* object, const CLifeTracked& life) { Hold(object, life.GetLifeLink()); }
    CLifeHandle(const CLifeHandle& other) : m_Object(other.m_Object), m_Link(other.m_Link)
    {
        if (m_Link) m_Link->AddRef();
    }
    CLifeHandle(CLifeHandle&& other) noexcept
        : m_Object(std::exchange(other.m_Object, nullptr)), m_Link(std::exchange(other.m_Link, nullptr))
    {
    }
    CLifeHandle& operator=(CLifeHandle other) noexcept
    {
        std::swap(m_Object, other.m_Object);
        std::swap(m_Link, other.m_Link);
        return *this;
    }
    ~CLifeHandle()
    {
        if (m_Link) m_Link->Release();
    }

    // object must not be destroyed yet (or null); one whose life has ended gives an empty handle.
    void Reset(T* object = nullptr) { Hold(object, object ? object->GetLifeLink() : nullptr); }
    T* Get() const { return m_Link && m_Link->Alive() ? m_Object : nullptr; }
    // Whether a handle was given an object that has ended since.
    bool Expired() const { return m_Link && !m_Link->Alive(); }

private:
    void Hold(T* object, CLifeLink* link)
    {
        if (link) link->AddRef();
        if (m_Link) m_Link->Release();
        m_Object = object;
        m_Link = link;
    }

    T* m_Object = nullptr;
    CLifeLink* m_Link = nullptr;
};

} // namespace ko::misc
