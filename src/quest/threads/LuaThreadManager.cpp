/*
 * Keeps one lazily created manager, which tests can replace, holding links to the Lua state and a
 * group timer. Each ManageThreads call runs the scripts' global ManageThreads function. Once a
 * call reports that the function does not exist, later calls check for it first and skip until it
 * appears.
 */
#include "quest/threads/LuaThreadManager.h"

#include "core/log/Log.h"
#include "core/time/TimeManager.h"
#include "lua/host/Lua.h"

namespace qe
{

namespace
{
std::unique_ptr<CLuaThreadManager>& Holder()
{
    static std::unique_ptr<CLuaThreadManager> holder;
    return holder;
}
} // namespace

CLuaThreadManager& CLuaThreadManager::Instance()
{
    std::unique_ptr<CLuaThreadManager>& holder = Holder();
    // Made on first use; after ResetForTests the next call makes a fresh one.
    if (!holder) holder.reset(new CLuaThreadManager());
    return *holder;
}

void CLuaThreadManager::ResetForTests()
{
    Holder().reset();
}

void CLuaThreadManager::SetLua(ko::lua::CLua& lua)
{
    // Clearing first also resets the missing flag, so a new state is called again.
    Clear();
    m_Lua.Reset(&lua);
}

void CLuaThreadManager::Clear()
{
    m_Lua.Reset();
    m_ManageMissing = false;
}

void CLuaThreadManager::SetTimer(const ko::core::CGroupTimer* group)
{
    m_Timer.Reset(group);
}

ko::lua::CLua* CLuaThreadManager::GetLua() const
{
    return m_Lua.Get();
}

const ko::core::CGroupTimer* CLuaThreadManager::GetTimer() const
{
    return m_Timer.Get();
}

float CLuaThreadManager::GetElapsedTime() const
{
    const ko::core::CGroupTimer* group = GetTimer();
    // With no timer, elapsed time reads 0.
    return group ? float(group->GetTime()) : 0.0f;
}

void CLuaThreadManager::Error(const std::string& text)
{
    message::ShowA("Lua Error", text.c_str());
}

void CLuaThreadManager::ManageThreads()
{
    ko::lua::CLua* lua = GetLua();
    if (!lua) return;
    // The look-up and the call are one use: a script may drop the state between them.
    const mluabind::CHost::Pin pin(lua);
    if (m_ManageMissing)
    {
        // While the function is known to be missing, only its existence is checked each call.
        if (!lua->IsExist("ManageThreads")) return;
        m_ManageMissing = false;
    }
    mluabind::CHost::CallStatus status;
    lua->CallLuaFunction(status, "ManageThreads");
    // Only a missing function sets the flag; other failures leave it clear.
    if (status == mluabind::CHost::CallStatus::NoFunction) m_ManageMissing = true;
}

} // namespace qe
