// Holds the Lua state and the timer group in which the scripts keep their coroutines (script threads),
// and once a frame asks that state to resume them ("ManageThreads").
#pragma once

#include "core/memory/LifeLink.h"

#include <string>

namespace ko::lua
{
class CLua;
}
namespace ko::core
{
class CGroupTimer;
}

namespace qe
{

class CLuaThreadManager
{
public:
    static CLuaThreadManager& Instance();
    // Tests only: forgets the state and the timer group.
    static void ResetForTests();

    void SetLua(ko::lua::CLua& lua);
    void Clear();
    void SetTimer(const ko::core::CGroupTimer* group);
    float GetElapsedTime() const;
    void Error(const std::string& text);
    void ManageThreads();

    // The held state; null when none is held or it has been destroyed since.
    ko::lua::CLua* GetLua() const;
    // The held timer group; null when none is held or it has been removed since.
    const ko::core::CGroupTimer* GetTimer() const;

    CLuaThreadManager(const CLuaThreadManager&) = delete;
    CLuaThreadManager& operator=(const CLuaThreadManager&) = delete;

private:
    CLuaThreadManager() = default;

    // The scripts' state is theirs to drop at any time, and the group theirs to remove: both held by
    // checked handles.
    ko::misc::CLifeHandle<ko::lua::CLua> m_Lua;
    ko::misc::CLifeHandle<const ko::core::CGroupTimer> m_Timer;
    // "ManageThreads" was missing and reported: until it appears, look for it without a report.
    bool m_ManageMissing = false;
};

} // namespace qe
