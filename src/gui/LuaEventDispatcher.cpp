/*
 * Names the Lua functions that handle widget events and remembers, per event, whether the current
 * table has one. Has builds "<table>.<event>" with HandlerName, refuses names over the length
 * limit and caches the look-up. Called marks an event Gone when its function had vanished by call
 * time, and SetTable clears the cache.
 */
#include "gui/LuaEventDispatcher.h"

#include "core/log/Log.h"

#include <algorithm>
#include <cstring>

namespace ko::gui
{

const char* CLuaEventDispatcher::EventName(Event event)
{
    // Entries follow the Event enum's order, and EventCount sizes the array.
    static const char* const names[EventCount] = {
        "OnChar",        "OnKeyDown",    "OnKeyUp",       "OnMouseMove", "OnMouseDown", "OnMouseUp",
        "OnDoubleClick", "OnMouseWheel", "OnChildAction", "DoDraw",      "DoUpdate",
    };
    return names[event];
}

CLuaEventDispatcher::HandlerName::HandlerName(const std::string& table, Event event)
{
    const char* eventName = EventName(event);
    const std::size_t eventLength = std::strlen(eventName);
    m_Size = table.size() + 1 + eventLength;
    char* out = m_Short;
    // The name plus its terminator needs m_Size+1 bytes, hence >=; longer names go into the
    // string.
    if (m_Size >= sizeof m_Short)
    {
        m_Long.resize(m_Size);
        out = m_Long.data();
    }
    std::memcpy(out, table.data(), table.size());
    out[table.size()] = '.';
    std::memcpy(out + table.size() + 1, eventName, eventLength + 1);
    m_Text = out;
}

void CLuaEventDispatcher::SetLua(lua::CLua* state)
{
    m_Lua.Reset(state);
}

lua::CLua* CLuaEventDispatcher::GetLua() const
{
    return m_Lua.Get();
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
    // With no state or no table the answer is false and the cache is untouched, so the look-up
    // happens once both are set.
    if (!state || m_Table.empty()) return false;
    if (m_Cache[event] == 0)
    {
        const HandlerName name(m_Table, event);
        if (name.size() > m_MaxNameLength)
        {
            if (!m_LongNameLogged)
                CLog::Instance().Print("gui", LogError,
                                       "event table \"%s\": handler names longer than %u characters are "
                                       "not called",
                                       m_Table.c_str(), unsigned(m_MaxNameLength));
            // The error is logged once per table, and each event whose name is too long is cached
            // as missing.
            m_LongNameLogged = true;
            m_Cache[event] = -1;
        }
        else
            m_Cache[event] = state->IsExist(name.c_str()) ? 1 : -1;
    }
    return m_Cache[event] > 0;
}

void CLuaEventDispatcher::Called(Event event, const char* name, mluabind::CHost::CallStatus status,
                                 bool& called)
{
    called = true;
    // The handler may have set another table meanwhile; its look-ups are not touched.
    if (status == mluabind::CHost::CallStatus::NoFunction &&
        std::strcmp(name, HandlerName(m_Table, event).c_str()) == 0)
        m_Cache[event] = Gone;
}

} // namespace ko::gui
