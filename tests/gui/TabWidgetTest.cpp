// The tab widget through real mouse messages: tabs along the top overlapping by the tab space and down
// the left edge at one width, layers that follow the selection, tab presses, the selected tab drawn over
// its neighbours, indices below -1, loading twice and broken definitions.
#include "CheckboxTestSupport.h"

#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/TabWidget.h"

#include <climits>
#include <functional>

namespace ko::test
{
namespace
{
using gui::CBaseWidget;
using gui::CButtonWidget;
using gui::CTabWidget;
using gui::CTabWidgetPtr;
using gui::CWidget;
using misc::FloatVector;

const uint32_t kRed = 0xFFFF0000u, kGrey = 0xFF808080u;

// Tab buttons from a strip of four 80 x 20 frames: normal red, over green, pressed blue, disabled grey.
const char* const kTemplates =
    "<GUITemplates>"
    "<button_template id='tabbtn' image='tabstrip'/>"
    "<tab_template id='top' button_template='tabbtn' tab_space='10' tab_offset_left='5' tab_offset_right='7'"
    " tab_offset_bottom='3' back_image='back'>"
    "<named_object name='tab_insets'><insets left='2' right='2' top='2' bottom='2'/></named_object>"
    "</tab_template>"
    "<label_template id='caption' font='blocks'/>"
    "<button_template id='captioned' image='narrow' label_template='caption'/>"
    "<tab_template id='left' button_template='captioned' alignment_left='true' tab_offset_left='4'"
    " tab_offset_right='6' tab_offset_bottom='1' back_image='back'/>"
    "<label_template id='nofont' font='no_font'/>"
    "<button_template id='brokenbtn' image='no_strip' label_template='nofont' sound_on_press='no_sound'/>"
    "<tab_template id='broken' button_template='brokenbtn' back_image='no_back'/>"
    "</GUITemplates>";

std::string TabsXml(const std::string& attributes, const std::string& tabs)
{
    return "<tab_widget " + attributes + "><named_object name='tabs'><tabs>" + tabs +
           "</tabs></named_object></tab_widget>";
}

// The first content holds a picture wider than the background.
const char* const kThreeTabs =
    "<tab caption='A' id='first'><image_widget id='pic' width='320' height='50'/></tab>"
    "<tab caption='B' id='second'/><tab caption='C' id='third'/>";

class Tabs : public FormControlTest
{
protected:
    void SetUp() override
    {
        FormControlTest::SetUp();
        if (HasFatalFailure()) return;
        static const uint32_t frames[4] = {kRed, 0xFF00FF00u, 0xFF0000FFu, kGrey};
        Texture("tabstrip", 320, 20, [](int x, int) { return frames[x / 80]; });
        Texture("narrow", 40, 16, [](int x, int) { return frames[x / 10]; });
        Texture("back", 300, 100, 0xFF102030u);
    }
    CTabWidgetPtr Load(const std::string& attributes, const std::string& tabs = kThreeTabs, float x = 100,
                       float y = 100)
    {
        return Make<CTabWidget>(TabsXml(attributes, tabs), kTemplates, x, y);
    }
    static std::vector<uint32_t> Layers(const CTabWidget& t)
    {
        std::vector<uint32_t> layers;
        for (unsigned i = 0; i < t.EnumPanels(); ++i) layers.push_back(t.GetPanelTab(int(i))->GetLayer());
        return layers;
    }
    // Warnings on channel "gui" holding the text.
    int Warned(const std::string& text) const { return CountLog("[gui][2]: " + text); }
    static constexpr uint32_t kTop = CWidget::LayerAlwaysOnTop;
    static constexpr int kOff = CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled;
};

TEST_F(Tabs, TabsAlongTheTopOverlapByTheTabSpace)
{
    CTabWidgetPtr t = Load("id='tabs' tab_template='top'");
    ASSERT_EQ(t->EnumPanels(), 3u);
    const float xs[3] = {5, 75, 145};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(t->GetPanelTab(i)->GetOffset(), FloatVector(xs[i], 0));
        EXPECT_EQ(t->GetPanelTab(i)->GetSize(), FloatVector(80, 20));
        EXPECT_EQ(t->GetPanelTab(i)->GetAnchors(), 5);
        // Every content fits the widest of them (the picture and its insets) and the background less the
        // room it takes back under the tabs.
        CWidget* content = t->GetPanelContent(i);
        EXPECT_EQ(content->GetOffset(), FloatVector(0, 20));
        EXPECT_EQ(content->GetSize(), FloatVector(324, 97));
        EXPECT_EQ(content->GetLayer(), 2u);
        EXPECT_EQ(content->GetAnchors(), 15);
        EXPECT_EQ(content->GetFlags(), i == 0 ? 0 : kOff);
    }
    EXPECT_EQ(t->GetPanelContent(0)->GetWidget(StringA88("pic"))->GetOffset(), FloatVector(2, 2));
    EXPECT_EQ(t->GetSize(), FloatVector(324, 117));
    EXPECT_EQ(t->GetPreferredSize(), FloatVector(324, 117));
    // The background reaches 3 pixels back under the tabs.
    gui::CImageWidget* back = t->GetBackground();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetOffset(), FloatVector(0, 17));
    EXPECT_EQ(back->GetSize(), FloatVector(324, 100));
    EXPECT_EQ(back->GetLayer(), 1u);
    EXPECT_EQ(back->GetImage().GetFlags(), 3u);
    // With no "selected" the first panel is chosen.
    EXPECT_EQ(t->GetSelectedPanel(), 0);
    EXPECT_EQ(Layers(*t), (std::vector<uint32_t>{kTop, 4, 3}));
    EXPECT_EQ(t->GetPanelTab(0)->GetButtonState(), CButtonWidget::StateDisabled);
    EXPECT_EQ(t->GetWidgets().size(), 7u);

    EXPECT_EQ(t->GetPanelContent(StringA88("second")), t->GetPanelContent(1));
    EXPECT_EQ(t->FindPanel(StringA88("third")), 2);
    EXPECT_EQ(t->FindPanel(StringA88("none")), -1);
    EXPECT_EQ(t->GetPanelContent(StringA88("none")), nullptr);
    EXPECT_EQ(t->GetPanelContent(3), nullptr);
    EXPECT_EQ(t->GetPanelTab(3), nullptr);
}

TEST_F(Tabs, LayersFollowTheSelection)
{
    CTabWidgetPtr t = Load("id='tabs' tab_template='top' selected='99'");
    EXPECT_EQ(t->GetSelectedPanel(), -1);
    EXPECT_EQ(Layers(*t), (std::vector<uint32_t>{5, 4, 3}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t->GetPanelContent(i)->GetFlags(), kOff);

    t->SelectPanel(1);
    EXPECT_EQ(Layers(*t), (std::vector<uint32_t>{5, kTop, 3}));
    EXPECT_EQ(t->GetPanelContent(1)->GetFlags(), 0);
    EXPECT_EQ(t->GetPanelTab(1)->GetButtonState(), CButtonWidget::StateDisabled);
    t->SelectPanel(2);
    EXPECT_EQ(Layers(*t), (std::vector<uint32_t>{5, 4, kTop}));
    EXPECT_EQ(t->GetPanelContent(1)->GetFlags(), kOff);
    EXPECT_EQ(t->GetPanelTab(1)->GetButtonState(), CButtonWidget::StateNormal);
    EXPECT_EQ(log->actions, (Events{"panel_selected tabs", "panel_selected tabs"}));

    // The selected panel again, or one past the end: nothing happens, nothing is said.
    t->SelectPanel(2);
    t->SelectPanel(3);
    EXPECT_EQ(t->GetSelectedPanel(), 2);
    EXPECT_EQ(log->actions.size(), 2u);
    EXPECT_EQ(CountLog("[gui]"), 0);
    Frame();
    EXPECT_EQ(t->GetWidgets().front().get(), t->GetPanelTab(2));
}

TEST_F(Tabs, ATabPressSelectsItsPanelAndReportsOnce)
{
    CTabWidgetPtr t = Load("id='tabs' tab_template='top'",
                           "<tab caption='A'><button_widget id='inner' button_template='tabbtn'/></tab>"
                           "<tab caption='B'/><tab caption='C'/>");
    Frame();
    // Tab 2 lies at 145 .. 225 under tab 1's end.
    Move(300, 110);
    Click(300, 110);
    Frame();
    EXPECT_EQ(t->GetSelectedPanel(), 2);
    const Events afterPress(log->actions.end() - 2, log->actions.end());
    EXPECT_EQ(afterPress, (Events{"pressed top", "panel_selected tabs"}));
    EXPECT_EQ(std::count(log->actions.begin(), log->actions.end(), "panel_selected tabs"), 1);

    // The selected tab is disabled: pressing it again does nothing.
    Click(300, 110);
    Frame();
    EXPECT_EQ(std::count(log->actions.begin(), log->actions.end(), "panel_selected tabs"), 1);

    // A button inside a panel is not a tab.
    t->SelectPanel(0);
    Frame();
    log->actions.clear();
    Click(110, 130);
    Frame();
    EXPECT_EQ(log->actions.back(), "pressed inner");
    EXPECT_EQ(t->GetSelectedPanel(), 0);

    // "pressed" is matched ignoring case.
    t->OnChildAction("PRESSED", t->GetPanelTab(1));
    EXPECT_EQ(t->GetSelectedPanel(), 1);
}

TEST_F(Tabs, TheSelectedTabIsDrawnOverItsNeighbours)
{
    CTabWidgetPtr t = Load("id='tabs' tab_template='top' selected='1'");
    Frame();
    // Tabs cover 105 .. 185, 175 .. 255 and 245 .. 325 on the screen; the overlaps are 10 wide.
    struct Probe
    {
        int x;
        uint32_t colour;
    };
    const Probe middle[] = {{120, kRed}, {180, kGrey}, {215, kGrey}, {250, kGrey}, {300, kRed}};
    for (const Probe& p : middle) EXPECT_EQ(Px(p.x, 110), p.colour) << p.x;
    t->SelectPanel(2);
    Frame();
    const Probe last[] = {{120, kRed}, {180, kRed}, {215, kRed}, {250, kGrey}, {300, kGrey}};
    for (const Probe& p : last) EXPECT_EQ(Px(p.x, 110), p.colour) << p.x;
    // The background starts 3 pixels above the tabs' lower edge, behind them.
    EXPECT_EQ(Px(102, 117), 0xFF102030u);
    EXPECT_NE(Px(102, 116), 0xFF102030u);
    EXPECT_EQ(Px(110, 118), kRed);
}

TEST_F(Tabs, TabsDownTheLeftEdgeTakeTheWidestWidth)
{
    CTabWidgetPtr t =
        Load("id='tabs' tab_template='left'", "<tab caption='ab'/><tab caption='abcde'/><tab caption='a'/>");
    ASSERT_EQ(t->EnumPanels(), 3u);
    float widest = 0;
    for (int i = 0; i < 3; ++i) widest = std::max(widest, t->GetPanelTab(i)->GetPreferredSize().x);
    EXPECT_GT(widest, t->GetPanelTab(0)->GetPreferredSize().x);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(t->GetPanelTab(i)->GetOffset(), FloatVector(0, 4 + 16 * i));
        EXPECT_EQ(t->GetPanelTab(i)->GetSize(), FloatVector(widest, 16));
        EXPECT_EQ(t->GetPanelContent(i)->GetOffset(), FloatVector(widest, 0));
        // The background's width less what it gives back beside the tabs; its height, as the tabs
        // need no more.
        EXPECT_EQ(t->GetPanelContent(i)->GetSize(), FloatVector(299, 100));
    }
    EXPECT_EQ(t->GetPanelTab(1)->GetText(), u"abcde");
    EXPECT_EQ(t->GetSize(), FloatVector(299 + widest, 100));
    EXPECT_EQ(t->GetBackground()->GetOffset(), FloatVector(widest - 1, 0));
    EXPECT_EQ(t->GetBackground()->GetSize(), FloatVector(300, 100));
}

// "Load" ends early without panels: no background, and not even the id, position or size is read.
TEST_F(Tabs, AnElementWithoutPanelsReadsNoCommonKeys)
{
    const std::string elements[] = {
        "<tab_widget id='bare' x='40' y='50' width='90' tab_template='top'/>",
        TabsXml("id='bare' x='40' y='50' tab_template='top'", ""),
        TabsXml("id='bare' x='40' y='50'", "<panel caption='X'/>"),
    };
    for (const std::string& element : elements)
    {
        SCOPED_TRACE(element);
        gui::CWidgetPtr made = gui::WidgetFactory::Instance().Create(StringA88("tab_widget"));
        auto* t = dynamic_cast<CTabWidget*>(made.get());
        ASSERT_TRUE(t);
        t->Load(Xml(element), Xml(kTemplates));
        EXPECT_TRUE(t->GetId().empty());
        EXPECT_EQ(t->GetOffset(), FloatVector(0, 0));
        EXPECT_EQ(t->GetSize(), FloatVector(0, 0));
        EXPECT_EQ(t->EnumPanels(), 0u);
        EXPECT_EQ(t->GetSelectedPanel(), -1);
        EXPECT_EQ(t->GetBackground(), nullptr);
        EXPECT_TRUE(t->GetWidgets().empty());
        EXPECT_FALSE(t->GetLayoutBox());
    }
}

// Scripts may load a tab widget again: the panels of the first load leave it at once.
TEST_F(Tabs, ASecondLoadReplacesThePanels)
{
    CTabWidgetPtr t = Load("id='tabs' tab_template='top' selected='1'");
    t->Load(
        Xml(TabsXml("tab_template='top' selected='1'", "<tab caption='X' id='x'/><tab caption='Y' id='y'/>")),
        Xml(kTemplates));
    EXPECT_EQ(t->EnumPanels(), 2u);
    EXPECT_EQ(t->GetSelectedPanel(), 1);
    EXPECT_EQ(Layers(*t), (std::vector<uint32_t>{4, kTop}));
    EXPECT_EQ(t->GetWidgets().size(), 5u);
    EXPECT_FALSE(log->GetWidget(StringA88("pic"), true));
    EXPECT_EQ(t->FindPanel(StringA88("first")), -1);
    Frame();
    EXPECT_EQ(t->GetWidgets().size(), 5u);

    t->Load(Xml("<tab_widget tab_template='top'/>"), Xml(kTemplates));
    EXPECT_EQ(t->EnumPanels(), 0u);
    EXPECT_EQ(t->GetSelectedPanel(), -1);
    EXPECT_TRUE(t->GetWidgets().empty());
    Frame();
}

// -1 means no panel; indices below it are refused, each with one warning naming the widget, the call
// and the index.
TEST_F(Tabs, IndicesBelowMinusOneAreRefused)
{
    CTabWidgetPtr t = Load("id='tabs' tab_template='top'");
    struct Case
    {
        const char* operation;
        int index;
        std::function<bool(CTabWidget&, int)> call; // whether the call gave nothing
    } cases[] = {
        {"SelectPanel", -2, [](CTabWidget& w, int i) { return w.SelectPanel(i), true; }},
        {"GetPanelContent", -3, [](CTabWidget& w, int i) { return !w.GetPanelContent(i); }},
        {"GetPanelTab", INT_MIN, [](CTabWidget& w, int i) { return !w.GetPanelTab(i); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.operation);
        m_Log.clear();
        EXPECT_TRUE(c.call(*t, c.index));
        EXPECT_EQ(t->GetSelectedPanel(), 0);
        EXPECT_EQ(t->GetPanelContent(0)->GetFlags(), 0);
        EXPECT_EQ(Warned("tab_widget \"tabs\" " + std::string(c.operation) + ": index " +
                         std::to_string(c.index) + " is below -1; ignored"),
                  1);
        EXPECT_EQ(CountLog("[gui]"), 1);
    }
    EXPECT_EQ(log->actions, Events{});

    m_Log.clear();
    EXPECT_EQ(t->GetPanelContent(-1), nullptr);
    EXPECT_EQ(t->GetPanelTab(-1), nullptr);
    // -1 clears the selection: the panel is hidden and its tab back in its place, and that is reported.
    t->SelectPanel(-1);
    EXPECT_EQ(t->GetSelectedPanel(), -1);
    EXPECT_EQ(t->GetPanelContent(0)->GetFlags(), kOff);
    EXPECT_EQ(t->GetPanelTab(0)->GetButtonState(), CButtonWidget::StateNormal);
    EXPECT_EQ(Layers(*t), (std::vector<uint32_t>{5, 4, 3}));
    t->SelectPanel(-1);
    EXPECT_EQ(log->actions, Events{"panel_selected tabs"});
    EXPECT_EQ(CountLog("[gui]"), 0);
}

TEST_F(Tabs, TheFactorysTabWidget)
{
    gui::CWidgetPtr made = gui::WidgetFactory::Instance().Create(StringA88("tab_widget"));
    auto* t = dynamic_cast<CTabWidget*>(made.get());
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->GetId().empty());
    EXPECT_EQ(t->GetLayer(), 0u);
    EXPECT_EQ(t->GetBroadcastMask(), 0);
    EXPECT_EQ(t->EnumPanels(), 0u);
    EXPECT_EQ(t->GetSelectedPanel(), -1);
    EXPECT_EQ(t->GetBackground(), nullptr);
    EXPECT_FALSE(t->IsAlignmentLeft());
    EXPECT_TRUE(t->GetWidgets().empty());
    EXPECT_EQ(t->GetPreferredSize(), FloatVector(0, 0));
}

// Broken definitions load what they can, with one warning per mended or missing thing; pressing what is
// left harms nothing.
TEST_F(Tabs, BrokenDefinitions)
{
    struct Case
    {
        std::string attributes;
        int selected;
        std::vector<std::string> warnings;
    } cases[] = {
        {"id='a'", 0, {}},
        {"id='b' tab_template='broken'",
         0,
         {"image \"no_strip\" names no texture", "font \"no_font\" names no font",
          "image \"no_back\" names no texture"}},
        {"id='c' tab_template='top' selected='99'", -1, {}},
        {"id='d' tab_template='top' selected='-3'",
         -1,
         {"tab_widget \"d\" Load: selected -3 is below -1; ignored"}},
        {"id='e' tab_template='top' selected='1e30'",
         -1,
         {"tab_widget \"e\" Load: selected 1e30 is beyond the int range; 2147483647 is used"}},
        {"id='f' tab_template='top' selected='-1'", -1, {}},
        {"id='g' tab_template='top' selected='2.7'", 2, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        m_Log.clear();
        CTabWidgetPtr t = Load(c.attributes);
        EXPECT_EQ(t->EnumPanels(), 3u);
        EXPECT_EQ(t->GetSelectedPanel(), c.selected);
        for (const std::string& w : c.warnings) EXPECT_EQ(Warned(w), 1) << w;
        EXPECT_EQ(CountLog("[gui][2]"), int(c.warnings.size()));
        for (int x : {110, 180, 250}) Click(x, 110);
        Frame();
        t->AddFlags(CBaseWidget::FlagDead);
        Frame();
    }
    EXPECT_EQ(CountLog("[gui][3]"), 0);
}

} // namespace
} // namespace ko::test
