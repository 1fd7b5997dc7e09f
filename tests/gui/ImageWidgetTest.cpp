// The image widget: the stretch rules from the current destination size, loading, and golden pixels
// of a picture drawn 1:1, proportionally and as a nine-cell box.
#include "gui/widgets/ImageWidget.h"
#include "support/GuiHarness.h"

namespace ko::test
{
namespace
{

using graphics::testing::Argb;
using graphics::testing::NearArgb;
using gui::CImageWidget;
using misc::FloatRect;
using misc::FloatVector;
using misc::IntRect;
typedef boost::intrusive_ptr<CImageWidget> ImagePtr;

class ImageWidgets : public GuiTest
{
protected:
    // A widget on a w x h texture named "pic", with the stretch rule and then the size given.
    ImagePtr Make(int tw, int th, int stretch, float W, float H)
    {
        Texture("pic", tw, th, 0xFFFFFFFFu);
        ImagePtr w(new CImageWidget(StringA88("pic"), StringA88("w"), gui::CWidget::LayerTop, 0));
        w->SetStretchType(stretch);
        w->SetSize(W, H);
        return w;
    }
    const FloatRect& Rect(const ImagePtr& w) { return w->GetImage().GetRect(); }
};

TEST_F(ImageWidgets, StretchRulesStartFromTheCurrentDestination)
{
    struct Case
    {
        const char* name;
        int tw, th, stretch;
        float W, H;
        FloatRect rect;
    };
    const Case cases[] = {
        // Centred, as the rule says: (100 - 50) / 2.
        {"proportional, height limits",
         200,
         200,
         CImageWidget::StretchProportional,
         100,
         50,
         {25, 0, 50, 50}},
        {"proportional, width limits",
         200,
         100,
         CImageWidget::StretchProportional,
         100,
         100,
         {0, 25, 100, 50}},
        {"proportional, equal scales", 50, 25, CImageWidget::StretchProportional, 100, 50, {0, 0, 100, 50}},
        {"only decrease, fits", 200, 100, CImageWidget::StretchOnlyDecrease, 300, 300, {50, 100, 200, 100}},
        {"only decrease, too big", 200, 100, CImageWidget::StretchOnlyDecrease, 100, 100, {0, 25, 100, 50}},
        {"no stretch overflows", 100, 80, CImageWidget::StretchNo, 50, 50, {-25, -15, 100, 80}},
        {"maximum", 10, 10, CImageWidget::StretchMaximum, 120, 40, {0, 0, 120, 40}},
        {"unknown value is maximum", 10, 10, 7, 120, 40, {0, 0, 120, 40}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ImagePtr w = Make(c.tw, c.th, c.stretch, c.W, c.H);
        EXPECT_EQ(Rect(w), c.rect);
    }

    // Shrinking and growing again keeps the shrunk picture; SetImage restores the texture's size.
    ImagePtr w = Make(200, 100, CImageWidget::StretchOnlyDecrease, 300, 300);
    w->SetSize(100, 100);
    w->SetSize(300, 300);
    EXPECT_EQ(Rect(w), FloatRect(100, 125, 100, 50));
    w->SetImage(StringA88("pic"));
    EXPECT_EQ(Rect(w), FloatRect(50, 100, 200, 100));

    // Without a texture the proportional rule falls back to no stretch: a zero rectangle, centred.
    ImagePtr none(new CImageWidget(StringA88("missing"), StringA88(), 0, 0));
    none->SetStretchType(CImageWidget::StretchProportional);
    none->SetSize(40, 20);
    EXPECT_EQ(Rect(none), FloatRect(20, 10, 0, 0));
}

TEST_F(ImageWidgets, PreferredSizeIsThePictureOnlyWithoutStretching)
{
    ImagePtr w = Make(30, 20, CImageWidget::StretchMaximum, 100, 100);
    EXPECT_EQ(w->GetPreferredSize(), FloatVector(0, 0));
    w->SetStretchType(CImageWidget::StretchNo);
    EXPECT_EQ(w->GetPreferredSize(), FloatVector(100, 100)); // the picture was stretched before
    w->SetImage(StringA88("pic"));
    EXPECT_EQ(w->GetPreferredSize(), FloatVector(30, 20));
}

TEST_F(ImageWidgets, ConstructionAndLoading)
{
    Texture("pic", 30, 20, 0xFFFFFFFFu);
    ImagePtr made(new CImageWidget(StringA88("pic"), StringA88("id"), 3, 8));
    EXPECT_EQ(made->GetSize(), FloatVector(30, 20));
    EXPECT_EQ(made->GetFlags(), gui::CBaseWidget::FlagDisabled);
    graphics::CImage copy(made->GetImage());
    copy.SetRect(FloatRect(0, 0, 12, 6));
    ImagePtr copied(new CImageWidget(copy, StringA88("copy"), 0, 0));
    EXPECT_EQ(copied->GetSize(), FloatVector(12, 6));

    auto load = [&](const std::string& xml) { return boost::static_pointer_cast<CImageWidget>(Load(xml)); };
    EXPECT_EQ(load("<image_widget image='pic' width='0'/>")->GetSize(), FloatVector(30, 20));
    ImagePtr sized = load("<image_widget image='pic' width='120' height='40'/>");
    EXPECT_EQ(sized->GetSize(), FloatVector(120, 40));
    EXPECT_EQ(Rect(sized), FloatRect(0, 0, 120, 40));
    ImagePtr wide = load("<image_widget image='pic' width='50'/>");
    EXPECT_EQ(wide->GetSize(), FloatVector(50, 20));

    // No picture: nothing to draw, the size from the layout or nothing; an unknown name is reported.
    ImagePtr blank = load("<image_widget id='blank'/>");
    EXPECT_EQ(blank->GetImage().GetTexture(), nullptr);
    EXPECT_EQ(blank->GetSize(), FloatVector(0, 0));
    ImagePtr lost = load("<image_widget image='nowhere' width='10' height='10'/>");
    EXPECT_EQ(lost->GetImage().GetTexture(), nullptr);
    load("<image_widget image='nowhere'/>");
    EXPECT_EQ(CountLog("image \"nowhere\" names no texture"), 1);
    Frame();
}

TEST_F(ImageWidgets, GoldenPixels)
{
    // 1:1: every pixel lands exactly.
    auto pattern = [](int x, int y) { return Argb(255, 30 * x, 30 * y, 200); };
    Texture("pattern", 8, 8, pattern);
    Load("<image_widget image='pattern' x='100' y='50'/>");

    // Proportional: a 4 x 2 picture in a 40 x 40 widget fills a centred 40 x 20 band, left half red.
    Texture("halves", 4, 2, [](int x, int) { return x < 2 ? 0xFFFF0000u : 0xFF0000FFu; });
    auto band =
        boost::static_pointer_cast<CImageWidget>(Load("<image_widget image='halves' x='200' y='50'/>"));
    band->SetStretchType(CImageWidget::StretchProportional);
    band->SetSize(40, 40);

    // Box: corners of a 6 x 6 picture keep their 2 x 2 size in a 30 x 20 box.
    Texture("box", 6, 6,
            [](int x, int y)
            {
                const bool edgeX = x < 2 || x >= 4, edgeY = y < 2 || y >= 4;
                return edgeX && edgeY ? 0xFFFF0000u : edgeX || edgeY ? 0xFF00FF00u : 0xFF0000FFu;
            });
    auto box = boost::static_pointer_cast<CImageWidget>(Load("<image_widget image='box' x='300' y='50'/>"));
    box->GetImage().SetFlags(graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest);
    box->SetSize(30, 20);

    Frame();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(Px(100 + x, 50 + y), pattern(x, y)) << x << "," << y;
    EXPECT_EQ(Px(99, 50), 0xFF000000u);
    EXPECT_EQ(Px(108, 57), 0xFF000000u);

    EXPECT_EQ(Px(200, 59), 0xFF000000u);
    EXPECT_EQ(Px(200, 80), 0xFF000000u);
    for (int y : {61, 70, 78})
    {
        EXPECT_TRUE(NearArgb(Px(205, y), 0xFFFF0000u, 8)) << y;
        EXPECT_TRUE(NearArgb(Px(234, y), 0xFF0000FFu, 8)) << y;
    }

    for (auto corner : {misc::IntVector(300, 50), misc::IntVector(301, 51), misc::IntVector(328, 50),
                        misc::IntVector(329, 69), misc::IntVector(300, 68)})
        EXPECT_EQ(Px(corner.x, corner.y), 0xFFFF0000u) << corner.x << "," << corner.y;
    EXPECT_TRUE(NearArgb(Px(315, 50), 0xFF00FF00u, 8));
    EXPECT_TRUE(NearArgb(Px(300, 60), 0xFF00FF00u, 8));
    EXPECT_TRUE(NearArgb(Px(315, 60), 0xFF0000FFu, 8));
    EXPECT_EQ(Px(330, 60), 0xFF000000u);
}

} // namespace
} // namespace ko::test
