// Layout boxes: each case loads a widget from XML, runs UpdateLayout and checks where every widget
// ended up; a few API cases cover what XML cannot say.
#include "gui/LayoutBox.h"
#include "gui/Window.h"
#include "support/LogCapture.h"
#include "gui/widgets/ImageWidget.h"
#include "support/GuiHarness.h"

#include <cmath>
#include <functional>

namespace ko::test
{
namespace
{

using gui::CWidgetPtr;
using misc::FloatRect;
using misc::FloatVector;

struct Placed
{
    const char* id; // "" for the loaded widget itself
    FloatRect rect;
};

struct LayoutCase
{
    const char* name;
    std::string xml;
    std::vector<Placed> expect;
    FloatVector preferred{-1, -1}; // of the loaded widget's box, when not negative
};

std::string Insets(const char* attributes)
{
    return std::string("<named_object name='insets'><insets ") + attributes + "/></named_object>";
}

class LayoutBoxes : public GuiTest
{
};

TEST_F(LayoutBoxes, TableOfLayouts)
{
    const std::string pad10 = Insets("left='10' right='10'");
    const std::string top10 = Insets("top='10'");
    const std::string right15 = Insets("right='15'");
    const std::string flexRow = "<image_widget id='p' width='300' height='50'>" + pad10 +
                                "<image_widget id='a' flex='1'/><image_widget id='b' flex='2'/>"
                                "<image_widget id='c' width='40'/></image_widget>";
    const std::string alignCenter = "<image_widget width='100' height='110' align='center'>" + top10 +
                                    "<image_widget id='a' width='30' height='20'/></image_widget>";
    const std::string alignEnd = "<image_widget width='100' height='110' align='end'>" + top10 +
                                 "<image_widget id='a' width='30' height='20'/></image_widget>";
    const std::string packEnd =
        "<image_widget width='200' height='20' pack='end' align='start'>" + right15 +
        "<image_widget id='a' width='30'/><image_widget id='b' width='50'/></image_widget>";
    const std::string packCenter =
        "<image_widget width='200' height='20' pack='center' align='start'>" + right15 +
        "<image_widget id='a' width='30'/><image_widget id='b' width='50'/></image_widget>";
    const LayoutCase cases[] = {
        {"flex shares, fixed stays",
         flexRow,
         {{"a", {10, 0, 80, 50}}, {"b", {90, 0, 160, 50}}, {"c", {250, 0, 40, 50}}, {"", {0, 0, 300, 50}}}},
        {"align center", alignCenter, {{"a", {0, 50, 30, 20}}}},
        {"align end", alignEnd, {{"a", {0, 90, 30, 20}}}},
        {"pack end ends at the right inset", packEnd, {{"a", {105, 0, 30, 0}}, {"b", {135, 0, 50, 0}}}},
        {"pack center", packCenter, {{"a", {52.5f, 0, 30, 0}}, {"b", {82.5f, 0, 50, 0}}}},
        {"abs_pos keeps its keys and is left out of the sums",
         "<image_widget width='100' height='40'>"
         "<image_widget id='abs' abs_pos='true' x='70' y='5' width='25' height='10'/>"
         "<image_widget id='a' flex='1'/></image_widget>",
         {{"abs", {70, 5, 25, 10}}, {"a", {0, 0, 100, 40}}}},
        {"nested boxes",
         "<image_widget width='100' height='100' orient='vertical'>"
         "<hbox flex='1'><image_widget id='a' flex='1'/><image_widget id='b' width='30'/></hbox>"
         "<image_widget id='c' height='20'/></image_widget>",
         {{"a", {0, 0, 70, 80}}, {"b", {70, 0, 30, 80}}, {"c", {0, 80, 100, 20}}}},
        {"the widget grows to its children",
         "<image_widget orient='vertical' align='start'>"
         "<image_widget id='a' width='30' height='20'/>"
         "<image_widget id='b' width='50' height='5'/></image_widget>",
         {{"", {0, 0, 50, 25}}, {"a", {0, 0, 30, 20}}, {"b", {0, 20, 50, 5}}},
         {50, 25}},
        {"a spacer's width counts as placed, never as preferred",
         "<image_widget align='start'><spacer width='50'/><image_widget id='a' width='30' "
         "height='10'/></image_widget>",
         {{"a", {50, 0, 30, 10}}, {"", {0, 0, 80, 10}}},
         {30, 10}},
        {"insets of the widget itself",
         ("<image_widget width='100' height='100'>" + Insets("left='1' right='2' top='3' bottom='4'") +
          "<image_widget id='a' flex='1'/></image_widget>"),
         {{"a", {1, 3, 97, 93}}}},
        // The weights' sum does not fit 32 bits; summed wider it divides the space instead of by 0.
        {"huge flex weights",
         "<image_widget width='100' height='10'><image_widget id='a' flex='4294967295'/>"
         "<image_widget id='b' flex='1'/></image_widget>",
         {{"a", {0, 0, 100, 10}}, {"b", {100, 0, 0, 10}}}},
        {"unknown orient, align and pack values are ignored",
         "<image_widget width='100' height='10' orient='diagonal' align='middle' pack='left'>"
         "<image_widget id='a' width='20'/><image_widget id='b' width='20'/></image_widget>",
         {{"a", {0, 0, 20, 10}}, {"b", {20, 0, 20, 10}}}},
    };
    for (const LayoutCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Root->RemoveAllWidgets();
        CWidgetPtr w = Load(c.xml);
        ASSERT_TRUE(w);
        w->UpdateLayout();
        for (const Placed& p : c.expect)
        {
            SCOPED_TRACE(p.id);
            CWidgetPtr target = *p.id ? w->GetWidget(StringA88(p.id), true) : w;
            ASSERT_TRUE(target);
            EXPECT_NEAR(target->GetOffset().x, p.rect.x, 1e-3);
            EXPECT_NEAR(target->GetOffset().y, p.rect.y, 1e-3);
            EXPECT_NEAR(target->GetSize().x, p.rect.width, 1e-3);
            EXPECT_NEAR(target->GetSize().y, p.rect.height, 1e-3);
        }
        if (c.preferred.x >= 0)
        {
            EXPECT_EQ(w->GetLayoutBox()->GetPreferredSize(), c.preferred);
        }
    }
}

TEST_F(LayoutBoxes, ChildrenKeepTheirKeysUntilTheLayoutRuns)
{
    // A plain widget kind: an image widget would size itself, and so place its children, as it loads.
    gui::WidgetFactory::Instance().Register(StringA88("probe_widget"), &gui::CreateWidget<ProbeWidget>);
    CWidgetPtr w = Load("<probe_widget width='100' height='10'><image_widget id='a' x='7' y='3' flex='1'/>"
                        "</probe_widget>");
    CWidgetPtr a = w->GetWidget(StringA88("a"));
    EXPECT_EQ(a->GetOffset(), FloatVector(7, 3));
    w->UpdateLayoutOffsets();
    EXPECT_EQ(a->GetOffset(), FloatVector(0, 0));
    EXPECT_EQ(a->GetSize(), FloatVector(0, 0)); // offsets only
    w->SetSize(100, 10);                        // the same size still arranges
    EXPECT_EQ(a->GetSize(), FloatVector(100, 10));
}

TEST_F(LayoutBoxes, MinimumSizesOnlyGrow)
{
    CWidgetPtr w = Load("<image_widget width='120' height='30'/>");
    auto box = w->GetLayoutBox();
    w->SetSize(200, 100);
    box->SetMinSize(50, 50); // smaller than the size: nothing shrinks, the minimum stays
    EXPECT_EQ(w->GetSize(), FloatVector(200, 100));
    EXPECT_EQ(box->GetMinSize(), FloatVector(120, 50));
    box->Resize(10, 10);
    EXPECT_EQ(w->GetSize(), FloatVector(120, 50));

    // Without children taking part, UpdateLayout only ever grows the widget to its preferred size.
    w->SetSize(300, 300);
    w->UpdateLayout();
    EXPECT_EQ(w->GetSize(), FloatVector(300, 300));
    auto picture = boost::static_pointer_cast<gui::CImageWidget>(Load("<image_widget image='pic'/>"));
    Texture("pic", 40, 30, 0xFFFFFFFFu);
    picture->SetImage(StringA88("pic"));
    picture->SetStretchType(gui::CImageWidget::StretchNo);
    picture->SetSize(10, 10);
    picture->UpdateLayout();
    EXPECT_EQ(picture->GetSize(), FloatVector(40, 30));
}

// A widget that gave up its box (all its widgets removed, or loaded again) and then died: its old box
// leaves the parent's tree at the parent's next update, and laying the parent out afterwards never
// reaches the freed widget.
TEST_F(LayoutBoxes, BoxOfADeadWidgetThatGaveItUpLeavesTheParentsTree)
{
    const struct
    {
        const char* name;
        std::function<void(gui::CWidget&)> giveUp;
    } cases[] = {
        {"all widgets removed", [](gui::CWidget& w) { w.RemoveAllWidgets(); }},
        {"loaded again",
         [this](gui::CWidget& w) { w.Load(Xml("<image_widget width='5'/>"), Xml("<GUITemplates/>")); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CWidgetPtr parent = Load("<image_widget width='100' height='40'><image_widget id='a' flex='1'>"
                                 "<image_widget id='inner' width='10'/></image_widget>"
                                 "<image_widget id='b' width='20'/></image_widget>");
        CWidgetPtr a = parent->GetWidget(StringA88("a"));
        ASSERT_TRUE(a);
        ASSERT_EQ(parent->GetLayoutBox()->GetChildren().size(), 2u);
        c.giveUp(*a);
        parent->SetSize(120, 40); // the old box still sizes the living widget
        EXPECT_EQ(a->GetSize(), FloatVector(100, 40));

        parent->RemoveWidget(a.get());
        a.reset(); // the parent holds it until its next update
        parent->Update();
        EXPECT_EQ(parent->GetLayoutBox()->GetChildren().size(), 1u);
        parent->SetSize(150, 40);
        parent->UpdateLayout();
        EXPECT_EQ(parent->GetWidget(StringA88("b"))->GetSize(), FloatVector(20, 40));
    }
}

// A widget freed while it is not marked dead (its holder let go after its parent dropped it) leaves
// its old box ownerless: the box no longer reaches it.
TEST_F(LayoutBoxes, BoxOfAFreedWidgetForgetsItsOwner)
{
    CWidgetPtr parent = Load("<image_widget width='100' height='40'><image_widget id='a' flex='1'/>"
                             "</image_widget>");
    CWidgetPtr a = parent->GetWidget(StringA88("a"));
    auto box = a->GetLayoutBox();
    a->RemoveAllWidgets();
    parent->RemoveAllWidgets(); // the parent's box goes too, but this test keeps the child's
    a.reset();
    EXPECT_EQ(box->GetOwner(), nullptr);
    box->Resize(30, 30);
    EXPECT_EQ(box->GetSize(), FloatVector(30, 30));
}

TEST_F(LayoutBoxes, InsetsElementsMakeNoWidgetAndNoBox)
{
    CWidgetPtr w = Load("<image_widget>" + Insets("left='4'") + "<insets left='9'/><spacer/></image_widget>");
    EXPECT_TRUE(w->GetWidgets().empty());
    EXPECT_EQ(w->GetLayoutBox()->GetChildren().size(), 1u); // the spacer
    EXPECT_EQ(w->GetInsets().left, 4);
    // The bare element is reported once; the named child's own element is not.
    EXPECT_EQ(CountLog("element \"insets\""), 1);
    Load("<image_widget><insets/></image_widget>");
    EXPECT_EQ(CountLog("element \"insets\""), 1);
}

} // namespace
} // namespace ko::test

namespace ko::test
{
namespace
{
// Boxes of a layout, itself counted.
long long Boxes(const gui::CBaseWidget::CLayoutBox& box)
{
    long long n = 1;
    for (const auto& child : box.GetChildren()) n += Boxes(*child);
    return n;
}

// Elements shared level by level (each box holding the next twice, built toward 30 levels) stop at the
// settings groups' walk bound, so a window's load over them makes as many boxes as that walk reaches.
TEST_F(LayoutBoxes, AWindowLoadsSharedElementsWithinTheWalkBound)
{
    LogCapture log;
    auto top = std::make_shared<core::CSettingsGroup>(StringA88("window"));
    core::SettingsGroupPtrT bottom = top;
    for (int i = 1; i < 30; ++i)
    {
        auto next = std::make_shared<core::CSettingsGroup>(StringA88("vbox"));
        bottom->AddChild(next);
        bottom->AddChild(next);
        if (bottom->GetChildren().size() != 2) break;
        bottom = next;
    }
    EXPECT_EQ(log.Count("past 100000 groups; refused"), 1u);
    gui::CWindowPtr window(new gui::CWindow());
    window->Load(*top, core::CSettingsGroup::Empty());
    ASSERT_TRUE(window->GetLayoutBox());
    EXPECT_EQ(Boxes(*window->GetLayoutBox()), 98303);
}
} // namespace
} // namespace ko::test
