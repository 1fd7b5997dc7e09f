// The scene widget on the real message path: hover and focus, the click path end to end, hit order,
// transforms, the close button, and the framed scene's picture.
#include "SceneWidgetFixture.h"

#include "quest/model/Area.h"
#include "quest/model/ImageObject.h"
#include "quest/widgets/ObjectsBoxWidget.h"

#include "anim/Clip.h"

#include "gui/widgets/ButtonWidget.h"

#include <functional>
#include <limits>

namespace ko::test
{
namespace
{

using misc::FloatVector;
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

TEST_F(SceneWidgetTest, HoverRunsEnterAndLeaveScriptsAndMovesTheGameCursorAndHint)
{
    AddHall();
    HallObject("key")->SetHint(u"Take the $12");
    HallObject("key")->SetLuaScript("note('enter key')", CBaseSceneObject::ScriptMouseEnter);
    HallObject("key")->SetLuaScript("note('leave key')", CBaseSceneObject::ScriptMouseLeave);
    Move(100, 100);
    Step();
    EXPECT_EQ(Calls(), "enter key | SetGameCursor hall/key");
    EXPECT_EQ(qe::CCursor::Instance().GetHintText(), u"Take the key");
    // A move within it has reset the framework cursor: the game cursor chooses again, with no script.
    Move(101, 101);
    Step();
    EXPECT_EQ(Calls(), "SetGameCursor hall/key");
    Move(600, 300); // the door's state "a": the group's id and hint
    Step();
    EXPECT_EQ(Calls(), "leave key | SetGameCursor hall/door");
    EXPECT_EQ(qe::CCursor::Instance().GetHintText(), u"Door");
    EXPECT_EQ(Hall().GetFocusedObject(), HallObject("a"));
    Move(400, 600); // nothing: the cursor is dropped once
    Step();
    Move(401, 600);
    Step();
    EXPECT_EQ(Calls(), "DropGameCursor");
    EXPECT_EQ(qe::CCursor::Instance().GetHintText(), u"");
    EXPECT_EQ(Hall().GetFocusedObject(), nullptr);
    // Removing the focused object's group clears focus and hint.
    Move(600, 300);
    Step();
    EXPECT_EQ(qe::CCursor::Instance().GetHintText(), u"Door");
    Hall().RemoveObject(StringA88("door"));
    EXPECT_EQ(Hall().GetFocusedObject(), nullptr);
    EXPECT_EQ(qe::CCursor::Instance().GetHintText(), u"");
    Calls();
    // An object taken out of its scene directly still runs its leave script at the next move.
    Move(100, 100);
    Step();
    HallScene().RemoveObject(HallObject("key"));
    HallScene().UpdateTotalChildList();
    Move(400, 600);
    Step();
    EXPECT_EQ(Calls(), "enter key | SetGameCursor hall/key | leave key | DropGameCursor");
}

TEST_F(SceneWidgetTest, WhileAClickScriptRunsClicksAndHoversAreDropped)
{
    AddHall();
    HallObject("key")->SetLuaScript("note('key') wait_frames(3)", CBaseSceneObject::ScriptMouseClick);
    HallObject("lamp")->SetLuaScript("note('enter lamp')", CBaseSceneObject::ScriptMouseEnter);
    Click(100, 100);
    Step();
    Calls();
    Click(950, 150); // the exit area: dropped
    Click(950, 600); // nothing: no wrong click either
    Move(195, 400);  // the lamp: no enter script, the cursor still follows
    Step();
    EXPECT_EQ(Calls(), "SetGameCursor hall/lamp");
    EXPECT_FALSE(LuaValue<bool>("exit_clicked == true"));
    Step(3);
    Click(950, 600, 1);
    Step();
    EXPECT_EQ(Calls(), "AllowChangeCursor | wrong_click 950,600 | clear_cursor");
}

TEST_F(SceneWidgetTest, AClickUndoesTheTransformAMoveDoesNot)
{
    boost::intrusive_ptr<qe::CSceneWidget> widget = AddHall();
    qe::CBaseSceneObjectPtrT probe =
        MakeObject("<object id='probe' offset='50 50' size='10 10' type='image' image_id='qt_green' "
                   "s1=\"note('probe')\"/>");
    HallScene().InsertObject(probe, nullptr);
    HallScene().UpdateTotalChildList();
    widget->SetTransformationMatrix(misc::MatrixScale(2, 2));
    Click(100, 100); // the scene point (50, 50)
    Step();
    // The click position is the widget point with the transform undone.
    EXPECT_EQ(Calls(), "SetModifyFlag false | SetClickPos 50,50 | probe | wrong_click 50,50 | clear_cursor");
    Move(100, 100); // the scene point (100, 100): the key
    Step();
    EXPECT_EQ(Calls(), "SetGameCursor hall/key");
}

// A scale of 0 has no inverse and shows nothing of the scene: clicks there are ignored, not wrong.
TEST_F(SceneWidgetTest, AClickOnASceneFlattenedToNothingIsIgnored)
{
    boost::intrusive_ptr<qe::CSceneWidget> widget = AddHall();
    for (const misc::FloatMatrix& flat :
         {misc::MatrixScale(0, 0), misc::MatrixScale(2, 0), misc::FloatMatrix(1, 2, 0, 2, 4, 0, 5, 5, 1)})
    {
        widget->SetTransformationMatrix(flat);
        Click(100, 100);
        Click(950, 600);
        Step();
        EXPECT_EQ(Calls(), "");
    }
    // Without a scene a click is a wrong click, as ever.
    widget->SetScene(nullptr);
    widget->SetSize(200, 200);
    Click(100, 100);
    Step();
    EXPECT_EQ(Calls(), "AllowChangeCursor | wrong_click 100,100 | clear_cursor");
}

// The click point is the whole widget point with the transform undone, less the origin: with an inset
// of half a pixel the scene point keeps its half (the move truncates the difference).
TEST_F(SceneWidgetTest, AClickUnderAHalfPixelInsetKeepsTheHalf)
{
    boost::intrusive_ptr<qe::CSceneWidget> widget = AddHall();
    widget->SetInsets(gui::FloatInsets(0.5f, 0, 0.5f, 0));
    widget->SetScene(&HallScene());
    // Its left edge at 39.3: the scene point 39.5 is on it, 39 is not.
    qe::CBaseSceneObjectPtrT probe =
        MakeObject("<object id='probe' offset='44.3 300' size='10 10' type='image' image_id='qt_green' "
                   "s1=\"note('probe')\"/>");
    HallScene().InsertObject(probe, nullptr);
    HallScene().UpdateTotalChildList();
    Click(41, 301); // (40, 300) in the widget, (39.5, 299.5) in the scene
    Step();
    EXPECT_EQ(Calls(),
              "SetModifyFlag false | SetClickPos 40,300 | probe | wrong_click 40,300 | clear_cursor");
    Click(40, 301); // (39, 300), (38.5, 299.5): left of the edge
    Step();
    EXPECT_EQ(Calls(), "AllowChangeCursor | wrong_click 39,300 | clear_cursor");
}

TEST_F(SceneWidgetTest, TheCloseButtonTellsTheParentAndTheScriptsWhichMayDropTheWidget)
{
    boost::intrusive_ptr<qe::CSceneWidget> widget =
        AddScene("<scene_widget id='closet' show_border='true' scene_widget_template='framed'/>",
                 *Hall().GetSceneById(StringA88("closet")));
    ASSERT_NE(widget->GetCloseButton(), nullptr);
    // The closet opens where the level places it: (200, 150) less the insets' corner.
    EXPECT_EQ(widget->GetOffset(), misc::FloatVector(180, 140));
    EXPECT_EQ(widget->GetSize(), misc::FloatVector(340, 250));
    EXPECT_EQ(widget->GetCloseButton()->GetOffset(), misc::FloatVector(150, 220));
    Lua("function on_close(w) log_widget.RemoveAllWidgets() end");
    gui::CButtonWidget* button = widget->GetCloseButton();
    m_Scene.reset();
    widget.reset();
    Click(350, 375);
    Step();
    // The button's own action goes up first; its id is its template's.
    EXPECT_EQ(log->actions, (std::vector<std::string>{"pressed framed", "close_button_pressed closet"}));
    EXPECT_EQ(Calls(), "_OnCloseScene false | OnCloseScene false | OnLevelChanged");
    EXPECT_TRUE(log->GetWidgets().empty());
    (void)button;
}

TEST_F(SceneWidgetTest, ClosingChildScenesWalksASnapshot)
{
    boost::intrusive_ptr<qe::CSceneWidget> widget = AddHall();
    boost::intrusive_ptr<qe::CSceneWidget> a(new qe::CSceneWidget()), b(new qe::CSceneWidget());
    a->SetScene(Hall().GetSceneById(StringA88("closet")));
    widget->AddWidget(a);
    widget->AddWidget(b);
    Lua("function on_close(w) w.GetParentWidget().RemoveAllWidgets() end");
    widget->CloseChildSceneById(StringA88("closet"), true);
    EXPECT_TRUE(a->IsDead());
    EXPECT_FALSE(b->IsDead());
    EXPECT_EQ(Calls(), "_OnCloseScene true | OnCloseScene true | OnLevelChanged");
    widget->AddWidget(a);
    widget->AddWidget(b);
    widget->CloseChildScenes();
    EXPECT_TRUE(b->IsDead());
    EXPECT_FALSE(widget->IsDead());
}

// The scene's id as a script reads it is a copy: the scene may go before the script looks at it.
TEST_F(SceneWidgetTest, TheSceneIdOutlivesTheScene)
{
    Lua("w = qe.CSceneWidget() "
        "local s = qe.CScene() s.SetId(ko.StringA88('passing')) w.SetScene(s) s = nil collectgarbage() "
        "id = w.GetSceneId() w.SetScene(nil) collectgarbage()");
    EXPECT_EQ(LuaValue<std::string>("id.c_str()"), "passing");
    EXPECT_EQ(LuaValue<std::string>("w.GetSceneId().c_str()"), "");
    Lua("w = nil collectgarbage()");
}

// Closing by id compares every child with its own copy of the id: the first close may drop the scene
// the caller's id lives in.
TEST_F(SceneWidgetTest, ClosingByIdKeepsItsOwnId)
{
    boost::intrusive_ptr<qe::CSceneWidget> widget = AddHall();
    boost::intrusive_ptr<qe::CSceneWidget> a(new qe::CSceneWidget()), b(new qe::CSceneWidget());
    qe::CScenePtrT passing(new qe::CScene());
    passing->SetId(StringA88("passing"));
    a->SetScene(passing.get());
    const StringA88& id = passing->GetId();
    passing.reset();
    widget->AddWidget(b);
    widget->AddWidget(a); // the newer first: a closes before b is compared
    Lua("function on_close(w) w.SetScene(nil) collectgarbage() end");
    widget->CloseChildSceneById(id, false);
    EXPECT_TRUE(a->IsDead());
    EXPECT_FALSE(b->IsDead());
    EXPECT_EQ(Calls(), "_OnCloseScene false | OnCloseScene false | OnLevelChanged");
}

// The clicked object is held from the hit on: "IsClikThread" itself may remove it.
TEST_F(SceneWidgetTest, AClickHoldsItsObjectFromTheHit)
{
    AddHall();
    HallObject("key")->SetLuaScript("note('key script ' .. self.GetId().c_str())",
                                    CBaseSceneObject::ScriptMouseClick);
    Lua("local running = IsClikThread "
        "function IsClikThread() "
        "  if not removed then removed = true level.RemoveObject(ko.StringA88('key')) collectgarbage() end "
        "  return running() "
        "end");
    Click(100, 100);
    Step();
    EXPECT_EQ(HallScene().IsContentObject(StringA88("key")), nullptr);
    EXPECT_EQ(Calls(), "SetModifyFlag false | SetClickPos 100,100 | key script key | wrong_click 100,100 | "
                       "clear_cursor");
    Lua("collectgarbage()");
}

TEST_F(SceneWidgetTest, LoadingKeepsTheLayerAndASecondTemplateReplacesTheButton)
{
    const core::CSettingsGroup& t = Xml(kSceneTemplates);
    gui::CWidgetPtr plain = gui::WidgetFactory::Instance().Create(StringA88("scene_widget"));
    plain->Load(Xml("<scene_widget scene_widget_template='framed'/>"), t);
    auto* p = dynamic_cast<qe::CSceneWidget*>(plain.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetCloseButton(), nullptr);
    EXPECT_EQ(p->GetInsets(), gui::FloatInsets());
    gui::CWidgetPtr framed = gui::WidgetFactory::Instance().Create(StringA88("scene_widget"));
    framed->Load(Xml("<scene_widget show_border='true' scene_widget_template='framed'/>"), t);
    EXPECT_EQ(framed->GetLayer(), 0u);
    EXPECT_EQ(framed->GetInsets(), gui::FloatInsets(20, 20, 10, 40));
    // Made by a script: layer 10 with a border; no templates read as none.
    boost::intrusive_ptr<qe::CSceneWidget> scripted(new qe::CSceneWidget("framed", true, &t));
    EXPECT_EQ(scripted->GetLayer(), 10u);
    ASSERT_NE(scripted->GetCloseButton(), nullptr);
    scripted->SetCloseButtonText(u"Close");
    framed->Load(Xml("<scene_widget scene_widget_template='framed'/>"), t);
    EXPECT_EQ(framed->GetWidgets().size(), 1u);
    boost::intrusive_ptr<qe::CSceneWidget> bare(new qe::CSceneWidget("framed", true, nullptr));
    EXPECT_NE(bare->GetCloseButton(), nullptr);
    EXPECT_EQ(bare->GetInsets(), gui::FloatInsets());
}

TEST_F(SceneWidgetTest, TheFramedSceneDrawsItsFieldBackgroundAndButton)
{
    AddScene("<scene_widget id='closet' show_border='true' scene_widget_template='framed'/>",
             *Hall().GetSceneById(StringA88("closet")));
    Frame();
    EXPECT_EQ(Px(190, 145), kQtBg);
    EXPECT_EQ(Px(201, 151), 0xFF000000u);
    EXPECT_EQ(Px(350, 250), kQtGreen); // the coat in the closet's middle
    EXPECT_EQ(Px(350, 375), kQtButton);
    ExpectGolden("quest_scene_framed", 170, 130, 360, 270);
}

// Positions, offsets and sizes a script sets on the quest's scene objects, its scenes, the scene widget,
// the game cursor and a clip: held within a screen position's reach (NaN 0), so the frame drawn with them
// meets only numbers its arithmetic carries.
TEST_F(SceneWidgetTest, PositionsAndSizesAScriptSetsStayWithinAScreenPositionsReach)
{
    boost::intrusive_ptr<qe::CSceneWidget> widget = AddHall();
    ASSERT_TRUE(widget);
    qe::CScene& scene = HallScene();
    const FloatVector sceneSize = scene.GetSize(), sceneOffset = scene.GetOffset();
    boost::intrusive_ptr<qe::CImageObject> object = new qe::CImageObject();
    boost::intrusive_ptr<qe::CAreaPoint> point = new qe::CAreaPoint();
    misc::anim::CClip clip;
    qe::CCursor& cursor = qe::CCursor::Instance();
    struct Member
    {
        const char* name;
        std::function<void(const FloatVector&)> set;
        std::function<FloatVector()> get;
    };
    const Member members[] = {
        {"object pos", [&](const FloatVector& v) { object->SetPos(v); }, [&] { return object->GetPos(); }},
        {"object size", [&](const FloatVector& v) { object->SetSize(v); }, [&] { return object->GetSize(); }},
        {"area point", [&](const FloatVector& v) { point->SetPos(v); }, [&] { return point->GetPos(); }},
        {"scene size", [&](const FloatVector& v) { scene.SetSize(v); }, [&] { return scene.GetSize(); }},
        {"scene offset", [&](const FloatVector& v) { scene.SetOffset(v); },
         [&] { return scene.GetOffset(); }},
        {"widget's first position", [&](const FloatVector& v) { widget->SetInitPos(v); },
         [&] { return widget->GetInitPos(); }},
        {"hint offset", [&](const FloatVector& v) { cursor.SetHintOffset(v); },
         [&] { return cursor.GetHintOffset(); }},
        {"clip pos", [&](const FloatVector& v) { clip.SetPos(v); }, [&] { return clip.GetPos(); }},
        {"clip size", [&](const FloatVector& v) { clip.SetSize(v); }, [&] { return clip.GetSize(); }},
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (const Member& m : members)
    {
        SCOPED_TRACE(m.name);
        m.set(FloatVector(1e30f, -inf));
        EXPECT_EQ(m.get(), FloatVector(32767, -32767));
        m.set(FloatVector(nan, -12.5f));
        EXPECT_EQ(m.get(), FloatVector(0, -12.5f));
    }
    // Drawn with the scene's size and offset held.
    scene.SetSize(FloatVector(1e30f, 1e30f));
    scene.SetOffset(FloatVector(-inf, inf));
    Step();
    scene.SetSize(sceneSize);
    scene.SetOffset(sceneOffset);
}

} // namespace
} // namespace ko::test
