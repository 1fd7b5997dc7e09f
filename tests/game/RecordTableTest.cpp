// The records table: places, one improving entry per game, keyless players apart, the default name,
// and iterators and entries held across every change.
#include "GameStateFixture.h"

#include "game/records/RecordTable.h"
#include "support/GuiHarness.h"

namespace ko::test
{
namespace
{
using game::CProfile;
using game::CRecordTable;

class RecordTableTest : public ::testing::Test
{
protected:
    // Resetting on both sides means each case starts from a table that has never been cleared,
    // where AddRecord answers -1 until Clear fills it.
    void SetUp() override { CRecordTable::ResetForTests(); }
    void TearDown() override { CRecordTable::ResetForTests(); }
    static CRecordTable& Table() { return CRecordTable::Instance(); }
    // Entries are told apart by the profile's game key, so each call gives a fresh profile with
    // the name and key a case needs.
    static boost::intrusive_ptr<CProfile> Player(const std::u16string& name, const std::u16string& game)
    {
        boost::intrusive_ptr<CProfile> p(new CProfile());
        p->SetName(name);
        p->SetGameGUID(game);
        return p;
    }
    // Entry scores in list order, best first.
    static std::vector<int> Scores()
    {
        std::vector<int> scores;
        for (const game::RecordInfo& r : Table().GetList()) scores.push_back(r.Score);
        return scores;
    }
};

TEST_F(RecordTableTest, PlacesAndOneImprovingEntryPerGame)
{
    const auto a = Player(u"a", u"game-a"), b = Player(u"b", u"game-b");
    // Places are 1-based, and -1 means the score was not placed.
    EXPECT_EQ(Table().AddRecord(*a, 100), -1); // not cleared yet: no entries
    Table().Clear();
    EXPECT_EQ(Table().GetList().size(), 10u);
    EXPECT_EQ(Table().GetLastRecordPos(), -1);
    EXPECT_EQ(Table().AddRecord(*a, 0), -1); // ranks above nothing
    EXPECT_EQ(Table().AddRecord(*a, 100), 1);
    EXPECT_EQ(Table().AddRecord(*b, 50), 2);
    EXPECT_EQ(Table().AddRecord(*a, 150), 1);
    EXPECT_EQ(Scores(), (std::vector<int>{150, 50, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A lower score of a game that has a higher entry ranks as a second entry of it.
    EXPECT_EQ(Table().AddRecord(*a, 70), 2);
    EXPECT_EQ(Scores(), (std::vector<int>{150, 70, 50, 0, 0, 0, 0, 0, 0, 0}));
    // Its improvement is the place of that entry, not of the game's best.
    EXPECT_EQ(Table().AddRecord(*a, 80), 2);
    EXPECT_EQ(Table().GetLastRecordPos(), 2);
    EXPECT_EQ(Scores(), (std::vector<int>{150, 80, 50, 0, 0, 0, 0, 0, 0, 0}));
    // An equal score goes after those it equals.
    const auto c = Player(u"c", u"game-c");
    // Equal scores go after the ones already there: the table holds 150, 80, 50 when c's 50
    // arrives, so it lands at place 4.
    EXPECT_EQ(Table().AddRecord(*c, 50), 4);
    // b already holds 50, so its 10 becomes a second b entry at place 5; c's 40 then goes above
    // it, also at place 5.
    EXPECT_EQ(Table().AddRecord(*b, 10), 5);
    EXPECT_EQ(Table().AddRecord(*c, 40), 5);
    EXPECT_EQ(Table().GetLastRecordPos(), 5);
    // All twelve games score 5, so only four of them fit in places 7 to 10. The other eight would
    // rank behind equal scores and are not placed.
    for (int i = 0; i < 12; ++i)
        Table().AddRecord(*Player(u"x", u"g" + std::u16string(1, char16_t('a' + i))), 5);
    EXPECT_EQ(Table().GetList().size(), 10u);
    EXPECT_EQ(Scores(), (std::vector<int>{150, 80, 50, 50, 40, 10, 5, 5, 5, 5}));
    EXPECT_EQ(Table().AddRecord(*c, 1), -1);
    // A score that is not placed leaves the last place where it was.
    EXPECT_EQ(Table().GetLastRecordPos(), 10);
}

TEST_F(RecordTableTest, PlayersWithoutAGameKeepEntriesOfTheirOwn)
{
    Table().Clear();
    // With empty game keys, b's 120 does not replace a's 100; both stay as separate entries.
    const auto a = Player(u"a", u""), b = Player(u"b", u"");
    EXPECT_EQ(Table().AddRecord(*a, 100), 1);
    EXPECT_EQ(Table().AddRecord(*b, 120), 1);
    ASSERT_EQ(Scores()[1], 100);
    EXPECT_EQ(std::next(Table().GetList().begin())->Name, u"a");
    EXPECT_EQ(Table().GetList().front().Name, u"b");
}

TEST_F(RecordTableTest, IteratorsAndEntriesStayValidAcrossAddsAndClears)
{
    Table().Clear();
    CRecordTable::RecordsIteratorT early = Table().GetRecords();
    // Clear reuses the same entry storage, so this reference still sees whatever entry holds the
    // top place later.
    game::RecordInfo& top = early.Get();
    early.Next();
    Table().AddRecord(*Player(u"a", u"k"), 10);
    Table().AddRecord(*Player(u"b", u""), 30);
    Table().Clear();
    Table().AddRecord(*Player(u"c", u"k"), 20);
    EXPECT_EQ(top.Name, u"c");
    EXPECT_EQ(early.Get().Score, 0);
    // The count starts at 1 because the top entry was passed before the adds.
    int walked = 1;
    for (; !early.IsEnd(); early.Next()) ++walked;
    EXPECT_EQ(walked, 10);
    // Made before the first clear: an empty walk.
    CRecordTable::ResetForTests();
    CRecordTable::RecordsIteratorT none = Table().GetRecords();
    Table().Clear();
    EXPECT_TRUE(none.IsEnd());
}

class RecordNameTest : public GuiAppTest
{
protected:
    void TearDown() override
    {
        CRecordTable::ResetForTests();
        GuiAppTest::TearDown();
    }
    // The table is cleared only after the settings are parsed, because Clear puts the default name
    // into every entry.
    std::u16string NameWith(const std::string& constants)
    {
        CRecordTable::ResetForTests();
        m_App->GetSettings() = core::CSettings();
        const std::string xml = "<?xml version=\"1.0\"?>\n<Constants>" + constants + "</Constants>";
        EXPECT_TRUE(core::ParseSettingsXml(m_App->GetSettings(), xml.data(), xml.size()));
        CRecordTable::Instance().Clear();
        return CRecordTable::Instance().GetList().front().Name;
    }
};

TEST_F(RecordNameTest, TheDefaultPlayerNameComesFromTheRecordsWindow)
{
    EXPECT_EQ(NameWith(""), u"");
    EXPECT_EQ(NameWith("<records_window/>"), u"Player");
    EXPECT_EQ(NameWith("<records_window def_player_name=\"Z\xC3\xBC\"/>"), u"Z\u00FC");
    // The records window is looked up only as a direct child of Constants, so a nested one leaves
    // the name empty.
    EXPECT_EQ(NameWith("<x><records_window def_player_name=\"deep\"/></x>"), u"");
}

} // namespace
} // namespace ko::test
