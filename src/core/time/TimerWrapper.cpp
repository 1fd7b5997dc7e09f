#include "core/time/TimerWrapper.h"

#include "core/time/TimeManager.h"

namespace ko::core
{

CTimerWrapper::CTimerWrapper(const CTimerWrapper& other)
{
    CopyTimerHandle(*this, other);
}

CTimerWrapper& CTimerWrapper::operator=(const CTimerWrapper& other)
{
    if (this != &other) CopyTimerHandle(*this, other);
    return *this;
}

CTimerWrapper& CTimerWrapper::operator=(CTimerWrapper&& other) noexcept
{
    if (this != &other)
    {
        Reset(other.m_Timer);
        other.m_Timer = nullptr;
    }
    return *this;
}

void CTimerWrapper::Reset(CTimer* timer)
{
    // Through the manager, which ignores a timer already removed with its group.
    if (m_Timer && m_Timer != timer) CTimeManager::Instance().RemoveTimer(m_Timer);
    m_Timer = timer;
}

void CopyTimerHandle(CTimerWrapper& target, const CTimerWrapper& source)
{
    // Clone before releasing, so a target and source sharing one timer still end with a live copy. A
    // source whose timer went with its group holds nothing that could be cloned.
    const CTimer* timer = source.Get();
    CTimer* copy = CTimeManager::Instance().IsAlive(timer) ? timer->Clone(nullptr) : nullptr;
    target.Reset(copy);
}

} // namespace ko::core
