// The owning handle of one timer group: the group and its subtree die with the handle, and a copied
// handle owns a clone of the subtree.
#pragma once

#include "core/time/GroupTimer.h"

namespace ko::core
{

class CGroupTimerWrapper
{
public:
    CGroupTimerWrapper() = default;
    // A group that was removed already is held as none.
    explicit CGroupTimerWrapper(CGroupTimer* group) { Reset(group); }
    CGroupTimerWrapper(const CGroupTimerWrapper& other);
    CGroupTimerWrapper(CGroupTimerWrapper&& other) noexcept : m_Group(other.m_Group), m_Serial(other.m_Serial)
    {
        other.m_Group = nullptr;
    }
    CGroupTimerWrapper& operator=(const CGroupTimerWrapper& other);
    CGroupTimerWrapper& operator=(CGroupTimerWrapper&& other) noexcept;
    ~CGroupTimerWrapper() { Reset(nullptr); }

    CGroupTimer* Get() { return m_Group; }
    const CGroupTimer* Get() const { return m_Group; }
    CGroupTimer* operator->() const { return m_Group; }
    explicit operator bool() const { return m_Group != nullptr; }
    // The group while it is still the one this handle was given, else null.
    CGroupTimer* GetIfOwn() const;

    void Reset(CGroupTimer* group = nullptr);

private:
    CGroupTimer* m_Group = nullptr;
    uint32_t m_Serial = 0;
};

} // namespace ko::core
