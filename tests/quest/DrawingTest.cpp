// The game drawing of scenes (back to front, hidden and removed objects, fades, colours, turned and
// scaled pictures, clips, groups, animated pictures, areas) and the editing view, against golden
// pictures and exact pixels.
#include "quest/QuestFixture.h"

#include "graphics/images/TextureFrameInfo.h"

#include <cmath>
#include <limits>

namespace ko::test
{
namespace
{
using misc::FloatVector;
using qe::CBaseSceneObject;

class QuestDrawing : public QuestTest
{
protected:
    qe::CScenePtrT Scene(const std::string& objects, const std::string& areas = "")
    {
        LogCapture quiet;
        qe::CScenePtrT scene(new qe::CScene());
        scene->Load(&Xml("<scene id='s' size='400 300'><objects>" + objects + "</objects><areas>" + areas +
                         "</areas></scene>"),
                    false);
        return scene;
    }
    template <class F> void Paint(const F& draw)
    {
        ASSERT_TRUE(m_Renderer->BeginScene());
        draw(m_Renderer.get());
        m_Renderer->EndScene();
    }
    static int Red(uint32_t c) { return int((c >> 16) & 255); }
    static int Green(uint32_t c) { return int((c >> 8) & 255); }
};

TEST_F(QuestDrawing, BackToFrontHiddenRemovedAndFading)
{
    qe::CScenePtrT scene =
        Scene("<object type='image' id='A' image_id='qt_red' offset='50 50' size='40 40'/>"
              "<object type='image' id='B' image_id='qt_green' offset='70 60' size='40 40'/>"
              "<object type='image' id='C' image_id='qt_a' offset='90 70' size='40 40'/>"
              "<object type='image' id='H' object_flags='2' image_id='qt_red' offset='200 50' size='20 20'/>"
              "<object type='image' id='F' object_flags='2' image_id='qt_red' offset='250 50' size='20 20'/>"
              "<object type='image' id='R' object_flags='4' image_id='qt_red' offset='300 50' size='20 20'/>"
              "<object type='image' id='T' image_id='qt_green' color='#200 255 255 255' offset='350 50' "
              "size='20 20'/>"
              "<object type='clip' id='L' clip_id='qt_box' offset='200 150' size='40 20'/>"
              "<object type='image' id='Z' image_id='qt_red' offset='300 150' size='0 20'/>"
              "<object type='image' id='N' image_id='qt_red' offset='350 150' size='nan 20'/>");
    scene->FindObjectById(StringA88("F"), false, true)->SetTransparency(0.5f);
    scene->FindObjectById(StringA88("R"), false, true)->SetTransparency(0.5f);
    scene->FindObjectById(StringA88("T"), false, true)->SetTransparency(0.5f);
    Paint([&](graphics::CRenderer* r) { scene->DrawGame(r); });
    EXPECT_EQ(Px(50, 50), kQtRed);   // the front is on top
    EXPECT_EQ(Px(80, 65), kQtGreen); // B over C
    EXPECT_EQ(Px(100, 85), kQtA);
    EXPECT_EQ(Px(200, 50), 0xFF000000u);     // hidden
    EXPECT_NEAR(Red(Px(250, 50)), 128, 1);   // hidden but fading: half alpha
    EXPECT_EQ(Px(300, 50), 0xFF000000u);     // removed: never
    EXPECT_NEAR(Green(Px(350, 50)), 100, 1); // alpha 200 at transparency 0.5
    EXPECT_EQ(Px(185, 150), kQtClip);        // the clip's opaque half, drawn 40 x 20
    EXPECT_EQ(Px(215, 150), 0xFF000000u);
    EXPECT_EQ(CountPx(kQtRed, 280, 130, 380, 170), 0); // sizes 0 and NaN draw nothing
    ExpectGolden("quest_layers", 0, 0, 400, 200);

    EXPECT_EQ(LitBox(kQtA, 0, 0, 150, 120), misc::IntRect(70, 50, 40, 40));
    Paint([&](graphics::CRenderer* r) { scene->DrawGame(nullptr); });
    EXPECT_EQ(CountPx(kQtRed, 0, 0, 400, 200), 0);
}

TEST_F(QuestDrawing, TurnedAndScaled)
{
    qe::CScenePtrT scene =
        Scene("<object type='image' id='k' image_id='qt_corners' offset='100 100' size='60 60' angle='0.5'/>"
              "<object type='image' id='w' image_id='qt_red' offset='250 100' size='80 20' angle='-0.3'/>");
    Paint([&](graphics::CRenderer* r) { scene->DrawGame(r); });
    EXPECT_EQ(Px(100, 100), kQtBlue);
    // The picture's transparent corner, turned by 0.5 about the centre.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const FloatVector corner(-27 * c + 27 * s, -27 * s - 27 * c);
    EXPECT_EQ(Px(int(100 + corner.x), int(100 + corner.y)), 0xFF000000u);
    const FloatVector edge(-27 * c, -27 * s);
    EXPECT_EQ(Px(int(100 + edge.x), int(100 + edge.y)), kQtBlue);
    EXPECT_EQ(Px(250, 100), kQtRed);
    EXPECT_EQ(Px(250, 125), 0xFF000000u);
    ExpectGolden("quest_turned", 50, 40, 260, 120);
}

// Only the current state is drawn, and a state that fades, from the last child to the first.
TEST_F(QuestDrawing, GroupStates)
{
    qe::CScenePtrT scene = Scene("<group id='g'>"
                                 "<object type='image' id='a' image_id='qt_a' offset='50 50' size='40 40'/>"
                                 "<object type='image' id='__cur' object_flags='2' image_id='qt_cur' "
                                 "offset='70 50' size='40 40'/>"
                                 "<object type='image' id='__inv' object_flags='2' image_id='qt_inv' "
                                 "offset='150 50' size='40 40'/></group>");
    auto* group = dynamic_cast<qe::CSceneGroup*>(scene->FindObjectById(StringA88("g"), false, false));
    ASSERT_NE(group, nullptr);
    Paint([&](graphics::CRenderer* r) { scene->DrawGame(r); });
    EXPECT_EQ(LitBox(kQtA), misc::IntRect(30, 30, 40, 40));
    EXPECT_EQ(CountPx(kQtCur, 0, 0, 200, 100), 0);
    EXPECT_EQ(CountPx(kQtInv, 0, 0, 200, 100), 0);

    group->SetCurrent(StringA88("__cur"), false, 1000, nullptr);
    for (int i = 0; i < 2; ++i) m_Clock.Advance(250), core::CTimeManager::Instance().Update();
    qe::CEffectsList::Instance().Update();
    Paint([&](graphics::CRenderer* r) { scene->DrawGame(r); });
    // Both at half: "a" (the first child) over "__cur".
    EXPECT_NEAR(Red(Px(40, 50)), 128, 1);
    EXPECT_NEAR(Green(Px(85, 50)), 128, 1);
    EXPECT_EQ(Red(Px(85, 50)), 0);
    ExpectGolden("quest_group", 0, 0, 200, 100);

    // The group's own transparency reaches its children.
    qe::CEffectsList::Instance().Clear();
    group->SetTransparency(0.5f);
    group->RaiseObjectFlag(CBaseSceneObject::ObjectFlagHidden);
    Paint([&](graphics::CRenderer* r) { scene->DrawGame(r); });
    EXPECT_NEAR(Green(Px(85, 50)), 128, 1);
    EXPECT_EQ(CountPx(kQtA, 0, 0, 200, 100), 0);
}

TEST_F(QuestDrawing, AnimatedPicture)
{
    // Two frames of 10 x 10 side by side, 100 ms each, looping: red, then green.
    graphics::CTexture* strip =
        Texture("qt_strip", 20, 10, [](int x, int) { return x < 10 ? kQtRed : kQtGreen; });
    graphics::TextureFrameInfo* info = graphics::TextureFrameInfo::Allocate(2);
    info->animType = graphics::TextureAnimLoop;
    info->width = info->height = 10;
    info->cellCount = info->sequenceLength = 2;
    info->rectCount = 2;
    info->delays[0] = info->delays[1] = 100;
    info->frameMap[0] = 0;
    info->frameMap[1] = 1;
    info->totalTime = 200;
    info->Rects()[0] = graphics::UVRect{0, 0, 0.5f, 1};
    info->Rects()[1] = graphics::UVRect{0.5f, 0, 1, 1};
    strip->SetFrameInfo(info);
    qe::CScenePtrT scene =
        Scene("<object type='image' id='s' image_id='qt_strip' offset='50 50' size='20 20'/>");
    auto* image = dynamic_cast<qe::CImageObject*>(scene->GetObjectList().front().get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetSourceSize(), FloatVector(10, 10));
    EXPECT_EQ(image->GetTotalTime(), 200);
    EXPECT_EQ(image->GetAnimationTime(), -1);
    image->PlayFromStart();
    const struct
    {
        int ms;
        uint32_t colour;
    } steps[] = {{50, kQtRed}, {100, kQtGreen}, {100, kQtRed}};
    for (const auto& s : steps)
    {
        m_Clock.Advance(s.ms);
        core::CTimeManager::Instance().Update();
        scene->UpdateObjects();
        Paint([&](graphics::CRenderer* r) { scene->DrawGame(r); });
        // The frame's far edge is filtered with its neighbour on the strip.
        EXPECT_EQ(Px(50, 50), s.colour) << image->GetAnimationTime();
        EXPECT_EQ(Px(41, 58), s.colour) << image->GetAnimationTime();
    }
    EXPECT_EQ(image->GetAnimationTime(), 250);
    m_Clock.Advance(30);
    core::CTimeManager::Instance().Update();
    scene->UpdateObjects();
    Paint([&](graphics::CRenderer* r) { scene->DrawGame(r); });
    ExpectGolden("quest_animated", 30, 30, 40, 40);
    // A removed object is not updated.
    image->RaiseObjectFlag(CBaseSceneObject::ObjectFlagRemoved);
    m_Clock.Advance(30);
    core::CTimeManager::Instance().Update();
    scene->UpdateObjects();
    EXPECT_EQ(image->GetAnimationTime(), 280);
    scene->Update(); // the scripts' update walks every child
    EXPECT_EQ(image->GetAnimationTime(), 310);
}

// Areas draw their outline when their level shows them: yellow edges, white corner squares.
TEST_F(QuestDrawing, Areas)
{
    qe::CScenePtrT scene = Scene("", "<area id='z'><point offset='20 20'/><point offset='120 20'/>"
                                     "<point offset='70 80'/></area>");
    Paint([&](graphics::CRenderer* r) { scene->DrawGame(r); });
    EXPECT_EQ(CountPx(0xFFFFFF00u, 0, 0, 200, 100), 0); // no level: not shown
    qe::CLevelPtrT level(new qe::CLevel());
    level->InsertScene(scene, nullptr);
    Paint([&](graphics::CRenderer* r) { scene->DrawGame(r); });
    EXPECT_EQ(Px(70, 20), 0xFFFFFF00u);
    EXPECT_EQ(LitBox(0xFFFFFFFFu, 0, 0, 40, 40), misc::IntRect(17, 17, 6, 6));
    ExpectGolden("quest_areas", 0, 0, 140, 100);
    level->SetShowChildSceneAreas(false);
    Paint([&](graphics::CRenderer* r) { scene->DrawGame(r); });
    EXPECT_EQ(CountPx(0xFFFFFF00u, 0, 0, 200, 100), 0);
}

// The editing view: the scene at its offset in its white frame, the total child list, the editor's
// invisible objects faint while selected and gone otherwise, a white outline about the selection.
TEST_F(QuestDrawing, EditorViewWithASelection)
{
    qe::CScenePtrT scene = Scene(
        "<object type='image' id='k' image_id='qt_red' offset='50 40' size='40 20' angle='0.2'/>"
        "<object type='image' id='i' image_id='qt_green' offset='130 40' size='20 20' editor_flags='4'/>"
        "<object type='image' id='j' image_id='qt_green' offset='130 90' size='20 20' editor_flags='4'/>"
        "<object type='image' id='r' object_flags='6' image_id='qt_a' offset='50 100' size='20 20'/>",
        "<area id='z'><point offset='150 10'/><point offset='190 10'/><point offset='170 40'/></area>");
    scene->SetOffset(FloatVector(10, 10));
    scene->FindObjectById(StringA88("k"), false, false)->SetSelected(true);
    scene->FindObjectById(StringA88("i"), false, false)->SetSelected(true);
    Paint([&](graphics::CRenderer* r) { scene->DrawInEditor(r); });
    EXPECT_EQ(Px(10, 100), 0xFFFFFFFFu);                  // the frame
    EXPECT_EQ(Px(60, 50), kQtRed);                        // drawn at the offset
    EXPECT_NEAR(Green(Px(140, 50)), 100, 1);              // invisible but selected: faint
    EXPECT_EQ(CountPx(kQtGreen, 125, 85, 155, 115), 0);   // invisible, not selected
    EXPECT_EQ(Px(60, 110), kQtA);                         // hidden and removed objects are drawn for editing
    EXPECT_GT(CountPx(0xFFFFFFFFu, 30, 30, 95, 75), 60);  // the selection's outline
    EXPECT_EQ(CountPx(0xFFFFFFFFu, 50, 100, 75, 125), 0); // none about what is not selected
    ExpectGolden("quest_editor", 0, 0, 220, 170);
}

} // namespace
} // namespace ko::test
