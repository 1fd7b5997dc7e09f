// The image box: input stops at it, the frame follows its size, the content is centred, held, updated
// and drawn above the frame cut to the insets, and broken definitions load what they can.
#include "gui/CheckboxTestSupport.h"

#include "gui/widgets/ImageBoxWidget.h"
#include "gui/widgets/ImageWidget.h"

namespace ko::test
{
namespace
{
using gui::CBaseWidget;
using gui::CImageBoxWidget;
using misc::FloatRect;
using misc::FloatVector;
using misc::IntVector;
typedef boost::intrusive_ptr<CImageBoxWidget> BoxPtr;

const char* const kTemplates = "<GUITemplates>"
                               "<imagebox_template id='framed'><named_object name='insets'>"
                               "<insets left='10' top='10' right='10' bottom='10'/></named_object>"
                               "</imagebox_template>"
                               "</GUITemplates>";

const uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

// A probe that also notes wheel turns.
class WheelProbe : public ProbeWidget
{
public:
    explicit WheelProbe(const char* id) : ProbeWidget(id) {}
    bool OnMouseWheel(const IntVector& pos, int steps, int modifiers, bool broadcast) override
    {
        events.push_back("wheel");
        return ProbeWidget::OnMouseWheel(pos, steps, modifiers, broadcast);
    }
};

class ImageBoxes : public FormControlTest
{
protected:
    BoxPtr Box(const std::string& element, float x = 100, float y = 100)
    {
        return Make<CImageBoxWidget>(element, kTemplates, x, y);
    }
};

// Moves, presses and wheel turns on the box reach neither its children nor the widgets behind it.
TEST_F(ImageBoxes, InputStopsAtTheBox)
{
    boost::intrusive_ptr<WheelProbe> behind(new WheelProbe("behind"));
    behind->SetSize(1024, 768);
    log->AddWidget(behind);
    BoxPtr box = Box("<image_box_widget id='box'/>");
    box->SetSize(200, 100);
    boost::intrusive_ptr<WheelProbe> child(new WheelProbe("child"));
    child->SetSize(200, 100);
    box->AddWidget(child);

    Move(150, 150);
    Press(150, 150);
    Wheel(150, 150, 120);
    Frame();
    EXPECT_EQ(log->actions, Events{"on_mouse_down box"});
    EXPECT_TRUE(child->events.empty());
    EXPECT_TRUE(behind->events.empty());
    // Beside the box the widget behind gets them.
    Press(500, 500);
    Frame();
    EXPECT_EQ(behind->events, Events{"down 500,500"});
    EXPECT_EQ(log->actions.size(), 1u);
}

TEST_F(ImageBoxes, FrameSizeAndContentPlaces)
{
    Texture("frame64", 64, 32, kRed);
    BoxPtr box = Box("<image_box_widget frame_image='frame64' stretch='fill'/>");
    // No size of its own: the frame texture's, before the common keys.
    EXPECT_EQ(box->GetSize(), FloatVector(64, 32));
    EXPECT_EQ(box->GetStretchMode(), CImageBoxWidget::StretchFill);
    EXPECT_EQ(box->GetFrameImage().GetFlags(), uint32_t(graphics::CImage::FlagBoxImage));
    box->SetSize(300, 200);
    EXPECT_EQ(box->GetFrameImage().GetRect(), FloatRect(0, 0, 300, 200));

    gui::CWidgetPtr content(new ProbeWidget("content"));
    content->SetSize(100, 50);
    box->SetContent(content.get());
    EXPECT_EQ(content->GetOffset(), FloatVector(100, 75));
    EXPECT_EQ(content->GetParentWidget(), nullptr);
    EXPECT_TRUE(box->GetWidgets().empty());

    // Stretch modes are words 0 to 4; other words and numbers leave the mode.
    box->SetStretchMode(7);
    box->SetStretchMode(-1);
    EXPECT_EQ(box->GetStretchMode(), CImageBoxWidget::StretchFill);
    box->SetStretchMode(CImageBoxWidget::StretchNone);
    EXPECT_EQ(box->GetStretchMode(), CImageBoxWidget::StretchNone);
    EXPECT_EQ(Box("<image_box_widget stretch='sideways'/>")->GetStretchMode(), CImageBoxWidget::StretchFit);
    EXPECT_EQ(Box("<image_box_widget stretch='height'/>")->GetStretchMode(), CImageBoxWidget::StretchHeight);
}

// The box holds its content: dropped by everyone else, it is still updated and drawn, until the box
// lets it go.
TEST_F(ImageBoxes, TheContentIsHeldUpdatedAndDrawn)
{
    BoxPtr box = Box("<image_box_widget/>");
    box->SetSize(100, 100);
    boost::intrusive_ptr<ProbeWidget> content(new ProbeWidget("content"));
    ProbeWidget* seen = content.get();
    box->SetContent(content.get());
    content.reset();
    Frame();
    Frame();
    EXPECT_EQ(seen->updates, 2);
    EXPECT_EQ(seen->draws, 2);
    box->SetContent(nullptr);
    EXPECT_EQ(box->GetContent(), nullptr);
    Frame();
}

// Children under the frame, the frame's border over them, and the content above both, cut at the insets.
TEST_F(ImageBoxes, FrameOverChildrenContentClipped)
{
    // A 30 x 30 nine-cell frame: a red border 10 wide around a clear middle.
    Texture("frame", 30, 30,
            [](int x, int y) { return x < 10 || x >= 20 || y < 10 || y >= 20 ? kRed : 0x00000000u; });
    Texture("green", 100, 100, kGreen);
    Texture("blue", 200, 200, kBlue);
    BoxPtr box = Box("<image_box_widget imagebox_template='framed' frame_image='frame'/>");
    box->SetSize(100, 100);
    boost::intrusive_ptr<gui::CImageWidget> child(
        new gui::CImageWidget(StringA88("green"), StringA88("child"), 0, 0));
    box->AddWidget(child);
    Frame();
    EXPECT_EQ(Px(105, 150), kRed);   // the border over the child
    EXPECT_EQ(Px(150, 150), kGreen); // the child through the clear middle

    gui::CWidgetPtr content(new gui::CImageWidget(StringA88("blue"), StringA88("content"), 0, 0));
    box->SetContent(content.get());
    EXPECT_EQ(content->GetOffset(), FloatVector(-50, -50));
    Frame();
    EXPECT_EQ(Px(150, 150), kBlue);
    EXPECT_EQ(LitBox(kBlue, 0, 0, 400, 400), misc::IntRect(110, 110, 80, 80));
    EXPECT_EQ(Px(105, 150), kRed);
    EXPECT_EQ(Px(195, 150), kRed);
}

TEST_F(ImageBoxes, BrokenDefinitions)
{
    struct Case
    {
        const char* element;
        FloatVector size;
        std::vector<std::string> warnings;
    } cases[] = {
        {"<image_box_widget id='a'/>", {0, 0}, {}},
        {"<image_box_widget id='b' imagebox_template='absent' frame_image='no_frame' stretch=''/>",
         {0, 0},
         {"imagebox_template \"absent\" names no template", "image \"no_frame\" names no texture"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        m_Log.clear();
        BoxPtr box = Box(c.element, 0, 0);
        EXPECT_EQ(box->GetSize(), c.size);
        EXPECT_EQ(box->GetInsets(), gui::FloatInsets());
        EXPECT_EQ(Warnings(), int(c.warnings.size()));
        for (const std::string& warning : c.warnings) EXPECT_EQ(CountLog(warning), 1) << warning;
        EXPECT_TRUE(box->OnMouseDown(IntVector(0, 0), CBaseWidget::LeftButton, 0, false));
        Frame();
        box->AddFlags(CBaseWidget::FlagDead);
    }
}

TEST_F(ImageBoxes, TheFactoryMakesAnEmptyBox)
{
    gui::CWidgetPtr made = gui::WidgetFactory::Instance().Create(StringA88("image_box_widget"));
    auto* box = dynamic_cast<CImageBoxWidget*>(made.get());
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->GetId().empty());
    EXPECT_EQ(box->GetLayer(), 0u);
    EXPECT_EQ(box->GetBroadcastMask(), 0);
    EXPECT_EQ(box->GetFlags(), 0);
    EXPECT_EQ(box->GetStretchMode(), CImageBoxWidget::StretchFit);
    EXPECT_EQ(box->GetContent(), nullptr);
    EXPECT_EQ(box->GetFrameImage().GetTexture(), nullptr);
    EXPECT_EQ(box->GetFrameImage().GetFlags(), uint32_t(graphics::CImage::FlagBoxImage));
    EXPECT_EQ(box->GetSize(), FloatVector(0, 0));
    EXPECT_EQ(box->GetInsets(), gui::FloatInsets());
}

} // namespace
} // namespace ko::test
