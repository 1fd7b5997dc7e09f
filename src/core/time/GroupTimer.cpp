/*
 * A group advances once per frame through Update: its delta is zero while paused, else the input
 * scaled by its speed factor, and that delta both adds to its own time and is passed down to every
 * timer and child group, so pausing or slowing a group does the same to its whole subtree.
 * Creating and removing groups goes through CTimeManager. SetParent and Clone first compare the
 * new parent's Level plus the subtree's Levels with MaxDepth, so every recursion over the tree
 * stays bounded.
 */
#include "core/time/GroupTimer.h"

#include "core/log/Log.h"
#include "core/memory/TreeLevels.h"
#include "core/time/TimeManager.h"
#include "core/time/Timer.h"

#include <vector>

namespace ko::core
{
void CGroupTimer::Pause(bool pause)
{
    m_PauseCounter = detail::AddPause(m_PauseCounter, pause);
}

void CGroupTimer::SetK(float k)
{
    m_K = detail::SpeedFactorFromFloat(k);
}

CGroupTimer* CGroupTimer::GetChildGroupTimer(const StringA24& id) const
{
    // An empty id never matches, so unnamed groups cannot be found by id.
    if (id.empty()) return nullptr;
    for (CGroupTimer* child : m_Children)
        if (child->m_Id == id) return child;
    return nullptr;
}

CTimer* CGroupTimer::AttachTimer()
{
    return CTimeManager::Instance().AttachTimer(this);
}

CGroupTimer* CGroupTimer::AttachGroupTimer(const StringA24& id)
{
    return CTimeManager::Instance().AttachGroupTimer(id, this);
}

void CGroupTimer::Destroy()
{
    CTimeManager::Instance().RemoveGroupTimer(this);
}

CGroupTimer* CGroupTimer::Clone(CGroupTimer* parent) const
{
    parent = CTimeManager::Instance().GroupOrRoot(parent ? parent : m_Parent);
    // Checked once for the whole subtree before anything is made, so a refused clone leaves no
    // partial copy.
    if (!FitsBelow(parent, Levels(), "a copy of timer group", m_Id)) return nullptr;
    std::set<const CGroupTimer*> made;
    return CloneInto(parent, made);
}

// Groups made by this clone are skipped, so cloning a group under itself or one of its descendants copies
// the subtree as it stood and ends.
CGroupTimer* CGroupTimer::CloneInto(CGroupTimer* parent, std::set<const CGroupTimer*>& made) const
{
    // Snapshots taken before the copy is attached: cloning under itself adds the copy to this
    // group's own children, which the loop below would otherwise meet.
    const std::vector<CTimer*> timers(m_Timers.begin(), m_Timers.end());
    const std::vector<CGroupTimer*> children(m_Children.begin(), m_Children.end());
    CGroupTimer* copy = CTimeManager::Instance().AttachGroupTimer(StringA24(), parent);
    made.insert(copy);
    for (CTimer* timer : timers) timer->Clone(copy);
    for (CGroupTimer* child : children)
        if (!made.count(child)) child->CloneInto(copy, made);
    // Pause count, time, last delta and speed carry over; the id does not.
    copy->m_PauseCounter = m_PauseCounter;
    copy->m_Time = m_Time;
    copy->m_Delta = m_Delta;
    copy->m_K = m_K;
    return copy;
}

void CGroupTimer::SetParent(CGroupTimer* parent)
{
    parent = CTimeManager::Instance().GroupOrRoot(parent);
    // Moving to the current parent does nothing; IsInSubtreeOf walks up from the new parent, so
    // meeting this group means the new parent lies inside its subtree.
    if (parent == m_Parent || parent->IsInSubtreeOf(this)) return;
    if (!FitsBelow(parent, Levels(), "timer group", m_Id)) return;
    // A live group's parent lives: a group takes its subtree with it when it goes.
    if (m_Parent) m_Parent->m_Children.erase(this);
    parent->m_Children.insert(this);
    m_Parent = parent;
}

bool CGroupTimer::IsInSubtreeOf(const CGroupTimer* group) const
{
    for (const CGroupTimer* g = this; g; g = g->m_Parent)
        if (g == group) return true;
    return false;
}

int CGroupTimer::Level() const
{
    int level = 0;
    // The root counts: a child of the root is at level 2.
    for (const CGroupTimer* g = this; g; g = g->m_Parent) ++level;
    return level;
}

int CGroupTimer::Levels() const
{
    bool cycle = false;
    return LevelsFrom(this, static_cast<const CGroupTimer*>(nullptr), MaxDepth, cycle,
                      [](const CGroupTimer& g, std::vector<const CGroupTimer*>& out)
                      { out.insert(out.end(), g.m_Children.begin(), g.m_Children.end()); });
}

bool CGroupTimer::FitsBelow(const CGroupTimer* parent, int levels, const char* what, const StringA24& id)
{
    // A null parent always fits; otherwise a parent at level 250 with a 7-level subtree makes 257
    // > 256 and is refused.
    if (!parent || parent->Level() + levels <= MaxDepth) return true;
    CLog::Instance().Print("core", LogError, "%s \"%s\" would nest timer groups deeper than %d; refused",
                           what, id.c_str(), MaxDepth);
    return false;
}

// Recursion stays within MaxDepth: every way into the tree checks the depth it makes.
void CGroupTimer::Update(int32_t input)
{
    // A paused group holds its time and passes 0 down, so its timers and children get no time
    // either.
    if (m_PauseCounter)
        m_Delta = 0;
    else
    {
        m_Delta = detail::ScaledDelta(input, m_K);
        m_Time = detail::AddTime(m_Time, m_Delta);
    }
    for (CTimer* timer : m_Timers) timer->Update(m_Delta);
    for (CGroupTimer* child : m_Children) child->Update(m_Delta);
}

} // namespace ko::core
