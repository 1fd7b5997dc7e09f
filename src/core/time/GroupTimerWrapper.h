// The owning handle of one timer group: the group and its subtree die with the handle, and a copied
// handle owns a clone of the subtree. A group removed elsewhere first is held as none from then on.
#pragma once

#include "core/memory/LifeLink.h"
#include "core/time/GroupTimer.h"

#include <utility>

namespace ko::core
{

class CGroupTimerWrapper
{
public:
    CGroupTimerWrapper() = default;
    explicit CGroupTimerWrapper(CGroupTimer* group) { Reset(group); }
    CGroupTimerWrapper(const CGroupTimerWrapper& other);
    CGroupTimerWrapper(CGroupTimerWrapper&& other) noexcept : m_Group(std::move(other.m_Group)) {}
    CGroupTimerWrapper& operator=(const CGroupTimerWrapper& other);
    CGroupTimerWrapper& operator=(CGroupTimerWrapper&& other) noexcept;
    ~CGroupTimerWrapper() { Reset(nullptr); }

    // The group while it lives, else null.
    CGroupTimer* Get() const { return m_Group.Get(); }
    CGroupTimer* operator->() const { return m_Group.Get(); }
    explicit operator bool() const { return m_Group.Get() != nullptr; }
    CGroupTimer* GetIfOwn() const { return m_Group.Get(); }

    // Destroys the held group (if it still lives) and holds group (a live one, or none).
    void Reset(CGroupTimer* group = nullptr);

private:
    misc::CLifeHandle<CGroupTimer> m_Group;
};

} // namespace ko::core
