// Paces the frame: a timer thread sets an auto-reset event every 1000/fps ms and each tick waits on it,
// so the main thread sleeps between frames instead of spinning.
#pragma once

#include "core/app/Threads.h"

#include <atomic>
#include <memory>
#include <thread>

namespace ko::core
{

class CFrameLimiter
{
public:
    static CFrameLimiter& Instance();
    ~CFrameLimiter();

    // 0 stops limiting and joins the thread; a running thread picks a new interval up on its next pass.
    void SetFps(unsigned fps);
    // Waits for the next frame while limiting; returns at once otherwise.
    void WaitFrame();

    unsigned GetInterval() const { return m_Interval.load(); }
    bool HasThread() const { return m_Thread.joinable(); }
    // Tests: how many timer threads were started so far.
    unsigned ThreadStartsForTests() const { return m_ThreadStarts; }

private:
    CFrameLimiter() = default;
    void ThreadLoop();

    std::atomic<unsigned> m_Interval{0};
    std::unique_ptr<AutoResetEvent> m_Event;
    std::thread m_Thread;
    unsigned m_ThreadStarts = 0;
};

} // namespace ko::core
