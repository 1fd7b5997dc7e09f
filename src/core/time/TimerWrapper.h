// The owning handle of one timer: the timer dies with the handle, and a copied handle owns a clone.
#pragma once

#include "core/time/Timer.h"

namespace ko::core
{

class CTimerWrapper
{
public:
    CTimerWrapper() = default;
    // A timer that was removed already is held as none.
    explicit CTimerWrapper(CTimer* timer) { Reset(timer); }
    CTimerWrapper(const CTimerWrapper& other);
    CTimerWrapper(CTimerWrapper&& other) noexcept : m_Timer(other.m_Timer), m_Serial(other.m_Serial)
    {
        other.m_Timer = nullptr;
    }
    CTimerWrapper& operator=(const CTimerWrapper& other);
    CTimerWrapper& operator=(CTimerWrapper&& other) noexcept;
    ~CTimerWrapper() { Reset(nullptr); }

    CTimer* Get() { return m_Timer; }
    const CTimer* Get() const { return m_Timer; }
    CTimer* operator->() const { return m_Timer; }
    explicit operator bool() const { return m_Timer != nullptr; }
    // The timer while it is still the one this handle was given, else null (it was removed, perhaps
    // with its group, and the address may hold a newer timer).
    CTimer* GetIfOwn() const;

    // Destroys the held timer (if any) and holds timer (none when it was removed already).
    void Reset(CTimer* timer = nullptr);

private:
    CTimer* m_Timer = nullptr;
    uint32_t m_Serial = 0;
};

// Destroys the timer target holds and gives it a clone of source's timer in that timer's own group.
void CopyTimerHandle(CTimerWrapper& target, const CTimerWrapper& source);

} // namespace ko::core
