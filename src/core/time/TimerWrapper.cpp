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
        Reset(nullptr);
        m_Timer = std::move(other.m_Timer);
    }
    return *this;
}

void CTimerWrapper::Reset(CTimer* timer)
{
    CTimer* own = m_Timer.Get();
    m_Timer.Reset(timer);
    if (own && own != timer) CTimeManager::Instance().RemoveTimer(own);
}

void CopyTimerHandle(CTimerWrapper& target, const CTimerWrapper& source)
{
    // Clone before releasing, so a target and source sharing one timer still end with a live copy. A
    // source whose timer went with its group holds nothing that could be cloned.
    const CTimer* timer = source.Get();
    CTimer* copy = timer ? timer->Clone(nullptr) : nullptr;
    target.Reset(copy);
}

} // namespace ko::core
