/*
 * Tests the singleton table that maps integer ids to UTF-16 texts. It loads from
 * properties/strings.bindump, properties/strings.xml.bin_utf16le or properties/strings.xml in the
 * working folder, or from bytes handed to UseBinary. The fixture makes a temporary folder the
 * current directory and resets the pack and table singletons before and after each test, because
 * both keep state between tests. BinaryTable writes the binary layout the table reads: magic,
 * count, an index of id and byte-offset pairs, then NUL-terminated UTF-16 texts. Misses are
 * checked through captured log lines as well as through the returned placeholder text.
 */
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/files/GamePack.h"
#include "core/text/String.h"
#include "core/text/LocalString.h"
#include "core/text/StringTable.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

using ko::core::CGamePack;
using ko::misc::CLocalString;
using ko::misc::CStringTable;

namespace
{
// Pairs are written in the given order; BinaryTable does not sort them.
typedef std::vector<std::pair<int, std::u16string>> Entries;

// Appends v's four bytes in the host's byte order, the same order Get32 reads back.
void Put32(std::string& out, uint32_t v)
{
    out.append(reinterpret_cast<const char*>(&v), 4);
}
// memcpy is used because at need not be a multiple of four.
uint32_t Get32(const std::string& in, size_t at)
{
    uint32_t v;
    std::memcpy(&v, in.data() + at, 4);
    return v;
}

// A binary table as the tools write it: entries must already be sorted by id.
std::string BinaryTable(uint32_t magic, const Entries& entries)
{
    std::string out;
    Put32(out, magic);
    Put32(out, static_cast<uint32_t>(entries.size()));
    // The first text starts after the 8-byte header and 8 bytes per index entry. With two entries,
    // for example, it starts at byte 24.
    uint32_t offset = static_cast<uint32_t>(8 + 8 * entries.size());
    for (const auto& e : entries)
    {
        Put32(out, static_cast<uint32_t>(e.first));
        Put32(out, offset);
        // Each text takes two bytes per UTF-16 unit plus two for its terminator, so "bc" takes 6
        // bytes.
        offset += static_cast<uint32_t>(2 * e.second.size() + 2);
    }
    for (const auto& e : entries)
        out.append(reinterpret_cast<const char*>(e.second.c_str()), 2 * e.second.size() + 2);
    return out;
}

// Converts test input only so that failure messages can print it.
std::string Utf8(const std::u16string& s)
{
    return ko::WideToUtf8(s);
}

// Runs each test in a fresh working folder with a fresh pack and table.
class StringTableTest : public testing::Test
{
protected:
    // m_Dir reads m_Folder.Path(), so m_Folder must stay declared before m_Dir, as members are
    // built in declaration order.
    StringTableTest() : m_Env("LANGUAGE", "C"), m_Dir(m_Folder.Path())
    {
        CGamePack::ResetForTests();
        CStringTable::ResetForTests();
    }
    ~StringTableTest() override
    {
        CStringTable::ResetForTests();
        CGamePack::ResetForTests();
    }

    CStringTable& Table() { return CStringTable::Instance(); }
    // Both singletons are reset first, so each Load reads the current folder contents instead of
    // keeping a table from an earlier load.
    void Load()
    {
        CGamePack::ResetForTests();
        CStringTable::ResetForTests();
        Table().Load();
    }

    ko::test::TempFolder m_Folder;
    ko::test::ScopedEnv m_Env;
    ko::test::ScopedCurrentDir m_Dir;
};

// Covers single-quoted ids, an entity, a nested element with an upper-case ID holding " -7", and
// an element whose attribute is only i. It also has one with idx whose text gets no entry, and a
// self-closed element whose id passes to the next text.
const char* const kXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<strings>\n"
                         "  <s id=\"3\">One</s>\n"
                         "  <s id='12'>Twelve &amp; more</s>\n"
                         "  <deep><str ID=\" -7\">Minus \xC3\xA4</str></deep>\n"
                         "  <s i=\"0\">Zero</s>\n"
                         "  <s idx=\"99\">ignored attribute</s>\n"
                         "  <s id=\"40\"/>\n"
                         "  <plain>taken by 40</plain>\n"
                         "</strings>\n";
} // namespace

// The XML is turned into an owned block in the binary layout with kUtf16Magic and an index sorted
// by id.
TEST_F(StringTableTest, XmlSourceBuildsSortedBlock)
{
    m_Folder.Write("properties/strings.xml", kXml);
    Load();
    ASSERT_TRUE(Table().IsLoaded());
    EXPECT_TRUE(Table().IsOwned());
    const uint8_t* block = Table().GetBlock();
    std::string bytes(reinterpret_cast<const char*>(block), Table().GetBlockSize());
    EXPECT_EQ(Get32(bytes, 0), CStringTable::kUtf16Magic);
    ASSERT_EQ(Get32(bytes, 4), 5u);
    // Ids sort as signed ints, so -7 comes before 0.
    const int sortedIds[] = {-7, 0, 3, 12, 40};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(static_cast<int>(Get32(bytes, 8 + 8 * i)), sortedIds[i]);

    EXPECT_EQ(std::u16string(Table().GetString(3)), u"One");
    EXPECT_EQ(std::u16string(Table().GetString(12)), u"Twelve & more");
    EXPECT_EQ(std::u16string(Table().GetString(-7)), u"Minus \u00e4");
    EXPECT_EQ(std::u16string(Table().GetString(0)), u"Zero");
    // An empty element keeps its id current for the next text.
    EXPECT_EQ(std::u16string(Table().GetString(40)), u"taken by 40");
    // A missing string is reported once per start, by its id.
    CLog::Instance().ResetForTests();
    // The log was reset just above. $99 is then asked for by GetString and again inside
    // FormatByStringsID, yet only one log line is expected for it.
    ko::test::LogCapture log;
    EXPECT_EQ(std::u16string(Table().GetString(99)), u"String \"$99\" has not found!");
    EXPECT_EQ(Table().FormatByStringsID(u"$99 and $98"),
              u"String \"$99\" has not found! and String \"$98\" has not found!");
    EXPECT_EQ(log.Count("[StringTable][2]: there is no string $99"), 1u);
    EXPECT_EQ(log.Count("[StringTable][2]: there is no string $98"), 1u);
    // Size: header, index and each text with its terminator.
    EXPECT_EQ(Table().GetBlockSize(), 8u + 8 * 5 + 2 * (3 + 13 + 7 + 4 + 11 + 5));
}

// Text without an XML declaration loads nothing, and the table stays unloaded. Text cut inside a
// tag also fails, yet the entries read before the cut stay available.
TEST_F(StringTableTest, DamagedXmlKeepsWhatWasRead)
{
    const std::string head = "<?xml version=\"1.0\"?><r><s id=\"1\">one</s>";
    ko::test::LogCapture log;
    const std::string undeclared = "<r><s id=\"1\">one</s></r>";
    EXPECT_FALSE(Table().LoadXmlText(undeclared.data(), undeclared.size()));
    EXPECT_FALSE(Table().IsLoaded());
    const std::string cut = head + "<s id=\"2";
    EXPECT_FALSE(Table().LoadXmlText(cut.data(), cut.size()));
    EXPECT_EQ(std::u16string(Table().GetString(1)), u"one");
    EXPECT_EQ(std::u16string(Table().GetString(2)), u"String \"$2\" has not found!");
    // Each failed load adds one [StringTable][3] line, so two failures give two.
    EXPECT_EQ(log.Count("[StringTable][3]"), 2u);
    // Cut between two entries, the root never closed: the walk meets no fault, but the rest is lost.
    const std::string between = head + "\n";
    // Here parsing meets no broken tag, but the unclosed root still makes the load fail and adds a
    // third line.
    EXPECT_FALSE(Table().LoadXmlText(between.data(), between.size()));
    EXPECT_EQ(std::u16string(Table().GetString(1)), u"one");
    EXPECT_EQ(log.Count("[StringTable][3]"), 3u);
    // A miss after a partial load names the XML file as not read to its end.
    Table().GetString(3);
    EXPECT_EQ(
        log.Count("there is no string $3 in properties/strings.xml, which could not be read to its end"), 1u);
}

// The bindump is tried first, then the UTF-16 file, then the XML. The miss message names the
// source that was used, or says the XML is missing when none exists.
TEST_F(StringTableTest, SourcesAreTriedInOrder)
{
    const std::string dump = BinaryTable(CStringTable::kDumpMagic, {{1, u"from dump"}});
    const std::string utf16 = BinaryTable(CStringTable::kUtf16Magic, {{1, u"from utf16"}});
    const std::string xml = "<?xml version=\"1.0\"?><r><s id=\"1\">from xml</s></r>";
    struct Case
    {
        const char* name;
        bool withDump, withUtf16, withXml;
        std::string dumpBytes;
        const char16_t* expected;
        bool boxShown;
        const char* miss; // what is said of an id the table does not hold
    } cases[] = {
        {"all three", true, true, true, dump, u"from dump", false,
         "there is no string $5 in properties/strings.bindump"},
        {"no dump", false, true, true, dump, u"from utf16", false,
         "there is no string $5 in properties/strings.xml.bin_utf16le"},
        {"xml only", false, false, true, dump, u"from xml", false,
         "there is no string $5 in properties/strings.xml"},
        // The dump must carry its own magic; the other form's magic under its name is refused and the
        // XML is read, not the UTF-16 file.
        {"dump with utf16 magic", true, true, true, utf16, u"from xml", true,
         "there is no string $5 in properties/strings.xml"},
        {"nothing", false, false, false, dump, u"String \"$1\" has not found!", false,
         "there is no string $5: properties/strings.xml is missing"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears the previous case's files so only this case's sources exist.
        std::filesystem::remove_all(m_Folder / "properties");
        if (c.withDump) m_Folder.Write("properties/strings.bindump", c.dumpBytes);
        if (c.withUtf16) m_Folder.Write("properties/strings.xml.bin_utf16le", utf16);
        if (c.withXml) m_Folder.Write("properties/strings.xml", xml);
        CLog::Instance().ResetForTests();
        ko::test::LogCapture log;
        Load();
        EXPECT_EQ(std::u16string(Table().GetString(1)), c.expected);
        Table().GetString(5);
        // Exactly one miss line is expected, and it names the source this case loaded from.
        EXPECT_EQ(log.Count(std::string("[StringTable][2]: ") + c.miss), 1u);
        EXPECT_EQ(log.Count("there is no string $5"), 1u);
        EXPECT_EQ(log.Count("strings.bindump is corrupted or contains wrong encoding."),
                  c.boxShown ? 1u : 0u);
        EXPECT_EQ(log.Count("Failed to load StringTable data: properties/strings.xml is missing"),
                  c.withDump || c.withUtf16 || c.withXml ? 0u : 1u);
    }
}

// A dump loaded from file is not owned by the table, unlike the block built from XML, and lookups
// still resolve through it.
TEST_F(StringTableTest, BinaryFormIsUsedInPlace)
{
    m_Folder.Write("properties/strings.bindump",
                   BinaryTable(CStringTable::kDumpMagic, {{-5, u"neg"}, {2, u"two"}, {7, u"seven"}}));
    Load();
    EXPECT_FALSE(Table().IsOwned());
    EXPECT_EQ(std::u16string(Table().GetString(-5)), u"neg");
    EXPECT_EQ(std::u16string(Table().GetString(2)), u"two");
    EXPECT_EQ(std::u16string(Table().GetString(7)), u"seven");
    EXPECT_EQ(std::u16string(Table().GetString(3)), u"String \"$3\" has not found!");
}

// Every damaged dump must be refused and the XML used instead, with one corruption message logged.
TEST_F(StringTableTest, CorruptBinaryTablesAreRejectedNeverRead)
{
    const std::string good = BinaryTable(CStringTable::kDumpMagic, {{1, u"a"}, {2, u"bc"}});
    // Copies the good table and overwrites one 32-bit field. Byte 4 is the count, byte 12 the
    // first entry's offset and byte 20 the second entry's offset.
    auto with32 = [&](size_t at, uint32_t v)
    {
        std::string s = good;
        std::memcpy(&s[at], &v, 4);
        return s;
    };
    struct Case
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"header cut", good.substr(0, 6)},
        {"negative count", with32(4, 0xFFFFFFFFu)},
        {"count past the end", with32(4, 3)},
        {"huge count", with32(4, 0x7FFFFFFFu)},
        {"offset past the end", with32(12, 1000)},
        {"offset at the last byte", with32(20, static_cast<uint32_t>(good.size() - 1))},
        {"offset inside the index", with32(12, 8)},
        {"odd offset", with32(12, 25)},
        {"offset wraps", with32(20, 0xFFFFFFFEu)},
        {"last text unterminated", good.substr(0, good.size() - 2)},
        {"index only", good.substr(0, 24)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The XML is rewritten each time so that falling back to it shows in the looked-up text.
        m_Folder.Write("properties/strings.bindump", c.bytes);
        m_Folder.Write("properties/strings.xml", "<?xml version=\"1.0\"?><r><s id=\"1\">xml</s></r>");
        ko::test::LogCapture log;
        Load();
        EXPECT_GE(log.Count("[StringTable]"), 1u);
        EXPECT_EQ(log.Count("strings.bindump is corrupted"), 1u);
        // The XML source took over.
        EXPECT_TRUE(Table().IsOwned());
        EXPECT_EQ(std::u16string(Table().GetString(1)), u"xml");
    }
    // The same bytes handed over in memory leave a loaded table untouched.
    std::string bad = with32(4, 3);
    ko::test::LogCapture log;
    EXPECT_FALSE(
        Table().UseBinary(bad.data(), static_cast<uint32_t>(bad.size()), CStringTable::kDumpMagic, "mem"));
    EXPECT_EQ(std::u16string(Table().GetString(1)), u"xml");
    EXPECT_FALSE(Table().UseBinary(bad.data(), 0, CStringTable::kDumpMagic, "mem"));
    EXPECT_FALSE(Table().UseBinary(nullptr, 0, CStringTable::kDumpMagic, "mem"));
    EXPECT_EQ(std::u16string(Table().GetString(1)), u"xml");
    EXPECT_EQ(log.Count("mem rejected"), 3u);
}

// One leading byte shifts the table off its natural alignment. UseBinary then keeps its own copy,
// so wiping the source afterwards does not change lookups.
TEST_F(StringTableTest, MisalignedBinaryIsCopied)
{
    std::string table = BinaryTable(CStringTable::kUtf16Magic, {{4, u"four"}});
    std::string shifted = "x" + table;
    ASSERT_TRUE(Table().UseBinary(shifted.data() + 1, static_cast<uint32_t>(table.size()),
                                  CStringTable::kUtf16Magic, "mem"));
    EXPECT_TRUE(Table().IsOwned());
    shifted.assign(shifted.size(), 'z');
    EXPECT_EQ(std::u16string(Table().GetString(4)), u"four");
}

// In the formatter, "$$" gives a literal $ and "$" with digits is replaced by that id's text. A
// "$" with no digits, at the end or before "x", looks up id 0. A run of digits too long for an int
// is held at INT_MAX.
TEST_F(StringTableTest, FormatsReferences)
{
    std::string table =
        BinaryTable(CStringTable::kUtf16Magic, {{0, u"<zero>"}, {3, u"One"}, {12, u"Twelve"}});
    ASSERT_TRUE(
        Table().UseBinary(table.data(), static_cast<uint32_t>(table.size()), CStringTable::kUtf16Magic, "t"));
    struct Case
    {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"Level $3, $$4", u"Level One, $4"},
        {u"$12 coins", u"Twelve coins"},
        {u"100$$", u"100$"},
        {u"ends with $", u"ends with <zero>"},
        {u"$x", u"<zero>x"},
        {u"$3$12", u"OneTwelve"},
        {u"$$$3", u"$One"},
        {u"$5!", u"String \"$5\" has not found!!"},
        {u"$99999999999999999999", u"String \"$2147483647\" has not found!"},
        {u"", u""},
        {u"no refs", u"no refs"},
    };
    for (const Case& c : cases) EXPECT_EQ(Table().FormatByStringsID(c.text), c.expected) << Utf8(c.text);
    // The narrow form reads UTF-8 before formatting, and a null text gives an empty result.
    EXPECT_EQ(Table().FormatNarrowByStringsID("caf\xC3\xA9 $3"), u"caf\u00e9 One");
    EXPECT_EQ(Table().FormatNarrowByStringsID(static_cast<const char*>(nullptr)), u"");

    // The local string keeps its source and the formatted text. Equality holds against both "Level
    // One" and "Level $3" here, while a different source does not match.
    CLocalString local(u"Level $3");
    EXPECT_EQ(std::u16string(local.c_str()), u"Level One");
    EXPECT_EQ(local.GetSource(), u"Level $3");
    EXPECT_TRUE(local == std::u16string(u"Level One"));
    EXPECT_TRUE(std::u16string(u"Level $3") == local);
    EXPECT_FALSE(local == std::u16string(u"Level $12"));
    local.Assign(u"$12");
    EXPECT_EQ(std::u16string(local.c_str()), u"Twelve");
    CLocalString copy(local);
    EXPECT_EQ(std::u16string(copy.c_str()), u"Twelve");
    EXPECT_EQ(std::u16string(CLocalString().c_str()), u"");
}

// With nothing loaded, every lookup gives the miss text, INT_MIN included, and SaveDumps reports
// failure.
TEST_F(StringTableTest, MissWithoutAnyTable)
{
    EXPECT_EQ(std::u16string(Table().GetString(5)), u"String \"$5\" has not found!");
    EXPECT_EQ(std::u16string(Table().GetString(-2147483647 - 1)), u"String \"$-2147483648\" has not found!");
    EXPECT_FALSE(Table().SaveDumps());
}

// SaveDumps writes both dumps into the working folder, not into properties. In the UTF-32 form
// each UTF-16 unit becomes one 32-bit word, so the emoji's surrogate pair stays two words.
TEST_F(StringTableTest, SaveDumpsWritesBothForms)
{
    // A surrogate pair is widened unit by unit.
    m_Folder.Write("properties/strings.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><s "
                                             "id=\"9\">ab</s><s id=\"2\">\xF0\x9F\x98\x80</s></r>");
    Load();
    ASSERT_TRUE(Table().SaveDumps());
    std::string utf16 = ko::test::ReadWholeFile(m_Folder / "strings.xml.bin_utf16le");
    EXPECT_EQ(utf16, std::string(reinterpret_cast<const char*>(Table().GetBlock()), Table().GetBlockSize()));

    std::string utf32 = ko::test::ReadWholeFile(m_Folder / "strings.xml.bin_utf32le");
    // 8 header bytes, 16 index bytes, then three words for id 2 (two surrogate units and a
    // terminator) and three for "ab" with its terminator. Id 2 sorts first at offset 24, and id 9
    // follows at 36.
    ASSERT_EQ(utf32.size(), 8u + 16 + 4 * 3 + 4 * 3);
    EXPECT_EQ(Get32(utf32, 0), CStringTable::kUtf32Magic);
    EXPECT_EQ(Get32(utf32, 4), 2u);
    EXPECT_EQ(Get32(utf32, 8), 2u);
    EXPECT_EQ(Get32(utf32, 12), 24u);
    EXPECT_EQ(Get32(utf32, 16), 9u);
    EXPECT_EQ(Get32(utf32, 20), 36u);
    EXPECT_EQ(Get32(utf32, 24), 0xD83Du);
    EXPECT_EQ(Get32(utf32, 28), 0xDE00u);
    EXPECT_EQ(Get32(utf32, 32), 0u);
    EXPECT_EQ(Get32(utf32, 36), static_cast<uint32_t>('a'));
    EXPECT_EQ(Get32(utf32, 44), 0u);

    // The written UTF-16 dump loads back as the same table.
    std::filesystem::remove_all(m_Folder / "properties");
    // The UTF-16 dump written above, now the only source, loads back.
    m_Folder.Write("properties/strings.xml.bin_utf16le", utf16);
    Load();
    EXPECT_EQ(std::u16string(Table().GetString(9)), u"ab");
}

// A table loaded with kDumpMagic writes its UTF-16 dump under that same magic rather than
// kUtf16Magic.
TEST_F(StringTableTest, SaveDumpsKeepsTheLoadedMagic)
{
    m_Folder.Write("properties/strings.bindump", BinaryTable(CStringTable::kDumpMagic, {{1, u"x"}}));
    Load();
    ASSERT_TRUE(Table().SaveDumps());
    EXPECT_EQ(Get32(ko::test::ReadWholeFile(m_Folder / "strings.xml.bin_utf16le"), 0),
              CStringTable::kDumpMagic);
}
