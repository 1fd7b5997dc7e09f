// The toolbar through real mouse messages: dragged by any button from a free part, not from a child that
// takes the press, ended by a release anywhere; a fixed toolbar lets the press go on; its background.
#include "support/GuiHarness.h"

#include "gui/BaseWindow.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/ToolbarWidget.h"

namespace ko::test
{
namespace
{
using gui::CBaseWidget;
using gui::CToolbarWidget;
using misc::FloatVector;
typedef boost::intrusive_ptr<CToolbarWidget> ToolbarPtr;
typedef boost::intrusive_ptr<ProbeWidget> ProbePtr;
typedef std::vector<std::string> Events;

class Toolbars : public GuiAppTest
{
protected:
    void SetUp() override
    {
        GuiAppTest::SetUp();
        if (HasFatalFailure()) return;
        Texture("panel", 120, 40, 0xFF405060u);
        m_Window = new gui::CBaseWindow(StringA88("main"));
        m_Window->SetSize(1024, 768);
        // Under everything: hears the presses nobody above took.
        m_Under = new ProbeWidget("under", 1);
        m_Under->SetSize(1024, 768);
        m_Window->AddWidget(m_Under);
        Show(m_Window);
        Frame();
    }
    void TearDown() override
    {
        m_Window.reset();
        m_Under.reset();
        GuiAppTest::TearDown();
    }
    // A toolbar made by the factory, loaded from the element, at (100, 100) in front of the probe.
    ToolbarPtr Make(const std::string& element)
    {
        ToolbarPtr bar = boost::dynamic_pointer_cast<CToolbarWidget>(
            gui::WidgetFactory::Instance().Create(StringA88("toolbar_widget")));
        EXPECT_TRUE(bar);
        if (!bar) return bar;
        bar->Load(Xml(element), Xml("<GUITemplates/>"));
        bar->SetOffset(100, 100);
        bar->SetLayer(2);
        m_Window->AddWidget(bar);
        return bar;
    }

    // The presses the probe under the toolbars heard.
    Events Downs() const
    {
        Events downs;
        for (const std::string& e : m_Under->events)
            if (e.rfind("down", 0) == 0) downs.push_back(e);
        return downs;
    }

    boost::intrusive_ptr<gui::CBaseWindow> m_Window;
    ProbePtr m_Under;
};

// Any button pressed on a free part drags; each move and the release move the toolbar with the pointer.
TEST_F(Toolbars, AnyButtonDragsFromAFreePart)
{
    for (int button : {0, 1, 2})
    {
        SCOPED_TRACE(button);
        ToolbarPtr bar = Make("<toolbar_widget back_image='panel'/>");
        Press(110, 110, button);
        Frame();
        EXPECT_TRUE(bar->IsDragging());
        Move(130, 120);
        Frame();
        EXPECT_EQ(bar->GetOffset(), FloatVector(120, 110));
        Release(135, 150, button);
        Frame();
        EXPECT_FALSE(bar->IsDragging());
        EXPECT_EQ(bar->GetOffset(), FloatVector(125, 140));
        EXPECT_EQ(Downs(), Events{});
        m_Window->RemoveWidget(bar.get());
        Frame();
    }
}

// A release far outside the toolbar still ends the drag, after one last move.
TEST_F(Toolbars, ReleaseOutsideEndsTheDrag)
{
    ToolbarPtr bar = Make("<toolbar_widget back_image='panel'/>");
    Press(110, 110);
    Move(600, 500, platform::MK_LBUTTON);
    Frame();
    EXPECT_EQ(bar->GetOffset(), FloatVector(590, 490));
    Press(0, 0); // nothing changes the anchor while dragging: this press lands on the probe
    Release(800, 700);
    Frame();
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_EQ(bar->GetOffset(), FloatVector(790, 690));
    // Moves after the drag leave it where it is.
    Move(10, 10);
    Frame();
    EXPECT_EQ(bar->GetOffset(), FloatVector(790, 690));
}

// A child that takes the press keeps the toolbar still; a fixed toolbar lets a free-area press go on.
TEST_F(Toolbars, ChildrenAndFixedToolbarsDoNotDrag)
{
    ToolbarPtr bar = Make("<toolbar_widget back_image='panel'/>");
    ProbePtr button(new ProbeWidget("button"));
    button->SetOffset(80, 10);
    button->SetSize(20, 20);
    button->handles = true;
    bar->AddWidget(button);
    Drag(185, 115, 300, 300);
    Frame();
    EXPECT_EQ(button->events.front(), "down 5,5");
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_EQ(bar->GetOffset(), FloatVector(100, 100));

    ToolbarPtr fixed = Make("<toolbar_widget back_image='panel' draggable='false'/>");
    fixed->SetOffset(400, 400);
    EXPECT_FALSE(fixed->IsDraggable());
    Drag(410, 410, 500, 500);
    Frame();
    EXPECT_FALSE(fixed->IsDragging());
    EXPECT_EQ(fixed->GetOffset(), FloatVector(400, 400));
    EXPECT_EQ(Downs(), Events{"down 410,410"});
    // Switched off during a drag, the drag goes on to its release.
    Press(110, 110);
    Frame();
    bar->SetDraggable(false);
    Drag(110, 110, 120, 130);
    Frame();
    EXPECT_EQ(bar->GetOffset(), FloatVector(110, 120));
}

// The background is a box picture of the toolbar's size that follows it; children of the element stand
// in front of it; a second Load replaces it; "draggable" other than "true" fixes the toolbar.
TEST_F(Toolbars, LoadsItsBackground)
{
    ToolbarPtr bar = Make("<toolbar_widget back_image='panel'><image_widget id='icon'/></toolbar_widget>");
    EXPECT_EQ(bar->GetBroadcastMask(), 72);
    ASSERT_TRUE(bar->GetBackground());
    gui::CImageWidget* back = bar->GetBackground();
    EXPECT_EQ(bar->GetSize(), FloatVector(120, 40));
    EXPECT_EQ(back->GetOffset(), FloatVector(0, 0));
    EXPECT_EQ(back->GetAnchors(), 15);
    EXPECT_EQ(back->GetImage().GetFlags(), uint32_t(graphics::CImage::FlagBoxImage));
    EXPECT_EQ(bar->GetWidgets().back().get(), back);
    EXPECT_EQ(bar->GetWidgets().front()->GetId(), StringA88("icon"));
    bar->SetSize(200, 60);
    EXPECT_EQ(back->GetSize(), FloatVector(200, 60));

    const boost::intrusive_ptr<gui::CImageWidget> old(back);
    bar->Load(Xml("<toolbar_widget draggable='yes'/>"), Xml("<GUITemplates/>"));
    EXPECT_FALSE(bar->IsDraggable());
    EXPECT_NE(bar->GetBackground(), old.get());
    EXPECT_TRUE(old->GetFlags() & CBaseWidget::FlagDead);
    Frame();
    EXPECT_EQ(old->GetParentWidget(), nullptr);
    EXPECT_EQ(bar->GetBackground()->GetImage().GetTexture(), nullptr);
    // No "draggable": the switch stays as it was.
    bar->SetDraggable(true);
    bar->Load(Xml("<toolbar_widget/>"), Xml("<GUITemplates/>"));
    EXPECT_TRUE(bar->IsDraggable());
}

} // namespace
} // namespace ko::test
