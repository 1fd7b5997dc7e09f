/*
 * Builds the Lua table ko.gui for one CLua state. RegisterGuiLuaApi opens a registration on the
 * state and declares the cursor, effect, widget-manager, widget and window classes. It then
 * gathers them with the insets, the key and justification constants and the pointer and iterator
 * classes into a "gui" namespace, lets AddStandardWidgetClasses append the standard widgets, and
 * registers the result under "ko" before closing the registration. The free functions in the
 * anonymous namespace are adapters bound as Lua methods or constructors: they pick one C++
 * overload, take self explicitly, turn a nil string into an empty one, cast away const where a
 * member needs it, or reach a static through an instance.
 */
#include "luaapi/GuiLuaApi.h"

#include "core/math/Color.h"
#include "core/settings/SettingsGroup.h"
#include "core/time/GroupTimer.h"
#include "graphics/images/Image.h"
#include "graphics/images/Texture.h"
#include "graphics/render/Renderer.h"
#include "gui/BaseWindow.h"
#include "gui/ColorChangeEffect.h"
#include "gui/Cursor.h"
#include "gui/Effect.h"
#include "gui/Insets.h"
#include "gui/KeyCodes.h"
#include "gui/PositionChangeEffect.h"
#include "gui/Widget.h"
#include "gui/WidgetManager.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/Window.h"
#include "lua/binding/Declare.h"
#include "lua/binding/GenericDeclarers.h"
#include "lua/binding/std/GenericIterator.h"
#include "lua/host/Lua.h"
#include "luaapi/GuiWidgetsLuaApi.h"
#include "luaapi/ReportOnce.h"

namespace ko::luaapi
{
namespace
{
using namespace ko::gui;
using misc::FloatVector;
using misc::IntVector;
// The children of a widget as a script walks them: references taken when asked, so removing or
// swapping children inside the loop never disturbs the walk.
using WidgetIteratorT = misc::CSnapshotIterator<CWidgetPtr, false>;
using ConstWidgetIteratorT = misc::CSnapshotIterator<CWidgetPtr, true>;

// ---- insets ----
template <typename T> mluabind::i::CCl<Insets<T>>& DeclareInsetsClass(const char* name)
{
    using I = Insets<T>;
    // Declares Insets<T> as a value class with a default and a four-argument constructor plus the
    // four sides as properties; it is instantiated once with float and once with int, giving
    // FloatInsets and IntInsets. The .template keyword is required because Class<I> depends on T.
    return mluabind::Class<I>(name)
        .Value()
        .template Constructor<>()
        .template Constructor<T, T, T, T>()
        .Property("Left", &I::left)
        .Property("Right", &I::right)
        .Property("Top", &I::top)
        .Property("Bottom", &I::bottom);
}

// ---- cursor, effects, manager ----
void SetCursorKind(CCursor& cursor, int kind)
{
    // Lets scripts pass the cursor kind as a plain integer, the same integers the CCursor
    // constants are declared with in RegisterGuiLuaApi (CursorPointer, CursorHand and the rest).
    cursor.SetCursor(kind);
}
CCursor* CursorInstance()
{
    // Returns the address of the CCursor singleton; it is bound as gui.g_Cursor.Instance, which is
    // how scripts reach the cursor object.
    return &CCursor::Instance();
}
CEffect* NewCEffect()
{
    // Bound as the Lua constructor of CEffect through CheckedDeclarer in RegisterGuiLuaApi; the
    // object is allocated here and handed to the binding.
    return new CEffect();
}
CPositionChangeEffect* NewPositionEffect(const FloatVector& target, float duration, float delay,
                                         core::CGroupTimer* group)
{
    // All four arguments go to the effect unchanged: the target position, the duration, the delay
    // and the timer group. NewColorEffect has the same shape with a Color target.
    return new CPositionChangeEffect(target, duration, delay, group);
}
CColorChangeEffect* NewColorEffect(const graphics::Color& target, float duration, float delay,
                                   core::CGroupTimer* group)
{
    return new CColorChangeEffect(target, duration, delay, group);
}
int GetKeyboardState(const CWidgetManager&)
{
    // The manager argument is ignored, because GetKeyboardState is static on CWidgetManager; the
    // wrapper takes one only so that the function can be bound as a method called on the manager
    // object from Lua.
    return CWidgetManager::GetKeyboardState();
}

// ---- CBaseWidget ----
// The one-argument forms search the direct children only.
CWidgetPtr GetWidget(CBaseWidget& widget, const StringA88& id, bool recursive)
{
    // Four GetWidget adapters share one Lua name. This one and GetConstWidget take the recursive
    // flag, with a mutable and a const receiver respectively; GetDirectWidget and
    // GetConstDirectWidget always pass false.
    return widget.GetWidget(id, recursive);
}
CWidgetPtr GetConstWidget(const CBaseWidget& widget, const StringA88& id, bool recursive)
{
    return widget.GetWidget(id, recursive);
}
CWidgetPtr GetDirectWidget(CBaseWidget& widget, const StringA88& id)
{
    return widget.GetWidget(id, false);
}
CWidgetPtr GetConstDirectWidget(const CBaseWidget& widget, const StringA88& id)
{
    return widget.GetWidget(id, false);
}
WidgetIteratorT GetWidgets(CBaseWidget& widget)
{
    // Wraps the child list in a snapshot iterator; GetConstWidgets does the same for a const
    // widget, and both iterator classes are declared in the gui.CBaseWidget namespace.
    return WidgetIteratorT(widget.GetWidgets());
}
ConstWidgetIteratorT GetConstWidgets(const CBaseWidget& widget)
{
    return ConstWidgetIteratorT(widget.GetWidgets());
}
StringA88 GetId(const CBaseWidget& widget)
{
    // Returns the id by value as a StringA88.
    return widget.GetId();
}
int GetFlags(const CBaseWidget& widget)
{
    return widget.GetFlags();
}
bool RemoveRaw(CBaseWidget& widget, CWidget* child)
{
    // Two RemoveWidget forms share one Lua name: a raw child pointer here and a counted pointer in
    // RemovePtr. Both return the member's bool.
    return widget.RemoveWidget(child);
}
bool RemovePtr(CBaseWidget& widget, const CWidgetPtr& child)
{
    return widget.RemoveWidget(child);
}
void LayChildWidgetInFront(CBaseWidget& widget, CWidget& a, const CWidget& b)
{
    // b arrives as a const reference, so both const and mutable widgets from Lua bind to it, while
    // the member takes a non-const pointer; the const_cast bridges the two.
    widget.LayChildWidgetInFront(&a, const_cast<CWidget*>(&b));
}
bool OnMouseDown(CBaseWidget& widget, const IntVector& pos, int button, int modifiers, bool broadcast)
{
    // ToMouseButton converts the Lua integer into b. When the conversion fails, && stops and false
    // is returned without calling the widget, so an unconvertible button number never reaches
    // OnMouseDown; OnMouseUp follows the same rule.
    CBaseWidget::MouseButtons b;
    return ToMouseButton(button, b) && widget.OnMouseDown(pos, b, modifiers, broadcast);
}
bool OnMouseUp(CBaseWidget& widget, const IntVector& pos, int button, int modifiers, bool broadcast)
{
    CBaseWidget::MouseButtons b;
    return ToMouseButton(button, b) && widget.OnMouseUp(pos, b, modifiers, broadcast);
}
bool OnMouseMove(CBaseWidget& widget, const IntVector& pos, int modifiers, bool broadcast)
{
    // Bound on CBaseWindow rather than CBaseWidget; GuiWidgetsLuaApi.cpp has its own copy, which
    // it binds on buttons.
    return widget.OnMouseMove(pos, modifiers, broadcast);
}
// nil is the empty action.
void OnChildAction(CBaseWidget& widget, const char* action, CWidget* sender)
{
    widget.OnChildAction(action ? action : "", sender);
}
void AddToolTip(CBaseWidget& widget, const std::u16string& text)
{
    widget.AddToolTip(text);
}
void Draw(const CBaseWidget& widget, graphics::CRenderer* renderer)
{
    // Draw is bound for a const widget and casts the constness away because the member Draw is not
    // const. HasRenderer receives the renderer together with the Lua-facing name, and the draw is
    // skipped when it returns false.
    if (HasRenderer(renderer, "CBaseWidget.Draw")) const_cast<CBaseWidget&>(widget).Draw(renderer);
}

// ---- CWidget ----
int GetAnchors(const CWidget& widget)
{
    return widget.GetAnchors();
}
void LayInFront(CWidget& widget, const CWidget& other)
{
    // Takes the other widget by const reference and passes it straight on, with no cast needed,
    // unlike LayChildWidgetInFront on the parent.
    widget.LayInFront(other);
}
CBaseWidget* GetParentWidget(CWidget& widget)
{
    // Mutable and const forms of GetParentWidget, both bound under the same Lua name.
    return widget.GetParentWidget();
}
const CBaseWidget* GetConstParentWidget(const CWidget& widget)
{
    return widget.GetParentWidget();
}

// ---- windows ----
int DoModal(CBaseWindow& window, const CBaseWindowPtr& dialog)
{
    // Passes the member's integer result from DoModal back to Lua.
    return window.DoModal(dialog);
}
CBaseWindowPtr GetChildWindow(CBaseWindow& window)
{
    // GetChildWindow has const and non-const forms, and both return a counted window pointer;
    // RegisterGuiLuaApi lists the const form first.
    return window.GetChildWindow();
}
CBaseWindowPtr GetConstChildWindow(const CBaseWindow& window)
{
    return window.GetChildWindow();
}
CBaseWindow* GetParentWindow(CBaseWindow& window)
{
    return window.GetParentWindow();
}
CWindow* NewCWindow()
{
    // Parameterless factory bound through CheckedDeclarer, alongside the CImage-and-id constructor
    // declared on CWindow.
    return new CWindow();
}
// nil is the empty action, as for OnChildAction.
void SuperOnChildAction(CWindow& window, const char* action, CWidget* sender)
{
    window.SuperOnChildAction(action ? action : "", sender);
}

// Builds the constants namespace that goes first into gui: the six justification values and then
// the 29 key codes from codes, 35 constants in all. RegisterGuiLuaApi calls it once.
mluabind::NamespaceDeclaration& Constants()
{
    using mluabind::Constant;
    // Keeping each Lua name next to its key code value in one static table lets a single loop add
    // them all.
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
    // Declared under an empty name; RegisterGuiLuaApi places it into gui with AddNamespace.
    mluabind::NamespaceDeclaration& ns = mluabind::DeclareNamespace("");
    ns.AddConstant(Constant("JustifyLeft", int(JustifyLeft)))
        .AddConstant(Constant("JustifyCenterH", int(JustifyCenterH)))
        .AddConstant(Constant("JustifyRight", int(JustifyRight)))
        .AddConstant(Constant("JustifyTop", int(JustifyTop)))
        .AddConstant(Constant("JustifyCenterV", int(JustifyCenterV)))
        .AddConstant(Constant("JustifyBottom", int(JustifyBottom)));
    // Each row becomes one integer constant, so adding a key code takes only a new row in codes.
    for (const auto& code : codes) ns.AddConstant(Constant(code.name, code.value));
    return ns;
}
} // namespace

void RegisterGuiLuaApi(ko::lua::CLua& state)
{
    using namespace mluabind;
    // BeginRegistration and EndRegistration bracket every declaration in this function;
    // RegisterNamespace runs between them, once the whole tree, including the standard and editor
    // widgets, is built.
    state.BeginRegistration();

    // Declared with Application(), like CWidgetManager; scripts obtain the instance through
    // g_Cursor.Instance, and cursor kinds are exposed as ints to match SetCursorKind.
    auto& cursor = Class<CCursor>("CCursor")
                       .Application()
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

    // Widgets and effects are reference-counted: every Lua holder of one holds a reference.
    auto& effect = Class<CEffect>("CEffect")
                       .Counted()
                       .Method("InitWidget", &CEffect::InitWidget)
                       .Method("UpdateWidget", &CEffect::UpdateWidget)
                       .Method("SetDead", &CEffect::SetDead)
                       .Method("IsDead", &CEffect::IsDead);
    // CheckedDeclarer binds NewCEffect as the way scripts construct a CEffect; the position and
    // color effects repeat this with their own factories.
    i::CheckedDeclarer<CEffect>(effect).Construct<&NewCEffect>();

    // Base<CEffect> relates the subclass to CEffect, and InitWidget and UpdateWidget are named
    // again so that the CPositionChangeEffect members are bound under those names.
    auto& positionEffect = Class<CPositionChangeEffect>("CPositionChangeEffect")
                               .Base<CEffect>()
                               .Method("InitWidget", &CPositionChangeEffect::InitWidget)
                               .Method("UpdateWidget", &CPositionChangeEffect::UpdateWidget);
    i::CheckedDeclarer<CPositionChangeEffect>(positionEffect).Construct<&NewPositionEffect>();

    auto& colorEffect = Class<CColorChangeEffect>("CColorChangeEffect")
                            .Base<CEffect>()
                            .Method("InitWidget", &CColorChangeEffect::InitWidget)
                            .Method("UpdateWidget", &CColorChangeEffect::UpdateWidget);
    i::CheckedDeclarer<CColorChangeEffect>(colorEffect).Construct<&NewColorEffect>();

    auto& manager =
        Class<CWidgetManager>("CWidgetManager").Application().Method("GetKeyboardState", &GetKeyboardState);

    // Flag, mouse button and modifier values are exposed as integers. GetFlags, AddFlags, RemFlags
    // and SetFlags work with the flag values, and the OnMouseDown and OnMouseUp adapters take a
    // button and modifiers.
    auto& baseWidget = Class<CBaseWidget>("CBaseWidget")
                           .Counted()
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
                           .Method("SetInsets", &CBaseWidget::SetInsets)
                           .Method("GetInsets", &CBaseWidget::GetInsets)
                           .Method("SetRotation", &CBaseWidget::SetRotation)
                           .Method("GetRotation", &CBaseWidget::GetRotation)
                           .Method("GetPoly", &CBaseWidget::GetPoly)
                           .Method("SetColor", &CBaseWidget::SetColor)
                           .Method("GetColor", &CBaseWidget::GetColor)
                           .Method("SetChildFocused", &CBaseWidget::SetChildFocused)
                           .Method("AddWidget", &CBaseWidget::AddWidget)
                           .Method("RemoveWidget", &RemoveRaw)
                           .Method("RemoveWidget", &RemovePtr)
                           .Method("RemoveAllWidgets", &CBaseWidget::RemoveAllWidgets)
                           .Method("GetWidget", &GetWidget)
                           .Method("GetWidget", &GetConstWidget)
                           .Method("GetWidget", &GetDirectWidget)
                           .Method("GetWidget", &GetConstDirectWidget)
                           .Method("GetWidgets", &GetWidgets)
                           .Method("GetWidgets", &GetConstWidgets)
                           .Method("LayChildWidgetInFront", &LayChildWidgetInFront)
                           .Method("AddEffect", &CBaseWidget::AddEffect)
                           .Method("RemoveAllEffects", &CBaseWidget::RemoveAllEffects)
                           .Method("GetId", &GetId)
                           .Method("GetFlags", &GetFlags)
                           .Method("AddFlags", &CBaseWidget::AddFlags)
                           .Method("RemFlags", &CBaseWidget::RemFlags)
                           .Method("SetFlags", &CBaseWidget::SetFlags)
                           .Method("AdaptPos", &CBaseWidget::AdaptPos)
                           .Method("OnChildAction", &OnChildAction)
                           .Method("Load", &CBaseWidget::Load)
                           .Method("OnMouseDown", &OnMouseDown)
                           .Method("OnMouseUp", &OnMouseUp)
                           .Method("AddToolTip", &AddToolTip);

    // Broadcast, anchor and layer values come from CWidget's enums, except LayerAlwaysOnTop, which
    // is the literal -1. The constructor takes an id, a uint32_t and an int, the same tail most
    // standard widget constructors end with.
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
                       .Method("GetParentWidget", &GetParentWidget)
                       .Method("GetParentWidget", &GetConstParentWidget);

    // OnMouseMove is bound here, on windows; the two GetChildWindow forms share one name.
    auto& baseWindow = Class<CBaseWindow>("CBaseWindow")
                           .Base<CBaseWidget>()
                           .Constructor<const StringA88&>()
                           .Method("DoModal", &DoModal)
                           .Method("EndModal", &CBaseWindow::EndModal)
                           .Method("AddChildWindow", &CBaseWindow::AddChildWindow)
                           .Method("RemoveChildWindow", &CBaseWindow::RemoveChildWindow)
                           .Method("GetAbsPos", &CBaseWindow::GetAbsPos)
                           .Method("GetParentWindow", &GetParentWindow)
                           .Method("GetChildWindow", &GetConstChildWindow)
                           .Method("GetChildWindow", &GetChildWindow)
                           .Method("OnMouseMove", &OnMouseMove);

    // The Super methods bind straight to CWindow members, except SuperOnChildAction, which goes
    // through the adapter that turns nil into an empty action.
    auto& window = Class<CWindow>("CWindow")
                       .Base<CBaseWindow>()
                       .Constructor<const graphics::CImage&, const StringA88&>()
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
                       .Method("SuperOnChildAction", &SuperOnChildAction);
    // Adds the parameterless NewCWindow factory next to the CImage-and-id constructor declared
    // above.
    i::CheckedDeclarer<CWindow>(window).Construct<&NewCWindow>();

    // The chain order is the table order: the constants, the insets, the cursor with g_Cursor,
    // each effect followed by its pointer class, the manager, the widget base classes with their
    // pointer and iterator classes, then the windows.
    NamespaceDeclaration& gui =
        DeclareNamespace("gui")
            .AddNamespace(Constants())
            .AddClass(DeclareInsetsClass<float>("FloatInsets"))
            .AddClass(DeclareInsetsClass<int>("IntInsets"))
            .AddClass(cursor)
            .AddNamespace(DeclareNamespace("g_Cursor").AddFunction(Function("Instance", &CursorInstance)))
            .AddClass(effect)
            .AddClass(DeclarePtrClass<CEffect>("CEffectPtrT"))
            .AddClass(positionEffect)
            .AddClass(DeclarePtrClass<CPositionChangeEffect>("CPositionChangeEffectPtrT"))
            .AddClass(colorEffect)
            .AddClass(DeclarePtrClass<CColorChangeEffect>("CColorChangeEffectPtrT"))
            .AddClass(manager)
            .AddClass(baseWidget)
            .AddClass(DeclarePtrClass<CBaseWidget>("CBaseWidgetPtrT"))
            .AddClass(widget)
            .AddClass(DeclarePtrClass<CWidget>("CWidgetPtrT"))
            .AddNamespace(DeclareNamespace("CBaseWidget")
                              .AddClass(DeclareIteratorClass<WidgetIteratorT>("WidgetIteratorT"))
                              .AddClass(DeclareIteratorClass<ConstWidgetIteratorT>("ConstWidgetIteratorT")))
            .AddClass(baseWindow)
            .AddClass(DeclarePtrClass<CBaseWindow>("CBaseWindowPtrT"))
            .AddClass(window)
            .AddClass(DeclarePtrClass<CWindow>("CWindowPtrT"));
    // Standard widgets, and through them the editor widgets, are appended to this same gui
    // declaration, so the call must come before RegisterNamespace.
    AddStandardWidgetClasses(gui);
    // Nests gui inside "ko", so scripts see it as ko.gui.
    state.RegisterNamespace(DeclareNamespace("ko").AddNamespace(gui));
    state.EndRegistration();
}

} // namespace ko::luaapi
