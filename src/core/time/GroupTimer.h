// A node of the timer tree: an optional id, its own time, pause count and speed factor, and the
// timers and child groups it advances with its delta every frame.
#pragma once

#include "core/text/String.h"
#include "core/time/Timer.h"

#include <cstdint>
#include <set>

namespace ko::core
{

class CTimer;
class CTimeManager;

// Engine-owned, as a timer: removed with its subtree, its handles read as empty from then on.
class CGroupTimer : public misc::CLifeTracked
{
public:
    // Levels a timer tree may have, the root's counted: the frame's walk, a clone and a removal recurse
    // along them, so a group that would nest deeper is refused.
    static constexpr int MaxDepth = 256;

    const StringA24& GetId() const { return m_Id; }
    int32_t GetTime() const { return m_Time; }
    void SetTime(int32_t time) { m_Time = time; }
    int16_t GetFrameDelta() const { return m_Delta; }
    void Pause(bool pause);
    bool IsPaused() const { return m_PauseCounter != 0; }
    // How many pauses are in force on the group itself.
    unsigned GetPauseCount() const { return m_PauseCounter; }
    float GetK() const { return static_cast<float>(m_K); }
    void SetK(float k);

    // The first direct child with that id; null for an empty id or no match.
    CGroupTimer* GetChildGroupTimer(const StringA24& id) const;
    CTimer* AttachTimer();
    // Null when the group would nest deeper than MaxDepth.
    CGroupTimer* AttachGroupTimer(const StringA24& id);
    void Destroy();
    // A copy of this subtree (unnamed) under parent, or under this group's own parent when null; null
    // when the copy would nest deeper than MaxDepth.
    CGroupTimer* Clone(CGroupTimer* parent = nullptr) const;
    // Moves the group under another parent (the root when null); a move under itself or one of its
    // own descendants would cut the subtree off from the root and is refused, as is one that would
    // nest deeper than MaxDepth.
    void SetParent(CGroupTimer* parent);
    CGroupTimer* GetParent() const { return m_Parent; }

    const std::set<CGroupTimer*>& GetChildGroups() const { return m_Children; }
    const std::set<CTimer*>& GetTimers() const { return m_Timers; }

private:
    friend class CTimeManager;
    friend class CTimer;

    CGroupTimer(const StringA24& id, CGroupTimer* parent) : m_Id(id), m_Parent(parent) {}
    CGroupTimer(const CGroupTimer&) = delete;
    CGroupTimer& operator=(const CGroupTimer&) = delete;

    void Update(int32_t input);
    bool IsInSubtreeOf(const CGroupTimer* group) const;
    // Groups from the root down to this one, both counted.
    int Level() const;
    // Levels of this subtree, this group's counted, at most MaxDepth + 1.
    int Levels() const;
    // Whether a subtree of levels levels fits below parent; logs the refusal otherwise.
    static bool FitsBelow(const CGroupTimer* parent, int levels, const char* what, const StringA24& id);
    CGroupTimer* CloneInto(CGroupTimer* parent, std::set<const CGroupTimer*>& made) const;

    StringA24 m_Id;
    std::set<CGroupTimer*> m_Children;
    std::set<CTimer*> m_Timers;
    int32_t m_Time = 0;
    int16_t m_Delta = 0;
    uint8_t m_PauseCounter = 0;
    int8_t m_K = 1;
    CGroupTimer* m_Parent;
};

} // namespace ko::core
