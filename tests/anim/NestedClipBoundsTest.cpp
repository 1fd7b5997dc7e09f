// Clips that show clips: a chain deeper than the nesting bound and a fan-out past the objects one load
// may make both end in a clip that plays, with the refused part said once with its file and place.
#include "ClipFixture.h"

#include "anim/ClipViewObject.h"
#include "core/log/RefusalWatch.h"

#include <algorithm>
#include <string>

namespace ko::anim_test
{
namespace
{

using misc::anim::CClipViewObject;

// Objects and paths of a clip, its nested clips' counted, and how deep its clips nest (itself 1, an
// empty nested clip counted).
struct Shape
{
    long long objects = 0;
    int depth = 1;
};

Shape ShapeOf(const CClip& clip)
{
    Shape shape;
    shape.objects = static_cast<long long>(clip.GetObjects().size() + clip.GetPaths().size());
    for (const CClipObject* object : clip.GetObjects())
        if (const auto* view = dynamic_cast<const CClipViewObject*>(object))
        {
            const Shape inner = ShapeOf(view->GetClip());
            shape.objects += inner.objects;
            shape.depth = std::max(shape.depth, inner.depth + 1);
        }
    return shape;
}

class NestedClipBoundsTest : public ClipsTest
{
protected:
    // Plays a frame of the clip and a copy of it.
    static void Play(CClip& clip)
    {
        clip.Update();
        clip.SetTime(100);
        CClip copy(clip);
        copy.Stop();
    }
};

TEST_F(NestedClipBoundsTest, AChainOfClipsStopsAtTheNestingBound)
{
    // 150,000 clips, each showing the next.
    constexpr int kChain = 150000;
    std::string xml;
    xml.reserve(size_t(kChain) * 80);
    for (int i = 0; i < kChain; ++i)
        xml += "<Clip id=\"c" + std::to_string(i) + "\" w=\"1\" h=\"1\"><clip id=\"o\" clip_id=\"c" +
               std::to_string(i + 1) + "\" vis=\"true\"/></Clip>";
    LoadXml(xml);

    CClip clip;
    {
        // A script's load hears it at every load.
        core::RefusalWatch watch;
        ASSERT_TRUE(clip.Load("c0"));
        EXPECT_NE(watch.First().find("clip_id=\"c64\" is refused: clips would nest deeper than 64"),
                  std::string::npos);
    }
    const Shape shape = ShapeOf(clip);
    // MaxDepth clips loaded, the last showing an empty one.
    EXPECT_EQ(shape.depth, CClip::MaxDepth + 1);
    EXPECT_EQ(shape.objects, CClip::MaxDepth);
    const std::string line = "properties/clips.xml: Clip 'c63' clip_id=\"c64\" is refused: clips would nest "
                             "deeper than 64; the nested clip stays empty";
    EXPECT_EQ(m_Log.Count(line), 1u);
    Play(clip);

    // Said once for its place, heard again by the next load; a load within the bound is whole again.
    core::RefusalWatch watch;
    ASSERT_TRUE(clip.Load("c0"));
    EXPECT_EQ(m_Log.Count(line), 1u);
    EXPECT_NE(watch.First().find("nest deeper than 64"), std::string::npos);
    core::RefusalWatch within;
    ASSERT_TRUE(clip.Load(("c" + std::to_string(kChain - 10)).c_str()));
    EXPECT_EQ(ShapeOf(clip).depth, 11);
    EXPECT_EQ(within.First(), "");
}

TEST_F(NestedClipBoundsTest, AFanOutStopsAtTheObjectsOneLoadMakes)
{
    // 14 clips, each with six objects showing the next: 6^14 objects unbounded.
    std::string xml;
    for (int i = 0; i < 14; ++i)
    {
        xml += "<Clip id=\"f" + std::to_string(i) + "\" w=\"1\" h=\"1\">";
        for (int k = 0; k < 6; ++k)
            xml += "<clip id=\"o" + std::to_string(k) + "\" clip_id=\"f" + std::to_string(i + 1) +
                   "\" vis=\"true\"/>";
        xml += "</Clip>";
    }
    LoadXml(xml);

    CClip clip;
    core::RefusalWatch watch;
    ASSERT_TRUE(clip.Load("f0"));
    EXPECT_EQ(ShapeOf(clip).objects, CClip::MaxLoadObjects);
    // The object at the bound names its clip and place in the clips file.
    EXPECT_EQ(m_Log.Count("is refused: one load would make more than 100000 objects; the rest stay out"), 1u);
    EXPECT_EQ(m_Log.Count("properties/clips.xml: Clip 'f"), 1u);
    EXPECT_NE(watch.First().find("more than 100000 objects"), std::string::npos);
    Play(clip);

    // A load within the bound is whole.
    core::RefusalWatch within;
    ASSERT_TRUE(clip.Load("f10"));
    EXPECT_EQ(ShapeOf(clip).objects, 6 + 36 + 216 + 1296);
    EXPECT_EQ(within.First(), "");
}

} // namespace
} // namespace ko::anim_test
