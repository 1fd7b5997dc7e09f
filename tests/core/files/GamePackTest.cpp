/*
 * Tests the game-pack reader and writer together. Each test builds pack bytes in memory with
 * BuildGamePack, or from a folder with WriteGamePack, and some then patch single fields at fixed
 * offsets. The bytes are written as game/game.pack inside a temp working folder, and the CGamePack
 * singleton is reopened through ResetForTests so it reads that file. Look-ups go through Load,
 * which frees each buffer it gets back, so the mapped-file count can be compared before and after.
 * Corrupt packs run as a parameterized suite: each one must be rejected with a single logged
 * reason, and loose files must still serve.
 */
#include "core/files/FileMapping.h"
#include "core/files/GamePack.h"
#include "core/files/GamePackWriter.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using ko::core::CGamePack;
using ko::core::GamePackFile;

namespace
{

GamePackFile File(const std::string& name, const std::string& text)
{
    // The text's chars are copied byte for byte, with no terminator, so an empty string gives a
    // zero-length file.
    return GamePackFile{name, std::vector<uint8_t>(text.begin(), text.end())};
}

std::vector<uint8_t> Build(const std::vector<GamePackFile>& files)
{
    std::vector<uint8_t> bytes;
    std::string error;
    // A failed build is reported as a test failure but still returns, so the caller gets whatever
    // bytes were produced.
    EXPECT_TRUE(ko::core::BuildGamePack(files, bytes, &error)) << error;
    return bytes;
}

std::string Text(const void* data, uint32_t size)
{
    return std::string(static_cast<const char*>(data), size);
}

// These helpers use memcpy, so they read and write in host byte order at any offset, aligned or
// not.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    std::memcpy(&b[at], &v, 4);
}
void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    std::memcpy(&b[at], &v, 2);
}
uint32_t GetU32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}
size_t EntryAt(size_t i)
{
    // As these tests patch it, an entry has a 16-bit name length at 0, a 16-bit capacity at 2, the
    // name hash at 4 and name bytes from 8 to 120. The 32-bit size sits at 120 and the data offset
    // at 124. A 4-byte copy of the size sits just before the data.
    return CGamePack::kHeaderSize + i * CGamePack::kEntrySize;
}

// Runs every test in a fresh working folder ("game" inside a temp folder) with a known language.
class GamePackTest : public ::testing::Test
{
protected:
    // Unsets LC_ALL, LC_MESSAGES and LANG and sets LANGUAGE to "de", so the language is German
    // whatever the machine has. The .keep file is written only so that the game folder exists
    // before the working directory moves into it.
    void SetUp() override
    {
        m_Env.push_back(std::make_unique<ko::test::ScopedEnv>("LC_ALL", nullptr));
        m_Env.push_back(std::make_unique<ko::test::ScopedEnv>("LC_MESSAGES", nullptr));
        m_Env.push_back(std::make_unique<ko::test::ScopedEnv>("LANG", nullptr));
        m_Env.push_back(std::make_unique<ko::test::ScopedEnv>("LANGUAGE", "de"));
        m_Game = m_Temp / "game";
        m_Temp.Write("game/.keep", "");
        m_Cwd = std::make_unique<ko::test::ScopedCurrentDir>(m_Game);
        // Drops any pack the singleton kept from an earlier test.
        CGamePack::ResetForTests();
    }
    void TearDown() override
    {
        // Reset before the working directory is restored, so the next test starts with no pack
        // loaded.
        CGamePack::ResetForTests();
        m_Cwd.reset();
    }

    void SetLanguage(const char* value)
    {
        // Pushed on top of the value from SetUp, so it stays in force for the rest of the test;
        // Open must follow for it to be read.
        m_Env.push_back(std::make_unique<ko::test::ScopedEnv>("LANGUAGE", value));
    }
    void WritePack(const std::vector<uint8_t>& bytes) const { m_Temp.WriteBytes("game/game.pack", bytes); }
    void WriteLoose(const std::string& name, const std::string& text) const
    {
        m_Temp.Write("game/" + name, text);
    }
    CGamePack& Open()
    {
        // A pack written after an earlier Open is only seen once the singleton is reset and built
        // again.
        CGamePack::ResetForTests();
        return CGamePack::Instance();
    }
    std::string Load(const std::string& name)
    {
        // Starts at a value no test file has, so a returned text only matches if LoadFile wrote
        // the size.
        uint32_t size = 12345;
        const void* data = CGamePack::Instance().LoadFile(name, &size);
        if (!data) return "<none>";
        std::string text = Text(data, size);
        // Freed right after copying; the mapped-count check in the look-up order test depends on
        // it.
        CGamePack::Instance().FreeFile(data);
        return text;
    }

    ko::test::TempFolder m_Temp;
    std::string m_Game;
    std::vector<std::unique_ptr<ko::test::ScopedEnv>> m_Env;
    std::unique_ptr<ko::test::ScopedCurrentDir> m_Cwd;
};

// The same name placed in the pack, the pack's language run, the loose folder and the loose language folder.
void PlaceEverywhere(std::vector<GamePackFile>& pack, const std::string& name, const char* where,
                     const std::function<void(const std::string&, const std::string&)>& loose)
{
    // Each letter adds one copy, and unknown letters are skipped. For example "ol" writes a loose
    // override and a plain loose file but puts nothing in the pack.
    for (const char* w = where; *w; ++w)
    {
        switch (*w)
        {
        case 'O':
            pack.push_back(File("!langs/de/" + name, "pack override"));
            break;
        case 'P':
            pack.push_back(File(name, "pack"));
            break;
        case 'o':
            loose("!langs/de/" + name, "loose override");
            break;
        case 'l':
            loose(name, "loose");
            break;
        }
    }
}

TEST_F(GamePackTest, LookUpOrderIsPackOverridePackLooseOverrideLoose)
{
    struct Case
    {
        const char* name;
        const char* where; // O pack override, P pack, o loose override, l loose
        const char* expected;
        bool localized;
    };
    // Each case adds one more copy than the case after it, so its expected text names the step
    // that wins. Example: "a/pack.txt" is in the pack and in both loose places, and the pack beats
    // even the loose override. localized is true only when an override served.
    const Case cases[] = {
        {"properties/strings.xml", "OPol", "pack override", true}, {"a/pack.txt", "Pol", "pack", false},
        {"a/loose_override.txt", "ol", "loose override", true},    {"a/loose.txt", "l", "loose", false},
        {"a/only_override.txt", "O", "pack override", true},       {"a/missing.txt", "", "<none>", false},
    };
    // The French override of a/pack.txt is in the pack but must never be picked while the language
    // is "de".
    std::vector<GamePackFile> pack{File("!langs/fr/a/pack.txt", "french")};
    auto loose = [this](const std::string& name, const std::string& text) { WriteLoose(name, text); };
    for (const Case& c : cases) PlaceEverywhere(pack, c.name, c.where, loose);
    WritePack(Build(pack));

    CGamePack& gp = Open();
    ASSERT_TRUE(gp.HasPack());
    ASSERT_TRUE(gp.IsLanguageActive());
    EXPECT_STREQ("de", gp.GetLanguage());
    // Loose files are mapped on load; since Load frees each one, the count must end where it
    // started.
    const size_t mappedBefore = ko::core::GetMappedFileCount();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Load(c.name));
        // IsFileExist must agree with Load, being true exactly when some copy was found.
        EXPECT_EQ(std::string(c.expected) != "<none>", gp.IsFileExist(c.name));
        EXPECT_EQ(c.localized, gp.IsLocalized(c.name));
    }
    EXPECT_EQ(mappedBefore, ko::core::GetMappedFileCount()) << "FreeFile must release loose mappings";
}

TEST_F(GamePackTest, WithoutALanguageOverridesAreIgnored)
{
    WritePack(Build({File("!langs/de/x.txt", "pack override"), File("x.txt", "pack")}));
    WriteLoose("!langs/de/y.txt", "loose override");
    WriteLoose("y.txt", "loose");
    // Both "C" and an empty value count as no language, so the "!langs/de/" copies in the pack and
    // in the folder are both passed over.
    for (const char* language : {"C", ""})
    {
        SCOPED_TRACE(language);
        SetLanguage(language);
        CGamePack& gp = Open();
        EXPECT_FALSE(gp.IsLanguageActive());
        EXPECT_EQ("pack", Load("x.txt"));
        EXPECT_EQ("loose", Load("y.txt"));
        EXPECT_FALSE(gp.IsLocalized("x.txt"));
    }
}

// An override name longer than 110 bytes is never looked up in the pack, even where the pack holds it;
// the loose override is still tried.
TEST_F(GamePackTest, OverrideNamesPastOneHundredTenBytesSkipThePack)
{
    const std::string fits(100, 'f');    // "!langs/de/" + 100 = 110 bytes
    const std::string tooLong(101, 'l'); // 111 bytes: storable, but past the look-up limit
    WritePack(Build({File("!langs/de/" + fits, "pack override"), File(fits, "pack"),
                     File("!langs/de/" + tooLong, "pack override"), File(tooLong, "pack")}));
    CGamePack& gp = Open();
    EXPECT_EQ("pack override", Load(fits));
    // The pack holds an override for tooLong, yet the plain pack copy serves and IsLocalized
    // reports false.
    EXPECT_EQ("pack", Load(tooLong));
    EXPECT_TRUE(gp.IsLocalized(fits));
    EXPECT_FALSE(gp.IsLocalized(tooLong));

    const std::string looseOnly(101, 'o');
    // The pack holds only the override, which is skipped, so the loose override serving proves the
    // limit removes only the pack step.
    WritePack(Build({File("!langs/de/" + looseOnly, "pack override")}));
    WriteLoose("!langs/de/" + looseOnly, "loose override");
    Open();
    EXPECT_EQ("loose override", Load(looseOnly));
}

TEST_F(GamePackTest, MissingFileLeavesSizeUntouched)
{
    WritePack(Build({File("x.txt", "pack")}));
    uint32_t size = 77;
    // A miss returns null and must not write through the size pointer.
    EXPECT_EQ(nullptr, Open().LoadFile("nothing.txt", &size));
    EXPECT_EQ(77u, size);
}

TEST_F(GamePackTest, FileSizeComesFromTheStoredWordOrTheMapping)
{
    // Stored sizes are 0, 9 and 0? No: "" is 0 bytes, "pack data" 9 and "z" 1; the loose file is
    // 11.
    WritePack(Build({File("empty.bin", ""), File("x.txt", "pack data"), File("z.txt", "z")}));
    WriteLoose("loose.txt", "loose bytes");
    CGamePack& gp = Open();
    uint32_t size = 0;
    const void* packed = gp.LoadFile("x.txt", &size);
    ASSERT_NE(nullptr, packed);
    EXPECT_EQ(9u, gp.GetFileSize(packed));
    const void* empty = gp.LoadFile("empty.bin", &size);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, size);
    EXPECT_EQ(0u, gp.GetFileSize(empty));
    const void* loose = gp.LoadFile("loose.txt", &size);
    ASSERT_NE(nullptr, loose);
    EXPECT_EQ(11u, gp.GetFileSize(loose));
    gp.FreeFile(loose);
    // Once freed, a loose pointer is no longer known and reports size 0.
    EXPECT_EQ(0u, gp.GetFileSize(loose));
}

TEST_F(GamePackTest, BackslashesInNamesReadAsSlashes)
{
    WritePack(Build({File("sub/packed.xml", "pack")}));
    WriteLoose("sub/loose.xml", "loose");
    CGamePack& gp = Open();
    // The same backslash form finds the pack entry and the loose file alike.
    EXPECT_EQ("pack", Load("sub\\packed.xml"));
    EXPECT_EQ("loose", Load("sub\\loose.xml"));
    EXPECT_TRUE(gp.IsFileExist("sub\\packed.xml"));
}

TEST_F(GamePackTest, NamesLeavingTheGameFolderAreRefused)
{
    m_Temp.Write("secret.txt", "secret");
    WriteLoose("ok.txt", "fine");
    WritePack(Build({File("x.txt", "pack")}));
    CGamePack& gp = Open();
    ko::test::LogCapture log;
    const std::string outside = m_Temp / "secret.txt";
    // The names are a plain parent step, its backslash form, a parent step hidden after a
    // subfolder, an absolute path to a real file and a drive-letter path.
    for (const std::string& name :
         {std::string("../secret.txt"), std::string("..\\secret.txt"), std::string("sub/../../secret.txt"),
          outside, std::string("C:/secret.txt")})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ("<none>", Load(name));
        EXPECT_FALSE(gp.IsFileExist(name));
        EXPECT_FALSE(gp.IsLocalized(name));
    }
    // Five names, each passed to Load, IsFileExist and IsLocalized, make 15 refusals, one logged
    // per call.
    EXPECT_EQ(15u, log.Count("refused file name"));
    EXPECT_EQ("fine", Load("ok.txt"));
    // A leading "./" stays inside the folder and is accepted.
    EXPECT_EQ("fine", Load("./ok.txt"));
}

TEST_F(GamePackTest, StoredHashOfZeroIsComparedWithoutWriting)
{
    // The mapping is read-only: any write into it would fault.
    std::vector<uint8_t> bytes = Build({File("a.txt", "A"), File("b.txt", "B"), File("c.txt", "C")});
    // Zeroes the 16-bit hash of all three entries. Unlike a wrong non-zero hash, which hides its
    // entry, these entries are still found by name.
    for (size_t i = 0; i < 3; ++i) PutU16(bytes, EntryAt(i) + 4, 0);
    WritePack(bytes);
    CGamePack& gp = Open();
    ASSERT_TRUE(gp.HasPack());
    EXPECT_EQ("A", Load("a.txt"));
    EXPECT_EQ("B", Load("b.txt"));
    EXPECT_EQ("C", Load("c.txt"));
    EXPECT_EQ("<none>", Load("d.txt"));
}

struct Corruption
{
    // Names the test instance.
    const char* what;
    const char* reason; // the detail logged beside "game.pack is invalid"
    // Patches a valid three-file pack in place.
    std::function<void(std::vector<uint8_t>&)> apply;
};

class CorruptPackTest : public GamePackTest, public ::testing::WithParamInterface<Corruption>
{
};

// Three files: "a/one.txt", "a/two.txt", "b.txt"; the loose file "loose.txt" beside the pack.
std::vector<uint8_t> ValidPack()
{
    // Entries sort as a/one.txt, a/two.txt and b.txt, with data sizes 10, 6 and 9. The corruption
    // cases refer to them as entries 0, 1 and 2.
    return Build({File("a/one.txt", "first file"), File("a/two.txt", "second"), File("b.txt", "third one")});
}

TEST_F(GamePackTest, ValidPackIsAccepted)
{
    ko::test::LogCapture log;
    WritePack(ValidPack());
    CGamePack& gp = Open();
    EXPECT_TRUE(gp.HasPack());
    EXPECT_EQ(0u, log.Count("game.pack is invalid"));
    EXPECT_EQ("second", Load("a/two.txt"));
}

// A wrong (non-zero) stored name hash makes only that entry not found: the pack stays in use, and the
// name falls through to the loose files like any name the pack lacks.
TEST_F(GamePackTest, AWrongStoredHashHidesOnlyThatEntry)
{
    const char* const names[] = {"a/one.txt", "a/two.txt", "b.txt"};
    const char* const texts[] = {"first file", "second", "third one"};
    for (size_t bad = 0; bad < 3; ++bad)
    {
        SCOPED_TRACE(names[bad]);
        std::vector<uint8_t> bytes = ValidPack();
        // Flipping bits in the low byte makes the hash non-zero and wrong for that one entry only.
        bytes[EntryAt(bad) + 4] ^= 0x5A;
        WritePack(bytes);
        ko::test::LogCapture log;
        CGamePack& gp = Open();
        EXPECT_TRUE(gp.HasPack());
        EXPECT_EQ(0u, log.Count("game.pack is invalid"));
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(i == bad ? std::string("<none>") : std::string(texts[i]), Load(names[i])) << names[i];
            EXPECT_EQ(i != bad, gp.IsFileExist(names[i])) << names[i];
        }
        WriteLoose(names[bad], "loose copy");
        EXPECT_EQ("loose copy", Load(names[bad]));
        // Removes the loose copy so the next round sees the pack entry missing again.
        std::remove((m_Game + "/" + names[bad]).c_str());
    }
    // A language override with a wrong hash is not found, so the plain entry serves.
    std::vector<uint8_t> bytes = Build({File("!langs/de/x.txt", "german"), File("x.txt", "plain")});
    // "!" sorts before letters, so entry 0 is the German override.
    bytes[EntryAt(0) + 4] ^= 0x01;
    WritePack(bytes);
    CGamePack& gp = Open();
    EXPECT_EQ("plain", Load("x.txt"));
    EXPECT_FALSE(gp.IsLocalized("x.txt"));
}

// An existing but empty game.pack cannot be mapped: there is no pack, and nothing is reported.
TEST_F(GamePackTest, AnEmptyGamePackIsNoPackAndNotReported)
{
    // Zero bytes are written, so the file exists but is empty.
    WritePack({});
    WriteLoose("b.txt", "loose");
    ko::test::LogCapture log;
    CGamePack& gp = Open();
    EXPECT_FALSE(gp.HasPack());
    EXPECT_EQ(0u, log.Count("game.pack"));
    EXPECT_EQ("loose", Load("b.txt"));
}

TEST_P(CorruptPackTest, IsRejectedAndLooseFilesAreUsed)
{
    std::vector<uint8_t> bytes = ValidPack();
    GetParam().apply(bytes);
    WritePack(bytes);
    WriteLoose("a/one.txt", "loose copy");
    ko::test::LogCapture log;
    CGamePack& gp = Open();
    EXPECT_FALSE(gp.HasPack());
    // Exactly one rejection line at level 3, so the pack is checked once on open and not again per
    // look-up.
    EXPECT_EQ(1u, log.Count("[gamepack][3]: game.pack is invalid"));
    EXPECT_EQ(1u, log.Count(GetParam().reason));
    EXPECT_EQ("loose copy", Load("a/one.txt"));
    // b.txt has no loose copy, so nothing of the rejected pack is used, not even its entries that
    // are intact.
    EXPECT_EQ("<none>", Load("b.txt"));
}

// Writing the size in both places keeps the size-word check passing, so only the range check can
// fail. Example: entry 2 holds 9 bytes, and setting it to 1000 runs past the end of the file.
void SetSize(std::vector<uint8_t>& b, size_t entry, uint32_t size)
{
    PutU32(b, EntryAt(entry) + 120, size);
    PutU32(b, GetU32(b, EntryAt(entry) + 124) - 4, size); // keep the size word in step
}

void SwapEntries(std::vector<uint8_t>& b, size_t i, size_t j)
{
    // Whole 128-byte entries are swapped. Swapping 0 and 2 puts b.txt ahead of a/one.txt, while
    // each entry still points at its own data.
    std::vector<uint8_t> tmp(b.begin() + EntryAt(i), b.begin() + EntryAt(i) + 128);
    std::copy(b.begin() + EntryAt(j), b.begin() + EntryAt(j) + 128, b.begin() + EntryAt(i));
    std::copy(tmp.begin(), tmp.end(), b.begin() + EntryAt(j));
}

void Truncate(std::vector<uint8_t>& b, size_t size)
{
    b.resize(size);
    // The header's size field at offset 8 is updated to match, so the check reported is about the
    // short table and not the size field. Below 12 bytes there is no size field to update.
    if (size >= 12) PutU32(b, 8, static_cast<uint32_t>(size));
}

// The last argument names each instance after its "what". In count_wraps_32_bits, 0x02000000
// entries of 128 bytes make exactly 2^32 bytes, so a 32-bit product would come to 3 * 128 = 384,
// the real table's size; the case must still be rejected. In duplicate_name, entry 0's first 120
// bytes (length, capacity, hash and name) go over entry 1, so equal names count as out of order.
// length_at_capacity fills the whole 112-byte name field, and length_shorter_than_name gives
// "b.txt" a length of 1.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, CorruptPackTest,
    ::testing::Values(
        Corruption{"bad_magic", "wrong magic", [](auto& b) { b[0] = 'X'; }},
        Corruption{"size_field_one_short", "size field differs",
                   [](auto& b) { PutU32(b, 8, static_cast<uint32_t>(b.size() - 1)); }},
        Corruption{"size_field_one_long", "size field differs",
                   [](auto& b) { PutU32(b, 8, static_cast<uint32_t>(b.size() + 1)); }},
        Corruption{"shorter_than_header", "shorter than its header", [](auto& b) { b.resize(8); }},
        Corruption{"header_only_with_entries", "entry count exceeds", [](auto& b) { Truncate(b, 12); }},
        Corruption{"count_too_large", "entry count exceeds", [](auto& b) { PutU32(b, 4, 0x00FFFFFF); }},
        Corruption{"count_wraps_32_bits", "entry count exceeds",
                   [](auto& b) { PutU32(b, 4, 0x02000000 + 3); }},
        Corruption{"truncated_entry_table", "entry count exceeds",
                   [](auto& b) { Truncate(b, EntryAt(2) + 64); }},
        Corruption{"count_reaches_into_data", "entry count exceeds", [](auto& b) { PutU32(b, 4, 4); }},
        Corruption{"offset_past_end", "entry 1: data outside",
                   [](auto& b) { PutU32(b, EntryAt(1) + 124, static_cast<uint32_t>(b.size() + 8)); }},
        Corruption{"offset_zero", "entry 1: data outside", [](auto& b) { PutU32(b, EntryAt(1) + 124, 0); }},
        Corruption{"offset_inside_directory", "entry 1: data outside",
                   [](auto& b) { PutU32(b, EntryAt(1) + 124, EntryAt(1) + 8); }},
        Corruption{"size_past_end", "entry 2: data outside", [](auto& b) { SetSize(b, 2, 1000); }},
        Corruption{"size_wraps_32_bits", "entry 2: data outside",
                   [](auto& b) { SetSize(b, 2, 0xFFFFFFF0u); }},
        Corruption{"size_word_differs", "entry 0: stored size word",
                   [](auto& b) { PutU32(b, GetU32(b, EntryAt(0) + 124) - 4, 3); }},
        Corruption{"overlapping_data", "file data overlaps",
                   [](auto& b)
                   {
                       // Entry 1 takes entry 0's offset, so both share one data range and one size
                       // word.
                       PutU32(b, EntryAt(1) + 124, GetU32(b, EntryAt(0) + 124));
                       // Copying the size (10) as well keeps entry 1 matching that shared size
                       // word, so only the overlap check can fail.
                       PutU32(b, EntryAt(1) + 120, GetU32(b, EntryAt(0) + 120));
                   }},
        Corruption{"unsorted", "not in ascending order", [](auto& b) { SwapEntries(b, 0, 2); }},
        Corruption{"duplicate_name", "entry 1: names not in ascending order",
                   [](auto& b) { std::copy_n(b.begin() + EntryAt(0), 120, b.begin() + EntryAt(1)); }},
        Corruption{"name_not_terminated", "entry 2: bad name",
                   [](auto& b) { std::fill_n(b.begin() + EntryAt(2) + 8, 112, 'z'); }},
        Corruption{"length_over_capacity", "entry 2: bad name", [](auto& b) { PutU16(b, EntryAt(2), 200); }},
        Corruption{"length_at_capacity", "entry 2: bad name", [](auto& b) { PutU16(b, EntryAt(2), 112); }},
        Corruption{"length_shorter_than_name", "entry 2: bad name",
                   [](auto& b) { PutU16(b, EntryAt(2), 1); }},
        Corruption{"capacity_not_112", "entry 1: bad name", [](auto& b) { PutU16(b, EntryAt(1) + 2, 88); }}),
    [](const ::testing::TestParamInfo<Corruption>& info) { return std::string(info.param.what); });

// Directory with a "!langs" run whose names also contain the plain prefixes.
std::vector<GamePackFile> EnumPack()
{
    // Listed in byte order, with "!" (0x21) ahead of digits and letters. Every file is empty,
    // because only the names matter here.
    return {File("!langs/de/scripts/a.lua", ""),
            File("!langs/de/scripts/b.lua", ""),
            File("!langs/fr/scripts/a.lua", ""),
            File("!langs/fr/textures/t.png", ""),
            File("a.txt", ""),
            File("scripts/a.lua", ""),
            File("scripts/b.lua", ""),
            File("scripts/sub/c.lua", ""),
            File("scriptsx.lua", ""),
            File("textures/scripts/d.png", ""),
            File("textures/t.png", ""),
            File("zz/scripts/", "")};
}

std::vector<std::string> Enum(const CGamePack& gp, const std::string& prefix)
{
    std::vector<std::string> names;
    // The lambda captures nothing, so it converts to a plain function pointer; the vector travels
    // as the void* user argument.
    gp.EnumFiles(
        prefix,
        [](void* user, const char* name) { static_cast<std::vector<std::string>*>(user)->push_back(name); },
        &names);
    return names;
}

TEST_F(GamePackTest, EnumFilesListsExactlyTheNamesUnderThePrefix)
{
    using Names = std::vector<std::string>;
    WritePack(Build(EnumPack()));
    CGamePack& gp = Open();
    ASSERT_TRUE(gp.HasPack());
    struct Case
    {
        const char* prefix;
        Names expected;
    };
    // "scripts" without a slash also takes "scriptsx.lua". "textures/scripts/d.png" and
    // "zz/scripts/" contain "scripts/" only later in the name, so they are left out. "0" falls
    // between "!langs" and "a.txt", and "zzz" falls past every name. "b" matches nothing because
    // b.lua sits under scripts/.
    const Case cases[] = {
        {"scripts/", {"scripts/a.lua", "scripts/b.lua", "scripts/sub/c.lua"}},
        {"scripts", {"scripts/a.lua", "scripts/b.lua", "scripts/sub/c.lua", "scriptsx.lua"}},
        {"scripts\\", {"scripts/a.lua", "scripts/b.lua", "scripts/sub/c.lua"}},
        {"textures/", {"textures/scripts/d.png", "textures/t.png"}},
        {"!langs/de/", {"!langs/de/scripts/a.lua", "!langs/de/scripts/b.lua"}},
        {"a", {"a.txt"}},
        {"scripts/a.lua", {"scripts/a.lua"}},
        {"b", {}},
        {"zzz", {}},
        {"0", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(c.expected, Enum(gp, c.prefix));
    }
    // An empty prefix lists all twelve entries, the language entries included.
    EXPECT_EQ(EnumPack().size(), Enum(gp, "").size());
    EXPECT_EQ(Names{}, Enum(gp, "../"));
}

TEST_F(GamePackTest, EnumFilesWithoutAPackListsLooseFilesOfTheFolder)
{
    WriteLoose("scripts/b.lua", "");
    WriteLoose("scripts/a.lua", "");
    WriteLoose("scripts/sub/c.lua", "");
    ko::test::LogCapture log;
    CGamePack& gp = Open();
    ASSERT_FALSE(gp.HasPack());
    EXPECT_EQ(0u, log.Count("game.pack")) << "a missing pack is not an error";
    // Only files directly in scripts/ are listed, in sorted order although written b first;
    // sub/c.lua is left out.
    EXPECT_EQ((std::vector<std::string>{"scripts/a.lua", "scripts/b.lua"}), Enum(gp, "scripts"));
    EXPECT_EQ((std::vector<std::string>{"scripts/a.lua", "scripts/b.lua"}), Enum(gp, "scripts/"));
    // With no pack, an empty prefix lists nothing.
    EXPECT_TRUE(Enum(gp, "").empty());
}

TEST_F(GamePackTest, PackWrittenFromAFolderReadsBack)
{
    m_Temp.Write("data/properties/gui.xml", "<gui/>");
    m_Temp.Write("data/scripts/main.lua", "print(1)");
    m_Temp.Write("data/!langs/de/properties/gui.xml", "<gui de/>");
    m_Temp.Write("data/empty.txt", "");
    std::string error;
    // The output inside the packed folder must not pack itself.
    m_Temp.Write("data/game.pack", "old");
    ASSERT_TRUE(ko::core::WriteGamePack(m_Temp / "data", m_Temp / "data/game.pack", &error)) << error;
    std::string packed = ko::test::ReadWholeFile(m_Temp / "data/game.pack");
    WritePack(std::vector<uint8_t>(packed.begin(), packed.end()));
    CGamePack& gp = Open();
    ASSERT_TRUE(gp.HasPack());
    EXPECT_EQ("<gui de/>", Load("properties/gui.xml"));
    EXPECT_EQ("print(1)", Load("scripts/main.lua"));
    EXPECT_EQ("", Load("empty.txt"));
    // Only the four source files are listed, so the old game.pack inside the folder was not
    // packed. The order is byte order, with "!langs" first.
    EXPECT_EQ((std::vector<std::string>{"!langs/de/properties/gui.xml", "empty.txt", "properties/gui.xml",
                                        "scripts/main.lua"}),
              Enum(gp, ""));
}

TEST(GamePackWriterTest, RefusesNamesThePackCannotHold)
{
    struct Case
    {
        const char* what;
        std::vector<GamePackFile> files;
    };
    // Each case must fail and leave an error text. A backslash name counts as the slash form when
    // checking for duplicates.
    const Case cases[] = {
        {"duplicate", {File("a.txt", "1"), File("b.txt", ""), File("a.txt", "2")}},
        {"duplicate after slash change", {File("a/b.txt", "1"), File("a\\b.txt", "2")}},
        {"too long", {File(std::string(112, 'n'), "")}},
        {"empty", {File("", "")}},
        {"parent", {File("../a.txt", "")}},
        {"absolute", {File("/etc/a.txt", "")}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(ko::core::BuildGamePack(c.files, out, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    std::vector<uint8_t> out;
    // 111 characters is the longest name accepted; 112 is refused in the cases above.
    EXPECT_TRUE(ko::core::BuildGamePack({File(std::string(111, 'n'), "x")}, out));
}

} // namespace
