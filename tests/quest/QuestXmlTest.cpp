// The two XML forms of the quest tree: the fixture read, written and read again unchanged; the
// loader's search rules; and what the partial form of the saves writes and reads back.
#include "quest/QuestFixture.h"

#include <functional>

namespace ko::test
{
namespace
{
using misc::FloatVector;
using qe::CBaseSceneObject;
using qe::CLevel;
using qe::CQuest;
using qe::CScene;

// Tests of the quest's XML reading and writing, built on the QuestTest fixture. Each test gets its
// tree in one of three ways: it loads the fixture quest, it writes text to properties/quest.xml in
// the test folder and calls CQuest::Load, or it builds single objects from snippets with Make,
// MakeObject and Xml. Results are checked through the tree's getters, against SavedText output, or
// by saving to a file and reading it back with ReadTextFile. For both Load and SavedText, a second
// argument of true selects the partial form and false the full form. Ids turns an object list into
// its ids in list order, so a whole ordering can be compared in one assertion.
std::vector<std::string> Ids(const qe::CScene::ObjectList& objects)
{
    std::vector<std::string> ids;
    for (const auto& o : objects) ids.push_back(o->GetId().str());
    return ids;
}

class QuestXml : public QuestTest
{
};

TEST_F(QuestXml, FixtureReadsAsWritten)
{
    CQuest& quest = LoadFixtureQuest();
    ASSERT_EQ(quest.EnumLevels(), 2u);
    EXPECT_EQ(quest.GetLevelList().front()->GetId(), "hall");
    EXPECT_EQ(quest.GetLevelList().back()->GetId(), "attic");
    CLevel& hall = Hall();
    EXPECT_EQ(hall.GetLuaScript(CLevel::ScriptLevel), "hall_runs = (hall_runs or 0) + 1");
    EXPECT_EQ(hall.GetLuaScript(CLevel::ScriptStart), "hall_started = true");
    ASSERT_EQ(hall.EnumScenes(), 2u);
    CScene& scene = HallScene();
    EXPECT_EQ(scene.GetParentLevel(), &hall);
    EXPECT_EQ(scene.GetSize(), FloatVector(1024, 768));
    EXPECT_EQ(scene.GetFlags(), CScene::FlagMainScene);
    EXPECT_EQ(scene.GetScript(), "shown_scene = 'hall'");
    EXPECT_EQ(scene.GetGroupId(), "rooms");
    // The object list keeps the door group as one entry.
    EXPECT_EQ(Ids(scene.GetObjectList()),
              (std::vector<std::string>{"key", "vase", "gone", "door", "lamp", "floor"}));
    // In the child list, the door's place holds its three children ("a", "__cur", "__inv"), so
    // this list has eight entries where the object list has six.
    EXPECT_EQ(Ids(scene.GetChildList()),
              (std::vector<std::string>{"key", "vase", "gone", "a", "__cur", "__inv", "lamp", "floor"}));
    EXPECT_EQ(scene.EnumAreas(), 2u);
    CScene* closet = hall.GetSceneById(StringA88("closet"));
    ASSERT_NE(closet, nullptr);
    EXPECT_TRUE(closet->ReadFlag(CScene::FlagSceneInNewWindow));
    EXPECT_EQ(closet->GetOffset(), FloatVector(200, 150));

    CBaseSceneObject* key = HallObject("key");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetHint(), u"Ключ \"old\"");
    EXPECT_EQ(key->GetUserData(), "u:key");
    EXPECT_FALSE(key->IsSelected()); // the selection is never read
    EXPECT_EQ(key->GetFlags(), CBaseSceneObject::FlagExpanded);
    EXPECT_EQ(key->GetLuaScript(CBaseSceneObject::ScriptInventoryClick), "used = 'key'");
    EXPECT_FLOAT_EQ(key->GetAngle(), 0.5f);
    EXPECT_EQ(key->GetSourceId(), "qt_corners");
    EXPECT_EQ(key->GetParentScene(), &scene);
    EXPECT_EQ(key->GetFullId(), "hall/key");
    auto* door = dynamic_cast<qe::CSceneGroup*>(HallObject("door"));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->EnumChilds(), 3u);
    EXPECT_EQ(door->GetChildList()[1]->GetParentGroup(), door);
    EXPECT_EQ(door->GetChildList()[1]->GetParentScene(), &scene);
    auto* lamp = dynamic_cast<qe::CClipObject*>(HallObject("lamp"));
    ASSERT_NE(lamp, nullptr);
    EXPECT_TRUE(lamp->IsUsingAlpha());
    EXPECT_EQ(lamp->GetSourceId(), "qt_box");
    EXPECT_EQ(lamp->GetSourceSize(), FloatVector(20, 10));
    EXPECT_EQ(HallObject("floor")->GetColor(), graphics::Color(255, 255, 255, 128));
    // IsContentArea returns a base object; only an area casts to CArea.
    auto* exit = dynamic_cast<qe::CArea*>(scene.IsContentArea(StringA88("exit")));
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->EnumPoints(), 4u);
    EXPECT_EQ(exit->GetPos(), FloatVector(950, 150));
}

// Written in the full form and read again, the quest writes the same text: nothing is lost or changed.
TEST_F(QuestXml, FullFormRoundTripsToTheSameText)
{
    CQuest& quest = LoadFixtureQuest();
    const std::filesystem::path first = m_Folder->Path() / "first.xml";
    // Save takes a UTF-16 path and reports failure by returning false.
    ASSERT_TRUE(quest.Save(first.u16string()));
    const std::string text = ReadTextFile(first);
    // rfind from position 0 succeeds only when the text starts with the XML declaration.
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("<Quest"), std::string::npos);

    // CQuest::Load takes no path and reads properties/quest.xml, so the first save is put there
    // for the second quest to read.
    m_Folder->Write("properties/quest.xml", graphics::testing::TextBytes(text));
    qe::CQuestPtrT again(new CQuest());
    again->Load();
    const std::filesystem::path second = m_Folder->Path() / "second.xml";
    ASSERT_TRUE(again->Save(second.u16string()));
    // Equal text, byte for byte, means the full form writes exactly what it reads.
    EXPECT_EQ(ReadTextFile(second), text);
    ASSERT_EQ(again->EnumLevels(), 2u);
    EXPECT_EQ(Ids(again->GetLevelById(StringA88("hall"))->GetSceneById(StringA88("hall"))->GetChildList()),
              Ids(HallScene().GetChildList()));
    EXPECT_EQ(again->GetLevelById(StringA88("hall"))
                  ->GetSceneById(StringA88("hall"))
                  ->FindObjectById(StringA88("key"), false, false)
                  ->GetHint(),
              u"Ключ \"old\"");
}

// The first "level" at any depth, then every following sibling whatever its name; "objects" only as a
// direct child of the scene, "areas" at any depth; groups read no groups.
TEST_F(QuestXml, LoaderSearchRules)
{
    // "one" sits inside wrap and is still found as the first level; its sibling "other" is read as
    // level "two" despite its name; "three" lies outside wrap, is not a sibling, and is never
    // read, so the count is 2.
    m_Folder->Write("properties/quest.xml",
                    graphics::testing::TextBytes(
                        "<?xml version=\"1.0\"?><root><wrap><level id=\"one\"/><other id=\"two\"/></wrap>"
                        "<level id=\"three\"/></root>"));
    qe::CQuestPtrT quest(new CQuest());
    quest->Load();
    ASSERT_EQ(quest->EnumLevels(), 2u);
    EXPECT_EQ(quest->GetLevelList().front()->GetId(), "one");
    EXPECT_EQ(quest->GetLevelList().back()->GetId(), "two");

    qe::CLevelPtrT level(new CLevel());
    // The objects element under deep is not a direct child of the scene, so "lost" is skipped; the
    // areas element under x is still found.
    level->Load(&Xml("<level id='l'><scene id='s'>"
                     "<deep><objects><object type='image' id='lost'/></objects></deep>"
                     "<x><areas><area id='far'/></areas></x></scene></level>"),
                false);
    CScene* s = level->GetSceneById(StringA88("s"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->EnumObjects(), 0u);
    EXPECT_EQ(s->EnumAreas(), 1u);

    // Only the image and the clip go in: the nested group and the text object are skipped, so two
    // children remain in their document order.
    auto group = Make<qe::CSceneGroup>("<group id='g'><object type='image' id='i'/><group id='inner'/>"
                                       "<object type='text' id='t'/><object type='clip' id='c'/></group>");
    ASSERT_TRUE(group);
    ASSERT_EQ(group->EnumChilds(), 2u);
    EXPECT_EQ(group->GetChildList()[0]->GetId(), "i");
    EXPECT_EQ(group->GetChildList()[1]->GetId(), "c");
    // A text object is refused on its own too, and so is any element not named object.
    EXPECT_FALSE(MakeObject("<object type='text' id='t'/>"));
    EXPECT_FALSE(MakeObject("<thing type='image' id='t'/>"));
}

// What the partial form writes, per kind.
TEST_F(QuestXml, PartialFormWritesOnlyRunTimeState)
{
    struct Case
    {
        const char* full;
        const char* partial;
    };
    // Each case pairs a full-form element with its partial text. Source ids, angle, size,
    // use_alpha, editor flags, area points and scripts are never written. An offset is written
    // only with flag 32, and a colour is written as a signed integer.
    const Case cases[] = {
        {"<object type='image' id='k' image_id='qt_red' hint='' ud='' s1='x' angle='1' size='3 4'/>",
         "<r><object id=\"k\" type=\"image\"/></r>"},
        {"<object type='image' id='k' object_flags='6' hint='Hi' ud='u' color='#128 1 2 3' offset='5 6'/>",
         "<r><object object_flags=\"6\" id=\"k\" hint=\"Hi\" ud=\"u\" type=\"image\" "
         "color=\"-2147417597\"/></r>"},
        {"<object type='image' id='k' object_flags='32' offset='5.5 6'/>",
         "<r><object object_flags=\"32\" id=\"k\" offset=\"5.500 6\" type=\"image\"/></r>"},
        {"<object type='clip' id='c' clip_id='qt_box' use_alpha='true'/>",
         "<r><object id=\"c\" type=\"clip\"/></r>"},
        {"<group id='g' object_flags='1' editor_flags='8'><object type='image' id='a' object_flags='2'/>"
         "<object type='clip' id='b'/></group>",
         "<r><group object_flags=\"1\" id=\"g\"><object object_flags=\"2\" id=\"a\" type=\"image\"/>"
         "<object id=\"b\" type=\"clip\"/></group></r>"},
        {"<area id='z' hint='Zone'><point offset='1 2'/></area>", "<r><area id=\"z\" hint=\"Zone\"/></r>"},
    };
    for (const Case& c : cases)
    {
        LogCapture quiet; // unknown textures are logged
        qe::CBaseSceneObjectPtrT object;
        // An area is not built through MakeObject here, so it is created directly and loaded in
        // full form.
        if (std::string(c.full).rfind("<area", 0) == 0)
            object = new qe::CArea(), object->Load(&Xml(c.full), false);
        else
            object = MakeObject(c.full);
        ASSERT_TRUE(object) << c.full;
        EXPECT_EQ(SavedText(*object, true), c.partial) << c.full;
    }

    // The level's script, the scene's script and the scene's size are all left out; the scene is
    // written with empty objects and areas elements.
    CLevel level;
    level.SetId(StringA88("lv"));
    level.SetLuaScript("x = 1", CLevel::ScriptLevel);
    qe::CScenePtrT scene(new CScene());
    scene->SetId(StringA88("sc"));
    scene->SetScript("y = 2");
    scene->SetSize(FloatVector(3, 4));
    level.InsertScene(scene, nullptr);
    EXPECT_EQ(SavedText(level, true),
              "<r><level id=\"lv\"><scene id=\"sc\"><objects/><areas/></scene></level></r>");
}

// Reading the partial form into an existing object: what an absent attribute does, per key.
TEST_F(QuestXml, PartialFormReadsBackOntoObjects)
{
    struct Case
    {
        const char* partial;
        std::function<void(CBaseSceneObject&)> check;
    };
    // Every key carries a non-default value, so each case shows whether an absent attribute in the
    // partial text resets its key or keeps it.
    const char* full = "<object type='image' id='k' object_flags='3' hint='Hint' ud='keep' offset='10 20' "
                       "angle='2' size='7 8' color='#9 1 2 3' image_id='qt_red' s1='script'/>";
    const Case cases[] = {
        {"<object id='k2' type='image'/>",
         [](CBaseSceneObject& o)
         {
             EXPECT_EQ(o.GetId(), "k2");
             EXPECT_EQ(o.GetObjectFlags(), 0);           // absent flags reset
             EXPECT_EQ(o.GetHint(), u"");                // absent hint reset
             EXPECT_EQ(o.GetUserData(), "keep");         // absent user data kept
             EXPECT_EQ(o.GetColor(), graphics::Color()); // absent colour: opaque white
             EXPECT_EQ(o.GetPos(), FloatVector(10, 20));
             EXPECT_EQ(o.GetLuaScript(0), "script"); // scripts are never in the partial form
             EXPECT_EQ(o.GetSourceId(), "qt_red");
             EXPECT_EQ(o.GetSize(), FloatVector(7, 8));
         }},
        {"<object id='k' object_flags='1' offset='1 2' ud='' hint='New'/>",
         [](CBaseSceneObject& o)
         {
             EXPECT_EQ(o.GetObjectFlags(), 1);
             EXPECT_EQ(o.GetPos(), FloatVector(10, 20)); // offset only with ObjectFlagSavePos
             EXPECT_EQ(o.GetUserData(), "");
             EXPECT_EQ(o.GetHint(), u"New");
         }},
        {"<object id='k' object_flags='32' offset='1 2' angle='9' size='1 1' color='-16777216'/>",
         [](CBaseSceneObject& o)
         {
             EXPECT_EQ(o.GetPos(), FloatVector(1, 2));
             // The partial read ignores angle and size; only the offset and the colour are taken,
             // with the colour given as a signed integer.
             EXPECT_FLOAT_EQ(o.GetAngle(), 2);
             EXPECT_EQ(o.GetSize(), FloatVector(7, 8));
             EXPECT_EQ(o.GetColor(), graphics::Color(0, 0, 0, 255));
         }},
    };
    for (const Case& c : cases)
    {
        // A fresh full object for each case, so no case sees what the one before it read.
        qe::CBaseSceneObjectPtrT object = MakeObject(full);
        object->SetSelected(true);
        object->Load(&Xml(c.partial), true);
        SCOPED_TRACE(c.partial);
        c.check(*object);
    }

    // An area keeps its points; a level keeps its scripts.
    qe::CAreaPtrT area(new qe::CArea());
    area->Load(&Xml("<area id='z'><point offset='1 2'/><point offset='3 4'/><point offset='5 7'/></area>"),
               false);
    // A partial read with no points leaves the area's three points in place and changes only its
    // id.
    area->Load(&Xml("<area id='z2'/>"), true);
    EXPECT_EQ(area->GetId(), "z2");
    EXPECT_EQ(area->EnumPoints(), 3u);
    CLevel level;
    level.SetLuaScript("kept", CLevel::ScriptStart);
    // The s2 attribute in the partial text does not replace the start script.
    level.Load(&Xml("<level id='lv' s2='other'><scene id='s'><objects><object type='image' id='o' "
                    "object_flags='2'/></objects></scene></level>"),
               true);
    EXPECT_EQ(level.GetLuaScript(CLevel::ScriptStart), "kept");
    CScene* s = level.GetSceneById(StringA88("s"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->EnumObjects(), 1u);
    EXPECT_EQ(s->EnumChilds(), 0u); // the partial tree is only read by scripts
}

// A texture or clip that is not declared when the level loads draws nothing, but a save writes the
// reference back as the data gave it, so a start with one resource missing does not erase it for good.
TEST_F(QuestXml, ReferencesToMissingResourcesSurviveASave)
{
    // qt_red resolves to a texture, while qt_missing, qt_gone and qt_lost do not, so the fixture's
    // resources declare only the first.
    const std::string xml = "<?xml version=\"1.0\"?><Quest><level id=\"l\"><scene id=\"s\"><objects>"
                            "<object type=\"image\" id=\"i\" image_id=\"qt_missing\"/>"
                            "<object type=\"clip\" id=\"c\" clip_id=\"qt_gone\"/>"
                            "<object type=\"image\" id=\"r\" image_id=\"qt_red\"/>"
                            "<group id=\"g\"><object type=\"clip\" id=\"gc\" clip_id=\"qt_lost\"/></group>"
                            "</objects></scene></level></Quest>";
    m_Folder->Write("properties/quest.xml", graphics::testing::TextBytes(xml));
    qe::CQuestPtrT quest(new CQuest());
    quest->Load();
    CLevel* level = quest->GetLevelById(StringA88("l"));
    ASSERT_NE(level, nullptr);
    // Captures level by reference, so after each reload the lambda looks in the newly loaded
    // level.
    auto object = [&](const char* id)
    { return level->FindObjectById(StringA88("s"), StringA88(id), true, true); };
    ASSERT_NE(object("i"), nullptr);
    EXPECT_TRUE(object("i")->GetSourceId().empty()); // no texture: no source
    EXPECT_TRUE(object("c")->GetSourceId().empty());
    EXPECT_EQ(object("r")->GetSourceId(), "qt_red");

    // The second round saves a quest that was itself read from a save, so the references must
    // survive being written, read and written again.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        const std::filesystem::path path = m_Folder->Path() / "saved.xml";
        ASSERT_TRUE(quest->Save(path.u16string()));
        const std::string text = ReadTextFile(path);
        for (const char* kept :
             {"image_id=\"qt_missing\"", "clip_id=\"qt_gone\"", "image_id=\"qt_red\"", "clip_id=\"qt_lost\""})
            EXPECT_NE(text.find(kept), std::string::npos) << kept << " in " << text;
        // Read again from what was saved, and kept again.
        m_Folder->Write("properties/quest.xml", graphics::testing::TextBytes(text));
        // Assigning a new quest releases the previous one through the smart pointer before the
        // reload.
        quest = new CQuest();
        quest->Load();
        level = quest->GetLevelById(StringA88("l"));
        ASSERT_NE(level, nullptr);
    }
    // A clone keeps the reference too.
    const qe::CBaseSceneObjectPtrT copy(object("i")->Clone());
    EXPECT_NE(SavedText(*copy, false).find("image_id=\"qt_missing\""), std::string::npos);
}

// The full form never writes the selection, and keeps every other editor flag.
TEST_F(QuestXml, FullFormDropsTheSelection)
{
    // editor_flags 13 is 8+4+1.
    auto image = Make<qe::CImageObject>("<object type='image' id='k' editor_flags='13' image_id='qt_red'/>");
    image->SetSelected(true);
    const std::string text = SavedText(*image, false);
    // 12 is 8+4: only the bit of value 1 is dropped, even though SetSelected was called just
    // before.
    EXPECT_NE(text.find("editor_flags=\"12\""), std::string::npos) << text;
    EXPECT_NE(text.find("image_id=\"qt_red\""), std::string::npos) << text;
    // The default colour is written in the full form as -1.
    EXPECT_NE(text.find("color=\"-1\""), std::string::npos) << text;
}

// User data are the scripts' bytes, UTF-8 or not: a save file (UTF-8 declared) gives them back equal, and
// the attributes after them stay whole, save after save.
TEST_F(QuestXml, UserDataOfAnyBytesReadBackFromASaveFile)
{
    // These cover bytes that are not valid UTF-8, a truncated sequence, and a value holding a
    // quote and a fake hint attribute that must not break out of the ud attribute.
    for (const std::string data : {"caf\xE9", "\xE9\" hint=\"x", "\xC3", "\xFF\xFE", "ok\xC3\xA9"})
    {
        qe::CBaseSceneObjectPtrT object =
            MakeObject("<object type='image' id='k' object_flags='2' hint='h'/>");
        object->SetUserData(data);
        for (int round = 0; round < 2; ++round)
        {
            misc::CXmlWriter writer(true);
            {
                // The inner scope ends root before GetText reads the writer's text.
                misc::CXmlElement root(writer, "save");
                object->Save(root, true);
            }
            core::CSettings settings;
            const std::string text = writer.GetText();
            // The text is read back through the settings parser, the same path a save file takes.
            ASSERT_TRUE(core::ParseSettingsXml(settings, text.data(), text.size())) << text;
            const core::CSettingsGroup& save = settings.GetFirstChild();
            ASSERT_EQ(save.GetChildren().size(), 1u) << text;
            // A bare object with no user data, so a matching value can only come from the partial
            // read.
            qe::CBaseSceneObjectPtrT loaded = MakeObject("<object type='image' id='k'/>");
            loaded->Load(save.GetChildren()[0].get(), true);
            EXPECT_EQ(loaded->GetUserData(), data) << text;
            EXPECT_EQ(loaded->GetHint(), u"h") << text;
            EXPECT_EQ(loaded->GetObjectFlags(), 2) << text;
            // The second round writes what was read back, so any loss in one round would carry
            // into the next.
            object = loaded;
        }
    }
}

} // namespace
} // namespace ko::test
