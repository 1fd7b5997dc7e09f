// Groups reached along many paths (held twice at each level, or listed many times by a scene): however
// the objects come (a load, an insertion, a clone), a frame's walk stays within the bound, the refused
// part is said, and the scene plays on.
#include "quest/QuestFixture.h"

#include "quest/model/ImageObject.h"
#include "quest/model/Scene.h"

#include <string>

namespace ko::test
{
namespace
{
using qe::CBaseSceneObjectPtrT;
using qe::CSceneGroup;
using qe::CSceneGroupPtrT;

class SharedGroupWalks : public QuestTest
{
protected:
    // levels groups, each holding the next twice; the top first.
    std::vector<CSceneGroupPtrT> Doubled(int levels)
    {
        std::vector<CSceneGroupPtrT> chain{new CSceneGroup()};
        for (int i = 1; i < levels; ++i)
        {
            CSceneGroupPtrT next(new CSceneGroup());
            for (int k = 0; k < 2; ++k) EXPECT_TRUE(chain.back()->InsertChild(next, nullptr)) << i;
            chain.push_back(next);
        }
        return chain;
    }
    // Objects a frame's walk reaches from the group, the group itself counted, each path again.
    static long long Walked(const qe::CBaseSceneObject& object)
    {
        long long n = 1;
        if (const auto* group = dynamic_cast<const CSceneGroup*>(&object))
            for (const CBaseSceneObjectPtrT& child : group->GetChildList()) n += Walked(*child);
        return n;
    }
    static std::string Pictures(int count)
    {
        std::string xml = "<group id='bottom'>";
        for (int i = 0; i < count; ++i)
            xml += "<object type='image' id='p" + std::to_string(i) + "' image_id='qt_a'/>";
        return xml + "</group>";
    }
    static CBaseSceneObjectPtrT Picture() { return CBaseSceneObjectPtrT(new qe::CImageObject()); }
};

// Fifteen groups each holding the next twice: the bottom is reached along 16,384 paths, so a load of
// 3,000 pictures into it would have every frame walk some 49 million objects.
TEST_F(SharedGroupWalks, ALoadIntoADoubledGroupStopsAtTheBound)
{
    std::vector<CSceneGroupPtrT> chain = Doubled(15);
    EXPECT_EQ(Walked(*chain.front()), 32767);
    LogCapture log;
    chain.back()->Load(&Xml(Pictures(3000)), false);
    // 32,767 + 4 x 16,384 = 98,303 within 100,000; the fifth picture and those after it stay out.
    EXPECT_EQ(chain.back()->EnumChilds(), 4u);
    EXPECT_EQ(Walked(*chain.front()), 98303);
    EXPECT_EQ(log.Count("object \"p4\" id=\"p4\" is refused: \"p4\" cannot go into group \"bottom\": a frame "
                        "would walk more than 100000 objects through it; it and the objects after it stay "
                        "out"),
              1u);
    EXPECT_EQ(log.Lines().size(), 1u);

    // The same load into a group of its own takes every picture, and a copy of the top walks as much
    // as the top.
    CSceneGroupPtrT alone(new CSceneGroup());
    alone->Load(&Xml(Pictures(3000)), false);
    EXPECT_EQ(alone->EnumChilds(), 3000u);
    CSceneGroupPtrT copy(static_cast<CSceneGroup*>(chain.front()->Clone()));
    EXPECT_EQ(Walked(*copy), 98303);
}

// A scene listing one group 300 times would walk it 300 times a frame: the scene takes it while its
// walk stays within the bound, and the group then grows only within the bound the scene's walk keeps.
TEST_F(SharedGroupWalks, AScenesObjectsStayWithinTheBound)
{
    CSceneGroupPtrT group(new CSceneGroup());
    for (int i = 0; i < 999; ++i) ASSERT_TRUE(group->InsertChild(Picture(), nullptr));
    ASSERT_EQ(Walked(*group), 1000);
    qe::CScenePtrT scene(new qe::CScene());
    scene->SetId(StringA88("room"));
    int listed = 0;
    {
        LogCapture log;
        for (int i = 0; i < 300; ++i) listed += scene->InsertObject(group, nullptr) ? 1 : 0;
        EXPECT_EQ(
            log.Count("cannot go into scene \"room\": a frame would walk more than 100000 objects over it"),
            200u);
    }
    EXPECT_EQ(listed, 100);
    EXPECT_EQ(scene->EnumObjects(), 100u);
    {
        // Each picture more in the group would add 100 to the scene's walk.
        LogCapture log;
        EXPECT_FALSE(group->InsertChild(Picture(), nullptr));
        EXPECT_EQ(log.Count("a frame would walk more than 100000 objects through it"), 1u);
    }
    EXPECT_EQ(group->EnumChilds(), 999u);
    {
        // Objects loaded from data go the same way, said once for their place; the scene plays on.
        LogCapture log;
        const core::CSettingsGroup& more = Xml("<scene id='room'><objects><object type='image' id='late' "
                                               "image_id='qt_a'/><group id='g'/></objects></scene>");
        for (int i = 0; i < 2; ++i) scene->Load(&more, true);
        EXPECT_EQ(log.Count("object \"late\" id=\"late\" is refused: a frame would walk more than 100000 "
                            "objects over scene \"room\"; it stays out"),
                  1u);
        EXPECT_EQ(log.Count("group \"g\" id=\"g\" is refused"), 1u);
        EXPECT_EQ(log.Lines().size(), 2u);
    }
    EXPECT_EQ(scene->EnumObjects(), 100u);
    scene->UpdateTotalChildList();
    scene->Update();
    const qe::CScenePtrT clone(scene->Clone());
    EXPECT_EQ(clone->EnumObjects(), 100u);
    // A picture of its own still fits nowhere; taking the group out makes room.
    EXPECT_FALSE(scene->InsertObject(Picture(), nullptr));
    scene->RemoveObject(group.get());
    EXPECT_EQ(scene->EnumObjects(), 0u);
    EXPECT_TRUE(scene->InsertObject(Picture(), nullptr));
    EXPECT_TRUE(group->InsertChild(Picture(), nullptr));
}

} // namespace
} // namespace ko::test
