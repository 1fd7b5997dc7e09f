// Small thread helpers: a started thread, sleeping, a lock and an auto-reset event.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace ko::core
{

// Starts a thread that calls function(argument); the caller owns the returned thread.
std::thread StartThread(void (*function)(void*), void* argument);
void SleepMs(uint32_t ms);

// A recursive lock, as the video player's locks expect.
class CriticalSection
{
public:
    void Init() {}
    void Destroy() {}
    void Enter() { m_Mutex.lock(); }
    void Leave() { m_Mutex.unlock(); }

private:
    std::recursive_mutex m_Mutex;
};

// An event that releases one waiter per Set and then resets itself.
class AutoResetEvent
{
public:
    void Set();
    void Wait();
    // False when the time ran out before the event was set.
    bool WaitFor(uint32_t ms);

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    bool m_Signalled = false;
};

} // namespace ko::core
