/*
 * Runs application time as a singleton: each Update reads the clock in double milliseconds,
 * derives the shared now, and steps the root timer group by the elapsed time, capped at 500 ms.
 * Timers and groups are kept in registry sets and an id index, which removal checks, so a stale or
 * repeated pointer does nothing.
 */
#include "core/time/TimeManager.h"

#include "core/time/Clock.h"
#include "core/log/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace ko::core
{
namespace
{

CTimeManager* g_Instance = nullptr;
// Written by each Update; it stays 0 until the first one and after ResetForTests.
int32_t g_NowCopy = 0;

// Readings are kept in double; only the values handed out are cut to their 32-bit fields.
int32_t TruncToInt32(double v)
{
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

} // namespace

CTimeManager& CTimeManager::Instance()
{
    // Never destroyed: timer handles in static objects may still release their timers at exit.
    if (!g_Instance) g_Instance = new CTimeManager();
    return *g_Instance;
}

void CTimeManager::ResetForTests()
{
    delete g_Instance;
    g_Instance = nullptr;
    g_NowCopy = 0;
}

int32_t CTimeManager::GetNowCopy()
{
    return g_NowCopy;
}

CTimeManager::CTimeManager()
{
    // m_Base comes first so ReadMs starts near zero; the root is attached while m_Root is still
    // null, with an empty id that keeps it out of the index.
    m_Base = NowMs();
    CLog::Instance().Print("core", LogInfo, "Time system choose multimedia timer");
    m_Root = AttachGroupTimer(StringA24(), nullptr);
    // Set before the offset, so the first step is the elapsed time less 20 ms.
    m_Now = TruncToInt32(ReadMs());
    m_Offset = 20.0;
}

CTimeManager::~CTimeManager()
{
    for (CTimer* timer : m_AllTimers) delete timer;
    for (CGroupTimer* group : m_AllGroups) delete group;
}

double CTimeManager::ReadMs() const
{
    return NowMs() - m_Base;
}

float CTimeManager::GetSystemTime() const
{
    return static_cast<float>(ReadMs());
}

int32_t CTimeManager::GetAppTime() const
{
    return m_Root->GetTime();
}

void CTimeManager::Update()
{
    const double r = ReadMs();
    // Example: now 1000, offset 20 and reading 1536 give d 516, now 1516 and step 500; a negative
    // d is not raised.
    const double d = r - m_Offset - m_Now;
    m_Now = TruncToInt32(r - m_Offset);
    g_NowCopy = m_Now;
    const int32_t step = std::min(TruncToInt32(d), 500);
    m_Root->Update(step);
    m_FrameDelta = m_Root->GetFrameDelta();
}

void CTimeManager::Pause(bool pause)
{
    const bool was = m_Root->IsPaused();
    m_Root->Pause(pause);
    // On a change from paused to running the offset moves so now stays put: now 5000 resumed at
    // reading 9020 gives offset 4020, and a reading of 9036 then steps by 16.
    if (was && !m_Root->IsPaused())
    {
        const double r = ReadMs();
        m_Offset = r - m_Now;
        m_Now = TruncToInt32(r - m_Offset);
    }
}

CTimer* CTimeManager::AttachTimer(CGroupTimer* group)
{
    group = GroupOrRoot(group);
    CTimer* timer = new CTimer(group);
    m_AllTimers.insert(timer);
    group->m_Timers.insert(timer);
    return timer;
}

CGroupTimer* CTimeManager::AttachGroupTimer(const StringA24& id, CGroupTimer* parent)
{
    // The root itself is made before there is a root to fall back on.
    if (m_Root) parent = GroupOrRoot(parent);
    if (!CGroupTimer::FitsBelow(parent, 1, "timer group", id)) return nullptr;
    CGroupTimer* group = new CGroupTimer(id, parent);
    m_AllGroups.insert(group);
    // A reused id points the index at the newest group; the older one lives on, but GetTimer no
    // longer finds it.
    if (!id.empty()) m_Index[id] = group;
    if (parent) parent->m_Children.insert(group);
    return group;
}

void CTimeManager::RemoveTimer(CTimer* timer)
{
    if (!timer || m_AllTimers.erase(timer) == 0) return;
    if (timer->m_Group) timer->m_Group->m_Timers.erase(timer);
    delete timer;
}

void CTimeManager::RemoveGroupTimer(CGroupTimer* group)
{
    // The root carries all game time; removing it would leave the manager without a tree.
    if (!group || group == m_Root || m_AllGroups.count(group) == 0) return;
    // Only its own entry: a later group may have taken the id.
    if (auto named = m_Index.find(group->m_Id); named != m_Index.end() && named->second == group)
        m_Index.erase(named);
    if (group->m_Parent) group->m_Parent->m_Children.erase(group);
    // Copies are walked because each removal erases from the very sets being iterated.
    const std::vector<CTimer*> timers(group->m_Timers.begin(), group->m_Timers.end());
    for (CTimer* timer : timers) RemoveTimer(timer);
    const std::vector<CGroupTimer*> children(group->m_Children.begin(), group->m_Children.end());
    for (CGroupTimer* child : children) RemoveGroupTimer(child);
    m_AllGroups.erase(group);
    delete group;
}

CGroupTimer* CTimeManager::GetTimer(const StringA24& id) const
{
    if (id.empty()) return nullptr;
    auto it = m_Index.find(id);
    return it == m_Index.end() ? nullptr : it->second;
}

float Clamp(float value, int a, int b)
{
    // Bounds may come in either order: Clamp(12, 10, 0) gives 10.
    const float lo = static_cast<float>(std::min(a, b));
    const float hi = static_cast<float>(std::max(a, b));
    return std::min(std::max(value, lo), hi);
}

} // namespace ko::core
