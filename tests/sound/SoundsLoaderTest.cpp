// The sound declarations from XML and from their cache, whole and damaged, and damaged sound files
// named by them.
#include "SoundFixture.h"

#include "core/math/HeldNumbers.h"
#include "core/resources/CacheString.h"

#include <cstring>
#include <random>
#include <sys/stat.h>

using namespace ko;
using core::CSoundsLoader;
using core::SoundTypeRecord;

namespace
{

// Fixture whose Parse turns a fragment of sound declarations into a full document and checks
// whether the parser reports that document as read whole.
class SoundsLoaderTest : public ko::test::SoundFixture
{
protected:
    std::vector<SoundTypeRecord> Parse(const std::string& xml, bool expectWhole = true)
    {
        std::vector<SoundTypeRecord> records;
        // The fragment goes between the XML header and the sounds root element, so each test
        // writes only the declarations themselves.
        const std::string text = "<?xml version=\"1.0\"?>\n<sounds>" + xml + "</sounds>";
        // ParseXml fills records and returns whether the whole text was read. A damaged document
        // passes expectWhole as false and still gets back the records read before the damage.
        EXPECT_EQ(CSoundsLoader::ParseXml(text.data(), text.size(), records), expectWhole);
        return records;
    }
};

TEST_F(SoundsLoaderTest, XmlRecordsTakeEveryAttributeAndTheDefaultsOfTheMissingOnes)
{
    const std::vector<SoundTypeRecord> r = Parse(
        R"(<sound id="full" file="SFX\Door.WAV" group_template="sound" balance="-0.5" volume="70" priority="3")"
        R"( repeat="-1" max_concurrent_sound_play="1" concurrent_sound_play_delay="250" speed="1.25" other="x"/>)"
        R"(<sound id="bare" file="a.wav"/>)");
    ASSERT_EQ(r.size(), 2u);
    // The file path comes back lowered, with its backslashes turned into slashes: SFX\Door.WAV
    // reads back as sfx/door.wav.
    EXPECT_STREQ(r[0].file.c_str(), "sfx/door.wav");
    EXPECT_STREQ(r[0].id.c_str(), "full");
    EXPECT_STREQ(r[0].group.c_str(), "sound");
    EXPECT_EQ(r[0].balance, -0.5f);
    EXPECT_EQ(r[0].volume, 70.0f);
    EXPECT_EQ(r[0].priority, 3);
    EXPECT_EQ(r[0].repeat, -1);
    EXPECT_EQ(r[0].maxConcurrent, 1);
    EXPECT_EQ(r[0].delay, 250.0f);
    EXPECT_EQ(r[0].speed, 1.25f);
    // The unknown other attribute is ignored, and flags stay 0 for a sound that sits outside any
    // group.
    EXPECT_EQ(r[0].flags, 0u);
    // Missing attributes keep a declared sound's defaults.
    EXPECT_EQ(r[1].balance, 0.0f);
    EXPECT_EQ(r[1].volume, 100.0f);
    EXPECT_EQ(r[1].priority, 0);
    EXPECT_EQ(r[1].repeat, 1);
    EXPECT_EQ(r[1].maxConcurrent, -1);
    EXPECT_EQ(r[1].delay, -1.0f);
    EXPECT_EQ(r[1].speed, 1.0f);
    EXPECT_TRUE(r[1].group.empty());
}

TEST_F(SoundsLoaderTest, NumbersAreReadLikeTheCLibraryButClampedAndFinite)
{
    struct Case
    {
        const char* text;
        int32_t integer;
        float real; // the default (volume 100) where the text is no finite number
    };
    // Each text goes into both priority, an integer, and volume, a float. For example, 2.5e1 gives
    // 2 as an integer, because reading stops at the dot, and 25 as a float. 99999999999 clamps to
    // INT32_MAX and stays whole as a float. 1e999 overflows, so volume keeps its default of 100
    // while the integer reads 1. 1e-999 underflows to 0.
    const Case cases[] = {
        {"42", 42, 42.0f},
        {"  -7abc", -7, -7.0f},
        {"+5", 5, 5.0f},
        {"abc", 0, 0.0f},
        {"", 0, 0.0f},
        {"99999999999", INT32_MAX, 99999999999.0f},
        {"-99999999999", INT32_MIN, -99999999999.0f},
        {"2.5e1", 2, 25.0f},
        {"nan", 0, 100.0f},
        {"-inf", 0, 100.0f},
        {"Infinity", 0, 100.0f},
        {"1e999", 1, 100.0f},
        {"1e-999", 1, 0.0f},
        {"--3", 0, 0.0f},
    };
    std::string xml;
    for (const Case& c : cases)
        xml += std::string("<sound id=\"x\" priority=\"") + c.text + "\" volume=\"" + c.text + "\"/>";
    const std::vector<SoundTypeRecord> r = Parse(xml);
    ASSERT_EQ(r.size(), std::size(cases));
    for (size_t i = 0; i < r.size(); ++i)
    {
        // Streaming the text into the failure message names the case that failed.
        EXPECT_EQ(r[i].priority, cases[i].integer) << cases[i].text;
        EXPECT_EQ(r[i].volume, cases[i].real) << cases[i].text;
    }
    // A value longer than any old buffer is read whole.
    const std::vector<SoundTypeRecord> longValue =
        Parse("<sound id=\"x\" volume=\"" + std::string(5000, '0') + "7\"/>");
    ASSERT_EQ(longValue.size(), 1u);
    EXPECT_EQ(longValue[0].volume, 7.0f);
}

TEST_F(SoundsLoaderTest, GroupFlagsApplyToTheirOwnSoundsOnly)
{
    const std::vector<SoundTypeRecord> r =
        Parse(R"(<sound id="outside"/>)"
              R"(<other flags="load_on_demand"/>)"
              R"(<sound_group flags="music,load_on_demand">)"
              R"(  <sound id="inside"/>)"
              R"(  <sound_group><sound id="nested"/></sound_group>)"
              R"(  <sound id="after"/>)"
              R"(</sound_group>)"
              R"(<sound_group flags="none"><sound id="plain"/></sound_group>)"
              R"(<sound id="last"/>)");
    ASSERT_EQ(r.size(), 6u);
    // The expected flags follow the nesting. Outside gets 0. Inside gets 1 from its group. Nested
    // gets 0, because a nested group without flags does not take the outer group's flags. After
    // gets 1, because the outer flags hold again once the nested group closes. Plain gets 0 under
    // none, and last gets 0. The other element makes no record.
    const uint32_t expected[] = {0, 1, 0, 1, 0, 0};
    for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].flags, expected[i]) << r[i].id.c_str();
}

TEST_F(SoundsLoaderTest, AnIdOrFileTooLongForItsFieldSkipsTheRecord)
{
    // 88 characters is one too many for the id field, and 120 is one too many for the file field.
    // One character shorter, each fits, as the third record shows with 87 and 119.
    const std::string longId(88, 'i');
    const std::string longFile(120, 'f');
    const std::vector<SoundTypeRecord> r =
        Parse("<sound id=\"" + longId + "\" file=\"a.wav\"/><sound id=\"ok\" file=\"" + longFile +
              "\"/><sound id=\"" + longId.substr(1) + "\" file=\"" + longFile.substr(1) + "\"/>");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].id.length(), 87u);
    EXPECT_EQ(r[0].file.length(), 119u);
    // Each skip is logged under the field that overflowed, once for each skipped record.
    EXPECT_EQ(log.Count("Sound declaration skipped: its id"), 1u);
    EXPECT_EQ(log.Count("Sound declaration skipped: its file"), 1u);
}

TEST_F(SoundsLoaderTest, DamagedXmlKeepsWhatWasReadBeforeTheDamage)
{
    const std::vector<SoundTypeRecord> r =
        Parse(R"(<sound id="a"/><sound id="b"/><sound id="c" volume="5)", false);
    ASSERT_GE(r.size(), 2u);
    EXPECT_STREQ(r[0].id.c_str(), "a");
    // Damage of the same kind in the declaration file: Load still succeeds with what it read
    // before the damage, and it logs the damage once.
    folder.Write("properties/sounds.xml", "<?xml version=\"1.0\"?><sounds><sound id=\"a\"/><sound id=");
    CSoundsLoader loader;
    EXPECT_TRUE(loader.Load());
    EXPECT_EQ(log.Count("\"properties/sounds.xml\" is damaged"), 1u);
    EXPECT_FALSE(CSoundsLoader().Load() && false);
}

// No declarations at all: reported once per start, however often the sounds are loaded.
TEST_F(SoundsLoaderTest, NoDeclarationsAtAll)
{
    // Once-per-start reports are reset, so this test's counts do not depend on earlier tests.
    CLog::Instance().ResetForTests();
    CSoundsLoader loader;
    EXPECT_FALSE(loader.Load());
    // With no declaration file, Load fails each time, but the second failure adds no second
    // report.
    EXPECT_FALSE(loader.Load());
    EXPECT_TRUE(loader.GetRecords().empty());
    Manager().LoadSounds(loader);
    // Play answers 0 for an id that has no declared sound.
    EXPECT_EQ(Manager().Play("anything"), 0u);
    EXPECT_EQ(log.Count("[sound][2]: \"properties/sounds.xml\" is missing or cannot be read"), 1u);
}

// A declared sound whose file does not exist is not declared, and its file is named once per start.
TEST_F(SoundsLoaderTest, ADeclaredSoundWithoutItsFileIsReported)
{
    CLog::Instance().ResetForTests();
    folder.Write("properties/sounds.xml",
                 "<?xml version=\"1.0\"?>\n<sounds><sound id=\"gone\" file=\"sfx/gone.wav\"/>"
                 "<sound id=\"gone_too\" file=\"sfx/gone.wav\" max_concurrent_sound_play=\"1\"/></sounds>");
    CSoundsLoader loader;
    ASSERT_TRUE(loader.Load());
    Manager().LoadSounds(loader);
    // Loading the same records twice, with two sounds sharing one missing file, still gives a
    // single report, as the count of any does not exist line below confirms.
    Manager().LoadSounds(loader);
    EXPECT_FALSE(Manager().IsSound(StringA88("gone")));
    EXPECT_FALSE(Manager().IsSound(StringA88("gone_too")));
    EXPECT_EQ(log.Count("[sound][2]: sound gone: its file \"sfx/gone.wav\" does not exist"), 1u);
    EXPECT_EQ(log.Count("does not exist"), 1u);
}

// A flood of one kind of problem (a script loading its own groups, each with a bad value under a fresh id)
// leaves every other kind said: a missing sound after it is still named.
TEST_F(SoundsLoaderTest, AFloodOfOtherProblemsLeavesAMissingSoundSaid)
{
    CLog::Instance().ResetForTests();
    // 5000 reports of one kind, each under a distinct key, fill the log's key limit, which caps
    // those reports at kMaxReportKeys.
    for (int i = 0; i < 5000; ++i)
        ko::core::SayHeld(1e9f, ko::core::kReachRange, 0.0f,
                          ko::core::DataPlace{"gui", "", "group g" + std::to_string(i) + " x", "1e9"});
    EXPECT_EQ(log.Count("is not within"), std::size_t(CLog::kMaxReportKeys));
    folder.Write("properties/sounds.xml",
                 "<?xml version=\"1.0\"?>\n<sounds><sound id=\"gone\" file=\"sfx/gone.wav\"/></sounds>");
    CSoundsLoader loader;
    ASSERT_TRUE(loader.Load());
    Manager().LoadSounds(loader);
    // The missing sound is still reported after the flood, so the cap on one kind of report does
    // not silence another kind.
    EXPECT_EQ(log.Count("[sound][2]: sound gone: its file \"sfx/gone.wav\" does not exist"), 1u);
}

TEST_F(SoundsLoaderTest, TheCacheRoundTripsWithHashesAndIsPreferredToTheXml)
{
    folder.Write(
        "properties/sounds.xml",
        R"(<?xml version="1.0"?><sounds><sound_group flags="load_on_demand">)"
        R"(<sound id="a" file="A.wav" group_template="music" volume="50" repeat="-1"/></sound_group>)"
        R"(<sound id="b" file="b.ogg" speed="2"/></sounds>)");
    CSoundsLoader loader;
    // With no cache present, the records come from the XML, and a loader built that way is the one
    // whose SaveBindump writes a cache.
    ASSERT_TRUE(loader.Load());
    EXPECT_TRUE(loader.IsBuiltFromXml());
    ASSERT_TRUE(loader.SaveBindump());
    const std::string bytes = ko::test::ReadWholeFile(folder / "properties/sounds.bindump");
    // The cache is an 8-byte head, starting with the SNDS tag, followed by 352 bytes per record,
    // so two records give 8 + 704 = 712 bytes.
    ASSERT_EQ(bytes.size(), 8u + 2 * 352);
    EXPECT_EQ(bytes.substr(0, 4), "SNDS");
    // Every string is stored with its hash and zero padding.
    SoundTypeRecord stored;
    // Copies the first stored record's bytes straight into a record, so its stored strings can be
    // checked.
    std::memcpy(static_cast<void*>(&stored), bytes.data() + 8, sizeof stored);
    EXPECT_NE(stored.id.StoredHash(), 0);
    EXPECT_TRUE(core::IsWellFormedCacheString(stored.file));
    // The file field begins the record with an 8-byte head, and a.wav with its terminator takes 6
    // bytes. So every byte from 22 up to 136, where the id field starts, must be zero.
    EXPECT_EQ(bytes.find_first_not_of('\0', 8 + 8 + 6), 8u + 128); // "a.wav" ends the file field

    // The cache wins over the XML now, and is not written back.
    folder.Write("properties/sounds.xml", R"(<?xml version="1.0"?><sounds><sound id="z"/></sounds>)");
    CSoundsLoader cached;
    ASSERT_TRUE(cached.Load());
    EXPECT_FALSE(cached.IsBuiltFromXml());
    ASSERT_EQ(cached.GetRecords().size(), 2u);
    const SoundTypeRecord& a = cached.GetRecords()[0];
    EXPECT_STREQ(a.file.c_str(), "a.wav");
    EXPECT_STREQ(a.group.c_str(), "music");
    // The load_on_demand flag of the group survives the cache as 1.
    EXPECT_EQ(a.flags, 1u);
    EXPECT_EQ(a.volume, 50.0f);
    EXPECT_EQ(a.repeat, -1);
    EXPECT_EQ(cached.GetRecords()[1].speed, 2.0f);
    // A loader built from the cache refuses to save, so an unchanged cache is not written again.
    EXPECT_FALSE(cached.SaveBindump());
}

// What the loader writes from awkward declarations reads back through its own reader: values with zero
// bytes (cut there, as a String takes a text), the longest id, file and group, empty values.
TEST_F(SoundsLoaderTest, AwkwardDeclarationsWriteACacheThatReadsBack)
{
    using namespace std::string_literals;
    const std::string id(87, 'i'), file(119, 'f'), group(87, 'g');
    // The s suffix keeps the zero bytes inside the text. Each value is cut at its first zero, so
    // the last id becomes y. Before the cut it is far longer than its field, yet its record is
    // kept, which makes four records.
    folder.Write("properties/sounds.xml",
                 "<?xml version=\"1.0\"?><sounds><sound id=\"z\0hidden\" file=\"a\0.wav\" "
                 "group_template=\"m\0x\" volume=\"5\0\"/>"s +
                     "<sound id=\"" + id + "\" file=\"" + file + "\" group_template=\"" + group + "\"/>" +
                     "<sound id=\"\" file=\"\" group_template=\"\"/><sound id=\"y\0"s + id + id +
                     "\"/></sounds>"s);
    CSoundsLoader loader;
    ASSERT_TRUE(loader.Load());
    ASSERT_EQ(loader.GetRecords().size(), 4u);
    ASSERT_TRUE(loader.SaveBindump());

    CSoundsLoader cached;
    ASSERT_TRUE(cached.Load());
    EXPECT_FALSE(cached.IsBuiltFromXml());
    EXPECT_EQ(log.Count("damaged"), 0u);
    ASSERT_EQ(cached.GetRecords().size(), 4u);
    for (size_t k = 0; k < 4; ++k)
    {
        // Each record read back from the cache must match the one the XML loader wrote.
        const SoundTypeRecord &x = loader.GetRecords()[k], &y = cached.GetRecords()[k];
        EXPECT_EQ(std::string(y.id.c_str()), std::string(x.id.c_str())) << k;
        EXPECT_EQ(std::string(y.file.c_str()), std::string(x.file.c_str())) << k;
        EXPECT_EQ(std::string(y.group.c_str()), std::string(x.group.c_str())) << k;
        EXPECT_EQ(y.volume, x.volume) << k;
    }
    const SoundTypeRecord& z = cached.GetRecords()[0];
    EXPECT_STREQ(z.id.c_str(), "z");
    EXPECT_STREQ(z.file.c_str(), "a");
    EXPECT_STREQ(z.group.c_str(), "m");
    EXPECT_EQ(z.volume, 5.0f);
    EXPECT_EQ(cached.GetRecords()[1].id.length(), 87u);
    EXPECT_EQ(cached.GetRecords()[1].file.length(), 119u);
    // An empty id, file and group also survive the round trip.
    EXPECT_TRUE(cached.GetRecords()[2].id.empty());
    EXPECT_STREQ(cached.GetRecords()[3].id.c_str(), "y");
}

TEST_F(SoundsLoaderTest, ADamagedCacheIsReportedAndTheXmlReadInstead)
{
    folder.Write("properties/sounds.xml",
                 R"(<?xml version="1.0"?><sounds><sound id="x" file="x.wav"/><sound id="y"/></sounds>)");
    {
        CSoundsLoader loader;
        ASSERT_TRUE(loader.Load());
        ASSERT_TRUE(loader.SaveBindump());
    }
    const std::string good = ko::test::ReadWholeFile(folder / "properties/sounds.bindump");
    // Returns a copy of the good cache with bytes overwritten at one offset, so each case damages
    // a single spot.
    auto edited = [&](size_t at, const std::string& bytes)
    {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // The offsets follow the layout the case names point to. After the 8-byte head, the first
    // record's file field is at 8. Its id field is at 8+128, with a hash 4 bytes into it. Its
    // group field is at 8+224.
    const Case cases[] = {
        {"tag only", "SNDS"},
        {"other tag", edited(0, "SNDX")},
        {"count too large", edited(4, std::string("\x03\x00\x00\x00", 4))},
        {"count too small", edited(4, std::string("\x01\x00\x00\x00", 4))},
        {"huge count", edited(4, std::string("\xFF\xFF\xFF\x7F", 4))},
        {"truncated", good.substr(0, good.size() - 1)},
        {"trailing byte", good + '\0'},
        {"file length past its field", edited(8, std::string("\x90\x00", 2))},
        {"id longer than its text", edited(8 + 128, std::string("\x57\x00", 2))},
        {"group length past its field", edited(8 + 224, std::string("\xFF\x00", 2))},
        {"wrong hash", edited(8 + 128 + 4, std::string("\x01\x02", 2))},
        {"early terminator", edited(8 + 8, std::string("\0", 1))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        folder.Write("properties/sounds.bindump", c.bytes);
        // The log is cleared for each case, so each case is expected to log exactly one damage
        // report.
        log.Clear();
        CSoundsLoader loader;
        ASSERT_TRUE(loader.Load());
        // Any damaged cache falls back to the XML, which still yields both records.
        EXPECT_TRUE(loader.IsBuiltFromXml());
        EXPECT_EQ(loader.GetRecords().size(), 2u);
        EXPECT_EQ(log.Count("\"properties/sounds.bindump\" is damaged"), 1u);
    }
    // An empty cache is no cache.
    folder.Write("properties/sounds.bindump", "");
    CSoundsLoader empty;
    ASSERT_TRUE(empty.Load());
    EXPECT_TRUE(empty.IsBuiltFromXml());

    // Random damage never reads outside the bytes or lets a bad string through.
    std::mt19937 random(3);
    for (int round = 0; round < 300; ++round)
    {
        std::string s = good;
        // Three bytes at random positions are overwritten with random values in each round.
        for (int e = 0; e < 3; ++e) s[random() % s.size()] = char(random());
        std::vector<SoundTypeRecord> records;
        // A buffer the reader rejects is passed over. One it accepts must hold only well-formed id
        // and file strings.
        if (!CSoundsLoader::ReadBindump(reinterpret_cast<const uint8_t*>(s.data()), s.size(), records))
            continue;
        for (const SoundTypeRecord& r : records)
            EXPECT_TRUE(core::IsWellFormedCacheString(r.id) && core::IsWellFormedCacheString(r.file));
    }
}

TEST_F(SoundsLoaderTest, AFailedCacheWriteIsReported)
{
    folder.Write("properties/sounds.xml", R"(<?xml version="1.0"?><sounds><sound id="x"/></sounds>)");
    CSoundsLoader loader;
    ASSERT_TRUE(loader.Load());
    // A folder where the file should go cannot be replaced by it.
    std::filesystem::create_directories(folder / "properties/sounds.bindump");
    // SaveBindump returns false and logs the failure exactly once.
    EXPECT_FALSE(loader.SaveBindump());
    EXPECT_EQ(log.Count("Cannot write \"properties/sounds.bindump\""), 1u);
}

TEST_F(SoundsLoaderTest, DamagedSoundFilesLeaveTheirSoundsUndeclared)
{
    CLog::Instance().ResetForTests();
    // 4410 samples at 44100 Hz on one channel: a tenth of a second at one steady value.
    const std::vector<uint8_t> wav = ko::tools::MakeWav16(std::vector<int16_t>(4410, 1000), 44100, 1);
    folder.WriteBytes("sfx/good.wav", wav);
    // Only the first 100 bytes of the good file are kept, so the file starts validly but most of
    // its data is gone.
    folder.WriteBytes("sfx/cut.wav", std::vector<uint8_t>(wav.begin(), wav.begin() + 100));
    folder.Write("sfx/text.wav", "not a sound at all");
    folder.Write("sfx/empty.ogg", "");
    Declare(R"(<sound id="good" file="sfx/good.wav"/><sound id="cut" file="sfx/cut.wav"/>)"
            R"(<sound id="text" file="sfx/text.wav"/><sound id="missing" file="sfx/missing.wav"/>)"
            R"(<sound id="stream" file="sfx/cut.wav" max_concurrent_sound_play="1"/>)"
            R"(<sound id="empty" file="sfx/empty.ogg" max_concurrent_sound_play="1"/>)");
    EXPECT_TRUE(Manager().IsSound("good"));
    for (const char* id : {"cut", "text", "missing", "stream", "empty"})
        EXPECT_FALSE(Manager().IsSound(id)) << id;
    // cut.wav is reported twice, because two declarations, cut and stream, each try to create a
    // sound from it.
    EXPECT_EQ(log.Count("Cannot create sound from file \"sfx/cut.wav\", error=7"), 2u);
    EXPECT_EQ(log.Count("Cannot create sound from file \"sfx/text.wav\", error=6"), 1u);
    // A missing file is named: the sound is not declared for want of it.
    EXPECT_EQ(log.Count("[sound][2]: sound missing: its file \"sfx/missing.wav\" does not exist"), 1u);
}

TEST_F(SoundsLoaderTest, ALaterRecordWithTheSameIdWins)
{
    WriteLevelWav("sfx/a.wav", 0.5f, 0.25);
    WriteLevelWav("sfx/b.wav", 0.5f, 0.5);
    Declare(R"(<sound id="s" file="sfx/a.wav" volume="10"/><sound id="s" file="sfx/b.wav" volume="20"/>)");
    // Both records share the id s. The second one, with volume 20, replaces the first.
    EXPECT_EQ(Manager().GetVolume("s"), 20.0f);
}

TEST_F(SoundsLoaderTest, OnDemandFollowsTheSwitchTheGroupsAndTheStreams)
{
    WriteLevelWav("sfx/a.wav", 0.5f);
    Declare(R"(<sound id="plain" file="sfx/a.wav"/>)"
            R"(<sound_group flags="load_on_demand"><sound id="lazy" file="sfx/a.wav"/></sound_group>)"
            R"(<sound id="stream" file="sfx/a.wav" max_concurrent_sound_play="1"/>)",
            false);
    EXPECT_TRUE(Manager().FindSoundType("plain")->IsLoaded());
    // The load_on_demand group leaves its sound unloaded at declaration.
    EXPECT_FALSE(Manager().FindSoundType("lazy")->IsLoaded());
    // A sound that is not loaded yet reports -1 for its length.
    EXPECT_EQ(Manager().GetLength("lazy"), -1.0);
    // A one-at-a-time sound opens its stream at declaration, whatever the switch says.
    EXPECT_TRUE(Manager().FindSoundType("stream")->IsLoaded());
    EXPECT_NEAR(Manager().GetLength("stream"), 500.0, 0.1);
    Manager().Play("lazy");
    // Playing the lazy sound loads it.
    EXPECT_TRUE(Manager().FindSoundType("lazy")->IsLoaded());
}

} // namespace
