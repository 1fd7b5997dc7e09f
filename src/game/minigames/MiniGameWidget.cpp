/*
 * A widget whose behaviour comes from Lua. Load looks up a Lua state by name and calls an on-load
 * function. Later, updates, layout queries, child actions and input events go to functions named
 * by m_Group plus a handler name. Input handlers answer through HandlerAnswer, read by a
 * specialisation of the binder's Arg: true or a non-zero number means handled, and otherwise
 * CWidget gets the event. Each call into Lua holds the widget with CSelfHold.
 */
#include "game/minigames/MiniGameWidget.h"

#include "core/settings/SettingsGroup.h"
#include "gui/SelfHold.h"
#include "gui/WidgetFactory.h"
#include "lua/host/Lua.h"

#include <algorithm>

namespace kominigames
{
namespace
{
// A handler's answer as the widget reads it: true only for true (or a number not 0). Nothing returned
// is a plain "not handled", so it is taken without a report.
struct HandlerAnswer
{
    // Nil and no value keep this default, so the event passes on to CWidget.
    bool handled = false;
};
} // namespace
} // namespace kominigames

namespace mluabind::i
{
template <> struct Arg<kominigames::HandlerAnswer>
{
    static int Cost(CHost*, lua_State* L, int index, bool)
    {
        const int t = lua_type(L, index);
        // Only nil, none, boolean and number match, at cost 1. Any other type, such as a string,
        // is NoMatch.
        return t == LUA_TNIL || t == LUA_TNONE || t == LUA_TBOOLEAN || t == LUA_TNUMBER ? 1 : NoMatch;
    }
    static kominigames::HandlerAnswer Get(CHost*, lua_State* L, int index)
    {
        const int t = lua_type(L, index);
        if (t == LUA_TBOOLEAN) return {lua_toboolean(L, index) != 0};
        // A number counts by its value: 0 gives false and 2 gives true.
        if (t == LUA_TNUMBER) return {lua_tonumber(L, index) != 0};
        return {};
    }
    // Messages name the type "bool", and the note adds that nil is accepted as well.
    static void Name(CHost*, std::string& out) { out += "bool"; }
    static void Note(CHost*, std::string& out) { out += "bool or nil"; }
};
} // namespace mluabind::i

namespace kominigames
{

using ko::misc::FloatVector;
using ko::misc::IntVector;

// An empty id, on the top layer.
CMiniGameWidget::CMiniGameWidget() : CWidget(StringA88(), LayerTop, 0) {}

// The UTF-16 id is narrowed to ANSI for StringA88.
CMiniGameWidget::CMiniGameWidget(const std::u16string& id)
    : CWidget(StringA88(ko::WideToAnsi(id).c_str()), LayerTop, 0)
{
}

CMiniGameWidget::~CMiniGameWidget() = default;

ko::lua::CLua* CMiniGameWidget::GetLua() const
{
    // Null when no state is held.
    return m_Lua.Get();
}

template <class... A> bool CMiniGameWidget::Ask(const std::string& handler, const A&... args)
{
    ko::lua::CLua* lua = GetLua();
    // With no state or no handler name, the event is not handled and the caller falls back to
    // CWidget.
    if (!lua || handler.empty()) return false;
    const ko::gui::CSelfHold hold(this);
    CMiniGameWidget* self = this;
    // The function name is the group plus the handler: group "mg." and handler "OnKeyDown" give
    // "mg.OnKeyDown". The widget itself is passed first, followed by the event's arguments.
    return lua->CallLuaFunction<HandlerAnswer>((m_Group + handler).c_str(), self, args...).handled;
}

void CMiniGameWidget::Load(const ko::core::CSettingsGroup& element, const ko::core::CSettingsGroup& templates)
{
    const ko::gui::CLoadHold hold(this, element, templates);
    CWidget::Load(element, templates);
    // When the key is absent, the group keeps its earlier value.
    if (element.IsValue(StringA88("script_name_group")))
        m_Group = element.GetValue(StringA88("script_name_group"));
    // The group is read first, and then the state named by "lua" and the on-load function are set.
    SetOnLoadScriptName(element.GetValue(StringA88("on_load_script")), element.GetValue(StringA88("lua")));
}

void CMiniGameWidget::SetOnLoadScriptName(const std::string& name, const std::string& luaStateName)
{
    m_OnLoad = name;
    ko::lua::CLua* held = GetLua();
    // The held state is kept when its id already matches, so only a different name triggers a new
    // look-up.
    if (!held || held->GetId() != luaStateName)
    {
        m_Lua.Reset(ko::lua::CLua::GetLua(luaStateName));
    }
    ko::lua::CLua* lua = GetLua();
    if (!lua || name.empty()) return;
    const ko::gui::CSelfHold hold(this);
    CMiniGameWidget* self = this;
    // The on-load name is called as given, without the m_Group prefix.
    lua->CallLuaFunction(name.c_str(), self);
}

std::string CMiniGameWidget::GetLuaTableName() const
{
    // Drops the last character: "mg." gives "mg". A group shorter than two characters comes back
    // unchanged, so "a" gives "a".
    if (m_Group.size() < 2) return m_Group;
    return m_Group.substr(0, m_Group.size() - 1);
}

void CMiniGameWidget::OnEndGame()
{
    const ko::gui::CSelfHold hold(this);
    // The end of the game is reported to the parent as the child action "end_game".
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("end_game", this);
}

FloatVector CMiniGameWidget::GetPreferredSize() const
{
    FloatVector size = CWidget::GetPreferredSize();
    ko::lua::CLua* lua = GetLua();
    if (!lua || m_OnPreferredSize.empty()) return size;
    // A layout asks through a plain pointer: the handler, or a look-up before it, may drop the last holder.
    const ko::gui::CSelfHold hold(const_cast<CMiniGameWidget*>(this));
    const CMiniGameWidget* self = this;
    const FloatVector asked = lua->CallLuaFunction<FloatVector>((m_Group + m_OnPreferredSize).c_str(), self);
    // The larger size wins on each axis: a base of 100x50 and a handler answer of 80x60 give
    // 100x60.
    return FloatVector(std::max(size.x, asked.x), std::max(size.y, asked.y));
}

void CMiniGameWidget::OnChildAction(const char* action, CWidget* sender)
{
    const ko::gui::CSelfHold hold(this);
    if (ko::lua::CLua* lua = GetLua())
        if (!m_OnChildAction.empty())
        {
            CMiniGameWidget* self = this;
            // A null action reaches Lua as "". The Lua handler runs first, and then the base class
            // always runs too.
            lua->CallLuaFunction((m_Group + m_OnChildAction).c_str(), self, action ? action : "", sender);
        }
    CWidget::OnChildAction(action, sender);
}

bool CMiniGameWidget::OnChar(char16_t ch, int modifiers, int keyData, bool broadcast)
{
    const ko::gui::CSelfHold hold(this);
    // The || short-circuits, so CWidget sees the character only when Lua did not handle it. The
    // char16_t is passed as an int.
    return Ask(m_OnChar, int(ch), modifiers, keyData, broadcast) ||
           CWidget::OnChar(ch, modifiers, keyData, broadcast);
}

bool CMiniGameWidget::OnKeyDown(int key, int modifiers, int keyData, bool broadcast)
{
    const ko::gui::CSelfHold hold(this);
    return Ask(m_OnKeyDown, key, modifiers, keyData, broadcast) ||
           CWidget::OnKeyDown(key, modifiers, keyData, broadcast);
}

bool CMiniGameWidget::OnKeyUp(int key, int modifiers, int keyData, bool broadcast)
{
    const ko::gui::CSelfHold hold(this);
    return Ask(m_OnKeyUp, key, modifiers, keyData, broadcast) ||
           CWidget::OnKeyUp(key, modifiers, keyData, broadcast);
}

bool CMiniGameWidget::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    const ko::gui::CSelfHold hold(this);
    return Ask(m_OnMouseMove, pos, modifiers, broadcast) || CWidget::OnMouseMove(pos, modifiers, broadcast);
}

bool CMiniGameWidget::OnMouseDown(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    const ko::gui::CSelfHold hold(this);
    // The button is passed to Lua as an int.
    return Ask(m_OnMouseDown, pos, int(button), modifiers, broadcast) ||
           CWidget::OnMouseDown(pos, button, modifiers, broadcast);
}

bool CMiniGameWidget::OnMouseUp(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    const ko::gui::CSelfHold hold(this);
    return Ask(m_OnMouseUp, pos, int(button), modifiers, broadcast) ||
           CWidget::OnMouseUp(pos, button, modifiers, broadcast);
}

bool CMiniGameWidget::OnDoubleClick(const IntVector& pos, int modifiers, bool broadcast)
{
    const ko::gui::CSelfHold hold(this);
    return Ask(m_OnDoubleClick, pos, modifiers, broadcast) ||
           CWidget::OnDoubleClick(pos, modifiers, broadcast);
}

bool CMiniGameWidget::OnMouseWheel(const IntVector& pos, int steps, int modifiers, bool broadcast)
{
    const ko::gui::CSelfHold hold(this);
    return Ask(m_OnMouseWheel, pos, steps, modifiers, broadcast) ||
           CWidget::OnMouseWheel(pos, steps, modifiers, broadcast);
}

void CMiniGameWidget::DoUpdate()
{
    ko::lua::CLua* lua = GetLua();
    if (!lua || m_OnUpdate.empty()) return;
    const ko::gui::CSelfHold hold(this);
    CMiniGameWidget* self = this;
    // Runs only the Lua update function.
    lua->CallLuaFunction((m_Group + m_OnUpdate).c_str(), self);
}

void RegisterMiniGameWidget()
{
    // Lets settings create this widget under the type name "minigame_widget".
    ko::gui::WidgetFactory::Instance().Register(StringA88("minigame_widget"),
                                                &ko::gui::CreateWidget<CMiniGameWidget>);
}

} // namespace kominigames
