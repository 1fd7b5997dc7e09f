// The states of a group (the child without ObjectFlagHidden is current), its position and updating,
// and the links between tree nodes, which read null once their target is gone.
#include "quest/QuestFixture.h"

namespace ko::test
{
namespace
{
using misc::FloatVector;
using qe::CBaseSceneObject;
using qe::CBaseSceneObjectPtrT;

const int kHidden = CBaseSceneObject::ObjectFlagHidden;

class GroupStates : public QuestTest
{
protected:
    void SetUp() override
    {
        QuestTest::SetUp();
        LogCapture quiet;
        group = Make<qe::CSceneGroup>(
            "<group id='door'><object type='image' id='a' image_id='qt_a' offset='10 10'/>"
            "<object type='image' id='__cur' image_id='qt_cur' object_flags='2' offset='20 20'/>"
            "<object type='image' id='__inv' image_id='qt_inv' object_flags='2' offset='60 30'/></group>");
        ASSERT_TRUE(group);
    }
    void TearDown() override
    {
        group.reset();
        QuestTest::TearDown();
    }
    std::string Visible() const
    {
        std::string s;
        for (const CBaseSceneObjectPtrT& c : group->GetChildList())
            s += c->ReadObjectFlag(kHidden) ? '.' : c->GetId().c_str()[c->GetId().length() - 1];
        return s;
    }

    qe::CSceneGroupPtrT group;
};

TEST_F(GroupStates, CurrentStateQueries)
{
    EXPECT_EQ(Visible(), "a..");
    EXPECT_EQ(group->GetFirstVisibleState(), "a");
    EXPECT_TRUE(group->IsCurrent(StringA88("a")));
    EXPECT_FALSE(group->IsCurrent(StringA88("__cur")));
    EXPECT_TRUE(group->FindState(StringA88("__inv")));
    EXPECT_FALSE(group->FindState(StringA88("b")));
    EXPECT_EQ(group->GetStateById(StringA88("__inv")), group->GetChildList()[2].get());
    EXPECT_EQ(group->GetStateById(StringA88("b")), nullptr);
    EXPECT_EQ(group->GetType(), CBaseSceneObject::GroupType);
    EXPECT_FALSE(group->IsContains(FloatVector(10, 10)));

    const struct
    {
        int number;
        const char* visible;
    } numbers[] = {{2, ".r."}, {3, "..v"}, {1, "a.."}, {0, "..."}, {4, "..."}, {-1, "..."}};
    for (const auto& n : numbers)
    {
        group->SetCurrentByNumber(n.number);
        EXPECT_EQ(Visible(), n.visible) << n.number;
    }
    EXPECT_EQ(group->GetFirstVisibleState(), "");
}

// Without a fade (0.01 or less, or not a number) the flags change at once and no fade starts.
TEST_F(GroupStates, SetCurrentWithoutFades)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float time : {0.0f, 0.01f, -5.0f, nan})
    {
        group->SetCurrentByNumber(1);
        group->SetCurrent(StringA88("__inv"), false, time, nullptr);
        EXPECT_EQ(Visible(), "..v") << time;
        EXPECT_EQ(qe::CEffectsList::Instance().EnumEffects(), 0u) << time;
    }
    group->SetCurrent(StringA88("nothing"), false, 0, nullptr);
    EXPECT_EQ(Visible(), "...");
    // Two children with the id both become current.
    group->GetChildList()[1]->SetId(StringA88("__inv"));
    group->SetCurrent(StringA88("__inv"), false, 0, nullptr);
    EXPECT_EQ(Visible(), ".vv");
}

TEST_F(GroupStates, PositionIsTheAverageOfTheCurrentStates)
{
    EXPECT_EQ(group->GetPos(), FloatVector(10, 10));
    group->SetCurrentByNumber(0);
    EXPECT_EQ(group->GetPos(), FloatVector(30, 20)); // all hidden: all of them
    group->GetChildList()[1]->ClearObjectFlag(kHidden);
    group->GetChildList()[2]->ClearObjectFlag(kHidden);
    EXPECT_EQ(group->GetPos(), FloatVector(40, 25));
    EXPECT_EQ(qe::CSceneGroup().GetPos(), FloatVector(0, 0));
    EXPECT_EQ(group->GetColor(), graphics::Color());
    EXPECT_EQ(group->GetSize(), FloatVector(0, 0));
}

TEST_F(GroupStates, CloneCopiesTheChildren)
{
    qe::CScenePtrT scene(new qe::CScene());
    scene->SetId(StringA88("s"));
    scene->InsertObject(group, nullptr);
    group->SetHint(u"Door");
    qe::CBaseSceneObjectPtrT copy(group->Clone());
    auto* clone = dynamic_cast<qe::CSceneGroup*>(copy.get());
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->EnumChilds(), 3u);
    EXPECT_EQ(clone->GetHint(), u"Door");
    EXPECT_NE(clone->GetChildList()[0], group->GetChildList()[0]);
    EXPECT_EQ(clone->GetChildList()[0]->GetParentGroup(), clone);
    EXPECT_EQ(clone->GetChildList()[1]->GetSourceId(), "qt_cur");
    EXPECT_TRUE(clone->GetChildList()[1]->ReadObjectFlag(kHidden));

    qe::CScenePtrT sceneCopy(scene->Clone());
    ASSERT_EQ(sceneCopy->EnumObjects(), 1u);
    EXPECT_EQ(sceneCopy->EnumChilds(), 3u);
    EXPECT_EQ(sceneCopy->GetChildList().front()->GetParentScene(), sceneCopy.get());
    EXPECT_EQ(sceneCopy->GetChildList().front()->GetFullId(), "s/a");
}

// A group never goes into itself or into a group it holds: the cycle would never be freed.
TEST_F(GroupStates, CyclesAreRefused)
{
    qe::CSceneGroupPtrT inner(new qe::CSceneGroup()), outer(new qe::CSceneGroup());
    inner->SetId(StringA88("inner"));
    outer->SetId(StringA88("outer"));
    outer->InsertChild(inner, nullptr);
    LogCapture log;
    inner->InsertChild(inner, nullptr);
    inner->InsertChild(outer, nullptr);
    outer->InsertChild(outer, nullptr);
    EXPECT_EQ(inner->EnumChilds(), 0u);
    EXPECT_EQ(outer->EnumChilds(), 1u);
    EXPECT_EQ(log.Count("[quest][3]"), 3u);
    outer->InsertChild(CBaseSceneObjectPtrT(), nullptr);
    EXPECT_EQ(outer->EnumChilds(), 1u);
}

// Objects outlive their scene and group while someone holds them (the objects box, a fade, a
// script): their links then read null, and a full id is the object id alone.
TEST_F(GroupStates, LinksReadNullOnceTheTargetIsGone)
{
    CBaseSceneObjectPtrT child = group->GetChildList()[0];
    qe::CScenePtrT scene(new qe::CScene());
    scene->SetId(StringA88("hall"));
    scene->InsertObject(group, nullptr);
    qe::CLevelPtrT level(new qe::CLevel());
    level->InsertScene(scene, nullptr);
    EXPECT_EQ(child->GetParentScene(), scene.get());
    EXPECT_EQ(child->GetFullId(), "hall/a");
    EXPECT_EQ(scene->GetParentLevel(), level.get());

    level.reset();
    EXPECT_EQ(scene->GetParentLevel(), nullptr);
    scene.reset();
    EXPECT_EQ(child->GetParentScene(), nullptr);
    EXPECT_EQ(child->GetFullId(), "a");
    EXPECT_EQ(child->GetParentGroup(), group.get());
    group.reset();
    EXPECT_EQ(child->GetParentGroup(), nullptr);
    EXPECT_TRUE(child->IsParentGroupVisible());

    // A script may point an object at any group: the link still goes with the group.
    CBaseSceneObjectPtrT loose(new qe::CImageObject());
    {
        qe::CSceneGroupPtrT other(new qe::CSceneGroup());
        other->RaiseFlag(CBaseSceneObject::FlagInvisible);
        loose->SetParentGroup(other.get());
        EXPECT_FALSE(loose->IsParentGroupVisible());
    }
    EXPECT_EQ(loose->GetParentGroup(), nullptr);
    EXPECT_TRUE(loose->IsParentGroupVisible());
    loose->SetParentGroup(nullptr);
    EXPECT_EQ(loose->GetParentGroup(), nullptr);
}

// Scripts keep nodes as integers: one positive handle per node, never reused; gone or unknown gives null.
TEST_F(GroupStates, HandlesOfTreeNodes)
{
    EXPECT_EQ(qe::TreeNodeToInt(nullptr), 0);
    const int h = qe::TreeNodeToInt(group.get());
    EXPECT_GT(h, 0);
    EXPECT_EQ(qe::TreeNodeToInt(group.get()), h);
    EXPECT_EQ(qe::IntToIntTreeNode(h), group.get());
    const int c = qe::TreeNodeToInt(group->GetChildList()[0].get());
    EXPECT_NE(c, h);
    group.reset();
    EXPECT_EQ(qe::IntToIntTreeNode(h), nullptr);
    EXPECT_EQ(qe::IntToIntTreeNode(c), nullptr);
    qe::CLevelPtrT fresh(new qe::CLevel());
    const int f = qe::TreeNodeToInt(fresh.get());
    EXPECT_GT(f, c);
    EXPECT_NE(f, h);
    for (int bad : {0, -1, f + 1000, 0x7fffffff}) EXPECT_EQ(qe::IntToIntTreeNode(bad), nullptr) << bad;
    // A copy is a node of its own.
    qe::CLevelPtrT copy(fresh->Clone());
    EXPECT_NE(qe::TreeNodeToInt(copy.get()), f);
}

} // namespace
} // namespace ko::test
