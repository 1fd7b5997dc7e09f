// Broken definitions load what they can: unknown widget names, templates and images that find
// nothing, and a widget kind whose template holds a widget of the same template.
#include "gui/widgets/ImageWidget.h"
#include "support/GuiHarness.h"

namespace ko::test
{
namespace
{

using gui::CWidgetPtr;

// A templated kind built the way the library's templated widgets are: an inner widget loads from the
// template element itself, so the template's own elements are loaded as its children.
class LoopingWidget : public ProbeWidget
{
public:
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override
    {
        const core::HeldGroupPtrT t = gui::FindTemplate(element, templates, "looping_template");
        if (t.get() != &core::CSettingsGroup::Empty())
        {
            CWidgetPtr inner(new ProbeWidget("inner"));
            inner->Load(*t, templates);
            AddWidget(inner);
        }
        ProbeWidget::Load(element, templates);
    }
};

class BadTemplates : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        gui::WidgetFactory::Instance().Register(StringA88("looping_widget"),
                                                &gui::CreateWidget<LoopingWidget>);
    }
    int Count(const gui::CBaseWidget& w)
    {
        int n = 1;
        for (const CWidgetPtr& c : w.GetWidgets()) n += Count(*c);
        return n;
    }
};

TEST_F(BadTemplates, ATemplateThatHoldsItselfLoadsOnceAndSaysSo)
{
    const std::string templates =
        "<GUITemplates>"
        "<looping_template id='loop'><looping_widget looping_template='loop' id='nested'/>"
        "<image_widget id='deco' width='5' height='5'/></looping_template>"
        "</GUITemplates>";
    CWidgetPtr outer = Load("<looping_widget looping_template='loop' id='outer'/>", templates);
    ASSERT_TRUE(outer);
    // outer > inner (the template) > nested and deco > nested's inner, which is refused and stays empty.
    CWidgetPtr nested = outer->GetWidget(StringA88("nested"), true);
    ASSERT_TRUE(nested);
    EXPECT_TRUE(outer->GetWidget(StringA88("deco"), true));
    ASSERT_EQ(nested->GetWidgets().size(), 1u);
    EXPECT_TRUE(nested->GetWidgets()[0]->GetWidgets().empty());
    EXPECT_EQ(Count(*outer), 5);
    EXPECT_EQ(CountLog("element \"looping_template\" (id \"loop\") holds itself through a template"), 1);
    EXPECT_EQ(CountLog("[gui][3]"), 1);

    // The chain is only the current one: the same template loads again for a sibling.
    CWidgetPtr second = Load("<looping_widget looping_template='loop' id='second'/>", templates);
    EXPECT_EQ(Count(*second), 5);
    Frame();
}

TEST_F(BadTemplates, UnknownNamesMissingTemplatesAndImagesAreSkippedWithOneWarningEach)
{
    const std::string templates = "<GUITemplates><looping_template id='real'/></GUITemplates>";
    CWidgetPtr w = Load("<image_widget id='window' width='200' height='100'>"
                        "<fancy_widget id='a'/><fancy_widget id='b'/>"
                        "<looping_widget id='c' looping_template='absent'/>"
                        "<looping_widget id='d' looping_template='absent'/>"
                        "<looping_widget id='e' looping_template='real'/>"
                        "<image_widget id='f' image='no_such_picture'/>"
                        "<vbox><image_widget id='g'/><fancy_widget/></vbox>"
                        "</image_widget>",
                        templates);
    ASSERT_TRUE(w);
    for (const char* id : {"c", "d", "e", "f", "g"}) EXPECT_TRUE(w->GetWidget(StringA88(id), true)) << id;
    EXPECT_FALSE(w->GetWidget(StringA88("a"), true));
    EXPECT_EQ(CountLog("[gui][2]: element \"fancy_widget\" is neither a layout box nor a widget type"), 1);
    EXPECT_EQ(CountLog("[gui][2]: looping_template \"absent\" names no template"), 1);
    EXPECT_EQ(CountLog("[gui][2]: image \"no_such_picture\" names no texture"), 1);
    EXPECT_EQ(CountLog("[gui][3]"), 0);
    Frame();
}

} // namespace
} // namespace ko::test
