// The owning handle of one timer: the timer dies with the handle, and a copied handle owns a clone.
// A timer removed elsewhere first (with its group, or by a script) is held as none from then on.
#pragma once

#include "core/memory/LifeLink.h"
#include "core/time/Timer.h"

#include <utility>

namespace ko::core
{

class CTimerWrapper
{
public:
    CTimerWrapper() = default;
    explicit CTimerWrapper(CTimer* timer) { Reset(timer); }
    CTimerWrapper(const CTimerWrapper& other);
    CTimerWrapper(CTimerWrapper&& other) noexcept : m_Timer(std::move(other.m_Timer)) {}
    CTimerWrapper& operator=(const CTimerWrapper& other);
    CTimerWrapper& operator=(CTimerWrapper&& other) noexcept;
    ~CTimerWrapper() { Reset(nullptr); }

    // The timer while it lives, else null.
    CTimer* Get() const { return m_Timer.Get(); }
    CTimer* operator->() const { return m_Timer.Get(); }
    explicit operator bool() const { return m_Timer.Get() != nullptr; }
    CTimer* GetIfOwn() const { return m_Timer.Get(); }
    // Whether it was given a timer that has been removed since.
    bool Expired() const { return m_Timer.Expired(); }

    // Destroys the held timer (if it still lives) and holds timer (a live one, or none).
    void Reset(CTimer* timer = nullptr);

private:
    misc::CLifeHandle<CTimer> m_Timer;
};

// Destroys the timer target holds and gives it a clone of source's timer in that timer's own group.
void CopyTimerHandle(CTimerWrapper& target, const CTimerWrapper& source);

} // namespace ko::core
