#include "gui/LuaEventDispatcher.h"

#include "core/log/Log.h"

#include <algorithm>

namespace ko::gui
{

const char* CLuaEventDispatcher::EventName(Event event)
{
    static const char* const names[EventCount] = {
        "OnChar",        "OnKeyDown",    "OnKeyUp",       "OnMouseMove", "OnMouseDown", "OnMouseUp",
        "OnDoubleClick", "OnMouseWheel", "OnChildAction", "DoDraw",      "DoUpdate",
    };
    return names[event];
}

void CLuaEventDispatcher::SetLua(lua::CLua* state)
{
    m_Lua = state;
    m_Life = state ? state->GetLifeToken() : std::weak_ptr<const void>();
}

lua::CLua* CLuaEventDispatcher::GetLua() const
{
    return m_Lua && !m_Life.expired() ? m_Lua : nullptr;
}

void CLuaEventDispatcher::SetTable(const std::string& table)
{
    m_Table = table;
    std::fill(std::begin(m_Cache), std::end(m_Cache), int8_t(0));
    m_LongNameLogged = false;
}

bool CLuaEventDispatcher::Has(Event event)
{
    lua::CLua* state = GetLua();
    if (!state || m_Table.empty()) return false;
    if (m_Cache[event] == 0)
    {
        const std::string name = m_Table + "." + EventName(event);
        if (name.size() > m_MaxNameLength)
        {
            if (!m_LongNameLogged)
                CLog::Instance().Print("gui", LogError,
                                       "event table \"%s\": handler names longer than %u characters are "
                                       "not called",
                                       m_Table.c_str(), unsigned(m_MaxNameLength));
            m_LongNameLogged = true;
            m_Cache[event] = -1;
        }
        else
            m_Cache[event] = state->IsExist(name.c_str()) ? 1 : -1;
    }
    return m_Cache[event] > 0;
}

void CLuaEventDispatcher::Called(Event event, const std::string& name, mluabind::CHost::CallStatus status,
                                 bool& called)
{
    called = true;
    // The handler may have set another table meanwhile; its look-ups are not touched.
    if (status == mluabind::CHost::CallStatus::NoFunction && name == m_Table + "." + EventName(event))
        m_Cache[event] = Gone;
}

} // namespace ko::gui
