/*
 * Thin wrappers over the standard thread library; the event is a mutex-guarded flag that waiters
 * sleep on through a condition variable.
 */
#include "core/app/Threads.h"

#include <chrono>

namespace ko::core
{

std::thread StartThread(void (*function)(void*), void* argument)
{
    return std::thread(function, argument);
}

void SleepMs(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void AutoResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Signalled = true;
    }
    m_Cond.notify_one();
}

void AutoResetEvent::Wait()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Cond.wait(lock, [this] { return m_Signalled; });
    // Clearing the flag under the lock is the auto reset: a second waiter stays blocked until the
    // next Set.
    m_Signalled = false;
}

bool AutoResetEvent::WaitFor(uint32_t ms)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (!m_Cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_Signalled; })) return false;
    m_Signalled = false;
    return true;
}

} // namespace ko::core
