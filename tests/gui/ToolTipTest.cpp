// The tool-tip helper on the manual clock: a rest of more than 500 ms shows the window's tool-tip box
// below the resting point, leaving hides it, and a window covered by a dialog shows nothing.
#include "support/GuiHarness.h"

#include "gui/Window.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/ToolTipHelperWidget.h"

namespace ko::test
{
namespace
{
using gui::CBaseWidget;
using gui::CToolTipHelperWidget;
using gui::CWindow;
using gui::CWindowPtr;
using misc::FloatVector;

class ToolTips : public GuiAppTest
{
protected:
    void SetUp() override
    {
        GuiAppTest::SetUp();
        if (HasFatalFailure()) return;
        Font();
        Texture("plain", 48, 48, 0xFF303030u);
        window = new CWindow();
        window->Load(Xml("<window window_template='t'/>"),
                     Xml("<GUITemplates><label_template id='tip' font='blocks'/>"
                         "<window_template id='t' background='plain' label_template='tip'/></GUITemplates>"));
        window->SetSize(1024, 768);
        owner = new ProbeWidget("owner");
        owner->SetOffset(200, 100);
        owner->SetSize(100, 20);
        window->AddWidget(owner);
        owner->AddToolTip(u"tip");
        helper =
            dynamic_cast<CToolTipHelperWidget*>(owner->GetWidget(StringA88("ToolTipHelperWidget")).get());
        Show(window);
    }
    void TearDown() override
    {
        helper = nullptr;
        owner.reset();
        window.reset();
        GuiAppTest::TearDown();
    }
    // Time passes; the frame after lets the update see it (the update runs before the clock's).
    void Rest(double ms)
    {
        Frame(ms);
        Frame(0);
    }
    bool Showing() const { return !(window->GetToolTipLabel()->GetFlags() & CBaseWidget::FlagHidden); }

    CWindowPtr window;
    boost::intrusive_ptr<ProbeWidget> owner;
    CToolTipHelperWidget* helper = nullptr;
};

TEST_F(ToolTips, HelperCoversItsOwnerAndIsNeverDrawn)
{
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->GetText(), u"tip");
    EXPECT_EQ(helper->GetSize(), FloatVector(100, 20));
    EXPECT_EQ(helper->GetAnchors(), 15);
    EXPECT_EQ(helper->GetFlags(), CBaseWidget::FlagHidden);
    EXPECT_EQ(helper->GetBroadcastMask(), gui::CWidget::BroadcastOnMouseMove);
    owner->SetSize(200, 40);
    EXPECT_EQ(helper->GetSize(), FloatVector(200, 40));
    // Clicks go past it to the owner's other children.
    EXPECT_FALSE(helper->OnMouseDown(misc::IntVector(5, 5), CBaseWidget::LeftButton, 0, false));
}

// 500 ms of rest are not enough, 501 are; the box stands 30 below the resting point.
TEST_F(ToolTips, ShowsAfterMoreThan500Ms)
{
    Frame();
    Move(210, 105);
    Frame(0);
    Rest(500);
    EXPECT_FALSE(Showing());
    Rest(1);
    EXPECT_TRUE(Showing());
    EXPECT_TRUE(helper->IsShown());
    const gui::CLabelWidget& label = *window->GetToolTipLabel();
    EXPECT_EQ(label.GetText(), u"tip");
    EXPECT_EQ(label.GetOffset(), FloatVector(210 - 15, 135));

    // Moves inside neither hide it nor show it again; a move outside hides it.
    Move(250, 110);
    Rest(600);
    EXPECT_TRUE(Showing());
    EXPECT_EQ(label.GetOffset(), FloatVector(195, 135));
    Move(400, 400);
    Frame();
    EXPECT_FALSE(Showing());
    EXPECT_FALSE(helper->IsShown());
}

// A rest that starts when the clock reads 0 is a rest like any other.
TEST_F(ToolTips, RestStartingAtTimeZero)
{
    Frame(20);
    ASSERT_EQ(core::CTimeManager::Instance().GetTime(), 0);
    Move(210, 105);
    Frame(0);
    EXPECT_TRUE(helper->IsWaiting());
    Rest(501);
    EXPECT_TRUE(Showing());
}

TEST_F(ToolTips, StopShowToolTipCancelsTheWait)
{
    Frame();
    Move(210, 105);
    Frame(0);
    Rest(300);
    helper->StopShowToolTip();
    Rest(300);
    EXPECT_FALSE(Showing());
    EXPECT_FALSE(helper->IsShown());
}

// Covered by a dialog, the window shows nothing; the helper counts as shown until the mouse leaves it.
TEST_F(ToolTips, CoveredWindowShowsNothing)
{
    Frame();
    Move(210, 105);
    Frame(0);
    CWindowPtr dialog(new CWindow());
    dialog->SetSize(10, 10);
    window->AddChildWindow(dialog);
    Rest(501);
    EXPECT_FALSE(Showing());
    EXPECT_TRUE(helper->IsShown());
    // Moves reach the dialog alone meanwhile.
    Move(600, 600);
    Frame();
    EXPECT_TRUE(helper->IsShown());
    window->RemoveChildWindow();
    Move(600, 601);
    Frame();
    EXPECT_FALSE(helper->IsShown());
    EXPECT_FALSE(helper->IsWaiting());
}

} // namespace
} // namespace ko::test
