// Hit tests of the pictures: polygons turned with the object, pixels by the alpha masks or by the
// texture's copy in memory, clips with and without their alpha, nested clips, and degenerate sizes.
#include "quest/QuestFixture.h"

#include "quest/model/PixelTest.h"
#include "support/AlphaMasks.h"

#include <cmath>
#include <limits>

namespace ko::test
{
namespace
{
using misc::FloatVector;

class QuestHits : public QuestTest
{
protected:
    template <class T> boost::intrusive_ptr<T> At(const std::string& xml)
    {
        LogCapture quiet;
        return Make<T>(xml);
    }
};

TEST_F(QuestHits, TurnedPolygons)
{
    // Turned a quarter: 40 x 20 at (100, 100) stands 20 wide and 40 high.
    const std::string place = "offset='100 100' size='40 20' angle='1.5707964'";
    auto image = At<qe::CImageObject>("<object type='image' id='i' image_id='qt_red' " + place + "/>");
    auto clip = At<qe::CClipObject>("<object type='clip' id='c' clip_id='qt_box' " + place + "/>");
    const struct
    {
        float x, y;
        bool inside;
    } cases[] = {{100, 100, true},  {100, 118, true},  {100, 82, true}, {108, 100, true},
                 {118, 100, false}, {100, 125, false}, {85, 85, false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(image->IsContains(FloatVector(c.x, c.y)), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(clip->IsContains(FloatVector(c.x, c.y)), c.inside) << c.x << "," << c.y;
    }
    const misc::Poly4 poly = image->GetPoly();
    EXPECT_NEAR(poly.points[0].x, 110, 1e-3);
    EXPECT_NEAR(poly.points[0].y, 80, 1e-3);
}

// Without masks the texture's own pixels decide; its copy in memory is made once, not again for the
// points that have no pixel.
TEST_F(QuestHits, PixelsByTheCopyInMemory)
{
    auto key = At<qe::CImageObject>("<object type='image' id='k' image_id='qt_corners' offset='100 100' "
                                    "size='40 40'/>");
    graphics::CTexture* texture = key->GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->SurfaceIsBuffer());
    EXPECT_FALSE(key->IsContains(FloatVector(82, 82))); // a transparent corner, inside the polygon
    EXPECT_TRUE(texture->SurfaceIsBuffer());
    EXPECT_TRUE(key->IsContains(FloatVector(100, 100)));
    EXPECT_TRUE(key->IsContains(FloatVector(82, 100)));
    EXPECT_FALSE(key->IsContains(FloatVector(117, 117)));
    EXPECT_FALSE(key->IsContains(FloatVector(125, 100))); // outside the polygon

    // A mark made in the copy stays through 100 misses outside the frame: the copy is not read again.
    *texture->GetPixel(1, 1, -1) = 0xFF123456u;
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(qe::IsOpaquePixel(texture, -1 - i, 3, -1));
    EXPECT_TRUE(key->IsContains(FloatVector(82, 82)));
    EXPECT_FALSE(qe::IsOpaquePixel(nullptr, 0, 0, -1));
}

TEST_F(QuestHits, PixelsByTheMasks)
{
    // The declared picture qt_half is opaque on its left half; its mask says only pixel (3, 0) is.
    AlphaMask mask{"qt_half", 4, 4, 1};
    mask.runs = {3, OpaqueRun(1), 12};
    const std::vector<uint8_t> file = BuildAlphaMasks({mask});
    m_Folder->Write("properties/texturesalpha.bindump", file);
    graphics::CTexturesAlpha::ResetForTests();
    ASSERT_TRUE(graphics::CTexturesAlpha::Instance().IsLoaded());
    auto image =
        At<qe::CImageObject>("<object type='image' id='h' image_id='qt_half' offset='50 50' size='40 40'/>");
    ASSERT_NE(image->GetTexture(), nullptr);
    EXPECT_TRUE(image->IsContains(FloatVector(65, 35)));
    EXPECT_FALSE(image->IsContains(FloatVector(35, 35)));
    EXPECT_FALSE(image->GetTexture()->SurfaceIsBuffer()); // the masks need no copy
}

TEST_F(QuestHits, ClipsWithAndWithoutAlpha)
{
    // qt_box at (200, 400) drawn 40 x 20: its picture is opaque on the left half.
    const std::string place = "offset='200 400' size='40 20'";
    struct Case
    {
        const char* clip;
        bool alpha;
        float x, y;
        bool inside;
    };
    const Case cases[] = {
        {"qt_box", true, 190, 400, true},   {"qt_box", true, 210, 400, false},
        {"qt_box", true, 181, 391, true},   {"qt_box", true, 230, 400, false},
        {"qt_box", false, 210, 400, true},  {"qt_box", false, 230, 400, false},
        {"qt_nest", true, 190, 400, true},  {"qt_nest", true, 210, 400, false},
        {"qt_nest", false, 210, 400, true}, {"qt_loop", true, 190, 405, true},
    };
    for (const Case& c : cases)
    {
        auto clip = At<qe::CClipObject>(std::string("<object type='clip' id='c' clip_id='") + c.clip + "' " +
                                        place + " use_alpha='" + (c.alpha ? "true" : "false") + "'/>");
        EXPECT_EQ(clip->IsContains(FloatVector(c.x, c.y)), c.inside)
            << c.clip << " alpha " << c.alpha << " at " << c.x << "," << c.y;
    }
    // With its alpha, a clip drawn 0.1 or less in either direction is never hit.
    auto thin =
        At<qe::CClipObject>("<object type='clip' id='c' clip_id='qt_box' offset='200 400' size='0.1 20' "
                            "use_alpha='true'/>");
    EXPECT_FALSE(thin->IsContains(FloatVector(200, 400)));
    EXPECT_FALSE(qe::ClipPixelTest(misc::anim::CClip(), FloatVector(0, 0)));
}

// A drawn or source size of 0 or not finite is never hit; a huge one, held, is hit without trouble.
TEST_F(QuestHits, DegenerateSizes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        FloatVector size;
        bool inside;
    } cases[] = {{FloatVector(0, 0), false},
                 {FloatVector(0, 10), false},
                 {FloatVector(nan, 10), false},
                 {FloatVector(1e30f, 1e30f), true},
                 {FloatVector(40, 20), true}};
    auto image = At<qe::CImageObject>("<object type='image' id='i' image_id='qt_red' offset='100 100'/>");
    auto clip = At<qe::CClipObject>(
        "<object type='clip' id='c' clip_id='qt_box' offset='100 100' use_alpha='true'/>");
    for (const auto& c : cases)
    {
        image->SetSize(c.size);
        clip->SetSize(c.size);
        // A tenth of the width as held (a huge one within a screen position's reach) left of the centre: on
        // the clip's opaque half.
        ASSERT_EQ(clip->GetSize(), image->GetSize());
        const FloatVector p(100 - image->GetSize().x / 10, 100);
        EXPECT_EQ(image->IsContains(p), c.inside) << c.size.x;
        EXPECT_EQ(clip->IsContains(p), c.inside) << c.size.x;
    }
    // A texture the manager does not know: no source size, nothing to hit.
    LogCapture log;
    auto unknown = Make<qe::CImageObject>("<object type='image' id='u' image_id='qt_none' size='10 10'/>");
    EXPECT_EQ(log.Count("[quest][2]: Error using texture tex_id=qt_none"), 1u);
    EXPECT_EQ(unknown->GetSourceSize(), FloatVector(0, 0));
    EXPECT_EQ(unknown->GetSourceId(), "");
    EXPECT_FALSE(unknown->IsContains(FloatVector(0, 0)));
}

// What a script sets reads back within its range: an angle finite (NaN 0), so the polygon it turns stays
// finite; a transparency from -1 (no fade; NaN too) to 1, so a hidden object is drawn only while one is set.
TEST_F(QuestHits, ScriptAnglesAndTransparenciesAreHeld)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float largest = std::numeric_limits<float>::max();
    auto image =
        At<qe::CImageObject>("<object type='image' id='i' image_id='qt_red' offset='100 100' size='40 20'/>");
    const std::pair<float, float> angles[] = {{inf, largest}, {-inf, -largest}, {nan, 0.0f}, {1.5f, 1.5f}};
    for (const auto& [set, read] : angles)
    {
        image->SetAngle(set);
        EXPECT_EQ(image->GetAngle(), read) << set;
        for (const FloatVector& p : image->GetPoly().points)
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << set;
    }
    const struct
    {
        float set, read;
        bool fading;
    } transparencies[] = {{inf, 1, true},  {-inf, -1, false},  {nan, -1, false},      {2, 1, true},
                          {-3, -1, false}, {0.5f, 0.5f, true}, {-0.02f, -0.02f, true}};
    for (const auto& t : transparencies)
    {
        image->SetTransparency(t.set);
        EXPECT_EQ(image->GetTransparency(), t.read) << t.set;
        EXPECT_EQ(image->IsFading(), t.fading) << t.set;
    }
}

} // namespace
} // namespace ko::test
