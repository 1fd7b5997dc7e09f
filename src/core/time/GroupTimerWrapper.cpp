#include "core/time/GroupTimerWrapper.h"

#include "core/time/TimeManager.h"

namespace ko::core
{

namespace
{
// A group removed with its parent leaves the handle pointing at nothing that could be cloned.
CGroupTimer* CloneIfAlive(const CGroupTimer* group)
{
    return group ? group->Clone(nullptr) : nullptr;
}
} // namespace

CGroupTimerWrapper::CGroupTimerWrapper(const CGroupTimerWrapper& other)
{
    Reset(CloneIfAlive(other.GetIfOwn()));
}

CGroupTimerWrapper& CGroupTimerWrapper::operator=(const CGroupTimerWrapper& other)
{
    if (this != &other)
    {
        CGroupTimer* copy = CloneIfAlive(other.GetIfOwn());
        Reset(copy);
    }
    return *this;
}

CGroupTimerWrapper& CGroupTimerWrapper::operator=(CGroupTimerWrapper&& other) noexcept
{
    if (this != &other)
    {
        Reset(nullptr);
        m_Group = other.m_Group;
        m_Serial = other.m_Serial;
        other.m_Group = nullptr;
    }
    return *this;
}

CGroupTimer* CGroupTimerWrapper::GetIfOwn() const
{
    return CTimeManager::Instance().IsAlive(m_Group) && m_Group->GetSerial() == m_Serial ? m_Group : nullptr;
}

void CGroupTimerWrapper::Reset(CGroupTimer* group)
{
    // Only its own group, never a newer one at the address of one already removed.
    if (m_Group && m_Group != group)
        if (CGroupTimer* own = GetIfOwn()) CTimeManager::Instance().RemoveGroupTimer(own);
    if (group && !CTimeManager::Instance().IsAlive(group)) group = nullptr;
    m_Group = group;
    m_Serial = group ? group->GetSerial() : 0;
}

} // namespace ko::core
