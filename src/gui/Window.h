// The window every screen and dialog is made of: loaded from a window element and its window template,
// with a stretchable background, a tool-tip box, dragging, opening and closing sounds and effects, and
// its input, drawing and updating handed to a table of Lua functions (or its child actions to one Lua
// function).
#pragma once

#include "core/text/String.h"
#include "gui/BaseWindow.h"
#include "gui/Insets.h"
#include "gui/LuaEventDispatcher.h"

#include <string>

namespace ko::graphics
{
class CImage;
}

namespace ko::gui
{

class CImageWidget;
class CLabelWidget;
typedef boost::intrusive_ptr<CImageWidget> CImageWidgetPtr;
typedef boost::intrusive_ptr<CLabelWidget> CLabelWidgetPtr;

class CWindow : public CBaseWindow
{
public:
    CWindow();
    CWindow(const graphics::CImage& background, const StringA88& id);
    ~CWindow() override;

    void SetSize(float width, float height) override;
    misc::FloatVector GetPreferredSize() const override;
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
    void AddChildWindow(const CBaseWindowPtr& window) override { CBaseWindow::AddChildWindow(window); }
    void RemoveChildWindow() override { CBaseWindow::RemoveChildWindow(); }
    void OnOpen() override;
    bool OnClose() override;

    // Lua: the state (by its registered name) and the event table; setting the table forgets every
    // look-up of its functions.
    void SetLua(lua::CLua* state) { m_Events.SetLua(state); }
    lua::CLua* GetLua() const { return m_Events.GetLua(); }
    void SetLuaTable(const std::string& table) { m_Events.SetTable(table); }
    const std::string& GetLuaTable() const { return m_Events.GetTable(); }
    void SetActionScript(const std::string& name) { m_ActionScript = name; }
    const std::string& GetActionScript() const { return m_ActionScript; }

    void SetCanDrag(bool moveable) { m_Moveable = moveable; }
    bool IsCanDrag() const { return m_Moveable; }
    bool IsDragging() const { return m_Dragging; }

    // The tool-tip box with its top centre at position (window space), kept inside the window.
    void ShowToolTip(const misc::IntVector& position, const std::u16string& text);
    void HideToolTip();

    const CImageWidgetPtr& GetBackground() const { return m_Background; }
    const CLabelWidgetPtr& GetToolTipLabel() const { return m_ToolTipLabel; }
    const CImageWidgetPtr& GetToolTipBackground() const { return m_ToolTipBackground; }
    const std::u16string& GetShowEffect() const { return m_ShowEffect; }
    const std::u16string& GetHideEffect() const { return m_HideEffect; }
    const StringA88& GetOpenSound() const { return m_OpenSound; }
    const StringA88& GetCloseSound() const { return m_CloseSound; }
    const misc::IntVector& GetTileStep() const { return m_TileStep; }

    // The base window's behaviour, bypassing the Lua dispatch and dragging (Lua's "Super" calls).
    bool SuperOnChar(int ch, int modifiers, int keyData, bool broadcast);
    bool SuperOnKeyDown(int key, int modifiers, int keyData, bool broadcast);
    bool SuperOnKeyUp(int key, int modifiers, int keyData, bool broadcast);
    bool SuperOnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast);
    bool SuperOnMouseDown(const misc::IntVector& pos, int button, int modifiers, bool broadcast);
    bool SuperOnMouseUp(const misc::IntVector& pos, int button, int modifiers, bool broadcast);
    bool SuperOnDoubleClick(const misc::IntVector& pos, int modifiers, bool broadcast);
    bool SuperOnMouseWheel(const misc::IntVector& pos, int steps, int modifiers, bool broadcast);
    void SuperOnChildAction(const char* action, CWidget* sender);

private:
    void SetBackground(const CImageWidgetPtr& background);
    // The tool-tip rectangle (x, y, width, height) with the tool-tip insets applied when a tool-tip
    // background exists.
    misc::IntRect ToolTipBox(const misc::FloatVector& offset, const misc::FloatVector& size) const;
    void StartEffect(std::u16string& name);

    CLuaEventDispatcher m_Events;
    std::string m_ActionScript;
    CImageWidgetPtr m_Background;
    CImageWidgetPtr m_ToolTipBackground;
    IntInsets m_ToolTipInsets;
    CLabelWidgetPtr m_ToolTipLabel;
    bool m_Moveable = true;
    bool m_Dragging = false;
    misc::FloatVector m_DragAnchor;
    std::u16string m_ShowEffect;
    std::u16string m_HideEffect;
    std::string m_EffectsFile; // where the two effects were named
    StringA88 m_OpenSound;
    StringA88 m_CloseSound;
    misc::IntVector m_TileStep;
    bool m_TileRounding = false;
};

typedef boost::intrusive_ptr<CWindow> CWindowPtr;

} // namespace ko::gui
