/*
 * Holds one group timer. Copies clone the other's group, moves take it over, and Reset asks the
 * time manager to remove the old group before holding the new one.
 */
#include "core/GroupTimerWrapper.h"

#include "core/TimeManager.h"

namespace ko::core
{

CGroupTimerWrapper::CGroupTimerWrapper(const CGroupTimerWrapper& other)
    : m_Group(other.m_Group ? other.m_Group->Clone(nullptr) : nullptr)
{
}

CGroupTimerWrapper& CGroupTimerWrapper::operator=(const CGroupTimerWrapper& other)
{
    if (this != &other)
    {
        Reset(nullptr);
        if (other.m_Group) m_Group = other.m_Group->Clone(nullptr);
    }
    return *this;
}

CGroupTimerWrapper& CGroupTimerWrapper::operator=(CGroupTimerWrapper&& other) noexcept
{
    if (this != &other)
    {
        Reset(other.m_Group);
        other.m_Group = nullptr;
    }
    return *this;
}

void CGroupTimerWrapper::Reset(CGroupTimer* group)
{
    // The identity test keeps a reset to the same group from removing the timer it goes on
    // holding.
    if (m_Group && m_Group != group) CTimeManager::Instance().RemoveGroupTimer(m_Group);
    m_Group = group;
}

} // namespace ko::core
