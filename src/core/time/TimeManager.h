// Application time: once per frame reads the clock, clamps the step and pushes it down the tree of
// timer groups. Pausing the root stops all game time and the paused span is dropped on resume.
#pragma once

#include "core/time/GroupTimer.h"
#include "core/text/String.h"
#include "core/time/Timer.h"

#include <cstdint>
#include <map>
#include <set>

namespace ko::core
{

class CTimeManager
{
public:
    static CTimeManager& Instance();

    int32_t GetTime() const { return m_Now; }
    int32_t GetAppTime() const;
    int32_t GetFrameDelta() const { return m_FrameDelta; }
    // The clock reading in ms since the manager started, rounded to single precision.
    float GetSystemTime() const;

    void Update();
    void Pause(bool pause);

    // Groups, timers and parents given are live ones (natives keep them through misc::CLifeHandle; the
    // binding gives a script's removed one as none). None means the root group.
    CTimer* AttachTimer(CGroupTimer* group = nullptr);
    // Null when the group would nest deeper than CGroupTimer::MaxDepth.
    CGroupTimer* AttachGroupTimer(const StringA24& id, CGroupTimer* parent = nullptr);
    void RemoveTimer(CTimer* timer);
    void RemoveGroupTimer(CGroupTimer* group);
    CGroupTimer* GetTimer(const StringA24& id) const;

    CGroupTimer* GetRootGroup() const { return m_Root; }
    // group, or the root for none.
    CGroupTimer* GroupOrRoot(CGroupTimer* group) const { return group ? group : m_Root; }

    // The last computed "now", kept apart so readers need not create the manager.
    static int32_t GetNowCopy();

    // Tests only: drops the manager and every timer; the next Instance() starts afresh from the clock.
    static void ResetForTests();

private:
    CTimeManager();
    ~CTimeManager();
    CTimeManager(const CTimeManager&) = delete;
    CTimeManager& operator=(const CTimeManager&) = delete;

    // Clock reading in ms since the manager was set up, kept in double so a long session stays exact.
    double ReadMs() const;

    std::set<CTimer*> m_AllTimers;
    std::set<CGroupTimer*> m_AllGroups;
    std::map<StringA24, CGroupTimer*> m_Index;
    CGroupTimer* m_Root = nullptr;
    int32_t m_Now = 0;
    double m_Offset = 20.0;
    int32_t m_FrameDelta = 0;
    double m_Base = 0.0;
};

// value limited to [min(a, b), max(a, b)].
float Clamp(float value, int a, int b);

} // namespace ko::core
