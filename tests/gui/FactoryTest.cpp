// The widget and effect factories: registration, duplicates, letter case, unknown names, registrars,
// and the standard types the application registers.
#include "gui/EffectFactory.h"
#include "gui/StandardWidgets.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/LabelWidget.h"
#include "support/GuiHarness.h"

namespace ko::test
{
namespace
{

using gui::CWidgetPtr;
using gui::EffectFactory;
using gui::WidgetFactory;

class CountedEffect : public gui::CEffect
{
};

// Registered before main runs, as the quest engine's and the game's types are.
const gui::WidgetFactoryRegistrar g_StaticWidget("static_probe_widget", &gui::CreateWidget<ProbeWidget>);
const gui::EffectFactoryRegistrar g_StaticEffect(u"static_effect", &gui::CreateEffect<CountedEffect>);

class Factories : public GuiTest
{
};

TEST_F(Factories, StaticRegistrarsRegisterBeforeMain)
{
    EXPECT_TRUE(WidgetFactory::Instance().IsRegistered(StringA88("static_probe_widget")));
    EXPECT_TRUE(
        dynamic_cast<ProbeWidget*>(WidgetFactory::Instance().Create(StringA88("static_probe_widget")).get()));
    EXPECT_TRUE(dynamic_cast<CountedEffect*>(EffectFactory::Instance().Create(u"static_effect").get()));
}

TEST_F(Factories, ADuplicateNameKeepsTheFirstCreator)
{
    EXPECT_FALSE(
        WidgetFactory::Instance().Register(StringA88("image_widget"), &gui::CreateWidget<ProbeWidget>));
    CWidgetPtr made = WidgetFactory::Instance().Create(StringA88("image_widget"));
    EXPECT_TRUE(dynamic_cast<gui::CImageWidget*>(made.get()));
    EXPECT_FALSE(WidgetFactory::Instance().Register(StringA88("fresh_widget"), nullptr));
    EXPECT_FALSE(WidgetFactory::Instance().IsRegistered(StringA88("fresh_widget")));

    EXPECT_TRUE(EffectFactory::Instance().Register(u"fade_once", &gui::CreateEffect<CountedEffect>));
    EXPECT_FALSE(EffectFactory::Instance().Register(u"fade_once", &gui::CreateEffect<gui::CEffect>));
    EXPECT_TRUE(dynamic_cast<CountedEffect*>(EffectFactory::Instance().Create(u"fade_once").get()));
}

TEST_F(Factories, UnknownNamesCreateNothingAndSay)
{
    EXPECT_FALSE(WidgetFactory::Instance().IsRegistered(StringA88("Image_Widget")));
    EXPECT_EQ(WidgetFactory::Instance().Create(StringA88("no_such_widget")), CWidgetPtr());
    EXPECT_EQ(CountLog("WidgetFactory: no type \"no_such_widget\" is registered"), 1);
    EXPECT_EQ(EffectFactory::Instance().Create(u"no_such_effect"), gui::CEffectPtr());
    EXPECT_EQ(CountLog("EffectFactory: no type \"no_such_effect\" is registered"), 1);

    // In a layout a name that differs only in letter case is skipped, with one warning per name.
    CWidgetPtr w = Load("<image_widget><Image_Widget/><Image_Widget/><LABEL_widget/></image_widget>");
    EXPECT_TRUE(w->GetWidgets().empty());
    EXPECT_EQ(CountLog("element \"Image_Widget\" is neither a layout box nor a widget type"), 1);
    EXPECT_EQ(CountLog("element \"LABEL_widget\""), 1);
}

TEST_F(Factories, TheApplicationsRegistryRegistersTheStandardTypes)
{
    core::IWidgetRegistry& registry = gui::CStandardWidgetRegistry::Instance();
    registry.RegisterStandardWidgets();
    registry.RegisterStandardWidgets(); // a second run keeps the first creators
    CWidgetPtr image = WidgetFactory::Instance().Create(StringA88("image_widget"));
    auto* typed = dynamic_cast<gui::CImageWidget*>(image.get());
    ASSERT_TRUE(typed);
    // The defaults of a freshly made image widget: no id, layer 0, no picture, disabled, stretched.
    EXPECT_TRUE(image->GetId().empty());
    EXPECT_EQ(image->GetLayer(), 0u);
    EXPECT_EQ(image->GetBroadcastMask(), 0);
    EXPECT_EQ(image->GetFlags(), gui::CBaseWidget::FlagDisabled);
    EXPECT_EQ(typed->GetImage().GetTexture(), nullptr);
    EXPECT_EQ(typed->GetStretchType(), gui::CImageWidget::StretchMaximum);

    // A label: no font, no text, no justification, scale 1, nothing to prefer.
    CWidgetPtr label = WidgetFactory::Instance().Create(StringA88("label_widget"));
    auto* text = dynamic_cast<gui::CLabelWidget*>(label.get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetFont(), nullptr);
    EXPECT_TRUE(text->GetText().empty());
    EXPECT_EQ(text->GetTextFlags(), 0);
    EXPECT_EQ(text->GetFontScale(), 1.0f);
    EXPECT_EQ(text->GetFlags(), 0);
    EXPECT_EQ(text->GetPreferredSize(), misc::FloatVector(0, 0));
}

} // namespace
} // namespace ko::test
