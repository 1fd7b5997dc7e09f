// The event functor a tree widget gets from its Lua method SetEventHandler: it calls the named Lua
// function of a state with (tree, event, node, other node) and answers its boolean result.
#pragma once

#include "lua/host/Lua.h"

#include <memory>
#include <string>

namespace ko
{
namespace lua
{

template <typename Tree, typename Node> class LuaTreeEventHandler
{
public:
    // The name is copied: the script's string may be collected long before the tree reports.
    LuaTreeEventHandler(const char* name, CLua& state) : m_Name(name ? name : ""), m_State(&state) {}

    // False after any failure, and without calling anything once the state is gone.
    template <typename Event> bool operator()(Tree& tree, Event event, Node& node, Node* other) const
    {
        CLua* state = m_State.Get();
        if (!state) return false;
        return state->template CallLuaFunction<bool>(m_Name.c_str(), &tree, static_cast<int>(event), &node,
                                                     other);
    }

    const std::string& GetFunctionName() const { return m_Name; }

private:
    std::string m_Name;
    misc::CLifeHandle<CLua> m_State;
};

} // namespace lua
} // namespace ko
