/*
 * Enters the framework's widget classes into the widget factory under the element names layouts
 * use, and gives the application one registry object whose override runs that registration.
 */
#include "gui/StandardWidgets.h"

#include "gui/WidgetFactory.h"
#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/CheckboxWidget.h"
#include "gui/widgets/ClipWidget.h"
#include "gui/widgets/ComboBoxWidget.h"
#include "gui/widgets/EditWidget.h"
#include "gui/widgets/FlashWidget.h"
#include "gui/widgets/ImageBoxWidget.h"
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
#include "gui/widgets/TimeLineWidget.h"
#include "gui/widgets/ToolbarWidget.h"
#include "gui/widgets/TransformationWidget.h"
#include "gui/widgets/TreeWidget.h"

namespace ko::gui
{

void RegisterStandardWidgets()
{
    // All registrations go to the single factory instance, the same one layout loading asks about
    // registered names.
    WidgetFactory& factory = WidgetFactory::Instance();
    // Each key is the element name a layout file uses for that widget, and CreateWidget<T> is the
    // creator the factory calls.
    factory.Register(StringA88("label_widget"), &CreateWidget<CLabelWidget>);
    factory.Register(StringA88("image_widget"), &CreateWidget<CImageWidget>);
    factory.Register(StringA88("button_widget"), &CreateWidget<CButtonWidget>);
    factory.Register(StringA88("checkbox_widget"), &CreateWidget<CCheckboxWidget>);
    factory.Register(StringA88("scroll_widget"), &CreateWidget<CScrollWidget>);
    factory.Register(StringA88("list_widget"), &CreateWidget<CListWidget>);
    factory.Register(StringA88("combobox_widget"), &CreateWidget<CComboBoxWidget>);
    factory.Register(StringA88("edit_widget"), &CreateWidget<CEditWidget>);
    factory.Register(StringA88("slider_widget"), &CreateWidget<CSliderWidget>);
    factory.Register(StringA88("tab_widget"), &CreateWidget<CTabWidget>);
    factory.Register(StringA88("table_widget"), &CreateWidget<CTableWidget>);
    factory.Register(StringA88("image_box_widget"), &CreateWidget<CImageBoxWidget>);
    factory.Register(StringA88("radio_group_widget"), &CreateWidget<CRadioButtonGroupWidget>);
    factory.Register(StringA88("progress_bar_widget"), &CreateWidget<CProgressBarWidget>);
    factory.Register(StringA88("lua_widget"), &CreateWidget<CLuaWidget>);
    factory.Register(StringA88("clip_widget"), &CreateWidget<CClipWidget>);
    factory.Register(StringA88("toolbar_widget"), &CreateWidget<CToolbarWidget>);
    factory.Register(StringA88("time_line_widget"), &CreateWidget<CTimeLineWidget>);
    factory.Register(StringA88("transformation_widget"), &CreateWidget<CTransformationWidget>);
    factory.Register(StringA88("tree_widget"), &CreateWidget<CTreeWidget>);
    // Renaming a key here breaks every layout element that uses the old name, since a layout box
    // skips element names it does not know.
    factory.Register(StringA88("flash_widget"), &CreateWidget<CFlashWidget>);
}

CStandardWidgetRegistry& CStandardWidgetRegistry::Instance()
{
    // A function-local static is built on the first call, initialized once even under concurrent
    // calls, and shared afterwards.
    static CStandardWidgetRegistry registry;
    return registry;
}

} // namespace ko::gui
