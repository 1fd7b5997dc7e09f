#include "luaapi/GuiLuaApi.h"

#include "core/math/Color.h"
#include "graphics/images/Image.h"
#include "graphics/images/Texture.h"
#include "graphics/render/Renderer.h"
#include "graphics/text/Font.h"
#include "gui/BaseWindow.h"
#include "gui/Cursor.h"
#include "gui/KeyCodes.h"
#include "gui/Widget.h"
#include "gui/Window.h"
#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/LuaWidget.h"
#include "gui/widgets/ToolTipHelperWidget.h"
#include "lua/Declare.h"
#include "lua/GenericDeclarers.h"
#include "lua/Lua.h"

namespace ko::luaapi
{
namespace
{
using namespace ko::gui;
using misc::FloatVector;
using misc::IntVector;

// Adaptors where the Lua form differs from the native one.
CWidgetPtr GetDirectWidget(const CBaseWidget& widget, const StringA88& id)
{
    return widget.GetWidget(id, false);
}
CWidgetPtr GetWidgetIn(const CBaseWidget& widget, const StringA88& id, bool recursive)
{
    return widget.GetWidget(id, recursive);
}
StringA88 GetId(const CBaseWidget& widget)
{
    return widget.GetId();
}
int GetFlags(const CBaseWidget& widget)
{
    return widget.GetFlags();
}
bool RemoveRaw(CBaseWidget& widget, CWidget* child)
{
    return widget.RemoveWidget(child);
}
bool RemovePtr(CBaseWidget& widget, const CWidgetPtr& child)
{
    return widget.RemoveWidget(child);
}
// Buttons from scripts are numbers; one outside the three is no button at all.
bool ToButton(int button, CBaseWidget::MouseButtons& out)
{
    if (button < CBaseWidget::LeftButton || button > CBaseWidget::MiddleButton) return false;
    out = static_cast<CBaseWidget::MouseButtons>(button);
    return true;
}
bool OnMouseDown(CBaseWidget& widget, const IntVector& pos, int button, int modifiers, bool broadcast)
{
    CBaseWidget::MouseButtons b;
    return ToButton(button, b) && widget.OnMouseDown(pos, b, modifiers, broadcast);
}
bool OnMouseUp(CBaseWidget& widget, const IntVector& pos, int button, int modifiers, bool broadcast)
{
    CBaseWidget::MouseButtons b;
    return ToButton(button, b) && widget.OnMouseUp(pos, b, modifiers, broadcast);
}
bool OnMouseMove(CBaseWidget& widget, const IntVector& pos, int modifiers, bool broadcast)
{
    return widget.OnMouseMove(pos, modifiers, broadcast);
}
void OnChildAction(CBaseWidget& widget, const char* action, CWidget* sender)
{
    widget.OnChildAction(action ? action : "", sender);
}
void AddToolTip(CBaseWidget& widget, const std::u16string& text)
{
    widget.AddToolTip(text);
}
void Draw(CBaseWidget& widget, graphics::CRenderer* renderer)
{
    widget.Draw(renderer);
}
int GetAnchors(const CWidget& widget)
{
    return widget.GetAnchors();
}
void LayInFront(CWidget& widget, const CWidget& other)
{
    widget.LayInFront(other);
}
CBaseWidget* GetParentWidget(const CWidget& widget)
{
    return widget.GetParentWidget();
}
int DoModal(CBaseWindow& window, const CBaseWindowPtr& dialog)
{
    return window.DoModal(dialog);
}
CBaseWindowPtr GetChildWindow(const CBaseWindow& window)
{
    return window.GetChildWindow();
}
CBaseWindow* GetParentWindow(const CBaseWindow& window)
{
    return window.GetParentWindow();
}
CWindow* NewCWindow()
{
    return new CWindow();
}
CToolTipHelperWidget* NewCToolTipHelperWidget()
{
    return new CToolTipHelperWidget();
}
void SetLabelColor(CButtonWidget& button, int state, const graphics::Color& color)
{
    button.SetLabelColor(state, color);
}
int GetButtonState(const CButtonWidget& button)
{
    return button.GetButtonState();
}
void SetCursorKind(CCursor& cursor, int kind)
{
    cursor.SetCursor(kind);
}
CCursor* CursorInstance()
{
    return &CCursor::Instance();
}

mluabind::NamespaceDeclaration& KeyCodes()
{
    using mluabind::Constant;
    static const struct
    {
        const char* name;
        int value;
    } codes[] = {
        {"KO_NONE", KO_NONE},     {"KO_LEFT", KO_LEFT},     {"KO_RIGHT", KO_RIGHT},   {"KO_UP", KO_UP},
        {"KO_DOWN", KO_DOWN},     {"KO_HOME", KO_HOME},     {"KO_END", KO_END},       {"KO_PGUP", KO_PGUP},
        {"KO_PGDOWN", KO_PGDOWN}, {"KO_INSERT", KO_INSERT}, {"KO_DELETE", KO_DELETE}, {"KO_SPACE", KO_SPACE},
        {"KO_BACK", KO_BACK},     {"KO_RETURN", KO_RETURN}, {"KO_TAB", KO_TAB},       {"KO_ESC", KO_ESC},
        {"KO_F1", KO_F1},         {"KO_F2", KO_F2},         {"KO_F3", KO_F3},         {"KO_F4", KO_F4},
        {"KO_F5", KO_F5},         {"KO_F6", KO_F6},         {"KO_F7", KO_F7},         {"KO_F8", KO_F8},
        {"KO_F9", KO_F9},         {"KO_F10", KO_F10},       {"KO_F11", KO_F11},       {"KO_F12", KO_F12},
        {"KO_OEM_2", KO_OEM_2},
    };
    mluabind::NamespaceDeclaration& ns = mluabind::DeclareNamespace("");
    ns.AddConstant(Constant("JustifyLeft", int(JustifyLeft)))
        .AddConstant(Constant("JustifyCenterH", int(JustifyCenterH)))
        .AddConstant(Constant("JustifyRight", int(JustifyRight)))
        .AddConstant(Constant("JustifyTop", int(JustifyTop)))
        .AddConstant(Constant("JustifyCenterV", int(JustifyCenterV)))
        .AddConstant(Constant("JustifyBottom", int(JustifyBottom)));
    for (const auto& code : codes) ns.AddConstant(Constant(code.name, code.value));
    return ns;
}
} // namespace

void RegisterGuiLuaApi(ko::lua::CLua& state)
{
    using namespace mluabind;
    state.BeginRegistration();

    auto& cursor = Class<CCursor>("CCursor")
                       .Constant("CursorPointer", int(CCursor::CursorPointer))
                       .Constant("CursorHand", int(CCursor::CursorHand))
                       .Constant("CursorText", int(CCursor::CursorText))
                       .Constant("CursorHourglass", int(CCursor::CursorHourglass))
                       .Constant("CursorCustom", int(CCursor::CursorCustom))
                       .Constant("CursorNone", int(CCursor::CursorNone))
                       .Method("SetCursor", &SetCursorKind)
                       .Method("GetCursor", &CCursor::GetCursor)
                       .Method("SetCustomCursor", &CCursor::SetCustomCursor)
                       .Method("IsCustomCursorsEnabled", &CCursor::IsCustomCursorsEnabled)
                       .Method("EnableCustomCursors", &CCursor::EnableCustomCursors)
                       .Method("HideCursor", &CCursor::HideCursor)
                       .Method("IsHidden", &CCursor::IsHidden)
                       .Method("GetPosition", &CCursor::GetPosition);

    auto& baseWidget = Class<CBaseWidget>("CBaseWidget")
                           .Constant("FlagHidden", int(CBaseWidget::FlagHidden))
                           .Constant("FlagDisabled", int(CBaseWidget::FlagDisabled))
                           .Constant("FlagClipDraw", int(CBaseWidget::FlagClipDraw))
                           .Constant("FlagDead", int(CBaseWidget::FlagDead))
                           .Constant("FlagDrawFloatRect", int(CBaseWidget::FlagDrawFloatRect))
                           .Constant("LeftButton", int(CBaseWidget::LeftButton))
                           .Constant("RightButton", int(CBaseWidget::RightButton))
                           .Constant("MiddleButton", int(CBaseWidget::MiddleButton))
                           .Constant("ShiftPressed", int(CBaseWidget::ShiftPressed))
                           .Constant("ControlPressed", int(CBaseWidget::ControlPressed))
                           .Constant("AltPressed", int(CBaseWidget::AltPressed))
                           .Method("UpdateLayout", &CBaseWidget::UpdateLayout)
                           .Method("UpdateLayoutOffsets", &CBaseWidget::UpdateLayoutOffsets)
                           .Method("Update", &CBaseWidget::Update)
                           .Method("Draw", &Draw)
                           .Method("SetOffset", &CBaseWidget::SetOffset)
                           .Method("GetOffset", &CBaseWidget::GetOffset)
                           .Method("SetSize", &CBaseWidget::SetSize)
                           .Method("GetSize", &CBaseWidget::GetSize)
                           .Method("GetPreferredSize", &CBaseWidget::GetPreferredSize)
                           .Method("SetChildFocused", &CBaseWidget::SetChildFocused)
                           .Method("AddWidget", &CBaseWidget::AddWidget)
                           .Method("RemoveWidget", &RemoveRaw)
                           .Method("RemoveWidget", &RemovePtr)
                           .Method("RemoveAllWidgets", &CBaseWidget::RemoveAllWidgets)
                           .Method("GetWidget", &GetWidgetIn)
                           .Method("GetWidget", &GetDirectWidget)
                           .Method("LayChildWidgetInFront", &CBaseWidget::LayChildWidgetInFront)
                           .Method("GetId", &GetId)
                           .Method("GetFlags", &GetFlags)
                           .Method("AddFlags", &CBaseWidget::AddFlags)
                           .Method("RemFlags", &CBaseWidget::RemFlags)
                           .Method("SetFlags", &CBaseWidget::SetFlags)
                           .Method("AdaptPos", &CBaseWidget::AdaptPos)
                           .Method("OnChildAction", &OnChildAction)
                           .Method("OnMouseDown", &OnMouseDown)
                           .Method("OnMouseUp", &OnMouseUp)
                           .Method("AddToolTip", &AddToolTip);

    auto& widget = Class<CWidget>("CWidget")
                       .Base<CBaseWidget>()
                       .Constant("BroadcastOnChar", int(CWidget::BroadcastOnChar))
                       .Constant("BroadcastOnKeyDown", int(CWidget::BroadcastOnKeyDown))
                       .Constant("BroadcastOnKeyUp", int(CWidget::BroadcastOnKeyUp))
                       .Constant("BroadcastOnMouseMove", int(CWidget::BroadcastOnMouseMove))
                       .Constant("BroadcastOnMouseDrag", int(CWidget::BroadcastOnMouseDrag))
                       .Constant("BroadcastOnMouseDown", int(CWidget::BroadcastOnMouseDown))
                       .Constant("BroadcastOnMouseUp", int(CWidget::BroadcastOnMouseUp))
                       .Constant("BroadcastOnDoubleClick", int(CWidget::BroadcastOnDoubleClick))
                       .Constant("BroadcastOnMouseWheel", int(CWidget::BroadcastOnMouseWheel))
                       .Constant("AnchorLeft", int(CWidget::AnchorLeft))
                       .Constant("AnchorRight", int(CWidget::AnchorRight))
                       .Constant("AnchorTop", int(CWidget::AnchorTop))
                       .Constant("AnchorBottom", int(CWidget::AnchorBottom))
                       .Constant("LayerTop", int(CWidget::LayerTop))
                       .Constant("LayerAlwaysOnTop", -1)
                       .Constructor<const StringA88&, uint32_t, int>()
                       .Method("SetAnchors", &CWidget::SetAnchors)
                       .Method("GetAnchors", &GetAnchors)
                       .Method("GetBroadcastMask", &CWidget::GetBroadcastMask)
                       .Method("GetChildrenBroadcastMask", &CWidget::GetChildrenBroadcastMask)
                       .Method("GetLayer", &CWidget::GetLayer)
                       .Method("SetLayer", &CWidget::SetLayer)
                       .Method("IsFocused", &CWidget::IsFocused)
                       .Method("LayInFront", &LayInFront)
                       .Method("GetAbsPos", &CWidget::GetAbsPos)
                       .Method("GetParentWidget", &GetParentWidget);

    auto& baseWindow = Class<CBaseWindow>("CBaseWindow")
                           .Base<CBaseWidget>()
                           .Constructor<const StringA88&>()
                           .Method("DoModal", &DoModal)
                           .Method("EndModal", &CBaseWindow::EndModal)
                           .Method("AddChildWindow", &CBaseWindow::AddChildWindow)
                           .Method("RemoveChildWindow", &CBaseWindow::RemoveChildWindow)
                           .Method("GetAbsPos", &CBaseWindow::GetAbsPos)
                           .Method("GetParentWindow", &GetParentWindow)
                           .Method("GetChildWindow", &GetChildWindow)
                           .Method("OnMouseMove", &OnMouseMove);

    auto& window = Class<CWindow>("CWindow")
                       .Base<CBaseWindow>()
                       .Method("SetCanDrag", &CWindow::SetCanDrag)
                       .Method("IsCanDrag", &CWindow::IsCanDrag)
                       .Method("HideToolTip", &CWindow::HideToolTip)
                       .Method("SuperOnChar", &CWindow::SuperOnChar)
                       .Method("SuperOnKeyDown", &CWindow::SuperOnKeyDown)
                       .Method("SuperOnKeyUp", &CWindow::SuperOnKeyUp)
                       .Method("SuperOnMouseMove", &CWindow::SuperOnMouseMove)
                       .Method("SuperOnMouseDown", &CWindow::SuperOnMouseDown)
                       .Method("SuperOnMouseUp", &CWindow::SuperOnMouseUp)
                       .Method("SuperOnDoubleClick", &CWindow::SuperOnDoubleClick)
                       .Method("SuperOnMouseWheel", &CWindow::SuperOnMouseWheel)
                       .Method("SuperOnChildAction", &CWindow::SuperOnChildAction);
    i::CheckedDeclarer<CWindow>(window).Construct<&NewCWindow>();

    auto& label =
        Class<CLabelWidget>("CLabelWidget")
            .Base<CWidget>()
            .Constructor<>()
            .Constructor<const graphics::CFont*, const std::u16string&, const StringA88&, uint32_t, int>()
            .Method("ResizeToFitText", &CLabelWidget::ResizeToFitText)
            .Method("SetText", &CLabelWidget::SetText)
            .Method("GetText", &CLabelWidget::GetText)
            .Method("SetJustifications", &CLabelWidget::SetJustifications)
            .Method("SetFontScale", &CLabelWidget::SetFontScale)
            .Method("SetWordBreak", &CLabelWidget::SetWordBreak);

    auto& button =
        Class<CButtonWidget>("CButtonWidget")
            .Base<CWidget>()
            .Constant("StateNormal", int(CButtonWidget::StateNormal))
            .Constant("StateOver", int(CButtonWidget::StateOver))
            .Constant("StatePressed", int(CButtonWidget::StatePressed))
            .Constant("StateDisabled", int(CButtonWidget::StateDisabled))
            .Constructor<const graphics::CImage&, const CLabelWidgetPtr&, const StringA88&, uint32_t, int>()
            .Method("SetText", &CButtonWidget::SetText)
            .Method("GetText", &CButtonWidget::GetText)
            .Method("SetLabelColor", &SetLabelColor)
            .Method("GetButtonState", &GetButtonState)
            .Method("GetButtonStateInt", &CButtonWidget::GetButtonStateInt)
            .Method("DisableButton", &CButtonWidget::DisableButton)
            .Method("OnButtonPressed", &CButtonWidget::OnButtonPressed)
            .Method("OnMouseMove", &OnMouseMove);

    auto& luaWidget = Class<CLuaWidget>("CLuaWidget")
                          .Base<CWidget>()
                          .Constructor<const StringA88&, uint32_t, int>()
                          .Method("SetLua", &CLuaWidget::SetLua)
                          .Method("SetOverloadTable", &CLuaWidget::SetOverloadTable)
                          .Method("GetOverloadTable", &CLuaWidget::GetOverloadTable)
                          .Method("BaseDoUpdate", &CLuaWidget::BaseDoUpdate)
                          .Method("BaseDoDraw", &CLuaWidget::BaseDoDraw);

    auto& toolTip = Class<CToolTipHelperWidget>("CToolTipHelperWidget")
                        .Base<CWidget>()
                        .Method("StopShowToolTip", &CToolTipHelperWidget::StopShowToolTip);
    i::CheckedDeclarer<CToolTipHelperWidget>(toolTip).Construct<&NewCToolTipHelperWidget>();

    state.RegisterNamespace(DeclareNamespace("ko").AddNamespace(
        DeclareNamespace("gui")
            .AddNamespace(KeyCodes())
            .AddClass(cursor)
            .AddNamespace(DeclareNamespace("g_Cursor").AddFunction(Function("Instance", &CursorInstance)))
            .AddClass(baseWidget)
            .AddClass(DeclarePtrClass<CBaseWidget>("CBaseWidgetPtrT"))
            .AddClass(widget)
            .AddClass(DeclarePtrClass<CWidget>("CWidgetPtrT"))
            .AddClass(baseWindow)
            .AddClass(DeclarePtrClass<CBaseWindow>("CBaseWindowPtrT"))
            .AddClass(window)
            .AddClass(DeclarePtrClass<CWindow>("CWindowPtrT"))
            .AddClass(label)
            .AddClass(DeclarePtrClass<CLabelWidget>("CLabelWidgetPtrT"))
            .AddClass(button)
            .AddClass(DeclarePtrClass<CButtonWidget>("CButtonWidgetPtrT"))
            .AddClass(luaWidget)
            .AddClass(toolTip)
            .AddClass(DeclarePtrClass<CToolTipHelperWidget>("CToolTipHelperWidgetPtrT"))));
    state.EndRegistration();
}

} // namespace ko::luaapi
