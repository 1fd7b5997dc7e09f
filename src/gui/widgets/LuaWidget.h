// A widget whose behaviour is written in Lua: each input event, child action, drawing and update is
// first offered to a function of a Lua table (its overload table) in a named Lua state, and the
// built-in behaviour runs unless the function answers true. Its "Load" function runs after each load.
#pragma once

#include "gui/LuaEventDispatcher.h"
#include "gui/Widget.h"

#include <cstddef>
#include <string>

namespace ko::gui
{

class CLuaWidget : public CWidget
{
public:
    // Handler names ("<table>.OnChildAction", ...) are at most 131 characters, so a table name may have
    // at most 117; a longer one is refused.
    static constexpr std::size_t MaxTableLength = 117;

    CLuaWidget() : CLuaWidget(StringA88(), LayerTop, 0) {}
    CLuaWidget(const StringA88& id, uint32_t layer, int broadcastMask);
    ~CLuaWidget() override;

    void OnChildAction(const char* action, CWidget* sender) override;
    bool OnChar(char16_t ch, int modifiers, int keyData, bool broadcast) override;
    bool OnKeyDown(int key, int modifiers, int keyData, bool broadcast) override;
    bool OnKeyUp(int key, int modifiers, int keyData, bool broadcast) override;
    bool OnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnDoubleClick(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseWheel(const misc::IntVector& pos, int steps, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoDraw(graphics::CRenderer* renderer) override;
    void DoUpdate() override;

    // The state registered under name (none when there is no such state); forgets every look-up.
    void SetLua(const std::string& name);
    // The table's "__CreateInstance" is called (there must be one while a state is set) and a name it
    // returns replaces the given one, so a class table can make one instance table per widget.
    void SetOverloadTable(const std::string& name);
    const char* GetOverloadTable() const { return m_Events.GetTable().c_str(); }
    // The state while it lives.
    lua::CLua* GetLua() const { return m_Events.GetLua(); }
    // The built-in drawing (children and debug outline) and update, for handlers that want them too.
    void BaseDoDraw(graphics::CRenderer* renderer) const;
    void BaseDoUpdate();

private:
    // Takes name as the table, or refuses an over-long one: the widget then calls no handler.
    bool TakeTable(const std::string& name);

    CLuaEventDispatcher m_Events{MaxTableLength + 14};
};

typedef boost::intrusive_ptr<CLuaWidget> CLuaWidgetPtr;

} // namespace ko::gui
