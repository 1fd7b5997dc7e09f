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
        m_Timer = other.m_Timer;
        m_Serial = other.m_Serial;
        other.m_Timer = nullptr;
    }
    return *this;
}

CTimer* CTimerWrapper::GetIfOwn() const
{
    return CTimeManager::Instance().IsAlive(m_Timer) && m_Timer->GetSerial() == m_Serial ? m_Timer : nullptr;
}

void CTimerWrapper::Reset(CTimer* timer)
{
    // Only its own timer: one removed already (with its group, or by a script) may have left its
    // address to a newer timer that belongs to someone else.
    if (m_Timer && m_Timer != timer)
        if (CTimer* own = GetIfOwn()) CTimeManager::Instance().RemoveTimer(own);
    // A removed timer's serial is freed memory: it is never read.
    if (timer && !CTimeManager::Instance().IsAlive(timer)) timer = nullptr;
    m_Timer = timer;
    m_Serial = timer ? timer->GetSerial() : 0;
}

void CopyTimerHandle(CTimerWrapper& target, const CTimerWrapper& source)
{
    // Clone before releasing, so a target and source sharing one timer still end with a live copy. A
    // source whose timer went with its group holds nothing that could be cloned.
    const CTimer* timer = source.GetIfOwn();
    CTimer* copy = timer ? timer->Clone(nullptr) : nullptr;
    target.Reset(copy);
}

} // namespace ko::core
