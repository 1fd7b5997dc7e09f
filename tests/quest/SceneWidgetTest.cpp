// The scene widget on the real message path: hover and focus, the click path end to end, hit order,
// transforms, the close button, and the framed scene's picture.
#include "SceneWidgetFixture.h"

#include "quest/widgets/ObjectsBoxWidget.h"

#include "gui/widgets/ButtonWidget.h"

namespace ko::test
{
namespace
{

using qe::CBaseSceneObject;

TEST_F(SceneWidgetTest, ClickOnAnItemPutsItIntoTheBoxAndReportsARightClick)
{
    AddHall();
    boost::intrusive_ptr<qe::CObjectsBoxWidget> boxWidget(new qe::CObjectsBoxWidget());
    boxWidget->Load(
        Xml("<objects_box_widget x='600' y='0' width='400' height='60' visible_cells_count='4'/>"),
        Xml("<GUITemplates/>"));
    boxWidget->SetObjectsBox(m_Box.get());
    log->AddWidget(boxWidget);
    HallObject("key")->SetLuaScript(
        "note('key script') box.InsertObject(self, nil) quest.SetModifyFlag(true) "
        "level.RemoveObject(self.GetId())",
        CBaseSceneObject::ScriptMouseClick);
    Click(100, 100);
    Step();
    EXPECT_EQ(Calls(), "SetModifyFlag false | SetClickPos 100,100 | key script | SetModifyFlag true | "
                       "right_click 100,100 | clear_cursor");
    EXPECT_EQ(ThreadLog(), "pre | wrong item | post");
    EXPECT_EQ(HallScene().IsContentObject(StringA88("key")), nullptr);
    ASSERT_EQ(m_Box->EnumObjects(), 1u);
    EXPECT_EQ(m_Box->GetObject(0)->Item->GetId(), StringA88("key"));
    EXPECT_TRUE(m_Box->FindObjectInBox(StringA88("hall/key")));
    // Cell 0 of 100 x 60 shows the key's middle at its centre, one unit to the right.
    EXPECT_EQ(Px(651, 30), kQtBlue);
    EXPECT_NE(Px(100, 100), kQtBlue);
    Lua("collectgarbage()");
    EXPECT_EQ(Calls(), "");
}

TEST_F(SceneWidgetTest, TheFrontMostObjectIsHitThenAreasThenNothing)
{
    AddHall();
    // Three at (300, 550): the front one has transparent corners.
    qe::CScene& scene = HallScene();
    const char* shapes[3][2] = {{"back", "qt_red"}, {"mid", "qt_green"}, {"front", "qt_corners"}};
    for (auto& s : shapes)
    {
        qe::CBaseSceneObjectPtrT o = MakeObject(std::string("<object id='") + s[0] +
                                                "' offset='300 550' size='40 40' type='image' "
                                                "image_id='" +
                                                s[1] + "' s1=\"note('" + s[0] + "')\"/>");
        scene.InsertObject(o, nullptr);
    }
    scene.UpdateTotalChildList();
    Click(300, 550);
    Step();
    Click(283, 533); // the front one's transparent corner: the one behind
    Step();
    Click(950, 150); // the exit area
    Step();
    Click(950, 600, 1); // nothing, with the right button
    Step();
    const std::string calls = Calls();
    EXPECT_NE(calls.find("front | "), std::string::npos) << calls;
    EXPECT_NE(calls.find("mid | "), std::string::npos) << calls;
    EXPECT_EQ(calls.find("back"), std::string::npos) << calls;
    EXPECT_EQ(LuaValue<bool>("exit_clicked"), true);
    EXPECT_NE(calls.find("AllowChangeCursor | wrong_click 950,600 | clear_cursor"), std::string::npos)
        << calls;
}

} // namespace
} // namespace ko::test
