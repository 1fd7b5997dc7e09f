#include "core/time/GroupTimer.h"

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
    std::set<const CGroupTimer*> made;
    return CloneInto(parent ? parent : m_Parent, made);
}

// Groups made by this clone are skipped, so cloning a group under itself or one of its descendants copies
// the subtree as it stood and ends.
CGroupTimer* CGroupTimer::CloneInto(CGroupTimer* parent, std::set<const CGroupTimer*>& made) const
{
    const std::vector<CTimer*> timers(m_Timers.begin(), m_Timers.end());
    const std::vector<CGroupTimer*> children(m_Children.begin(), m_Children.end());
    CGroupTimer* copy = CTimeManager::Instance().AttachGroupTimer(StringA24(), parent);
    made.insert(copy);
    for (CTimer* timer : timers) timer->Clone(copy);
    for (CGroupTimer* child : children)
        if (!made.count(child)) child->CloneInto(copy, made);
    copy->m_PauseCounter = m_PauseCounter;
    copy->m_Time = m_Time;
    copy->m_Delta = m_Delta;
    copy->m_K = m_K;
    return copy;
}

void CGroupTimer::SetParent(CGroupTimer* parent)
{
    parent = CTimeManager::Instance().GroupOrRoot(parent);
    if (parent == m_Parent || parent->IsInSubtreeOf(this)) return;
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

void CGroupTimer::Update(int32_t input)
{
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
