#include "core/time/GroupTimerWrapper.h"

#include "core/time/TimeManager.h"

namespace ko::core
{

namespace
{
// A group removed with its parent leaves the handle pointing at nothing that could be cloned.
CGroupTimer* CloneIfAlive(const CGroupTimer* group)
{
    return CTimeManager::Instance().IsAlive(group) ? group->Clone(nullptr) : nullptr;
}
} // namespace

CGroupTimerWrapper::CGroupTimerWrapper(const CGroupTimerWrapper& other) : m_Group(CloneIfAlive(other.m_Group))
{
}

CGroupTimerWrapper& CGroupTimerWrapper::operator=(const CGroupTimerWrapper& other)
{
    if (this != &other)
    {
        Reset(nullptr);
        m_Group = CloneIfAlive(other.m_Group);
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
    if (m_Group && m_Group != group) CTimeManager::Instance().RemoveGroupTimer(m_Group);
    m_Group = group;
}

} // namespace ko::core
