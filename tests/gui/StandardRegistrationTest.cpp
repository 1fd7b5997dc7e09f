// The standard widget types as an application sees them after its start-up.
#include "support/GuiHarness.h"

#include "gui/Window.h"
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

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <typeinfo>
#include <string>
#include <vector>

namespace ko::test
{
namespace
{

using gui::CBaseWidget;

// True when w's dynamic type is T or derives from T, so a check for a base class also accepts its
// subclasses; a null w gives false, as dynamic_cast of a null pointer does.
template <class T> bool Is(const CBaseWidget* w)
{
    return dynamic_cast<const T*>(w) != nullptr;
}

// Pairs a factory name with the check that a widget made under that name has the expected class.
struct StandardType
{
    const char* name;
    std::function<bool(const CBaseWidget*)> is;
};

// The standard order.
const std::vector<StandardType>& StandardTypes()
{
    // Built once, on the first call, and shared by both tests below, so the same name list drives
    // both the window load and the direct factory calls.
    static const std::vector<StandardType> types = {
        {"label_widget", Is<gui::CLabelWidget>},
        {"image_widget", Is<gui::CImageWidget>},
        {"button_widget", Is<gui::CButtonWidget>},
        {"checkbox_widget", Is<gui::CCheckboxWidget>},
        {"scroll_widget", Is<gui::CScrollWidget>},
        {"list_widget", Is<gui::CListWidget>},
        {"combobox_widget", Is<gui::CComboBoxWidget>},
        {"edit_widget", Is<gui::CEditWidget>},
        {"slider_widget", Is<gui::CSliderWidget>},
        {"tab_widget", Is<gui::CTabWidget>},
        {"table_widget", Is<gui::CTableWidget>},
        {"image_box_widget", Is<gui::CImageBoxWidget>},
        {"radio_group_widget", Is<gui::CRadioButtonGroupWidget>},
        {"progress_bar_widget", Is<gui::CProgressBarWidget>},
        {"lua_widget", Is<gui::CLuaWidget>},
        {"clip_widget", Is<gui::CClipWidget>},
        {"toolbar_widget", Is<gui::CToolbarWidget>},
        {"time_line_widget", Is<gui::CTimeLineWidget>},
        {"transformation_widget", Is<gui::CTransformationWidget>},
        {"tree_widget", Is<gui::CTreeWidget>},
        {"flash_widget", Is<gui::CFlashWidget>},
    };
    return types;
}

class StandardWidgets : public GuiAppTest
{
};

TEST_F(StandardWidgets, AWindowBuildsOneChildOfEachStandardType)
{
    // Guards the table's length: adding or dropping a standard type means updating this count as
    // well as the list.
    ASSERT_EQ(StandardTypes().size(), 21u);
    std::string xml = "<window id='all'>";
    // Gives one empty element per name, e.g. "<window
    // id='all'><label_widget/><image_widget/>…</window>", so no child carries an id or a template.
    for (const StandardType& type : StandardTypes()) xml += std::string("<") + type.name + "/>";
    xml += "</window>";
    gui::CWindowPtr window(new gui::CWindow());
    window->Load(Xml(xml), Xml("<GUITemplates/>"));

    // Each element child made one widget of its class, with no id (default construction and an empty
    // element); the window's own background is the one child left over.
    std::vector<gui::CWidgetPtr> made(window->GetWidgets().begin(), window->GetWidgets().end());
    // Twenty-one children plus the window's own background gives 22.
    ASSERT_EQ(made.size(), StandardTypes().size() + 1);
    for (const StandardType& type : StandardTypes())
    {
        SCOPED_TRACE(type.name);
        // Takes the first id-less widget that passes this type's check and erases it, so each type
        // claims a different widget; a subclass that also passes a base class's check cannot be
        // counted twice.
        auto it = std::find_if(made.begin(), made.end(),
                               [&type](const gui::CWidgetPtr& w)
                               { return type.is(w.get()) && w->GetId().empty(); });
        ASSERT_NE(it, made.end());
        made.erase(it);
    }
    // After twenty-one erasures only the background should remain.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(Is<gui::CImageWidget>(made.front().get()));
}

TEST_F(StandardWidgets, NamesAreExactAndTheStandardCreatorsStay)
{
    gui::WidgetFactory& factory = gui::WidgetFactory::Instance();
    for (const StandardType& type : StandardTypes())
    {
        SCOPED_TRACE(type.name);
        // The name must be both reported as registered and usable with Create, and the widget made
        // must pass the type's own check.
        EXPECT_TRUE(factory.IsRegistered(StringA88(type.name)));
        gui::CWidgetPtr made = factory.Create(StringA88(type.name));
        EXPECT_TRUE(type.is(made.get()));
    }

    // Letter case matters: "Label_widget" makes nothing.
    EXPECT_FALSE(factory.IsRegistered(StringA88("Label_widget")));
    EXPECT_EQ(factory.Create(StringA88("Label_widget")), nullptr);
    // A window loaded with no child elements gives the baseline child count (its background), so
    // equal counts show the unknown element added nothing.
    gui::CWindowPtr bare(new gui::CWindow());
    bare->Load(Xml("<window/>"), Xml("<GUITemplates/>"));
    gui::CWindowPtr window(new gui::CWindow());
    window->Load(Xml("<window><Label_widget/></window>"), Xml("<GUITemplates/>"));
    EXPECT_EQ(window->GetWidgets().size(), bare->GetWidgets().size());

    // A second registration of a standard name is refused; the standard creator stays.
    EXPECT_FALSE(factory.Register(StringA88("label_widget"), &gui::CreateWidget<gui::CImageWidget>));
    // Create under the standard name still yields a label widget rather than the image widget
    // offered above.
    EXPECT_TRUE(Is<gui::CLabelWidget>(factory.Create(StringA88("label_widget")).get()));
}

} // namespace
} // namespace ko::test
