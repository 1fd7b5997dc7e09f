#include "core/app/FrameLimiter.h"

#include <gtest/gtest.h>

using ko::core::CFrameLimiter;

TEST(FrameLimiter, TransitionsWithTheRealThread)
{
    CFrameLimiter& limiter = CFrameLimiter::Instance();
    limiter.SetFps(0);
    const unsigned starts = limiter.ThreadStartsForTests();
    limiter.WaitFrame(); // not limiting: returns at once
    EXPECT_FALSE(limiter.HasThread());

    struct Step
    {
        unsigned fps;
        unsigned interval;
        bool thread;
        unsigned newStarts;
    } steps[] = {
        {60, 16, true, 1},                      // starts the thread
        {30, 33, true, 0},                      // retunes the running thread
        {0, 0, false, 0},                       // ends it
        {30, 33, true, 1},                      // a new one starts
        {200, 5, true, 0}, {2000, 0, false, 0}, // 1000/2000 is 0 ms: not limiting
    };
    unsigned expectedStarts = starts;
    for (const Step& s : steps)
    {
        limiter.SetFps(s.fps);
        expectedStarts += s.newStarts;
        EXPECT_EQ(limiter.GetInterval(), s.interval) << s.fps;
        EXPECT_EQ(limiter.HasThread(), s.thread) << s.fps;
        EXPECT_EQ(limiter.ThreadStartsForTests(), expectedStarts) << s.fps;
        if (s.thread)
            for (int i = 0; i < 3; ++i) limiter.WaitFrame(); // the event keeps coming
        else
            limiter.WaitFrame();
    }
    limiter.SetFps(0);
}
