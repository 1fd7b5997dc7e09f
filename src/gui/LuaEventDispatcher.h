// Hands a widget's events to Lua: the functions of an event table in a named Lua state, each addressed
// by the dotted name "<table>.<event>". Whether each event's function exists is looked up once and
// remembered until the table changes; a function removed after that still counts as called (reported
// once, answering false). The state is followed by its life token, so a destroyed state is never
// called, and pinned through each event's look-up and call.
#pragma once

#include "lua/host/Lua.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace ko::gui
{

class CLuaEventDispatcher
{
public:
    enum Event
    {
        EventOnChar,
        EventOnKeyDown,
        EventOnKeyUp,
        EventOnMouseMove,
        EventOnMouseDown,
        EventOnMouseUp,
        EventOnDoubleClick,
        EventOnMouseWheel,
        EventOnChildAction,
        EventDoDraw,
        EventDoUpdate,
        EventCount
    };
    static const char* EventName(Event event);
    // The longest dotted name a window's handler may have.
    static constexpr std::size_t MaxNameLength = 127;

    // Handler names longer than maxNameLength are refused (once logged) instead of being called.
    explicit CLuaEventDispatcher(std::size_t maxNameLength = MaxNameLength) : m_MaxNameLength(maxNameLength)
    {
    }

    void SetLua(lua::CLua* state);
    // The state while it lives, else null.
    lua::CLua* GetLua() const;
    // Forgets every look-up.
    void SetTable(const std::string& table);
    const std::string& GetTable() const { return m_Table; }

    // Whether the event's function exists (looked up at the first ask; one removed since still does).
    bool Has(Event event);
    // Calls the event's function with the arguments when it exists. called tells whether a function
    // ran (a Lua error counts as run, with the result false); the result is its boolean answer.
    template <typename R, typename... A> R Call(Event event, bool& called, const A&... args)
    {
        called = false;
        lua::CLua* state = GetLua();
        if (!state) return R();
        // From the look-up through the call: a script may drop the state at any step of it.
        const mluabind::CHost::Pin pin(state);
        if (!Has(event) || state->CloseAsked()) return R();
        // Its own copy: the handler may set another table during the call.
        const HandlerName name(m_Table, event);
        // Gone and reported already: asked quietly, so the log does not grow by a line a call.
        if (m_Cache[event] == Gone && !state->IsExist(name.c_str()))
        {
            called = true;
            return R();
        }
        mluabind::CHost::CallStatus status = mluabind::CHost::CallStatus::Called;
        if constexpr (std::is_void_v<R>)
        {
            state->template CallLuaFunction<void>(status, name.c_str(), args...);
            Called(event, name.c_str(), status, called);
        }
        else
        {
            R result = state->template CallLuaFunction<R>(status, name.c_str(), args...);
            Called(event, name.c_str(), status, called);
            return called ? result : R();
        }
    }

    // Calls a global function by name in the state, when there is a state.
    template <typename... A> void CallGlobal(const std::string& name, const A&... args)
    {
        if (lua::CLua* state = GetLua()) state->CallLuaFunction(name.c_str(), args...);
    }

private:
    // "<table>.<event>", made on the stack where it fits: events come every frame.
    class HandlerName
    {
    public:
        HandlerName(const std::string& table, Event event);
        HandlerName(const HandlerName&) = delete;
        HandlerName& operator=(const HandlerName&) = delete;
        const char* c_str() const { return m_Text; }
        std::size_t size() const { return m_Size; }

    private:
        char m_Short[160];
        std::string m_Long;
        const char* m_Text;
        std::size_t m_Size;
    };

    // After a call: a function found gone is marked so, and counts as called.
    void Called(Event event, const char* name, mluabind::CHost::CallStatus status, bool& called);

    std::size_t m_MaxNameLength;
    misc::CLifeHandle<lua::CLua> m_Lua;
    std::string m_Table;
    // 0 not looked up, 1 the function exists, -1 it does not, Gone it was removed after its look-up.
    static constexpr int8_t Gone = 2;
    int8_t m_Cache[EventCount] = {};
    bool m_LongNameLogged = false;
};

} // namespace ko::gui
