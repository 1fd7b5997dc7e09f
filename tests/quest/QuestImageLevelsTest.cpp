// Levels built from the quest image equal those loaded from the XML, but for what the image does not
// carry (user data, editor flags, group ids) and the order of their scenes, which stand reversed.
#include "QuestFixture.h"
#include "QuestImageFixture.h"

#include "core/files/GamePackWriter.h"
#include "quest/image/QuestImageCheck.h"
#include "quest/model/Level.h"

#include <random>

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
    auto object = [](CBaseSceneObject& o)
    {
        o.SetUserData(std::string());
        o.SetFlags(0);
    };
    for (const qe::CScenePtrT& scene : level.GetSceneList())
    {
        scene->SetGroupId(StringA88());
        for (const qe::CBaseSceneObjectPtrT& o : scene->GetObjectList())
        {
            object(*o);
            if (auto* group = dynamic_cast<qe::CSceneGroup*>(o.get()))
                for (const qe::CBaseSceneObjectPtrT& child : group->GetChildList()) object(*child);
        }
        for (const qe::CAreaPtrT& area : scene->GetAreaList()) object(*area);
    }
}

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
    static CLevelPtrT Build(const char* id) { return CLevelPtrT(CQuestData::Instance().CreateLevel(id)); }
};

TEST_F(QuestImageLevelsTest, LevelsBuiltFromThePackedImageEqualTheXmls)
{
    qe::CQuest& quest = LoadFixtureQuest();
    CQuestData::Instance().Load();
    ASSERT_TRUE(CQuestData::Instance().IsOwned());
    ASSERT_TRUE(CQuestData::Instance().SaveDump());
    const Bytes image(CQuestData::Instance().GetData(),
                      CQuestData::Instance().GetData() + CQuestData::Instance().GetSize());

    // Packed behind a file of odd length, then moved off the pack's alignment.
    Bytes pack;
    ASSERT_TRUE(core::BuildGamePack(
        {{"properties/a.txt", Bytes(3, 'a')}, {"properties/quest.bindump", image}}, pack));
    const std::size_t entry = 12 + 128;
    const uint32_t offset = qe::test::U32At(pack, entry + 124);
    pack.insert(pack.begin() + offset - 4, 0);
    qe::test::SetU32(pack, entry + 124, offset + 1);
    qe::test::SetU32(pack, 8, uint32_t(pack.size()));
    std::filesystem::remove("properties/quest.bindump");
    m_Folder->Write("game.pack", pack);
    core::CGamePack::ResetForTests();
    CQuestData::ResetForTests();
    CQuestData::Instance().Load();
    ASSERT_FALSE(CQuestData::Instance().IsOwned());
    ASSERT_EQ(reinterpret_cast<uintptr_t>(CQuestData::Instance().GetData()) % 2, 1u);

    int levels = 0;
    for (const qe::CLevelPtrT& loaded : quest.GetLevelList())
    {
        SCOPED_TRACE(loaded->GetId().c_str());
        ++levels;
        CLevelPtrT built = Build(loaded->GetId().c_str());
        ASSERT_TRUE(built);
        EXPECT_EQ(built->GetId().StoredHash(), loaded->GetId().ComputeHash()); // the id image whole
        ForgetWhatTheImageLeavesOut(*loaded);
        ASSERT_EQ(built->GetSceneList().size(), loaded->GetSceneList().size());
        auto b = built->GetSceneList().rbegin();
        for (const qe::CScenePtrT& scene : loaded->GetSceneList())
        {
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
    EXPECT_EQ(levels, 2);
    EXPECT_FALSE(Build("cellar"));
    EXPECT_FALSE(Build(nullptr));
    EXPECT_FALSE(Build("hal"));
    CQuestData::ResetForTests();
    EXPECT_FALSE(Build("hall")); // no image
}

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
    EXPECT_EQ(order, "CBA");
    const CBaseSceneObject* image =
        level->GetSceneById(StringA88("A"))->FindObjectById(StringA88("i"), true, true);
    ASSERT_NE(image, nullptr);
    const graphics::Color color = image->GetColor();
    EXPECT_EQ(color.red | color.green | color.blue | color.alpha, 0);
    // Each call builds a new, independent level.
    CLevelPtrT again = Build("l");
    EXPECT_NE(again.get(), level.get());
}

// Images that pass the check are built whatever their numbers say.
TEST_F(QuestImageLevelsTest, RandomlyDamagedImagesThatPassTheCheckStillBuild)
{
    LoadFixtureQuest();
    CQuestData::Instance().Load();
    const Bytes good(CQuestData::Instance().GetData(),
                     CQuestData::Instance().GetData() + CQuestData::Instance().GetSize());
    std::mt19937 random(77);
    int built = 0;
    for (int round = 0; round < 20000 && built < 200; ++round)
    {
        Bytes bytes = good;
        for (int i = 0, n = 1 + int(random() % 3); i < n; ++i)
            bytes[random() % bytes.size()] = uint8_t(random());
        if (!qe::image::CheckQuestImage(bytes.data(), bytes.size())) continue;
        m_Folder->Write("properties/quest.bindump", bytes);
        core::CGamePack::ResetForTests();
        CQuestData::ResetForTests();
        CQuestData::Instance().Load();
        ASSERT_EQ(CQuestData::Instance().GetSize(), bytes.size());
        // Every level the image holds, found by its own id.
        for (uint32_t at = 4; at < bytes.size(); at += qe::test::U32At(bytes, at + 104))
        {
            const std::string id(reinterpret_cast<const char*>(&bytes[at + 8]), qe::test::U16At(bytes, at));
            CLevelPtrT level = Build(id.c_str());
            if (id.size() == std::strlen(id.c_str())) EXPECT_TRUE(level);
        }
        ++built;
    }
    EXPECT_EQ(built, 200);
}

} // namespace
} // namespace ko::test
