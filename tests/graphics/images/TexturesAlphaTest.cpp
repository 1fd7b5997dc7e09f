/*
 * Tests CTexturesAlpha, a singleton holding per-image hit masks read from
 * properties/texturesalpha.bindump, either in a scratch folder or inside the game pack. HitTest
 * answers by C string, by StringA88 or through a texture's frame-information id. The test files
 * are built with the shared alpha-mask helpers: an 8-byte header of tag and entry count, then
 * 112-byte entries in name order, then run data. A mask is either uniform with a single value or
 * run coded. Each test resets the singleton on both sides and installs its file, and a damaged or
 * foreign-revision file is refused with one logged message, after which every lookup answers
 * false.
 */
#include "graphics/images/TexturesAlpha.h"

#include "graphics/images/Texture.h"

#include "core/files/GamePack.h"
#include "core/files/GamePackWriter.h"

#include "graphics/ImageWriters.h"
#include "support/AlphaMasks.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

using ko::StringA88;
using ko::graphics::CTexturesAlpha;
using ko::test::Bytes;

namespace
{

// An entry begins with the 96-byte stored StringA88: length at offset 0, hash at 4 and characters
// from 8. The damage offsets below depend on this layout.
static_assert(sizeof(StringA88) == 96, "the stored form of a name");

// The same path names the file in the scratch folder and inside the pack.
const char* const kPath = "properties/texturesalpha.bindump";
// The refusal text up to the revision number. OtherRevisionIsRefused appends the number it
// expects, while the damage cases count the prefix alone.
const char* const kRejected =
    "Textures alpha bindump is corrupted or has another version. Current revision: 2, "
    "bindump's revision";

using Mask = ko::test::AlphaMask;

// A run of n opaque pixels. A plain number in a runs list is a transparent run: {3, Opaque(2)}
// leaves x 0..2 clear and hits x 3 and 4.
uint16_t Opaque(uint16_t n)
{
    return ko::test::OpaqueRun(n);
}

// Overwrites a 16-bit field of the built file at a byte offset, used to damage or alter one field.
void Put16(Bytes& b, std::size_t at, uint16_t v)
{
    ko::test::PutMask16(b, at, v);
}

void Put32(Bytes& b, std::size_t at, uint32_t v)
{
    ko::test::PutMask32(b, at, v);
}

// Defaults to the current tag, so only OtherRevisionIsRefused writes a foreign revision.
Bytes BuildFile(const std::vector<Mask>& masks, uint32_t tag = CTexturesAlpha::kTag)
{
    return ko::test::BuildAlphaMasks(masks, tag);
}

class TexturesAlphaTest : public ::testing::Test
{
protected:
    // Resetting on both sides keeps a mask set loaded by one test from answering in the next.
    void SetUp() override { CTexturesAlpha::ResetForTests(); }
    void TearDown() override { CTexturesAlpha::ResetForTests(); }
    void Install(const Bytes& file) { m_Folder.Write(kPath, file); }

    ko::test::ScratchFolder m_Folder{"alpha"};
};

// A missing file leaves nothing loaded and logs nothing under the textures_alpha tag, so it is not
// reported as damage.
TEST_F(TexturesAlphaTest, MissingFileLeavesItUnloadedSilently)
{
    ko::test::LogCapture log;
    EXPECT_FALSE(CTexturesAlpha::Instance().IsLoaded());
    EXPECT_FALSE(CTexturesAlpha::Instance().HitTest("any", 0, 0));
    EXPECT_EQ(log.Count("[textures_alpha]"), 0u);
}

TEST_F(TexturesAlphaTest, RunsAnswerPixelByPixel)
{
    // The fields are name, width 5, height 1 and orientation 1, which indexes by rows.
    Mask row{"row", 5, 1, 1};
    row.runs = {3, Opaque(2)};
    Install(BuildFile({row}));
    CTexturesAlpha& alpha = CTexturesAlpha::Instance();
    ASSERT_TRUE(alpha.IsLoaded());
    const bool expected[] = {false, false, false, true, true};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(alpha.HitTest("row", x, 0), expected[x]) << x;
}

TEST_F(TexturesAlphaTest, TexturesAnswerByTheNameInTheirFrameInformation)
{
    Mask row{"row", 5, 1, 1};
    row.runs = {3, Opaque(2)};
    Install(BuildFile({row}));
    CTexturesAlpha& alpha = CTexturesAlpha::Instance();
    ko::graphics::CTexture named;
    // HitTest on a texture looks up the id of its frame information, so this block's id must match
    // the mask name.
    ko::graphics::TextureFrameInfo* info = ko::graphics::TextureFrameInfo::Allocate(1);
    info->id = "row";
    named.SetFrameInfo(info);
    EXPECT_FALSE(alpha.HitTest(&named, 2, 0));
    EXPECT_TRUE(alpha.HitTest(&named, 3, 0));
    // Negative coordinates of a named texture miss even though the mask exists.
    EXPECT_FALSE(alpha.HitTest(&named, -1, 0)); // outside the frame there is no pixel
    EXPECT_FALSE(alpha.HitTest(&named, 3, -1));

    // A texture without a name (a localized image) or without frame information is never hit.
    ko::graphics::CTexture unnamed;
    EXPECT_FALSE(alpha.HitTest(&unnamed, 3, 0));
    unnamed.SetFrameInfo(ko::graphics::TextureFrameInfo::Allocate(1));
    // A block with an empty id still misses, as does a null texture.
    EXPECT_FALSE(alpha.HitTest(&unnamed, 3, 0));
    EXPECT_FALSE(alpha.HitTest(static_cast<const ko::graphics::CTexture*>(nullptr), 3, 0));
}

// Orientation 1 indexes by rows (y * width + x), any other value by columns (x * height + y).
TEST_F(TexturesAlphaTest, OrientationChoosesTheIndex)
{
    // Orientation 0, 10 wide and 100 tall, indexes by columns: (2, 5) is 2 * 100 + 5 = 205, the
    // single opaque pixel after 205 clear ones. The rows mask puts (2, 5) at 5 * 10 + 2 = 52. Its
    // clear runs then run to 1000 pixels.
    Mask columns{"columns", 10, 100, 0};
    columns.runs = {205, Opaque(1), 794};
    Mask rows = columns;
    rows.name = "rows";
    rows.orientation = 1;
    rows.runs = {52, Opaque(1), 947};
    Install(BuildFile({columns, rows}));
    CTexturesAlpha& alpha = CTexturesAlpha::Instance();
    EXPECT_TRUE(alpha.HitTest("columns", 2, 5));
    EXPECT_FALSE(alpha.HitTest("columns", 2, 4));
    EXPECT_FALSE(alpha.HitTest("columns", 2, 6));
    EXPECT_TRUE(alpha.HitTest("rows", 2, 5));
    EXPECT_FALSE(alpha.HitTest("rows", 3, 5));
    // In the columns mask, (3, 5) is index 305, which is clear; the StringA88 overload must agree
    // with the C-string one.
    EXPECT_FALSE(alpha.HitTest(StringA88("columns"), 3, 5));
    EXPECT_TRUE(alpha.HitTest(StringA88("columns"), 2, 5));
}

TEST_F(TexturesAlphaTest, UniformMasksAndShortRunsAnswerAsStored)
{
    // The fifth and sixth fields mark a mask uniform and give its one value.
    Mask solid{"solid", 4, 4, 1, true, 1};
    Mask clear{"clear", 4, 4, 1, true, 0};
    Mask shortRuns{"short", 4, 4, 1};
    shortRuns.runs = {Opaque(3)};
    // Passed in name order (clear, short, solid), since the loader refuses unsorted entries, as in
    // the NotSorted case.
    Install(BuildFile({clear, shortRuns, solid}));
    CTexturesAlpha& alpha = CTexturesAlpha::Instance();
    EXPECT_TRUE(alpha.HitTest("solid", 3, 3));
    EXPECT_FALSE(alpha.HitTest("clear", 1, 1));
    EXPECT_TRUE(alpha.HitTest("short", 2, 0));
    // Opaque(3) covers indexes 0..2 of the 16 pixels, and (3, 0) is index 3, which no run reaches.
    EXPECT_FALSE(alpha.HitTest("short", 3, 0)) << "past the last run";
}

// Every name is found, and names before the first, between entries and after the last are not; the
// file ends right after its entries, so a look one entry past the end would read outside it.
TEST_F(TexturesAlphaTest, LookupFindsEveryNameAndNothingElse)
{
    // 37 names, img_000 to img_072 in even steps; zero padding keeps string order equal to numeric
    // order. The odd numbers fall between entries, and the absent list covers names before the
    // first, longer names and names after the last.
    std::vector<Mask> masks;
    for (int i = 0; i < 37; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "img_%03d", i * 2);
        masks.push_back(Mask{name, 2, 2, 1, true, 1});
    }
    Install(BuildFile(masks));
    CTexturesAlpha& alpha = CTexturesAlpha::Instance();
    ASSERT_TRUE(alpha.IsLoaded());
    for (int i = 0; i < 37; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "img_%03d", i * 2);
        EXPECT_TRUE(alpha.HitTest(name, 0, 0)) << name;
        std::snprintf(name, sizeof(name), "img_%03d", i * 2 + 1);
        EXPECT_FALSE(alpha.HitTest(name, 0, 0)) << name;
    }
    for (const char* absent : {"", "a", "img_", "img_0000", "z", "img_999"})
        EXPECT_FALSE(alpha.HitTest(absent, 0, 0)) << absent;
    EXPECT_FALSE(alpha.HitTest(static_cast<const char*>(nullptr), 0, 0));
}

// Points just past each side of a 4 x 3 mask, where y 3 or x 4 equals the size, plus the extreme
// ints.
const struct
{
    int x, y;
} kOutside[] = {{-1, 0}, {0, -1}, {-4, 1}, {1, -3},      {4, 0},
                {0, 3},  {3, 3},  {4, 2},  {INT_MIN, 0}, {0, INT_MAX}};

// Outside a run-coded mask there is no pixel: without the bounds a negative or too large coordinate would
// land on another row's opaque pixel.
TEST_F(TexturesAlphaTest, PointsOutsideARunCodedMaskAreNeverHit)
{
    // The runs make indexes 0..111 all opaque, so a point past the bounds that still indexes into
    // the runs reads opaque there. For example, (4, 0) by rows is index 4, so only the bounds
    // check makes it miss.
    Mask byRows{"rows", 4, 3, 1};
    byRows.runs = {Opaque(12), Opaque(100)};
    Mask byColumns{"cols", 4, 3, 0};
    byColumns.runs = {Opaque(12), Opaque(100)};
    Install(BuildFile({byColumns, byRows}));
    CTexturesAlpha& alpha = CTexturesAlpha::Instance();
    for (const char* name : {"rows", "cols"})
    {
        EXPECT_TRUE(alpha.HitTest(name, 3, 2)) << name;
        EXPECT_TRUE(alpha.HitTest(name, 0, 0)) << name;
        for (const auto& p : kOutside)
            EXPECT_FALSE(alpha.HitTest(name, p.x, p.y)) << name << " " << p.x << "," << p.y;
    }
}

// A uniform mask answers its one value wherever it is asked, its size aside (even an empty one).
TEST_F(TexturesAlphaTest, UniformMasksAnswerTheirValueOutsideTheirSize)
{
    // Each uniform mask, including one of size 0 x 0, must answer its value at (0, 0) and at every
    // kOutside point, including INT_MIN and INT_MAX.
    const struct
    {
        Mask mask;
        bool value;
    } cases[] = {
        {Mask{"solid", 4, 3, 1, true, 1}, true},
        {Mask{"clear", 4, 3, 1, true, 0}, false},
        {Mask{"solid_columns", 4, 3, 0, true, 1}, true},
        {Mask{"solid_empty", 0, 0, 1, true, 1}, true},
    };
    std::vector<Mask> masks;
    for (const auto& c : cases) masks.push_back(c.mask);
    // Sorted by name before building, because BuildFile writes masks in the given order and the
    // loader requires name order.
    std::sort(masks.begin(), masks.end(), [](const Mask& a, const Mask& b) { return a.name < b.name; });
    Install(BuildFile(masks));
    CTexturesAlpha& alpha = CTexturesAlpha::Instance();
    ASSERT_TRUE(alpha.IsLoaded());
    for (const auto& c : cases)
    {
        EXPECT_EQ(alpha.HitTest(c.mask.name.c_str(), 0, 0), c.value) << c.mask.name;
        for (const auto& p : kOutside)
            EXPECT_EQ(alpha.HitTest(c.mask.name.c_str(), p.x, p.y), c.value)
                << c.mask.name << " " << p.x << "," << p.y;
    }
}

// Names written without their hash are still found (the hash is computed, never stored into the file).
TEST_F(TexturesAlphaTest, NamesWithoutStoredHashAreFound)
{
    Mask m{"plain", 2, 2, 1, true, 1};
    Bytes file = BuildFile({m});
    // Zeroes the stored hash of the first entry, at header 8 plus hash offset 4; the lookup must
    // still find the name.
    Put16(file, 8 + 4, 0);
    Install(file);
    EXPECT_TRUE(CTexturesAlpha::Instance().HitTest("plain", 1, 1));
}

// Inside the game pack the file is a read-only mapping used in place: lookups must not write into it,
// not even the hash of a name stored without one.
TEST_F(TexturesAlphaTest, MasksAreReadInPlaceFromThePack)
{
    Mask a{"a_plain", 3, 1, 1};
    a.runs = {1, Opaque(2)};
    Mask b{"b_plain", 2, 2, 1, true, 1};
    Bytes file = BuildFile({a, b});
    // Both entries, at 8 and 8 + 112, get a zero hash, so any attempt to store a computed hash
    // would write into the read-only mapping.
    Put16(file, 8 + 4, 0);
    Put16(file, 8 + 112 + 4, 0);
    Bytes pack;
    // The pack holds an unrelated entry next to the mask file.
    ASSERT_TRUE(ko::core::BuildGamePack({{"readme.txt", {1, 2, 3}}, {kPath, file}}, pack));
    m_Folder.Write("game.pack", pack);
    // The pack singleton is reset after game.pack is written, so its next Instance() finds the new
    // pack.
    ko::core::CGamePack::ResetForTests();
    ASSERT_TRUE(ko::core::CGamePack::Instance().HasPack());

    CTexturesAlpha& alpha = CTexturesAlpha::Instance();
    ASSERT_TRUE(alpha.IsLoaded());
    EXPECT_FALSE(alpha.HitTest("a_plain", 0, 0));
    // a_plain has one clear pixel, then two opaque ones, so x 0 misses and x 2 hits.
    EXPECT_TRUE(alpha.HitTest("a_plain", 2, 0));
    EXPECT_TRUE(alpha.HitTest("b_plain", 1, 1));
    EXPECT_FALSE(alpha.HitTest("c_plain", 0, 0));
    CTexturesAlpha::ResetForTests();
}

TEST_F(TexturesAlphaTest, OtherRevisionIsRefusedWithItsNumber)
{
    // A tag of another revision must be refused once with its number, 3, both in the message and
    // in the tagged log line.
    Install(BuildFile({Mask{"x", 1, 1, 1, true, 1}}, 0x03504C41));
    ko::test::LogCapture log;
    EXPECT_FALSE(CTexturesAlpha::Instance().IsLoaded());
    EXPECT_EQ(log.Count(std::string(kRejected) + "3"), 1u);
    EXPECT_EQ(log.Count("[textures_alpha][3]"), 1u);
    EXPECT_FALSE(CTexturesAlpha::Instance().HitTest("x", 0, 0));
}

struct DamageCase
{
    // Also used as the suffix of the instantiated test's name.
    const char* name;
    std::function<void(Bytes&)> damage;
};

class TexturesAlphaDamageTable : public TexturesAlphaTest, public ::testing::WithParamInterface<DamageCase>
{
};

// A damaged file is refused at load with the revision message, and lookups then answer false.
TEST_P(TexturesAlphaDamageTable, IsRefusedAtLoad)
{
    // One run-coded mask whose single run makes all 16 pixels opaque and one uniform opaque mask,
    // so without the damage both would hit at (0, 0).
    Mask a{"alpha", 4, 4, 1};
    a.runs = {Opaque(16)};
    Mask b{"beta", 4, 4, 1, true, 1};
    Bytes file = BuildFile({a, b});
    GetParam().damage(file);
    Install(file);
    ko::test::LogCapture log;
    EXPECT_FALSE(CTexturesAlpha::Instance().IsLoaded());
    EXPECT_EQ(log.Count(kRejected), 1u);
    EXPECT_FALSE(CTexturesAlpha::Instance().HitTest("alpha", 0, 0));
    EXPECT_FALSE(CTexturesAlpha::Instance().HitTest("beta", 0, 0));
}

// Byte offsets of the first two entries: an 8-byte header, then 112 bytes per entry.
constexpr std::size_t kEntry0 = 8, kEntry1 = 8 + 112;

// CountWraps asks for 0x24924925 entries; times 112, that is 0x24924925 * 112 = 2^36 + 48, which
// wraps to 48 in 32-bit arithmetic and would seem to fit. RunRangeWraps puts the run offset 16
// bytes below 2^32, so adding the run range passes 2^32. NameNotTerminated overwrites the byte
// after the five characters of alpha. NameLengthWrong gives 3 for a five-letter name. NotSorted
// swaps the two entries so beta precedes alpha.
const DamageCase kDamageCases[] = {
    {"TagOnly", [](Bytes& b) { b.resize(4); }},
    {"CountBeyondFile", [](Bytes& b) { Put32(b, 4, 3); }},
    {"CountWraps", [](Bytes& b) { Put32(b, 4, 0x24924925u); }},
    {"EntriesCut", [](Bytes& b) { b.resize(kEntry1 + 100); }},
    {"RunsBeyondFile", [](Bytes& b) { Put32(b, kEntry0 + 104, 4); }},
    {"RunOffsetBeyondFile", [](Bytes& b) { Put32(b, kEntry0 + 100, uint32_t(b.size()) + 2); }},
    {"RunRangeWraps",
     [](Bytes& b)
     {
         Put32(b, kEntry0 + 100, 0xFFFFFFF0u);
         Put32(b, kEntry0 + 104, 0x20);
     }},
    {"NameTooLong", [](Bytes& b) { Put16(b, kEntry0, 88); }},
    {"NameNotTerminated", [](Bytes& b) { b[kEntry0 + 8 + 5] = 'x'; }},
    {"NameLengthWrong", [](Bytes& b) { Put16(b, kEntry0, 3); }},
    {"WrongHash", [](Bytes& b) { b[kEntry0 + 4] ^= 0x11; }},
    {"NotSorted",
     [](Bytes& b) { std::swap_ranges(b.begin() + kEntry0, b.begin() + kEntry1, b.begin() + kEntry1); }},
};

// Each row is named after its DamageCase name.
INSTANTIATE_TEST_SUITE_P(Damaged, TexturesAlphaDamageTable, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info)
                         { return std::string(info.param.name); });

} // namespace
