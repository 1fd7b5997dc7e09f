// Levels built from the quest image equal those loaded from the XML, but for what the image does not
// carry (user data, editor flags, group ids) and the order of their scenes, which stand reversed.
#include "QuestFixture.h"
#include "QuestImageFixture.h"

#include "core/files/GamePackWriter.h"
#include "quest/image/QuestImageCheck.h"
#include "quest/model/Level.h"

#include <functional>
#include <random>
#include <typeinfo>

namespace ko::test
{
namespace
{

using qe::CBaseSceneObject;
using qe::CLevel;
using qe::CLevelPtrT;
using qe::CQuestData;
using qe::CScene;
using qe::test::Bytes;

// Clears what the image leaves out, on the tree loaded from the XML.
void ForgetWhatTheImageLeavesOut(CLevel& level)
{
    // Clears user data and flags on one object. It is applied to each top-level object, to the
    // direct children of a top-level group and to each area, so `CArea` must be usable as a
    // `CBaseSceneObject`.
    auto object = [](CBaseSceneObject& o)
    {
        o.SetUserData(std::string());
        o.SetFlags(0);
    };
    for (const qe::CScenePtrT& scene : level.GetSceneList())
    {
        // The group id is set to an empty `StringA88`, matching what a built scene holds.
        scene->SetGroupId(StringA88());
        for (const qe::CBaseSceneObjectPtrT& o : scene->GetObjectList())
        {
            object(*o);
            // `dynamic_cast` singles out groups. Only their direct children are cleared here, one
            // level deep.
            if (auto* group = dynamic_cast<qe::CSceneGroup*>(o.get()))
                for (const qe::CBaseSceneObjectPtrT& child : group->GetChildList()) object(*child);
        }
        for (const qe::CAreaPtrT& area : scene->GetAreaList()) object(*area);
    }
}

// Field by field: what the image carries of two levels, the built one's scenes standing reversed.
void ExpectSameObject(const CBaseSceneObject& built, const CBaseSceneObject& loaded)
{
    // Names the loaded object's id in any failure below, so a mismatch deep in a nested group
    // shows which object it was.
    SCOPED_TRACE(loaded.GetId().c_str());
    // Dynamic types must match: an image built as an image, a clip as a clip, a group as a group.
    EXPECT_EQ(typeid(built), typeid(loaded));
    EXPECT_EQ(built.GetId(), loaded.GetId());
    EXPECT_EQ(built.GetObjectFlags(), loaded.GetObjectFlags());
    EXPECT_EQ(built.GetHint(), loaded.GetHint());
    // All four script slots are compared by index, and a failing slot prints its index.
    for (int s = 0; s < 4; ++s) EXPECT_EQ(built.GetLuaScript(s), loaded.GetLuaScript(s)) << s;
    EXPECT_EQ(built.GetSourceId(), loaded.GetSourceId());
    EXPECT_EQ(built.GetPos(), loaded.GetPos());
    EXPECT_EQ(built.GetSize(), loaded.GetSize());
    EXPECT_EQ(built.GetAngle(), loaded.GetAngle());
    EXPECT_EQ(built.GetColor(), loaded.GetColor());
    // Group and area comparisons run only when both sides have that type; the `typeid` check above
    // already reports a mismatch.
    const auto* builtGroup = dynamic_cast<const qe::CSceneGroup*>(&built);
    const auto* loadedGroup = dynamic_cast<const qe::CSceneGroup*>(&loaded);
    if (builtGroup && loadedGroup)
    {
        // `ASSERT_EQ` returns from this function on a count mismatch, so the indexed loop never
        // reads past the shorter child list.
        ASSERT_EQ(builtGroup->EnumChilds(), loadedGroup->EnumChilds());
        for (unsigned c = 0; c < builtGroup->EnumChilds(); ++c)
        {
            // Recursion covers groups nested inside groups, with the children paired in the same
            // order.
            ExpectSameObject(*builtGroup->GetChildList()[c], *loadedGroup->GetChildList()[c]);
            // The builder must wire each child's parent pointer to the built group itself, not to
            // a copy.
            EXPECT_EQ(builtGroup->GetChildList()[c]->GetParentGroup(), builtGroup);
        }
    }
    const auto* builtArea = dynamic_cast<const qe::CArea*>(&built);
    const auto* loadedArea = dynamic_cast<const qe::CArea*>(&loaded);
    // Area points are compared by position, in order. The points' other fields are not looked at.
    if (builtArea && loadedArea)
    {
        // Asserted first, so the index loop below stays within both point lists.
        ASSERT_EQ(builtArea->GetPointList().size(), loadedArea->GetPointList().size());
        for (std::size_t k = 0; k < builtArea->GetPointList().size(); ++k)
            EXPECT_EQ(builtArea->GetPointList()[k]->GetPos(), loadedArea->GetPointList()[k]->GetPos()) << k;
    }
}

// Pairs scenes by walking the built list from the back and the loaded list from the front. For
// example, loaded A, B, C meets built C, B, A read as A, B, C.
void ExpectSameLevel(const CLevel& built, const CLevel& loaded)
{
    EXPECT_EQ(built.GetId(), loaded.GetId());
    for (int s = 0; s < CLevel::ScriptCount; ++s) EXPECT_EQ(built.GetLuaScript(s), loaded.GetLuaScript(s));
    // The reverse iterator `b` is never checked against `rend()`, so equal scene counts must be
    // asserted before the loop.
    ASSERT_EQ(built.EnumScenes(), loaded.EnumScenes());
    auto b = built.GetSceneList().rbegin();
    for (const qe::CScenePtrT& scene : loaded.GetSceneList())
    {
        // Takes the built scene, then advances the reverse iterator for the next loaded scene.
        const CScene& s = **b++;
        SCOPED_TRACE(scene->GetId().c_str());
        EXPECT_EQ(s.GetId(), scene->GetId());
        EXPECT_EQ(s.GetFlags(), scene->GetFlags());
        EXPECT_EQ(s.GetSize(), scene->GetSize());
        EXPECT_EQ(s.GetOffset(), scene->GetOffset());
        EXPECT_EQ(s.GetScript(), scene->GetScript());
        // Objects, areas and children are counted before the paired iterators `o` and `a` run, so
        // neither passes its end. Within a scene the objects keep the same order on both sides.
        ASSERT_EQ(s.EnumObjects(), scene->EnumObjects());
        ASSERT_EQ(s.EnumAreas(), scene->EnumAreas());
        ASSERT_EQ(s.EnumChilds(), scene->EnumChilds());
        auto o = s.GetObjectList().begin();
        for (const qe::CBaseSceneObjectPtrT& object : scene->GetObjectList())
            ExpectSameObject(**o++, *object);
        auto a = s.GetAreaList().begin();
        for (const qe::CAreaPtrT& area : scene->GetAreaList()) ExpectSameObject(**a++, *area);
    }
}

// Resets the quest-data holder around each test, after the base set-up and before the base
// tear-down, so an image loaded in one test is not seen by the next.
class QuestImageLevelsTest : public QuestTest
{
protected:
    void SetUp() override
    {
        QuestTest::SetUp();
        CQuestData::ResetForTests();
    }
    void TearDown() override
    {
        CQuestData::ResetForTests();
        QuestTest::TearDown();
    }
    // Wraps the raw result of `CreateLevel` in `CLevelPtrT`. An id the image lacks gives an empty
    // pointer, which the tests check with `ASSERT_TRUE` or `EXPECT_FALSE`.
    static CLevelPtrT Build(const char* id) { return CLevelPtrT(CQuestData::Instance().CreateLevel(id)); }
};

// Starts from the fixture quest loaded both as levels and into the holder, then saves the holder's
// image and copies out its bytes.
TEST_F(QuestImageLevelsTest, LevelsBuiltFromThePackedImageEqualTheXmls)
{
    qe::CQuest& quest = LoadFixtureQuest();
    CQuestData::Instance().Load();
    // The holder must own the bytes it loaded here, unlike after the pack below.
    ASSERT_TRUE(CQuestData::Instance().IsOwned());
    ASSERT_TRUE(CQuestData::Instance().SaveDump());
    const Bytes image(CQuestData::Instance().GetData(),
                      CQuestData::Instance().GetData() + CQuestData::Instance().GetSize());

    // Packed behind a file of odd length, then moved off the pack's alignment.
    Bytes pack;
    // A 3-byte file packed first gives the pack an entry of odd length ahead of the image.
    ASSERT_TRUE(core::BuildGamePack(
        {{"properties/a.txt", Bytes(3, 'a')}, {"properties/quest.bindump", image}}, pack));
    // Reads the second entry: 12 header bytes, then 128 bytes per entry, with the data offset at
    // byte 124 of the entry.
    const std::size_t entry = 12 + 128;
    const uint32_t offset = qe::test::U32At(pack, entry + 124);
    // One zero byte is inserted 4 bytes before the image's data, and the entry's offset is raised
    // by one. The image thus moves one byte while staying whole, and the length field at byte 8 is
    // set to the pack's new size.
    pack.insert(pack.begin() + offset - 4, 0);
    qe::test::SetU32(pack, entry + 124, offset + 1);
    qe::test::SetU32(pack, 8, uint32_t(pack.size()));
    // Removing the loose image leaves `game.pack` as the place to find it.
    std::filesystem::remove("properties/quest.bindump");
    m_Folder->Write("game.pack", pack);
    core::CGamePack::ResetForTests();
    CQuestData::ResetForTests();
    CQuestData::Instance().Load();
    // The holder no longer owns the bytes, and the next check requires their address to be odd, so
    // the builder is run on unaligned data.
    ASSERT_FALSE(CQuestData::Instance().IsOwned());
    ASSERT_EQ(reinterpret_cast<uintptr_t>(CQuestData::Instance().GetData()) % 2, 1u);

    int levels = 0;
    for (const qe::CLevelPtrT& loaded : quest.GetLevelList())
    {
        SCOPED_TRACE(loaded->GetId().c_str());
        ++levels;
        CLevelPtrT built = Build(loaded->GetId().c_str());
        ASSERT_TRUE(built);
        // The hash stored in the built id must equal the hash computed from the loaded id's text,
        // so the whole 96-byte id field comes through.
        EXPECT_EQ(built->GetId().StoredHash(), loaded->GetId().ComputeHash()); // the id image whole
        // Only the loaded tree is cleared; the built one never held these values.
        ForgetWhatTheImageLeavesOut(*loaded);
        ASSERT_EQ(built->GetSceneList().size(), loaded->GetSceneList().size());
        auto b = built->GetSceneList().rbegin();
        for (const qe::CScenePtrT& scene : loaded->GetSceneList())
        {
            // Saved text is compared scene by scene against the reversed built list, along with
            // each scene's parent level and child count.
            EXPECT_EQ(SavedText(**b, false), SavedText(*scene, false));
            EXPECT_EQ((*b)->GetParentLevel(), built.get());
            EXPECT_EQ((*b)->GetChildList().size(), scene->GetChildList().size());
            ++b;
        }
        // With the scenes in the XML's order again, the whole level writes the same text.
        std::vector<qe::CScenePtrT> scenes(built->GetSceneList().begin(), built->GetSceneList().end());
        for (const qe::CScenePtrT& s : scenes) built->RemoveScene(s.get());
        for (const qe::CScenePtrT& s : scenes) built->InsertScene(s, nullptr);
        EXPECT_EQ(SavedText(*built, false), SavedText(*loaded, false));
    }
    // The fixture quest holds exactly two levels, and each was built and compared above.
    EXPECT_EQ(levels, 2);
    // An unknown id, a null id and "hal", a prefix of the fixture's "hall", all build nothing.
    EXPECT_FALSE(Build("cellar"));
    EXPECT_FALSE(Build(nullptr));
    EXPECT_FALSE(Build("hal"));
    CQuestData::ResetForTests();
    // With the holder reset no image is loaded, so even a known level id builds nothing.
    EXPECT_FALSE(Build("hall")); // no image
}

// Builds from a quest XML with three scenes. The image object has no color attribute, so every
// colour channel is expected to read back zero.
TEST_F(QuestImageLevelsTest, ScenesStandInReverseOrderAndAnAbsentColourIsZero)
{
    m_Folder->Write("properties/quest.xml",
                    graphics::testing::TextBytes(qe::test::QuestXml(
                        "<level id=\"l\"><scene id=\"A\"><objects><object type=\"image\" id=\"i\" "
                        "image_id=\"qt_red\" size=\"20 10\"/></objects></scene><scene id=\"B\"/>"
                        "<scene id=\"C\"/></level>")));
    CQuestData::Instance().Load();
    CLevelPtrT level = Build("l");
    ASSERT_TRUE(level);
    std::string order;
    for (const qe::CScenePtrT& scene : level->GetSceneList()) order += scene->GetId().c_str();
    // Scenes stand reversed: A, B, C written yields C, B, A.
    EXPECT_EQ(order, "CBA");
    const CBaseSceneObject* image =
        level->GetSceneById(StringA88("A"))->FindObjectById(StringA88("i"), true, true);
    ASSERT_NE(image, nullptr);
    const graphics::Color color = image->GetColor();
    // The OR of the four channels is zero only when each one is.
    EXPECT_EQ(color.red | color.green | color.blue | color.alpha, 0);
    // Each call builds a new, independent level.
    CLevelPtrT again = Build("l");
    EXPECT_NE(again.get(), level.get());
}

// The image takes the elements of a level as the XML loaders do: every sibling after the first scene,
// area or group child, whatever its name (a group child by its type alone, a point by its name).
TEST_F(QuestImageLevelsTest, ForeignElementsAmongScenesAreasAndGroupChildrenBuildAsFromTheXml)
{
    // The extra element after scene A must count as scene B, while the note before A must not. The
    // asserts below check this: three scenes, and B is found.
    const std::string xml =
        "<level id=\"l\" s1=\"a()\"><note id=\"before\"/>"
        "<scene id=\"A\" size=\"100 50\" offset=\"3 4\" flags=\"1\" script=\"s()\"><objects>"
        "<group id=\"g\" hint=\"gh\" object_flags=\"2\"><junk type=\"image\" id=\"early\"/>"
        "<object type=\"image\" id=\"g1\" image_id=\"qt_red\" color=\"-1\" offset=\"1 2\" size=\"20 10\"/>"
        "<state type=\"image\" id=\"g2\" image_id=\"qt_green\" color=\"-1\" size=\"10 10\" s1=\"x()\"/>"
        "<junk/><object type=\"clip\" id=\"g3\" clip_id=\"qt_box\" color=\"-1\" use_alpha=\"true\"/>"
        "</group><thing type=\"image\" id=\"t\"/>"
        "<object type=\"image\" id=\"i\" image_id=\"qt_red\" color=\"-1\" angle=\"0.5\" hint=\"h\"/>"
        "</objects><areas><fence id=\"before\"/>"
        "<area id=\"a1\" s2=\"e()\"><point offset=\"0 0\"/><point offset=\"10 0\"/><point offset=\"10 10\"/>"
        "</area><zone id=\"a2\"><point offset=\"1 1\"/><corner offset=\"7 7\"/><point offset=\"5 5\"/></zone>"
        "<area id=\"a3\"><wrap><point offset=\"2 2\"/><point offset=\"4 4\"/></wrap><point offset=\"9 9\"/>"
        "</area></areas></scene><extra id=\"B\" size=\"5 5\"><objects><object type=\"image\" id=\"e\" "
        "image_id=\"qt_green\" color=\"-1\"/></objects></extra><scene id=\"C\"/></level>";
    // The same text is read twice: compiled by the holder's load, and loaded directly by
    // `CLevel::Load` below.
    m_Folder->Write("properties/quest.xml", graphics::testing::TextBytes(qe::test::QuestXml(xml)));
    CQuestData::Instance().Load();
    CLevelPtrT built = Build("l");
    ASSERT_TRUE(built);
    CLevelPtrT loaded(new CLevel());
    loaded->Load(&Xml(xml), false);
    // What the loaders take, so the comparison is not of two empty levels.
    ASSERT_EQ(loaded->EnumScenes(), 3u);
    const CScene* a = loaded->GetSceneById(StringA88("A"));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->EnumChilds(), 4u); // g1, g2, g3, i
    ASSERT_EQ(a->EnumAreas(), 3u);
    ASSERT_NE(loaded->GetSceneById(StringA88("B")), nullptr);
    ExpectSameLevel(*built, *loaded);
}

// A zero byte ends an id in the XML loaders as in the image: a level, scene, object, area, image and clip
// id written with one (id="o&#x0;x") builds the same level from either form.
TEST_F(QuestImageLevelsTest, IdsEndAtAZeroByteInTheXmlAsInTheImage)
{
    // Two forms of the same cut: a character reference the parser turns into a zero byte, and a
    // raw zero byte in the text.
    const std::string zero(1, '\0');
    for (const std::string& cut : {std::string("&#x0;"), zero})
    {
        SCOPED_TRACE(cut == zero ? "raw" : "reference");
        const std::string xml = "<level id=\"l" + cut + "z\"><scene id=\"A" + cut + "q\"><objects>" +
                                "<object type=\"image\" id=\"o" + cut + "x\" image_id=\"qt_red" + cut +
                                "x\" color=\"-1\"/><group id=\"g" + cut + "h\"><object type=\"clip\" id=\"c" +
                                cut + "d\" clip_id=\"qt_box" + cut + "y\" color=\"-1\"/></group></objects>" +
                                "<areas><area id=\"a" + cut + "b\"><point offset=\"0 0\"/></area></areas>" +
                                "</scene></level>";
        m_Folder->Write("properties/quest.xml", graphics::testing::TextBytes(qe::test::QuestXml(xml)));
        // The pack and the holder are reset each round, so the second round reads its own file
        // rather than the first round's image.
        core::CGamePack::ResetForTests();
        CQuestData::ResetForTests();
        CQuestData::Instance().Load();
        CLevelPtrT built = Build("l");
        ASSERT_TRUE(built);
        CLevelPtrT loaded(new CLevel());
        loaded->Load(&Xml(xml), false);

        // The id reads only up to the zero byte: "l", not "l" followed by a zero byte and "z".
        EXPECT_EQ(loaded->GetId().str(), "l");
        const CScene* scene = loaded->GetSceneById(StringA88("A"));
        ASSERT_NE(scene, nullptr);
        const CBaseSceneObject* image = scene->FindObjectById(StringA88("o"), true, true);
        const CBaseSceneObject* clip = scene->FindObjectById(StringA88("c"), true, true);
        ASSERT_NE(image, nullptr);
        ASSERT_NE(clip, nullptr);
        EXPECT_NE(scene->FindObjectById(StringA88("g"), true, true), nullptr);
        EXPECT_EQ(image->GetSourceId().str(), "qt_red");
        EXPECT_EQ(clip->GetSourceId().str(), "qt_box");
        ASSERT_EQ(scene->EnumAreas(), 1u);
        EXPECT_EQ(scene->GetAreaList().front()->GetId().str(), "a");
        ExpectSameLevel(*built, *loaded);
        // After clearing what the image leaves out, the full saved text must match too, not just
        // the compared fields.
        ForgetWhatTheImageLeavesOut(*loaded);
        EXPECT_EQ(SavedText(*built, false), SavedText(*loaded, false));
    }
}

// Blocks past a block's count (as a writer that counts only some children leaves them) are skipped by
// the block's size: the counted contents build as from the XML that holds only them.
TEST_F(QuestImageLevelsTest, BlocksPastTheirCountAreSkippedBySize)
{
    const std::string picture1 = "<object type=\"image\" id=\"g1\" image_id=\"qt_red\" color=\"-1\"/>";
    const std::string picture2 = "<object type=\"image\" id=\"g2\" image_id=\"qt_green\" color=\"-1\"/>";
    const std::string area1 = "<area id=\"a1\"><point offset=\"1 1\"/></area>";
    const std::string area2 = "<area id=\"a2\"><point offset=\"2 2\"/></area>";
    // Builds a one-level document around the given group children, areas and whatever follows
    // scene A.
    auto level = [&](const std::string& group, const std::string& areas, const std::string& more)
    {
        return "<level id=\"l\"><scene id=\"A\"><objects><group id=\"g\">" + group +
               "</group></objects><areas>" + areas + "</areas></scene>" + more + "</level>";
    };
    // The image of `all` has every count one higher than the XML in each case below. Lowering the
    // count leaves the extra block in place, for the builder to skip by its size.
    const std::string all = level(picture1 + picture2, area1 + area2, "<scene id=\"B\"/>");
    // Level record at 4 (no scripts), scene record at 112, the group's common record at 240 and its
    // own record at 352.
    const struct
    {
        const char* name;
        // `countAt` is the byte offset of the count field within the compiled image, and `bytes`
        // is its width. For example, the level's scene count at 104 drops from 2 to 1, so only
        // scene A is counted.
        std::size_t countAt;
        int bytes;
        std::string counted;
    } cases[] = {
        {"a scene past the level's count", 4 + 100, 4, level(picture1 + picture2, area1 + area2, "")},
        {"an area past the scene's count", 112 + 126, 2,
         level(picture1 + picture2, area1, "<scene id=\"B\"/>")},
        {"a child past the group's count", 352 + 4, 4, level(picture1, area1 + area2, "<scene id=\"B\"/>")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The image is recompiled each round, so each case lowers a count of the undamaged image
        // rather than of the previous case's result.
        Bytes image = qe::test::CompileText(qe::test::QuestXml(all));
        if (c.bytes == 4)
            qe::test::SetU32(image, c.countAt, qe::test::U32At(image, c.countAt) - 1);
        else
            qe::test::SetU16(image, c.countAt, uint16_t(qe::test::U16At(image, c.countAt) - 1));
        std::string why;
        // The lowered count must still pass the checker, with the reason printed if it fails.
        EXPECT_TRUE(qe::image::CheckQuestImage(image.data(), image.size(), &why)) << why;
        m_Folder->Write("properties/quest.bindump", image);
        core::CGamePack::ResetForTests();
        CQuestData::ResetForTests();
        CQuestData::Instance().Load();
        CLevelPtrT built = Build("l");
        ASSERT_TRUE(built);
        CLevelPtrT loaded(new CLevel());
        loaded->Load(&Xml(c.counted), false);
        ExpectSameLevel(*built, *loaded);
    }
}

// Images that pass the check are built whatever their numbers say.
TEST_F(QuestImageLevelsTest, RandomlyDamagedImagesThatPassTheCheckStillBuild)
{
    LoadFixtureQuest();
    CQuestData::Instance().Load();
    const Bytes good(CQuestData::Instance().GetData(),
                     CQuestData::Instance().GetData() + CQuestData::Instance().GetSize());
    // Fixed seed 77 makes the damage repeat from run to run. The loop runs up to 20000 rounds and
    // stops once 200 images have passed the check; reaching exactly 200 is expected.
    std::mt19937 random(77);
    int built = 0;
    for (int round = 0; round < 20000 && built < 200; ++round)
    {
        Bytes bytes = good;
        // Overwrites one to three bytes at random positions with random values.
        for (int i = 0, n = 1 + int(random() % 3); i < n; ++i)
            bytes[random() % bytes.size()] = uint8_t(random());
        // An image the checker refuses is skipped before any load.
        if (!qe::image::CheckQuestImage(bytes.data(), bytes.size())) continue;
        m_Folder->Write("properties/quest.bindump", bytes);
        core::CGamePack::ResetForTests();
        CQuestData::ResetForTests();
        CQuestData::Instance().Load();
        // The holder must hold exactly the written bytes.
        ASSERT_EQ(CQuestData::Instance().GetSize(), bytes.size());
        // Every level the image holds, found by its own id.
        for (uint32_t at = 4; at < bytes.size(); at += qe::test::U32At(bytes, at + 104))
        {
            // A level record has its id length in the `u16` at offset 0 and its text from offset
            // 8, as `ImageWriter::Id` lays them out. Its total size sits at offset 104 and is used
            // to reach the next record.
            const std::string id(reinterpret_cast<const char*>(&bytes[at + 8]), qe::test::U16At(bytes, at));
            CLevelPtrT level = Build(id.c_str());
            // An id holding a zero byte is cut short by `c_str()`, so it may find no level. Only
            // ids with no inner zero byte must build, while the others only have to build without
            // trouble. For example, an id with length 4 and a zero at index 1 gives `strlen` 1.
            if (id.size() == std::strlen(id.c_str()))
            {
                EXPECT_TRUE(level);
            }
        }
        ++built;
    }
    EXPECT_EQ(built, 200);
}

// Fuzz reproducers: a position or size of the quest's XML just past a screen position's reach. The level
// built from the XML equals the one built from the image, both holding the value where the setters hold
// it, and the value is said once with the file and its place.
TEST_F(QuestImageLevelsTest, ValuesPastTheReachBuildOneLevelFromEitherFormAndAreSaidOnce)
{
    // Sizes are held within 0..32767 and positions within -32767..32767. For example, 40000
    // becomes 32767 and -32768 becomes -32767, not -32768.
    const std::string object = "<object type=\"image\" id=\"o\" image_id=\"qt_red\" color=\"-1\" ";
    auto objectOf = [](const CScene& scene) { return scene.FindObjectById(StringA88("o"), true, true); };
    const struct
    {
        const char* name;
        std::string scene; // the inside of the level "l"
        // Picks the value under test out of the loaded scene A.
        std::function<misc::FloatVector(const CScene&)> value;
        misc::FloatVector held;
        const char* said;
    } cases[] = {
        {"a scene's size", "<scene id=\"A\" size=\"40000 480\"/>",
         [](const CScene& s) { return s.GetSize(); }, misc::FloatVector(32767, 480),
         "properties/quest.xml: scene \"A\" size=\"40000 480\" is not within 0..32767; 32767 is used"},
        {"a scene's offset", "<scene id=\"A\" offset=\"0 -32768\"/>",
         [](const CScene& s) { return s.GetOffset(); }, misc::FloatVector(0, -32767),
         "properties/quest.xml: scene \"A\" offset=\"0 -32768\" is not within -32767..32767; -32767 is used"},
        {"an object's size", "<scene id=\"A\"><objects>" + object + "size=\"32768 10\"/></objects></scene>",
         [&](const CScene& s) { return objectOf(s)->GetSize(); }, misc::FloatVector(32767, 10),
         "properties/quest.xml: object \"o\" size=\"32768 10\" is not within 0..32767; 32767 is used"},
        {"an object's negative size",
         "<scene id=\"A\"><objects>" + object + "size=\"-1 10\"/></objects></scene>",
         [&](const CScene& s) { return objectOf(s)->GetSize(); }, misc::FloatVector(0, 10),
         "properties/quest.xml: object \"o\" size=\"-1 10\" is not within 0..32767; 0 is used"},
        {"an object's position",
         "<scene id=\"A\"><objects>" + object + "offset=\"-32768 5\"/></objects></scene>",
         [&](const CScene& s) { return objectOf(s)->GetPos(); }, misc::FloatVector(-32767, 5),
         "properties/quest.xml: object \"o\" offset=\"-32768 5\" is not within -32767..32767; -32767 is "
         "used"},
        {"a group child's position",
         "<scene id=\"A\"><objects><group id=\"g\">" + object +
             "offset=\"32768 5\"/></group></objects></scene>",
         [&](const CScene& s) { return objectOf(s)->GetPos(); }, misc::FloatVector(32767, 5),
         "properties/quest.xml: object \"o\" offset=\"32768 5\" is not within -32767..32767; 32767 is used"},
        {"an area's corner",
         "<scene id=\"A\"><areas><area id=\"a\"><point offset=\"0 0\"/><point offset=\"40000 -40000\"/>"
         "</area></areas></scene>",
         [](const CScene& s) { return s.GetAreaList().front()->GetPointList().back()->GetPos(); },
         misc::FloatVector(32767, -32767),
         "properties/quest.xml: point offset=\"40000 -40000\" is not within -32767..32767; 32767 is used"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The log is reset before each case so an earlier case's message cannot be counted here.
        CLog::Instance().ResetForTests();
        m_Folder->Write("properties/quest.xml", graphics::testing::TextBytes(qe::test::QuestXml(
                                                    "<level id=\"l\">" + c.scene + "</level>")));
        core::CGamePack::ResetForTests();
        CQuestData::ResetForTests();
        LogCapture log;
        // The holder's load compiles the XML into its image, which may report the value. The
        // separate `CQuest` load below reads the same XML again.
        CQuestData::Instance().Load();
        CLevelPtrT built = Build("l");
        ASSERT_TRUE(built);
        qe::CQuestPtrT quest(new qe::CQuest());
        quest->Load();
        CLevel* loaded = quest->GetLevelById(StringA88("l"));
        ASSERT_NE(loaded, nullptr);
        // Both forms must hold the same value, and the loaded scene must hold exactly `c.held`.
        ExpectSameLevel(*built, *loaded);
        const CScene* scene = loaded->GetSceneById(StringA88("A"));
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(c.value(*scene), c.held);
        EXPECT_EQ(log.Count(c.said), 1u);
        // Any message with the file prefix is counted, so exactly one such line may appear across
        // both reads, and no other warning.
        EXPECT_EQ(log.Count("properties/quest.xml: "), 1u)
            << "said once, from the image's compiler and the XML";
    }
}

// A level's save is read as the quest is: a saved position past the reach is held, and said once with
// the save's file.
TEST_F(QuestImageLevelsTest, ASavedPositionPastTheReachIsHeldAndSaidOnce)
{
    CLog::Instance().ResetForTests();
    // A save holds an object offset of -40000, past the reach of a screen position.
    m_Folder->Write("player.sav",
                    graphics::testing::TextBytes(
                        "<?xml version=\"1.0\"?><save><level id=\"l\"><scene id=\"A\"><objects>"
                        "<object type=\"image\" id=\"o\" object_flags=\"32\" offset=\"-40000 7\"/>"
                        "</objects><areas/></scene></level></save>"));
    LogCapture log;
    // Both loads share one capture. A final count of 1 means the second load of the same save does
    // not say the value again, though it still holds -32767.
    for (int load = 0; load < 2; ++load)
    {
        core::CSettings settings;
        ASSERT_TRUE(settings.LoadXmlDirect(u"player.sav"));
        CLevelPtrT saved(new CLevel());
        // The save's level element is loaded with the second argument true, unlike the XML loads
        // above, which pass false.
        saved->Load(settings.GetChildRef(StringA88("level"), true), true);
        const CScene* scene = saved->GetSceneById(StringA88("A"));
        ASSERT_NE(scene, nullptr);
        const CBaseSceneObject* object = scene->FindObjectById(StringA88("o"), true, true);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetPos(), misc::FloatVector(-32767, 7));
    }
    EXPECT_EQ(
        log.Count("player.sav: object \"o\" offset=\"-40000 7\" is not within -32767..32767; -32767 is used"),
        1u);
}

} // namespace
} // namespace ko::test
