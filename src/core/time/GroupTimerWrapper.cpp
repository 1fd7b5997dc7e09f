/*
 * Owns one timer group: copies hold a clone of the source's group, and any group the handle lets
 * go of is removed, with its subtree, by the time manager.
 */
#include "core/time/GroupTimerWrapper.h"

#include "core/time/TimeManager.h"

namespace ko::core
{

namespace
{
CGroupTimer* CloneOf(const CGroupTimer* group)
{
    return group ? group->Clone(nullptr) : nullptr;
}
} // namespace

CGroupTimerWrapper::CGroupTimerWrapper(const CGroupTimerWrapper& other)
{
    Reset(CloneOf(other.Get()));
}

CGroupTimerWrapper& CGroupTimerWrapper::operator=(const CGroupTimerWrapper& other)
{
    if (this != &other) Reset(CloneOf(other.Get()));
    return *this;
}

CGroupTimerWrapper& CGroupTimerWrapper::operator=(CGroupTimerWrapper&& other) noexcept
{
    if (this != &other)
    {
        Reset(nullptr);
        m_Group = std::move(other.m_Group);
    }
    return *this;
}

void CGroupTimerWrapper::Reset(CGroupTimer* group)
{
    CGroupTimer* own = m_Group.Get();
    m_Group.Reset(group);
    // Comparing with the new group keeps Reset(Get()) from removing the group it just kept.
    if (own && own != group) CTimeManager::Instance().RemoveGroupTimer(own);
}

} // namespace ko::core
