// Numbers the windows' data files give past what later arithmetic can carry, held where they are read and
// said once naming their file and place: a label's font scale, a template's insets, a tab template's
// offsets and a tool tip's label width.
#include "gui/Window.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/TabWidget.h"
#include "support/GuiHarness.h"

#include <cmath>
#include <functional>

namespace ko::test
{
namespace
{

// One case: the XML given to each file, the exact warning expected, and a check run on the loaded
// window.
struct HeldValue
{
    // Also used as the generated test name by the name lambda passed to the instantiation.
    const char* name;
    const char* window;    // the window element's children in properties/gui.xml
    const char* templates; // properties/guitemplates.xml
    const char* said;
    std::function<void(gui::CWindow&)> check;
};

class HeldData : public GuiTest, public ::testing::WithParamInterface<HeldValue>
{
};

TEST_P(HeldData, AValuePastItsRangeIsHeldAndSaidOnceWithItsFile)
{
    const HeldValue& value = GetParam();
    // The window element always uses window template "t", so each case's templates text has to
    // define it.
    TempFolder folder;
    folder.Write("properties/gui.xml", std::string("<?xml version=\"1.0\"?><gui><window id=\"w\" "
                                                   "window_template=\"t\">") +
                                           value.window + "</window></gui>");
    folder.Write("properties/guitemplates.xml",
                 std::string("<?xml version=\"1.0\"?><GUITemplates>") + value.templates + "</GUITemplates>");
    core::CSettings settings;
    {
        // The current folder is changed only while parsing, so the relative paths resolve inside
        // the temporary folder. The settings keep the parsed data after the scope ends.
        ScopedCurrentDir here(folder.Path());
        ASSERT_TRUE(settings.LoadXml("properties/gui.xml"));
        ASSERT_TRUE(settings.LoadXml("properties/guitemplates.xml"));
    }
    // Resets the once-only warning state and the log, so earlier tests can neither hide this
    // warning nor add to the counts.
    gui::ResetGuiWarningsForTests();
    m_Log.clear();
    // Loaded twice, as a window opened again: said once all the same.
    boost::intrusive_ptr<gui::CWindow> window;
    for (int i = 0; i < 2; ++i)
    {
        window = new gui::CWindow();
        window->Load(settings.GetChild(StringA88("gui")).GetChild(StringA88("window")),
                     settings.GetChild(StringA88("GUITemplates")));
    }
    EXPECT_EQ(CountLog(value.said), 1);
    // A single "is not within" line shows that no other value in the case was warned about.
    EXPECT_EQ(CountLog("is not within"), 1);
    value.check(*window);
    // The clamped value must not carry an infinity or overflow into the layout.
    const misc::FloatVector preferred = window->GetPreferredSize();
    EXPECT_TRUE(std::isfinite(preferred.x) && std::isfinite(preferred.y));
}

INSTANTIATE_TEST_SUITE_P(
    Values, HeldData,
    ::testing::Values(
        HeldValue{
            "label_font_scale",
            "<label_widget id=\"l\" label_template=\"lt\" text=\"a\" label_font_scale=\"1e30\"/>",
            "<window_template id=\"t\"/><label_template id=\"lt\"/>",
            "properties/gui.xml: label_widget \"l\" label_font_scale=\"1e30\" is not within 0..100; 100 is "
            "used",
            [](gui::CWindow& w)
            {
                auto* label = dynamic_cast<gui::CLabelWidget*>(w.GetWidget(StringA88("l")).get());
                ASSERT_NE(label, nullptr);
                // 1e30 is over the range 0..100, so the scale is held at 100.
                EXPECT_EQ(label->GetFontScale(), 100.0f);
            }},
        HeldValue{
            "insets", "",
            "<window_template id=\"t\"><named_object name=\"insets\"><insets left=\"1e30\" top=\"2\" "
            "right=\"3\" bottom=\"4\"/></named_object></window_template>",
            "properties/guitemplates.xml: insets left=\"1e30\" is not within -32767..32767; 32767 is used",
            [](gui::CWindow& w) { EXPECT_EQ(w.GetInsets(), gui::FloatInsets(32767, 3, 2, 4)); }},
        HeldValue{"tab_offset", "<tab_widget id=\"tabs\" tab_template=\"tab\"/>",
                  "<window_template id=\"t\"/><tab_template id=\"tab\" tab_offset_right=\"-4294967296\"/>",
                  "properties/guitemplates.xml: tab_template \"tab\" tab_offset_right=\"-4294967296\" is not "
                  "within -32767..32767; -32767 is used",
                  [](gui::CWindow& w)
                  {
                      // The -4294967296 offset is held at -32767. The one tab widget must still
                      // exist and give a finite preferred size.
                      int tabs = 0;
                      for (const gui::CWidgetPtr& child : w.GetWidgets())
                          if (dynamic_cast<gui::CTabWidget*>(child.get()))
                          {
                              ++tabs;
                              const misc::FloatVector preferred = child->GetPreferredSize();
                              EXPECT_TRUE(std::isfinite(preferred.x) && std::isfinite(preferred.y));
                          }
                      EXPECT_EQ(tabs, 1);
                  }},
        HeldValue{"label_width", "",
                  "<window_template id=\"t\" label_template=\"lt\" tool_tip_background=\"frame\" "
                  "multi_string_flag=\"true\" label_width=\"1e30\"/><label_template id=\"lt\"/>",
                  "properties/guitemplates.xml: window_template \"t\" label_width=\"1e30\" is not within "
                  "0..32767; 32767 is used",
                  [](gui::CWindow& w)
                  {
                      // The template's tool tip attributes make the window create a tool tip
                      // label, whose width is held at 32767.
                      ASSERT_NE(w.GetToolTipLabel(), nullptr);
                      EXPECT_EQ(w.GetToolTipLabel()->GetSize().x, 32767.0f);
                  }}),
    [](const ::testing::TestParamInfo<HeldValue>& info) { return std::string(info.param.name); });

} // namespace
} // namespace ko::test
