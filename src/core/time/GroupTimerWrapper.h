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
    explicit CGroupTimerWrapper(CGroupTimer* group) : m_Group(group) {}
    CGroupTimerWrapper(const CGroupTimerWrapper& other);
    CGroupTimerWrapper(CGroupTimerWrapper&& other) noexcept : m_Group(other.m_Group)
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

    void Reset(CGroupTimer* group = nullptr);

private:
    CGroupTimer* m_Group = nullptr;
};

} // namespace ko::core
