/*
 * Keeps one process-wide frame limiter. A timer thread sets an event each interval and WaitFrame
 * blocks on it, while SetFps starts or stops that thread.
 */
#include "core/app/FrameLimiter.h"

#include <pthread.h>
#include <sched.h>

namespace ko::core
{

CFrameLimiter& CFrameLimiter::Instance()
{
    static CFrameLimiter limiter;
    return limiter;
}

CFrameLimiter::~CFrameLimiter()
{
    SetFps(0);
}

void CFrameLimiter::SetFps(unsigned fps)
{
    // Integer milliseconds: 60 fps gives 16 ms, and any rate above 1000 gives 0, which stops
    // limiting like SetFps(0).
    m_Interval = fps > 0 ? 1000 / fps : 0;
    if (m_Interval != 0)
    {
        // The event must exist before the thread starts, because ThreadLoop sets it on every pass.
        if (!m_Event) m_Event = std::make_unique<AutoResetEvent>();
        if (!m_Thread.joinable())
        {
            m_Thread = std::thread(&CFrameLimiter::ThreadLoop, this);
            ++m_ThreadStarts;
            // Best effort: a real-time priority needs rights a normal user rarely has.
            sched_param param{};
            param.sched_priority = sched_get_priority_max(SCHED_FIFO);
            pthread_setschedparam(m_Thread.native_handle(), SCHED_FIFO, &param);
        }
        return;
    }
    // The thread sees the interval 0 on its next pass, so the join can wait up to one old
    // interval. The event is dropped only after the join, because the thread uses it.
    if (m_Thread.joinable()) m_Thread.join();
    m_Event.reset();
}

void CFrameLimiter::WaitFrame()
{
    if (m_Event) m_Event->Wait();
}

void CFrameLimiter::ThreadLoop()
{
    for (;;)
    {
        const unsigned interval = m_Interval.load();
        // Reread every pass, so a changed interval takes effect after the current sleep.
        if (interval == 0) break;
        SleepMs(interval);
        m_Event->Set();
    }
}

} // namespace ko::core
