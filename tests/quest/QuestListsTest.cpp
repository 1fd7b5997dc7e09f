// The lists of the quest tree: the insertion rule every container shares, the total child list, the
// searches and the removal of objects from a level.
#include "quest/QuestFixture.h"

#include <functional>

namespace ko::test
{
namespace
{
using qe::CBaseSceneObject;
using qe::CBaseSceneObjectPtrT;

// Image builds an image object carrying only an id, enough to follow list order by name.
CBaseSceneObjectPtrT Image(const char* id)
{
    CBaseSceneObjectPtrT o(new qe::CImageObject());
    o->SetId(StringA88(id));
    return o;
}

// Order joins the ids in list order, so a list of A then B reads "AB".
template <class L> std::string Order(const L& items)
{
    std::string s;
    for (const auto& i : items) s += i->GetId().str();
    return s;
}

class QuestLists : public QuestTest
{
};

// Behind the predecessor when it is in the list, else at the FRONT; removal takes every entry (a
// group's and an area's vectors: the first).
TEST_F(QuestLists, InsertionRuleInEveryContainer)
{
    struct Container
    {
        const char* name;
        std::function<void(CBaseSceneObjectPtrT, const CBaseSceneObject*)> insert;
        std::function<void(const CBaseSceneObject*)> remove;
        std::function<std::string()> order;
    };
    qe::CScenePtrT scene(new qe::CScene());
    qe::CSceneGroupPtrT group(new qe::CSceneGroup());
    const std::vector<Container> containers = {
        {"scene objects",
         [&](CBaseSceneObjectPtrT o, const CBaseSceneObject* a) { scene->InsertObject(o, a); },
         [&](const CBaseSceneObject* o) { scene->RemoveObject(const_cast<CBaseSceneObject*>(o)); },
         [&] { return Order(scene->GetObjectList()); }},
        {"group children",
         [&](CBaseSceneObjectPtrT o, const CBaseSceneObject* a) { group->InsertChild(o, a); },
         [&](const CBaseSceneObject* o) { group->RemoveChild(o); },
         [&] { return Order(group->GetChildList()); }},
    };
    for (const Container& c : containers)
    {
        SCOPED_TRACE(c.name);
        CBaseSceneObjectPtrT a = Image("A"), b = Image("B"), x = Image("X"), y = Image("Y"), z = Image("Z");
        c.insert(a, nullptr);
        c.insert(b, nullptr);
        // A null predecessor inserts at the front: A goes in, then B in front of it.
        EXPECT_EQ(c.order(), "BA"); // null: the front
        c.insert(x, b.get());
        EXPECT_EQ(c.order(), "BXA"); // behind its predecessor
        c.insert(y, z.get());
        // z is not yet in the list, so Y goes to the front rather than being dropped.
        EXPECT_EQ(c.order(), "YBXA"); // a predecessor not in the list: the front
        c.insert(z, a.get());
        EXPECT_EQ(c.order(), "YBXAZ");
        c.remove(x.get());
        c.remove(y.get());
        c.remove(z.get());
        // Removing z a second time finds nothing and changes nothing.
        c.remove(z.get());
        EXPECT_EQ(c.order(), "BA");
    }
    // Inserting into a scene sets the object's parent scene. Inserting into a group leaves the
    // parent group unset.
    EXPECT_EQ(scene->GetObjectList().front()->GetParentScene(), scene.get());
    EXPECT_EQ(group->GetChildList().front()->GetParentGroup(), nullptr); // the caller sets it

    // Levels, scenes and points follow the same rule.
    qe::CQuestPtrT quest(new qe::CQuest());
    qe::CLevelPtrT l1(new qe::CLevel()), l2(new qe::CLevel()), l3(new qe::CLevel());
    l1->SetId(StringA88("1")), l2->SetId(StringA88("2")), l3->SetId(StringA88("3"));
    quest->InsertLevel(l1, nullptr);
    quest->InsertLevel(l2, l1.get());
    // l3 names itself as predecessor while not yet in the list, so it goes to the front: "312".
    quest->InsertLevel(l3, l3.get());
    EXPECT_EQ(Order(quest->GetLevelList()), "312");
    qe::CScenePtrT s1(new qe::CScene()), s2(new qe::CScene());
    s1->SetId(StringA88("a")), s2->SetId(StringA88("b"));
    l1->InsertScene(s1, nullptr);
    l1->InsertScene(s2, nullptr);
    EXPECT_EQ(Order(l1->GetSceneList()), "ba");
    EXPECT_EQ(s2->GetParentLevel(), l1.get());
    qe::CAreaPtrT area(new qe::CArea());
    qe::CAreaPointPtrT p1(new qe::CAreaPoint(misc::FloatVector(1, 0))),
        p2(new qe::CAreaPoint(misc::FloatVector(2, 0)));
    area->InsertPoint(p1, nullptr);
    area->InsertPoint(p2, p1.get());
    // The same point can be inserted twice. p1 then stands at the front and again before p2,
    // giving three entries.
    area->InsertPoint(p1, nullptr);
    ASSERT_EQ(area->EnumPoints(), 3u);
    area->RemovePoint(p1.get()); // the first entry only
    ASSERT_EQ(area->EnumPoints(), 2u);
    // Removal took the front p1, leaving p1 then p2.
    EXPECT_EQ(area->GetPointList().front(), p1);
    EXPECT_EQ(area->GetPointList().back(), p2);
}

TEST_F(QuestLists, TotalChildListReplacesGroupsByTheirChildren)
{
    qe::CScenePtrT scene(new qe::CScene());
    qe::CSceneGroupPtrT g(new qe::CSceneGroup());
    g->SetId(StringA88("G"));
    // Both children go to the front, so the group's list reads "1", "2". The scene's list reads A,
    // G, B.
    g->InsertChild(Image("2"), nullptr);
    g->InsertChild(Image("1"), nullptr);
    g->GetChildList()[0]->RaiseObjectFlag(CBaseSceneObject::ObjectFlagHidden |
                                          CBaseSceneObject::ObjectFlagRemoved);
    scene->InsertObject(Image("B"), nullptr);
    scene->InsertObject(g, nullptr);
    scene->InsertObject(Image("A"), nullptr);
    EXPECT_EQ(scene->EnumChilds(), 0u); // inserting does not rebuild it
    scene->UpdateTotalChildList();
    // G is replaced in place by its children: A, 1, 2, B.
    EXPECT_EQ(Order(scene->GetChildList()), "A12B");
    // Rebuilding the total list sets the group's children's parent scene to the scene.
    EXPECT_EQ(g->GetChildList()[1]->GetParentScene(), scene.get());
}

TEST_F(QuestLists, FindObjectByIdSwitches)
{
    LoadFixtureQuest();
    qe::CScene& scene = HallScene();
    struct Case
    {
        const char* id;
        bool groups, removed;
        const char* found; // "" for none
    };
    // The cases follow the fixture's hall scene. "gone" is found only with removed objects,
    // "__cur" only with groups searched, and "door" is the group that holds "__cur".
    const Case cases[] = {
        {"key", false, false, "key"},       {"gone", false, false, ""},      {"gone", false, true, "gone"},
        {"__cur", false, false, ""},        {"__cur", true, false, "__cur"}, {"exit", false, false, "exit"},
        {"window", false, false, "window"}, {"nothing", true, true, ""},     {"door", true, false, "door"},
    };
    for (const Case& c : cases)
    {
        CBaseSceneObject* o = scene.FindObjectById(StringA88(c.id), c.groups, c.removed);
        EXPECT_EQ(o ? o->GetId().str() : "", c.found) << c.id << " " << c.groups << c.removed;
    }
    // A removed group hides its children from the search; a removed child of a group is still found.
    HallObject("door")->RaiseObjectFlag(CBaseSceneObject::ObjectFlagRemoved);
    HallObject("a")->RaiseObjectFlag(CBaseSceneObject::ObjectFlagRemoved);
    EXPECT_EQ(scene.FindObjectById(StringA88("__cur"), true, false), nullptr);
    HallObject("door")->ClearObjectFlag(CBaseSceneObject::ObjectFlagRemoved);
    EXPECT_NE(scene.FindObjectById(StringA88("a"), true, false), nullptr);
    EXPECT_EQ(scene.FindObjectByFullId("hall/__inv", true, false)->GetId(), "__inv");
    // Through the level: an unknown scene is reported.
    EXPECT_EQ(Hall().FindObjectById(StringA88("closet"), StringA88("coat"), false, false)->GetId(), "coat");
    LogCapture log;
    // An unknown scene id gives null and one log line.
    EXPECT_EQ(Hall().FindObjectById(StringA88("cellar"), StringA88("coat"), false, false), nullptr);
    EXPECT_EQ(log.Count("Scene \"cellar\" not found on level"), 1u);
    // The last of its list.
    CBaseSceneObject* key = HallObject("key");
    // A second "key" goes to the front of the list.
    scene.InsertObject(Image("key"), nullptr);
    // IsContentObject returns the old "key", the later of the two, while HallObject finds the new
    // one in front.
    EXPECT_EQ(scene.IsContentObject(StringA88("key")), key);
    EXPECT_NE(HallObject("key"), key);
    // "key" is an object, not an area, so the area lookup gives null.
    EXPECT_EQ(scene.IsContentArea(StringA88("key")), nullptr);
}

TEST_F(QuestLists, RemoveObjectTakesTheLastMatch)
{
    LoadFixtureQuest();
    qe::CLevel& hall = Hall();
    qe::CScene* closet = hall.GetSceneById(StringA88("closet"));
    CBaseSceneObjectPtrT first = Image("twin"), second = Image("twin"), third = Image("twin");
    HallScene().InsertObject(first, nullptr);
    HallScene().InsertObject(second, first.get());
    closet->InsertObject(third, nullptr);
    // The level walks its scenes in order, so the closet's "twin" is the last match and is the one
    // removed.
    hall.RemoveObject(StringA88("twin"));
    // Scenes in order, lists in order: the closet's comes last.
    EXPECT_EQ(closet->EnumObjects(), 1u);
    EXPECT_EQ(closet->GetObjectList().front()->GetId(), "coat");
    EXPECT_EQ(HallScene().EnumObjects(), 8u);
    EXPECT_EQ(closet->EnumChilds(), 1u); // rebuilt
    hall.RemoveObject(StringA88("twin"));
    // The second call takes "second", the later twin in the hall's list, leaving "first" at the
    // front.
    EXPECT_EQ(HallScene().GetObjectList().front(), first);
    EXPECT_EQ(HallScene().EnumObjects(), 7u);

    const size_t before = HallScene().EnumObjects();
    hall.RemoveObject(StringA88("no such id"));
    // Only top-level objects are matched, so neither an unknown id nor a group's child changes the
    // count.
    hall.RemoveObject(StringA88("__cur")); // group children are not searched
    EXPECT_EQ(HallScene().EnumObjects(), before);
    // Removing the group "door" takes its children out of every search, removed objects included.
    hall.RemoveObject(StringA88("door"));
    EXPECT_EQ(HallScene().FindObjectById(StringA88("__cur"), true, true), nullptr);
    EXPECT_EQ(HallScene().EnumChilds(), HallScene().EnumObjects());
}

} // namespace
} // namespace ko::test
