/*
 * Adds the standard widget classes to the "gui" namespace declaration that RegisterGuiLuaApi
 * builds. AddStandardWidgetClasses declares each class on top of CWidget with its constants,
 * constructors and methods, then appends them to gui, most followed by their pointer class. Midway
 * it calls AddEditorWidgetClasses, and the toolbar, Lua widget and tool-tip helper are added after
 * those. The anonymous-namespace functions are adapters that pick one member overload, take self
 * explicitly, or skip a draw when HasRenderer returns false.
 */
#include "luaapi/GuiWidgetsLuaApi.h"

#include "anim/Clip.h"
#include "core/settings/SettingsGroup.h"
#include "graphics/flash/Flash.h"
#include "graphics/images/Image.h"
#include "graphics/render/Renderer.h"
#include "graphics/text/Font.h"
#include "gui/WidgetFactory.h"
#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/CheckboxWidget.h"
#include "gui/widgets/ClipWidget.h"
#include "gui/widgets/ComboBoxWidget.h"
#include "gui/widgets/EditWidget.h"
#include "gui/widgets/FlashWidget.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/ListWidget.h"
#include "gui/widgets/LuaWidget.h"
#include "gui/widgets/ProgressBarWidget.h"
#include "gui/widgets/RadioButtonGroupWidget.h"
#include "gui/widgets/ScrollWidget.h"
#include "gui/widgets/SliderWidget.h"
#include "gui/widgets/TabWidget.h"
#include "gui/widgets/TableWidget.h"
#include "gui/widgets/ToolTipHelperWidget.h"
#include "gui/widgets/ToolbarWidget.h"
#include "lua/binding/GenericDeclarers.h"
#include "luaapi/GuiEditorWidgetsLuaApi.h"
#include "luaapi/ReportOnce.h"

namespace ko::luaapi
{
namespace
{
using namespace ko::gui;
using graphics::CFont;
using graphics::CImage;
using graphics::Color;

void SetImageByName(CImageWidget& widget, const StringA88& name)
{
    // Two SetImage forms share one Lua name: by image name here and by CImage in SetImage.
    widget.SetImage(name);
}
void SetImage(CImageWidget& widget, const CImage& image)
{
    widget.SetImage(image);
}
void SetLabelColor(CButtonWidget& button, int state, const Color& color)
{
    // Takes the button state as an integer, the values CButtonWidget exposes as StateNormal,
    // StateOver, StatePressed and StateDisabled.
    button.SetLabelColor(state, color);
}
int GetButtonState(const CButtonWidget& button)
{
    // Returns the state as an int; GetButtonStateInt is bound separately, straight to the member.
    return button.GetButtonState();
}
bool OnMouseMove(CBaseWidget& widget, const misc::IntVector& pos, int modifiers, bool broadcast)
{
    // Same adapter as the one in GuiLuaApi.cpp, kept local to this translation unit; here it is
    // bound on CButtonWidget.
    return widget.OnMouseMove(pos, modifiers, broadcast);
}
// The two forms of GetPanelContent: by index and by the content's id.
CWidget* GetPanelByIndex(const CTabWidget& tabs, int index)
{
    // Both GetPanelContent forms take a const tab widget and return a mutable content pointer,
    // passed from the member unchanged.
    return tabs.GetPanelContent(index);
}
CWidget* GetPanelById(const CTabWidget& tabs, const StringA88& id)
{
    return tabs.GetPanelContent(id);
}
int GetChecked(CRadioButtonGroupWidget& group)
{
    // Returns the member's int result for the group.
    return group.GetChecked();
}
void BaseDoDraw(const CLuaWidget& widget, graphics::CRenderer* renderer)
{
    // HasRenderer gets the renderer with the Lua-facing name, and BaseDoDraw is skipped when it
    // returns false, as for CBaseWidget.Draw.
    if (HasRenderer(renderer, "CLuaWidget.BaseDoDraw")) widget.BaseDoDraw(renderer);
}
} // namespace

void AddStandardWidgetClasses(mluabind::NamespaceDeclaration& gui)
{
    using namespace mluabind;

    // Two constructors, by image name or by CImage, each followed by an id, a uint32_t and an int.
    // ConstForm and MutableForm select the const and non-const GetImage overloads so that both
    // bind under one name.
    auto& image = Class<CImageWidget>("CImageWidget")
                      .Base<CWidget>()
                      .Constant("StretchMaximum", int(CImageWidget::StretchMaximum))
                      .Constant("StretchProportional", int(CImageWidget::StretchProportional))
                      .Constant("StretchOnlyDecrease", int(CImageWidget::StretchOnlyDecrease))
                      .Constant("StretchNo", int(CImageWidget::StretchNo))
                      .Constructor<const StringA88&, const StringA88&, uint32_t, int>()
                      .Constructor<const CImage&, const StringA88&, uint32_t, int>()
                      .Method("SetImage", &SetImageByName)
                      .Method("SetImage", &SetImage)
                      .Method("GetImage", ConstForm(&CImageWidget::GetImage))
                      .Method("GetImage", MutableForm(&CImageWidget::GetImage))
                      .Method("SetStretchType", &CImageWidget::SetStretchType)
                      .Method("GetStretchType", &CImageWidget::GetStretchType);

    // Offers a parameterless constructor and one taking a font pointer, text, id, uint32_t and
    // int.
    auto& label = Class<CLabelWidget>("CLabelWidget")
                      .Base<CWidget>()
                      .Constructor<>()
                      .Constructor<const CFont*, const std::u16string&, const StringA88&, uint32_t, int>()
                      .Method("ResizeToFitText", &CLabelWidget::ResizeToFitText)
                      .Method("SetText", &CLabelWidget::SetText)
                      .Method("GetText", &CLabelWidget::GetText)
                      .Method("SetJustifications", &CLabelWidget::SetJustifications)
                      .Method("SetFontScale", &CLabelWidget::SetFontScale)
                      .Method("SetWordBreak", &CLabelWidget::SetWordBreak);

    // Only the mutable GetClip overload is bound.
    auto& clip = Class<CClipWidget>("CClipWidget")
                     .Base<CWidget>()
                     .Constructor<const StringA88&, uint32_t, int>()
                     .Method("GetClip", MutableForm(&CClipWidget::GetClip));

    // The constructor takes a CImage and a counted label pointer before the id tail; OnMouseMove
    // is the local adapter.
    auto& button = Class<CButtonWidget>("CButtonWidget")
                       .Base<CWidget>()
                       .Constant("StateNormal", int(CButtonWidget::StateNormal))
                       .Constant("StateOver", int(CButtonWidget::StateOver))
                       .Constant("StatePressed", int(CButtonWidget::StatePressed))
                       .Constant("StateDisabled", int(CButtonWidget::StateDisabled))
                       .Constructor<const CImage&, const CLabelWidgetPtr&, const StringA88&, uint32_t, int>()
                       .Method("SetText", &CButtonWidget::SetText)
                       .Method("GetText", &CButtonWidget::GetText)
                       .Method("SetLabelColor", &SetLabelColor)
                       .Method("GetButtonState", &GetButtonState)
                       .Method("GetButtonStateInt", &CButtonWidget::GetButtonStateInt)
                       .Method("DisableButton", &CButtonWidget::DisableButton)
                       .Method("OnButtonPressed", &CButtonWidget::OnButtonPressed)
                       .Method("OnMouseMove", &OnMouseMove);

    // The constructor takes two images, a font pointer and text before the id, uint32_t and int.
    auto& checkbox = Class<CCheckboxWidget>("CCheckboxWidget")
                         .Base<CWidget>()
                         .Constructor<const CImage&, const CImage&, const CFont*, const std::u16string&,
                                      const StringA88&, uint32_t, int>()
                         .Method("Check", &CCheckboxWidget::Check)
                         .Method("IsChecked", &CCheckboxWidget::IsChecked)
                         .Method("SetUnspecifiedState", &CCheckboxWidget::SetUnspecifiedState)
                         .Method("OnCheckChanged", &CCheckboxWidget::OnCheckChanged);

    // Carries the same line methods as CListWidget, plus ShowList.
    auto& combo = Class<CComboBoxWidget>("CComboBoxWidget")
                      .Base<CWidget>()
                      .Constructor<const StringA88&, uint32_t, int>()
                      .Method("ClearLines", &CComboBoxWidget::ClearLines)
                      .Method("EnumLines", &CComboBoxWidget::EnumLines)
                      .Method("AddLine", &CComboBoxWidget::AddLine)
                      .Method("GetLine", &CComboBoxWidget::GetLine)
                      .Method("FindLine", &CComboBoxWidget::FindLine)
                      .Method("SetLine", &CComboBoxWidget::SetLine)
                      .Method("RemoveLine", &CComboBoxWidget::RemoveLine)
                      .Method("SelectLine", &CComboBoxWidget::SelectLine)
                      .Method("GetSelectedLine", &CComboBoxWidget::GetSelectedLine)
                      .Method("ShowList", &CComboBoxWidget::ShowList);

    // The constructor takes a FloatInsets, the class declared under that name in GuiLuaApi.cpp.
    auto& edit = Class<CEditWidget>("CEditWidget")
                     .Base<CWidget>()
                     .Constructor<const CImage&, const CImage&, const std::u16string&, const CFont*,
                                  const FloatInsets&, const StringA88&, uint32_t, int>()
                     .Method("SetEditColors", &CEditWidget::SetEditColors)
                     .Method("SelectText", &CEditWidget::SelectText)
                     .Method("SetText", &CEditWidget::SetText)
                     .Method("GetText", &CEditWidget::GetText)
                     .Method("SetTextJustification", &CEditWidget::SetTextJustification)
                     .Method("SetMaxChars", &CEditWidget::SetMaxChars)
                     .Method("OnTextChanged", &CEditWidget::OnTextChanged);

    // The constructor takes a CScrollWidgetPtr; CScrollWidget and CScrollWidgetPtrT are added to
    // gui right after CListWidgetPtrT.
    auto& list = Class<CListWidget>("CListWidget")
                     .Base<CWidget>()
                     .Constant("ListColorTextNormal", int(CListWidget::ListColorTextNormal))
                     .Constant("ListColorTextSelected", int(CListWidget::ListColorTextSelected))
                     .Constant("ListColorTextOver", int(CListWidget::ListColorTextOver))
                     .Constant("ListColorSelection", int(CListWidget::ListColorSelection))
                     .Constructor<const CImage&, const CScrollWidgetPtr&, const CFont*, const StringA88&,
                                  uint32_t, int>()
                     .Method("CalcHeightToFitLines", &CListWidget::CalcHeightToFitLines)
                     .Method("SetListHeight", &CListWidget::SetListHeight)
                     .Method("EnumLines", &CListWidget::EnumLines)
                     .Method("ClearLines", &CListWidget::ClearLines)
                     .Method("AddLine", &CListWidget::AddLine)
                     .Method("GetLine", &CListWidget::GetLine)
                     .Method("FindLine", &CListWidget::FindLine)
                     .Method("SetLine", &CListWidget::SetLine)
                     .Method("RemoveLine", &CListWidget::RemoveLine)
                     .Method("SelectLine", &CListWidget::SelectLine)
                     .Method("GetSelectedLine", &CListWidget::GetSelectedLine)
                     .Method("GetScrollWidth", &CListWidget::GetScrollWidth)
                     .Method("SetLineJustifications", &CListWidget::SetLineJustifications)
                     .Method("SetListColors", &CListWidget::SetListColors)
                     .Method("OnLineSelected", &CListWidget::OnLineSelected);

    // Four images and a bool come before the id, uint32_t and int.
    auto& scroll = Class<CScrollWidget>("CScrollWidget")
                       .Base<CWidget>()
                       .Constructor<const CImage&, const CImage&, const CImage&, const CImage&, bool,
                                    const StringA88&, uint32_t, int>()
                       .Method("SetValue", &CScrollWidget::SetValue)
                       .Method("GetValue", &CScrollWidget::GetValue)
                       .Method("SetMaxValue", &CScrollWidget::SetMaxValue)
                       .Method("GetMaxValue", &CScrollWidget::GetMaxValue)
                       .Method("SetPageSize", &CScrollWidget::SetPageSize)
                       .Method("GetPageSize", &CScrollWidget::GetPageSize)
                       .Method("OnValueChanged", &CScrollWidget::OnValueChanged)
                       .Method("SetButtonValue", &CScrollWidget::SetButtonValue);

    auto& slider = Class<CSliderWidget>("CSliderWidget")
                       .Base<CWidget>()
                       .Constructor<const CImage&, const CImage&, const StringA88&, uint32_t, int>()
                       .Method("SetValue", &CSliderWidget::SetValue)
                       .Method("GetValue", &CSliderWidget::GetValue)
                       .Method("OnValueChanged", &CSliderWidget::OnValueChanged);

    // Only the mutable GetCell overload is bound.
    auto& table = Class<CTableWidget>("CTableWidget")
                      .Base<CWidget>()
                      .Constructor<const StringA88&, uint32_t, int>()
                      .Method("GetCell", MutableForm(&CTableWidget::GetCell))
                      .Method("LoadRow", &CTableWidget::LoadRow)
                      .Method("FitCells", &CTableWidget::FitCells)
                      .Method("GetCellsCount", &CTableWidget::GetCellsCount)
                      .Method("ClearTable", &CTableWidget::ClearTable)
                      .Method("SelectRow", &CTableWidget::SelectRow)
                      .Method("GetSelectedRow", &CTableWidget::GetSelectedRow);

    // GetPanelContent is bound twice, by index and by id, through the two adapters.
    auto& tabs = Class<CTabWidget>("CTabWidget")
                     .Base<CWidget>()
                     .Constructor<const StringA88&, uint32_t, int>()
                     .Method("EnumPanels", &CTabWidget::EnumPanels)
                     .Method("SelectPanel", &CTabWidget::SelectPanel)
                     .Method("GetSelectedPanel", &CTabWidget::GetSelectedPanel)
                     .Method("GetPanelContent", &GetPanelByIndex)
                     .Method("GetPanelContent", &GetPanelById);

    // The constructor takes a UTF-16 string, two unsigned values and two StringA88 values before
    // the uint32_t and int; both GetFlash overloads are bound.
    auto& flash = Class<CFlashWidget>("CFlashWidget")
                      .Base<CWidget>()
                      .Constructor<const std::u16string&, unsigned, unsigned, const StringA88&,
                                   const StringA88&, uint32_t, int>()
                      .Method("LoadMovie", &CFlashWidget::LoadMovie)
                      .Method("GetFlash", ConstForm(&CFlashWidget::GetFlash))
                      .Method("GetFlash", MutableForm(&CFlashWidget::GetFlash));

    // GetChecked goes through the adapter; Check and OnChangeChecked bind directly.
    auto& radio = Class<CRadioButtonGroupWidget>("CRadioButtonGroupWidget")
                      .Base<CWidget>()
                      .Constructor<const std::u16string&, const std::u16string&, const CFont*,
                                   const StringA88&, uint32_t, int>()
                      .Method("GetChecked", &GetChecked)
                      .Method("Check", &CRadioButtonGroupWidget::Check)
                      .Method("OnChangeChecked", &CRadioButtonGroupWidget::OnChangeChecked);

    // Declared without constructors at first; both construction forms are added below.
    auto& progress = Class<CProgressBarWidget>("CProgressBarWidget")
                         .Base<CWidget>()
                         .Method("SetImages", &CProgressBarWidget::SetImages)
                         .Method("SetValue", &CProgressBarWidget::SetValue);
    // CheckedDeclarer binds CreateWidget<CProgressBarWidget> as one construction form, and the
    // next line adds the id, uint32_t and int constructor to the same declaration, so both forms
    // are offered.
    i::CheckedDeclarer<CProgressBarWidget>(progress).Construct<&CreateWidget<CProgressBarWidget>>();
    progress.Constructor<const StringA88&, uint32_t, int>();

    // Declared with its base only: no constructor and no methods.
    auto& toolbar = Class<CToolbarWidget>("CToolbarWidget").Base<CWidget>();

    // BaseDoDraw goes through the adapter that checks the renderer, while BaseDoUpdate binds
    // directly to the member.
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
    // Constructed through CreateWidget via CheckedDeclarer, like the progress bar, but with no
    // extra constructor.
    i::CheckedDeclarer<CToolTipHelperWidget>(toolTip).Construct<&CreateWidget<CToolTipHelperWidget>>();

    // The add order is the table order: each class goes in with its pointer class, except
    // CFlashWidget, which is added alone.
    gui.AddClass(image)
        .AddClass(DeclarePtrClass<CImageWidget>("CImageWidgetPtrT"))
        .AddClass(label)
        .AddClass(DeclarePtrClass<CLabelWidget>("CLabelWidgetPtrT"))
        .AddClass(clip)
        .AddClass(DeclarePtrClass<CClipWidget>("CClipWidgetPtrT"))
        .AddClass(button)
        .AddClass(DeclarePtrClass<CButtonWidget>("CButtonWidgetPtrT"))
        .AddClass(checkbox)
        .AddClass(DeclarePtrClass<CCheckboxWidget>("CCheckboxWidgetPtrT"))
        .AddClass(combo)
        .AddClass(DeclarePtrClass<CComboBoxWidget>("CComboBoxWidgetPtrT"))
        .AddClass(edit)
        .AddClass(DeclarePtrClass<CEditWidget>("CEditWidgetPtrT"))
        .AddClass(list)
        .AddClass(DeclarePtrClass<CListWidget>("CListWidgetPtrT"))
        .AddClass(scroll)
        .AddClass(DeclarePtrClass<CScrollWidget>("CScrollWidgetPtrT"))
        .AddClass(slider)
        .AddClass(DeclarePtrClass<CSliderWidget>("CSliderWidgetPtrT"))
        .AddClass(table)
        .AddClass(DeclarePtrClass<CTableWidget>("CTableWidgetPtrT"))
        .AddClass(tabs)
        .AddClass(DeclarePtrClass<CTabWidget>("CTabWidgetPtrT"))
        .AddClass(flash)
        .AddClass(radio)
        .AddClass(DeclarePtrClass<CRadioButtonGroupWidget>("CRadioButtonGroupWidgetPtrT"))
        .AddClass(progress)
        .AddClass(DeclarePtrClass<CProgressBarWidget>("CProgressBarWidgetPtrT"));
    // Of the three classes added after this call, only the tool-tip helper gets a pointer class.
    AddEditorWidgetClasses(gui);
    gui.AddClass(toolbar).AddClass(luaWidget).AddClass(toolTip).AddClass(
        DeclarePtrClass<CToolTipHelperWidget>("CToolTipHelperWidgetPtrT"));
}

} // namespace ko::luaapi
