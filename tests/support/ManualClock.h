// A clock the test moves by hand, installed in place of the real one for its lifetime.
#pragma once

#include "core/time/Clock.h"

namespace ko::test
{

class ManualClock
{
public:
    explicit ManualClock(double startMs = 0) : m_Now(startMs)
    {
        ko::core::SetClockSourceForTests([this] { return m_Now; });
    }
    ~ManualClock() { ko::core::SetClockSourceForTests(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void Advance(double ms) { m_Now += ms; }
    void Set(double ms) { m_Now = ms; }
    double Now() const { return m_Now; }

private:
    double m_Now;
};

} // namespace ko::test
