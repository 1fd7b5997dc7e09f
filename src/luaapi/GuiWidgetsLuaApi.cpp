#include "luaapi/GuiWidgetsLuaApi.h"

#include "graphics/images/Image.h"
#include "graphics/render/Renderer.h"
#include "graphics/text/Font.h"
#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/LuaWidget.h"
#include "gui/widgets/ToolTipHelperWidget.h"
#include "lua/GenericDeclarers.h"
#include "luaapi/ReportOnce.h"

namespace ko::luaapi
{
namespace
{
using namespace ko::gui;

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
bool OnMouseMove(CBaseWidget& widget, const misc::IntVector& pos, int modifiers, bool broadcast)
{
    return widget.OnMouseMove(pos, modifiers, broadcast);
}
void BaseDoDraw(const CLuaWidget& widget, graphics::CRenderer* renderer)
{
    if (HasRenderer(renderer, "CLuaWidget.BaseDoDraw")) widget.BaseDoDraw(renderer);
}
} // namespace

void AddStandardWidgetClasses(mluabind::NamespaceDeclaration& gui)
{
    using namespace mluabind;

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
                          .Method("BaseDoDraw", &BaseDoDraw);

    auto& toolTip = Class<CToolTipHelperWidget>("CToolTipHelperWidget")
                        .Base<CWidget>()
                        .Method("StopShowToolTip", &CToolTipHelperWidget::StopShowToolTip);
    i::CheckedDeclarer<CToolTipHelperWidget>(toolTip).Construct<&NewCToolTipHelperWidget>();

    gui.AddClass(label)
        .AddClass(DeclarePtrClass<CLabelWidget>("CLabelWidgetPtrT"))
        .AddClass(button)
        .AddClass(DeclarePtrClass<CButtonWidget>("CButtonWidgetPtrT"))
        .AddClass(luaWidget)
        .AddClass(toolTip)
        .AddClass(DeclarePtrClass<CToolTipHelperWidget>("CToolTipHelperWidgetPtrT"));
}

} // namespace ko::luaapi
