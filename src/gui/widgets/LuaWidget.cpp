/*
 * Wraps a CLuaEventDispatcher that holds a Lua state and the name of a table. Each event override
 * first asks the dispatcher to call the table's matching function, and CWidget's handling runs
 * only when that call does not return true. Load applies the base settings, picks the state and
 * table, then calls the table's Load with the widget and its settings groups. A state must be set
 * before SetOverloadTable for __CreateInstance to be called.
 */
#include "gui/widgets/LuaWidget.h"

#include "core/log/Log.h"
#include "core/settings/SettingsGroup.h"
#include "graphics/render/Renderer.h"
#include "gui/SelfHold.h"
#include "gui/WidgetLoading.h"

namespace ko::gui
{

using misc::IntVector;
typedef CLuaEventDispatcher Ev;

CLuaWidget::CLuaWidget(const StringA88& id, uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask)
{
}

CLuaWidget::~CLuaWidget() = default;

// ---- state and table -------------------------------------------------------------------------------

void CLuaWidget::SetLua(const std::string& name)
{
    m_Events.SetLua(lua::CLua::GetLua(name));
    // The current table name is set again on the new state, so a table chosen before SetLua stays
    // chosen.
    const std::string table = m_Events.GetTable();
    m_Events.SetTable(table);
}

bool CLuaWidget::TakeTable(const std::string& name)
{
    // A name of exactly 117 characters is taken; at 118 the table is emptied, so the old table is
    // not kept either.
    if (name.size() <= MaxTableLength)
    {
        m_Events.SetTable(name);
        return true;
    }
    CLog::Instance().Print(
        "gui", LogError,
        "lua widget \"%s\": overload table \"%s\" is longer than %u characters; refused, no "
        "handlers are called",
        GetId().c_str(), name.c_str(), unsigned(MaxTableLength));
    m_Events.SetTable(std::string());
    return false;
}

void CLuaWidget::SetOverloadTable(const std::string& name)
{
    CSelfHold hold(this);
    // A refused name stops here, before any Lua call.
    if (!TakeTable(name)) return;
    lua::CLua* state = m_Events.GetLua();
    if (!state) return;
    // Called without asking first: a missing function is reported by the call itself.
    const std::string instance = state->CallLuaFunction<std::string>((name + ".__CreateInstance").c_str());
    // An empty answer keeps the given table; a returned name goes through the same length check,
    // and if refused leaves the widget with no table.
    if (!instance.empty()) TakeTable(instance);
}

// ---- loading ---------------------------------------------------------------------------------------

void CLuaWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    // Base loading runs first, so the widget's own settings are in place when the Lua Load runs.
    CWidget::Load(element, templates);
    const std::string& luaName = element.GetValue(StringA88("lua"));
    if (!luaName.empty())
    {
        SetLua(luaName);
        // The state changes only when the lua key is given; without it the state set earlier is
        // kept.
        if (!GetLua()) WarnOnce("lua", luaName, "names no Lua state; no handlers are called");
    }
    const std::string& table = element.GetValue(StringA88("lua_overload_table"));
    // An empty key keeps the current table, so a reload without it does not call __CreateInstance
    // again.
    if (!table.empty()) SetOverloadTable(table);

    // Looked up on every load: a table may gain its "Load" at any time.
    lua::CLua* state = GetLua();
    if (!state || m_Events.GetTable().empty()) return;
    // The look-up, the class check and the call are one use: the look-up may drop the state.
    const mluabind::CHost::Pin pin(state);
    const std::string name = m_Events.GetTable() + ".Load";
    // A table without Load is skipped without a report.
    if (!state->IsExist(name.c_str())) return;
    // The groups go as objects of their Lua class; a state that does not declare it gets nil, not an
    // error report on every load.
    const bool declared = state->FindClassByType(mluabind::i::KeyOf<core::CSettingsGroup>()) != nullptr;
    state->CallLuaFunction(name.c_str(), this, declared ? &element : nullptr,
                           declared ? &templates : nullptr);
}

// ---- events ----------------------------------------------------------------------------------------

void CLuaWidget::OnChildAction(const char* action, CWidget* sender)
{
    CSelfHold hold(this);
    bool called = false;
    // A handler that answers true replaces the base handling; otherwise CWidget's runs after it.
    if (m_Events.Call<bool>(Ev::EventOnChildAction, called, this, action, sender)) return;
    CWidget::OnChildAction(action, sender);
}

bool CLuaWidget::OnChar(char16_t ch, int modifiers, int keyData, bool broadcast)
{
    CSelfHold hold(this);
    bool called = false;
    // The character goes to Lua as an int; the || runs the base handler only when the Lua call
    // does not answer true.
    return m_Events.Call<bool>(Ev::EventOnChar, called, this, int(ch), modifiers, keyData, broadcast) ||
           CWidget::OnChar(ch, modifiers, keyData, broadcast);
}

bool CLuaWidget::OnKeyDown(int key, int modifiers, int keyData, bool broadcast)
{
    CSelfHold hold(this);
    bool called = false;
    return m_Events.Call<bool>(Ev::EventOnKeyDown, called, this, key, modifiers, keyData, broadcast) ||
           CWidget::OnKeyDown(key, modifiers, keyData, broadcast);
}

bool CLuaWidget::OnKeyUp(int key, int modifiers, int keyData, bool broadcast)
{
    CSelfHold hold(this);
    bool called = false;
    return m_Events.Call<bool>(Ev::EventOnKeyUp, called, this, key, modifiers, keyData, broadcast) ||
           CWidget::OnKeyUp(key, modifiers, keyData, broadcast);
}

bool CLuaWidget::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    bool called = false;
    return m_Events.Call<bool>(Ev::EventOnMouseMove, called, this, pos, modifiers, broadcast) ||
           CWidget::OnMouseMove(pos, modifiers, broadcast);
}

bool CLuaWidget::OnMouseDown(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    bool called = false;
    // The button goes to Lua as an int.
    return m_Events.Call<bool>(Ev::EventOnMouseDown, called, this, pos, int(button), modifiers, broadcast) ||
           CWidget::OnMouseDown(pos, button, modifiers, broadcast);
}

bool CLuaWidget::OnMouseUp(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    bool called = false;
    return m_Events.Call<bool>(Ev::EventOnMouseUp, called, this, pos, int(button), modifiers, broadcast) ||
           CWidget::OnMouseUp(pos, button, modifiers, broadcast);
}

bool CLuaWidget::OnDoubleClick(const IntVector& pos, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    bool called = false;
    return m_Events.Call<bool>(Ev::EventOnDoubleClick, called, this, pos, modifiers, broadcast) ||
           CWidget::OnDoubleClick(pos, modifiers, broadcast);
}

bool CLuaWidget::OnMouseWheel(const IntVector& pos, int steps, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    bool called = false;
    return m_Events.Call<bool>(Ev::EventOnMouseWheel, called, this, pos, steps, modifiers, broadcast) ||
           CWidget::OnMouseWheel(pos, steps, modifiers, broadcast);
}

// ---- frame -----------------------------------------------------------------------------------------

void CLuaWidget::DoDraw(graphics::CRenderer* renderer)
{
    CSelfHold hold(this);
    bool called = false;
    // A DoDraw handler that answers true draws nothing else unless it calls BaseDoDraw itself.
    if (m_Events.Call<bool>(Ev::EventDoDraw, called, this, renderer)) return;
    CWidget::DoDraw(renderer);
}

void CLuaWidget::DoUpdate()
{
    CSelfHold hold(this);
    bool called = false;
    if (m_Events.Call<bool>(Ev::EventDoUpdate, called, this)) return;
    CWidget::DoUpdate();
}

void CLuaWidget::BaseDoDraw(graphics::CRenderer* renderer) const
{
    // Scripts may pass nil.
    if (!renderer) return;
    // The qualified call skips this class's DoDraw, so a handler that calls it from its own DoDraw
    // does not reach Lua again.
    const_cast<CLuaWidget*>(this)->CWidget::DoDraw(renderer);
}

void CLuaWidget::BaseDoUpdate()
{
    // Qualified for the same reason: calling DoUpdate here would reach the DoUpdate handler again.
    CWidget::DoUpdate();
}

} // namespace ko::gui
