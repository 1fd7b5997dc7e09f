// Clips on the memory sink: flipped, tinted and additive images, a nested clip at its polygon's size,
// drawing cut to the clip rectangle, and copies drawing alike on timers of their own.
#include "ClipDrawFixture.h"

#include "anim/ImageObject.h"
#include "anim/PathObject.h"

namespace ko::anim_test
{
namespace
{

using graphics::testing::Argb;
using misc::FloatVector;

// A 32 by 32 square centred on the object's position, the size of the 32-pixel images, so they
// draw one to one.
const char* const kSquare = "py=\"-16 -16 16 -16 16 16 -16 16\"";

std::string Image(const std::string& image, FloatVector p, const std::string& more = "")
{
    // Extra attributes come after the square, so a vis in more gives the element two; the
    // hidden-object probe expects the later one to hide it.
    return "<image i_id=\"" + image + "\" vis=\"true\" p=\"" + std::to_string(p.x) + " " +
           std::to_string(p.y) + "\" " + kSquare + " " + more + "/>";
}

class ClipPixelsTest : public ClipDrawTest
{
protected:
    void SetUp() override
    {
        ClipDrawTest::SetUp();
        // 20 by 20: the left ten columns red, the right ten blue.
        TestImage halves{20, 20, {}};
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) halves.pixels.push_back(x < 10 ? 0xFFFF0000u : 0xFF0000FFu);
        DeclareImages({{"quad", QuadrantImage(32)},
                       {"red", SolidImage(32, 32, 0xFFFF0000u)},
                       {"green", SolidImage(32, 32, 0xFF00FF00u)},
                       {"halves", halves},
                       {"wide", SolidImage(64, 32, 0xFFFFFFFFu)}});
    }
};

TEST_F(ClipPixelsTest, AClipTreeDrawsItsObjectsInTheirOrder)
{
    // Written as a signed int, so the attribute carries a negative number; as a multiplier it
    // halves red and blue and keeps green.
    const int tint = int32_t(0xFF80FF80u);
    LoadClips("<Clip id=\"inner\" w=\"20\" h=\"20\"><image i_id=\"halves\" vis=\"true\" p=\"10 10\" "
              "py=\"-10 -10 10 -10 10 10 -10 10\"/></Clip>"
              "<Clip id=\"tree\" w=\"200\" h=\"100\">" +
              Image("quad", {40, 30}) + Image("quad", {100, 30}, "flip=\"3\"") +
              Image("quad", {160, 30}, "flip=\"1\" c=\"" + std::to_string(tint) + "\"") +
              Image("red", {40, 75}) + Image("green", {56, 75}, "add_b=\"true\"") +
              "<clip clip_id=\"inner\" vis=\"true\" p=\"130 75\" py=\"-20 -20 20 -20 20 20 -20 20\"/>" +
              Image("red", {195, 30}) + Image("green", {100, 75}, "vis=\"false\"") + "</Clip>");
    CClip clip;
    ASSERT_TRUE(clip.Load("tree"));
    clip.SetPos(FloatVector(512, 384));
    // The 200 by 100 clip centres on (512, 384); the first quad, at (40, 30), centres at (452,
    // 364) and spans 436..467 by 348..379, putting each probe in one quadrant.
    Frame([&] { clip.Draw(*m_Renderer); });
    // The clip rectangle's top-left corner lands at (412, 334).
    const struct
    {
        const char* what;
        int x, y;
        uint32_t color;
    } probes[] = {
        {"plain top-left", 444, 356, Argb(255, 255, 0, 0)},
        {"plain top-right", 460, 356, Argb(255, 0, 255, 0)},
        {"plain bottom-left", 444, 372, Argb(255, 0, 0, 255)},
        {"plain bottom-right", 460, 372, Argb(255, 255, 255, 255)},
        {"both flips top-left", 504, 356, Argb(255, 255, 255, 255)},
        {"both flips top-right", 520, 356, Argb(255, 0, 0, 255)},
        {"both flips bottom-left", 504, 372, Argb(255, 0, 255, 0)},
        {"both flips bottom-right", 520, 372, Argb(255, 255, 0, 0)},
        {"mirrored and tinted top-left", 564, 356, Argb(255, 0, 255, 0)},
        {"mirrored and tinted top-right", 580, 356, Argb(255, 128, 0, 0)},
        {"mirrored and tinted bottom-left", 564, 372, Argb(255, 128, 255, 128)},
        {"mirrored and tinted bottom-right", 580, 372, Argb(255, 0, 0, 128)},
        {"red alone", 440, 409, Argb(255, 255, 0, 0)},
        {"additive green on red", 460, 409, Argb(255, 255, 255, 0)},
        {"additive green alone", 476, 409, Argb(255, 0, 255, 0)},
        {"nested clip left half, doubled", 526, 409, Argb(255, 255, 0, 0)},
        {"nested clip right half, doubled", 558, 409, Argb(255, 0, 0, 255)},
        {"nested clip ends at its polygon", 564, 409, Argb(255, 0, 0, 0)},
        {"inside the clip rectangle", 605, 364, Argb(255, 255, 0, 0)},
        {"cut at the clip rectangle", 614, 364, Argb(255, 0, 0, 0)},
        {"a hidden object", 512, 420, Argb(255, 0, 0, 0)},
    };
    // The tint multiplies each channel: red (255, 0, 0) becomes (128, 0, 0), white becomes (128,
    // 255, 128). Red at (40, 75) covers 436..467 and green at (56, 75) covers 452..483, so 460
    // lies in their additive overlap.
    for (const auto& p : probes) EXPECT_EQ(Px(p.x, p.y), p.color) << p.what;
    // The nested clip's square spans 40 pixels: 522..561.
    EXPECT_EQ(Px(522, 400), Argb(255, 255, 0, 0));
    EXPECT_EQ(Px(561, 400), Argb(255, 0, 0, 255));
    EXPECT_EQ(Px(521, 400), Argb(255, 0, 0, 0));
    // The red image at (195, 30) spans 591..622, but the clip's right edge is 412 + 200 = 612, so
    // column 611 is the last drawn.
    EXPECT_EQ(Px(611, 364), Argb(255, 255, 0, 0));
    EXPECT_EQ(Px(612, 364), Argb(255, 0, 0, 0));
}

TEST_F(ClipPixelsTest, TheClipsOwnPlacementColourAndBlendApplyToAll)
{
    // x and y place the rectangle's origin, so the quad at 26 sits 16 pixels right of its left
    // edge, 16 left of its centre.
    LoadClips("<Clip id=\"c\" x=\"10\" y=\"10\" w=\"64\" h=\"32\">" + Image("quad", {26, 26}) +
              Image("red", {58, 26}) + "</Clip>");
    CClip clip;
    ASSERT_TRUE(clip.Load("c"));
    clip.SetPos(FloatVector(200, 100));
    clip.SetFlipFlags(CClip::FlipHorizontal);
    clip.SetColor(graphics::Color(255, 255, 255, 128));
    Frame([&] { clip.Draw(*m_Renderer); });
    // Mirrored about the rectangle's centre: the quad's image now lies at the right, mirrored itself.
    EXPECT_EQ(Px(200 + 24, 100 - 8), Argb(255, 128, 0, 0));
    EXPECT_EQ(Px(200 + 8, 100 - 8), Argb(255, 0, 128, 0));
    EXPECT_EQ(Px(200 - 16, 100), Argb(255, 128, 0, 0));

    // Doubled in size and additive: the colour adds to what is below.
    clip.SetFlipFlags(0);
    clip.SetColor(graphics::Color());
    clip.SetSize(FloatVector(128, 64));
    clip.SetAdditiveBlend(true);
    CClip under;
    ASSERT_TRUE(under.Load("c"));
    under.SetPos(FloatVector(200, 100));
    under.SetSize(FloatVector(128, 64));
    // Both clips are doubled to 128 by 64, so the quad spans 136..199; pure channels added to
    // themselves saturate at 255, so the colours match a single draw.
    const std::vector<uint32_t> both = Frame(
        [&]
        {
            under.Draw(*m_Renderer);
            clip.Draw(*m_Renderer);
        });
    EXPECT_EQ(Px(200 - 64 + 8, 100 - 32 + 8), Argb(255, 255, 0, 0));
    EXPECT_EQ(Px(200 - 64 + 40, 100 - 32 + 8), Argb(255, 0, 255, 0));
    EXPECT_EQ(Px(200 + 48, 100), Argb(255, 255, 0, 0));
    // A rectangle without width draws nothing at all.
    LoadClips("<Clip id=\"flat\" w=\"0\" h=\"10\">" + Image("red", {0, 0}) + "</Clip>");
    CClip flat;
    ASSERT_TRUE(flat.Load("flat"));
    flat.SetSize(FloatVector(100, 100));
    flat.SetPos(FloatVector(300, 300));
    const std::vector<uint32_t> empty = Frame([&] { flat.Draw(*m_Renderer); });
    EXPECT_EQ(std::count(empty.begin(), empty.end(), Argb(255, 0, 0, 0)), long(empty.size()));
}

TEST_F(ClipPixelsTest, ACopyDrawsTheSameOnItsOwnTimers)
{
    LoadClips("<Clip id=\"m\" w=\"200\" h=\"100\"><image i_id=\"quad\" vis=\"true\" at=\"1\">"
              "<kp t=\"0\" p=\"20 50\" itpl=\"true\" c=\"-1\" " +
              std::string(kSquare) + "/><kp t=\"1000\" p=\"180 50\" c=\"-1\" " + kSquare +
              "/></image></Clip>");
    CClip clip;
    ASSERT_TRUE(clip.Load("m"));
    clip.SetPos(FloatVector(512, 384));
    clip.SetTime(250);
    clip.Pause();
    CClip copy(clip);
    const std::vector<uint32_t> original = Frame([&] { clip.Draw(*m_Renderer); });
    // The keyframes move the image from x 20 at 0 to x 180 at 1000: at 250 it sits at 20 + 160 *
    // 0.25 = 60, so 412 + 60 - 8 is inside its red top-left quadrant.
    EXPECT_EQ(Px(412 + 60 - 8, 384 - 8), Argb(255, 255, 0, 0));
    EXPECT_EQ(Frame([&] { copy.Draw(*m_Renderer); }), original);

    // The copy plays on while the original stays paused.
    copy.Play();
    // Tick(200) takes the playing copy from 250 to 450, x = 20 + 160 * 0.45 = 92; the original set
    // to 450 then gives the copy's frame exactly.
    Tick(200);
    clip.Update();
    copy.Update();
    EXPECT_EQ(Frame([&] { clip.Draw(*m_Renderer); }), original);
    const std::vector<uint32_t> moved = Frame([&] { copy.Draw(*m_Renderer); });
    EXPECT_NE(moved, original);
    EXPECT_EQ(Px(412 + 92 - 8, 384 - 8), Argb(255, 255, 0, 0));
    clip.SetTime(450);
    EXPECT_EQ(Frame([&] { clip.Draw(*m_Renderer); }), moved);
}

TEST_F(ClipPixelsTest, ImagesKnowTheirSizeAndName)
{
    misc::anim::CImageObject image("wide");
    // With no polygon given, the image's 64 by 32 size gives a rectangle centred on the origin.
    EXPECT_EQ(image.GetPoly(), misc::Poly4FromRect(misc::FloatRect(-32, -16, 64, 32)));
    EXPECT_EQ(image.GetImageId(), StringA88("wide"));
    EXPECT_EQ(image.GetResourceId(), StringA88("wide"));
    image.SetPoly(misc::Poly4());
    image.ResetPoly();
    EXPECT_EQ(image.GetPoly(), misc::Poly4FromRect(misc::FloatRect(-32, -16, 64, 32)));
    image.SetImage("nothing");
    EXPECT_EQ(image.GetImage(), nullptr);
    EXPECT_TRUE(image.GetImageId().empty());
    // After the unknown image the id is empty, yet ResetPoly still gives the 64 by 32 rectangle of
    // the last image found.
    image.ResetPoly();
    EXPECT_EQ(image.GetPoly(), misc::Poly4FromRect(misc::FloatRect(-32, -16, 64, 32)));
}

TEST_F(ClipPixelsTest, PathObjectsDrawTheirCurveInYellow)
{
    // Written under clips/ rather than into properties/clips.xml; the loader still finds the clip
    // there.
    m_Folder.Write(
        "clips/path.xml",
        ToBytes(
            "<?xml version=\"1.0\"?><Clip id=\"p\" w=\"100\" h=\"100\"><path id=\"track\" vis=\"true\" "
            "closed=\"0\" py=\"100 100 300 100 300 300 100 300\"><p a=\"0 0.5\" p1=\"0 0.5\" p2=\"0 0.5\"/>"
            "<p a=\"1 0.5\" p1=\"1 0.5\" p2=\"1 0.5\"/>"
            "</path></Clip>"));
    core::CGamePack::ResetForTests();
    ASSERT_TRUE(CClipsLoader::Instance().Load());
    CClip clip;
    ASSERT_TRUE(clip.Load("p"));
    ASSERT_EQ(clip.GetPaths().size(), 1u);
    // The clip does not draw its paths; a path object draws itself.
    EXPECT_EQ(Frame([&] { clip.Draw(*m_Renderer); })[200 * 1024 + 200], Argb(255, 0, 0, 0));
    Frame([&] { clip.GetPaths()[0].Draw(*m_Renderer); });
    // The anchors at (0, 0.5) and (1, 0.5) of the 100..300 polygon fall at (100, 200) and (300,
    // 200), so the curve runs along row 200 while row 190 stays black.
    EXPECT_EQ(Px(200, 200), Argb(255, 255, 255, 0));
    EXPECT_EQ(Px(200, 190), Argb(255, 0, 0, 0));
    // The anchors' outlined squares.
    EXPECT_EQ(Px(98, 198), Argb(255, 255, 255, 0));
}

} // namespace
} // namespace ko::anim_test
