// The resources cache: compiling image declarations, writing and reading the bindump, refusing damaged
// caches, and the lookups over it.
#include "graphics/resources/ResourcesCache.h"
#include "graphics/resources/ResourcesCompiler.h"
#include "graphics/resources/TexturesBlob.h"

#include "graphics/ImageWriters.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{

using ko::core::CTexturesBlob;
using ko::graphics::CResourcesCache;
using ko::graphics::CResourcesCompiler;
using ko::graphics::TextureFrameInfo;
using ko::test::Bytes;
using ko::test::LogCapture;
using ko::test::ScratchFolder;

// Fills every RGBA sample of a width by height picture with 200 and encodes it as PNG; the size_t
// cast keeps the sample count from overflowing 32 bits before it is multiplied by 4.
Bytes SolidPNG(uint32_t width, uint32_t height)
{
    ko::test::PngImage image;
    image.width = width;
    image.height = height;
    image.samples.assign(std::size_t(width) * height * 4, 200);
    return ko::test::EncodePNG(image);
}

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Wraps surface elements inside the surfaces list and places group elements after it, so callers
// pass only the two inner parts; both may be empty, which gives a cache with no records.
std::string Declarations(const std::string& surfaces, const std::string& groups)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n<surfaces>\n" + surfaces +
           "</surfaces>\n" + groups + "</resources>\n";
}

// Compiles the declarations in the current folder and checks the result is a valid cache.
Bytes Compile(const std::string& xml)
{
    // EXPECT rather than ASSERT is used because this helper returns a value, so a failed compile
    // still hands back whatever bytes were produced and the caller's own checks report it.
    std::vector<uint8_t> out;
    EXPECT_TRUE(CResourcesCompiler::Compile(xml.data(), xml.size(), out));
    EXPECT_TRUE(CResourcesCache(out.data(), uint32_t(out.size())).Validate());
    return out;
}

// Turns a name into its frame block through the sorted entry table, returning nullptr when
// FindImage answers a negative index.
const TextureFrameInfo* BlockOf(const CResourcesCache& cache, const char* name)
{
    const int32_t index = cache.FindImage(name);
    return index < 0 ? nullptr : cache.Block(cache.Image(uint32_t(index))->blockOffset);
}

// Only the first sequenceLength entries of frameMap are played; later slots are not part of the
// sequence.
std::vector<int> Sequence(const TextureFrameInfo* b)
{
    return std::vector<int>(b->frameMap, b->frameMap + b->sequenceLength);
}

// Delays hold one value per frame cell, not per sequence step, so their count is cellCount.
std::vector<int> Delays(const TextureFrameInfo* b)
{
    return std::vector<int>(b->delays, b->delays + b->cellCount);
}

class ResourcesCacheTest : public ::testing::Test
{
protected:
    // The three PNGs are written before any test compiles, because compiling reads the image files
    // to learn surface sizes.
    ResourcesCacheTest() : m_Folder("rescache")
    {
        m_Folder.Write("gfx/room.png", SolidPNG(64, 32));
        m_Folder.Write("gfx/atlas.png", SolidPNG(16, 16));
        m_Folder.Write("gfx/fire!nearest.png", SolidPNG(40, 20));
    }

    // A declaration file covering nested groups, parts, grids, every animation type and a name declared
    // twice.
    static std::string Sample()
    {
        // Sample has 3 surfaces, 3 groups and 5 image elements, of which "room" appears twice;
        // icons sits inside scene, and late is another top-level group.
        return Declarations(
            "<surface path=\"gfx/room.png\"/>\n"
            "<surface path=\"gfx/atlas.png\" width=\"16\" height=\"16\"/>\n"
            "<surface path=\"gfx/fire!nearest.png\"/>\n",
            "<group id=\"scene\" flags=\"load_on_demand\">\n"
            "  <image id=\"room\" path=\"gfx/room.png\"/>\n"
            "  <group id=\"icons\">\n"
            "    <image id=\"icon_b\" path=\"gfx/atlas.png\"><part rect_x=\"8\" rect_y=\"0\" rect_w=\"8\" "
            "rect_h=\"4\"/></image>\n"
            "    <image id=\"icon_a\" path=\"gfx/atlas.png\"><part rect_x=\"0\" rect_y=\"4\" rect_w=\"4\" "
            "rect_h=\"12\"/><part rect_x=\"4\" rect_y=\"4\" rect_w=\"4\" rect_h=\"12\"/></image>\n"
            "  </group>\n"
            "  <image id=\"fire\" path=\"gfx/fire!nearest.png\" cols=\"2\" rows=\"2\" anim_type=\"LOOP\" "
            "frame_delay=\"100, 200\"/>\n"
            "</group>\n"
            "<group id=\"late\">\n"
            "  <image id=\"room\" path=\"gfx/atlas.png\"/>\n"
            "</group>\n");
    }

    ScratchFolder m_Folder;
};

TEST_F(ResourcesCacheTest, CompiledCacheHoldsTheDeclarations)
{
    const Bytes bytes = Compile(Sample());
    const CResourcesCache cache(bytes.data(), uint32_t(bytes.size()));
    ASSERT_EQ(cache.SurfaceCount(), 3u);
    ASSERT_EQ(cache.GroupCount(), 3u);
    // Four entries, not five: the second "room", in group late on atlas.png, replaces the first,
    // which the checks on room below confirm.
    ASSERT_EQ(cache.ImageCount(), 4u); // "room" twice, the later wins

    // Surfaces sorted by path; sizes read from the files for images without parts.
    EXPECT_STREQ(cache.Surface(0)->path.c_str(), "gfx/atlas.png");
    EXPECT_STREQ(cache.Surface(1)->path.c_str(), "gfx/fire!nearest.png");
    EXPECT_STREQ(cache.Surface(2)->path.c_str(), "gfx/room.png");
    EXPECT_EQ(cache.Surface(1)->width, 40);
    EXPECT_EQ(cache.Surface(1)->height, 20);
    // The expected flags and format come from the compiled surfaces themselves; no attribute in
    // Sample sets them.
    EXPECT_EQ(cache.Surface(1)->flags, 16);
    EXPECT_EQ(cache.Surface(2)->width, 64);
    EXPECT_EQ(cache.Surface(2)->format, 1);

    // Groups in declaration order with their parents; every stored string carries its hash.
    EXPECT_STREQ(cache.Group(1)->id.c_str(), "icons");
    EXPECT_EQ(cache.Group(0)->flags, 1u);
    EXPECT_EQ(cache.Group(1)->flags, 0u);
    // A top-level group stores 0 as its parent; the nested icons stores the byte offset of scene,
    // the first group record.
    EXPECT_EQ(cache.Group(0)->parentOffset, 0u);
    EXPECT_EQ(cache.Group(1)->parentOffset, cache.GroupsOffset());
    for (uint32_t i = 0; i < cache.SurfaceCount(); ++i)
        EXPECT_EQ(cache.Surface(i)->path.StoredHash(),
                  ko::StringA120(cache.Surface(i)->path.c_str()).ComputeHash());
    // For each image, the name hash must be nonzero, equal a hash recomputed from the text, and
    // equal the id hash inside its block, so entry and block agree.
    for (uint32_t i = 0; i < cache.ImageCount(); ++i)
    {
        const auto* entry = cache.Image(i);
        EXPECT_NE(entry->name.StoredHash(), 0);
        EXPECT_EQ(entry->name.StoredHash(), ko::StringA88(entry->name.c_str()).ComputeHash());
        EXPECT_EQ(cache.Block(entry->blockOffset)->id.StoredHash(), entry->name.StoredHash());
    }

    // Entries sorted by name, blocks packed in entry order.
    const char* names[] = {"fire", "icon_a", "icon_b", "room"};
    // Walking from BlocksOffset and adding each BlockSize must land on every entry's blockOffset
    // in turn and end exactly at the last byte, proving the blocks are contiguous with no gap or
    // tail.
    uint32_t expectedBlock = cache.BlocksOffset();
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(cache.Image(i)->name.c_str(), names[i]);
        EXPECT_EQ(cache.Image(i)->blockOffset, expectedBlock);
        expectedBlock += uint32_t(cache.Block(expectedBlock)->BlockSize());
    }
    EXPECT_EQ(expectedBlock, bytes.size());

    const TextureFrameInfo* room = BlockOf(cache, "room");
    // Group records are 104 bytes, so the third group, late, sits at GroupsOffset plus 208; this
    // shows the later room declaration won.
    EXPECT_EQ(room->groupOffset, cache.GroupsOffset() + 2 * 104);
    // 16 is the offset of the first surface record, atlas.png, which sorts before the other paths.
    EXPECT_EQ(room->surfaceOffset, 16u); // atlas.png, sorted first
    EXPECT_EQ(room->flags, TextureFrameInfo::FlagShared);
    EXPECT_EQ(room->width, 16);
    EXPECT_EQ(room->cellCount, 1);
    ASSERT_EQ(room->rectCount, 1);
    // An image without parts gets a single rectangle over the whole surface, so its right edge u2
    // is 1.0.
    EXPECT_EQ(room->Rects()[0].u2, 1.0f);

    const TextureFrameInfo* iconA = BlockOf(cache, "icon_a");
    EXPECT_EQ(iconA->flags, TextureFrameInfo::FlagShared); // group "icons" has no flag
    EXPECT_EQ(iconA->width, 4);
    EXPECT_EQ(iconA->height, 12);
    ASSERT_EQ(iconA->rectCount, 2);
    // The second part, x 4, y 4, w 4, h 12, on the 16 by 16 atlas gives u1 = 4/16 = 0.25, v1 =
    // 4/16 = 0.25, u2 = 8/16 = 0.5 and v2 = 16/16 = 1.0.
    EXPECT_FLOAT_EQ(iconA->Rects()[1].u1, 0.25f);
    EXPECT_FLOAT_EQ(iconA->Rects()[1].v1, 0.25f);
    EXPECT_FLOAT_EQ(iconA->Rects()[1].u2, 0.5f);
    EXPECT_FLOAT_EQ(iconA->Rects()[1].v2, 1.0f);

    const TextureFrameInfo* fire = BlockOf(cache, "fire");
    // fire inherits load-on-demand from its group scene, while icon_a in the nested icons does
    // not, so the flag comes only from the directly enclosing group.
    EXPECT_EQ(fire->flags, TextureFrameInfo::FlagShared | TextureFrameInfo::FlagLoadOnDemand);
    EXPECT_EQ(fire->animType, ko::graphics::TextureAnimLoop);
    // A 2 by 2 grid on the 40 by 20 surface gives cells of 20 by 10.
    EXPECT_EQ(fire->width, 20);
    EXPECT_EQ(fire->height, 10);
    // Two delays were given for four cells, so the last one, 200, fills the rest; the total is 100
    // + 200 + 200 + 200 = 700.
    EXPECT_EQ(Delays(fire), (std::vector<int>{100, 200, 200, 200}));
    EXPECT_EQ(fire->totalTime, 700);
    EXPECT_EQ(Sequence(fire), (std::vector<int>{0, 1, 2, 3}));
    // The slot after the sequence and the delay after the last cell hold -1.
    EXPECT_EQ(fire->frameMap[4], -1);
    EXPECT_EQ(fire->delays[4], -1);
    ASSERT_EQ(fire->rectCount, 4);
    // Cell 3 is bottom-right in the 2 by 2 grid, so it starts at half the width and half the
    // height.
    EXPECT_FLOAT_EQ(fire->Rects()[3].u1, 0.5f);
    EXPECT_FLOAT_EQ(fire->Rects()[3].v1, 0.5f);
    EXPECT_FLOAT_EQ(fire->Rects()[3].u2, 1.0f);
}

// One row per animation declaration: the attributes, the play order, the per-cell delays, their
// sum over the play order and the stored animation type.
struct AnimCase
{
    const char* attributes;
    std::vector<int> sequence;
    std::vector<int> delays;
    int total;
    int type;
};

TEST_F(ResourcesCacheTest, AnimationTypesGiveTheirPlayOrder)
{
    // Expected types are 1 once, 2 loop, 3 pingpong, 4 back, 5 backward pingpong, and anim_type
    // matches regardless of case. Pingpong over n cells plays 2n-2 steps, so 4 cells give
    // 0,1,2,3,2,1 and 2 cells give just 0,1. Totals sum each step's cell delay: 3,2,1,0,1,2 gives
    // 40+30+20+10+20+30. In "5 -1 9" the list stops at -1, so 5 fills all three cells. The
    // explicit map keeps 2,2,0 and plays 3+3+1 = 7.
    const AnimCase cases[] = {
        {"cols=\"4\" rows=\"1\" anim_type=\"pingpong\"", {0, 1, 2, 3, 2, 1}, {0, 0, 0, 0}, 0, 3},
        {"cols=\"2\" rows=\"2\" anim_type=\"backward pingpong\" frame_delay=\"10 20 30 40\"",
         {3, 2, 1, 0, 1, 2},
         {10, 20, 30, 40},
         10 + 20 + 30 + 40 + 20 + 30,
         5},
        {"cols=\"2\" rows=\"1\" anim_type=\"pingpong\"", {0, 1}, {0, 0}, 0, 3},
        {"cols=\"3\" rows=\"1\" anim_type=\"back\" frame_delay=\"5,6,7\"", {2, 1, 0}, {5, 6, 7}, 18, 4},
        {"cols=\"3\" rows=\"1\" anim_type=\"once\" frame_delay=\"5 -1 9\"", {0, 1, 2}, {5, 5, 5}, 15, 1},
        {"cols=\"3\" rows=\"1\" anim_type=\"loop\" frame_delay=\"1 2 3\" frame_map=\"2,2,0,255,1\"",
         {2, 2, 0},
         {1, 2, 3},
         7,
         2},
    };
    // SCOPED_TRACE labels each failure with the attributes of the case being checked.
    for (const AnimCase& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        const Bytes bytes =
            Compile(Declarations("<surface path=\"gfx/room.png\"/>",
                                 std::string("<group id=\"g\"><image id=\"a\" path=\"gfx/room.png\" ") +
                                     c.attributes + "/></group>"));
        const CResourcesCache cache(bytes.data(), uint32_t(bytes.size()));
        const TextureFrameInfo* block = BlockOf(cache, "a");
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->animType, c.type);
        EXPECT_EQ(Sequence(block), c.sequence);
        EXPECT_EQ(Delays(block), c.delays);
        EXPECT_EQ(block->totalTime, c.total);
    }
}

struct LimitCase
{
    // Each row gives the message expected exactly once in the log and the counts that must survive
    // after the excess is dropped.
    std::string image; // the image element, id "a" on gfx/room.png
    const char* logged;
    uint32_t rects;
    uint32_t cells;
    uint32_t sequence;
};

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A non-negative value is repeated n times; a negative one yields 0,1,2,3,0,... so every entry
// names one of four cells.
std::string Numbers(int n, int value)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + std::to_string(value >= 0 ? value : i % 4);
    return out;
}

TEST_F(ResourcesCacheTest, DeclarationsBeyondTheFixedLimitsAreDroppedAndLogged)
{
    // 515 parts keep 512; an 8 by 8 grid keeps 32 of 64 cells; pingpong over 20 cells would play
    // 38 steps, cut to 32; 40 delays or map entries keep 32; of "0 9 -3 1" two entries survive and
    // 9 is logged; four delays of 30000 sum to 120000, over 32767; an undeclared surface is logged
    // but the image still gets one rectangle.
    const LimitCase cases[] = {
        {"<image id=\"a\" path=\"gfx/room.png\">" +
             Repeat("<part rect_x=\"0\" rect_y=\"0\" rect_w=\"2\" rect_h=\"2\"/>", 515) + "</image>",
         "more than 512 parts, 3 dropped", 512, 1, 1},
        {"<image id=\"a\" path=\"gfx/room.png\" cols=\"8\" rows=\"8\" anim_type=\"loop\"/>",
         "64 frame cells, only the first 32 are used", 32, 32, 32},
        {"<image id=\"a\" path=\"gfx/room.png\" cols=\"20\" rows=\"1\" anim_type=\"pingpong\"/>",
         "play sequence of 38 frames cut to 32", 20, 20, 32},
        {"<image id=\"a\" path=\"gfx/room.png\" cols=\"4\" rows=\"1\" anim_type=\"loop\" frame_delay=\"" +
             Numbers(40, 10) + "\"/>",
         "more than 32 frame delays, 8 dropped", 4, 4, 4},
        {"<image id=\"a\" path=\"gfx/room.png\" cols=\"4\" rows=\"1\" anim_type=\"loop\" frame_map=\"" +
             Numbers(40, -1) + "\"/>",
         "more than 32 frame map entries, 8 dropped", 4, 4, 32},
        {"<image id=\"a\" path=\"gfx/room.png\" cols=\"4\" rows=\"1\" anim_type=\"loop\" frame_map=\"0 9 -3 "
         "1\"/>",
         "frame map entry 9 names no frame cell", 4, 4, 2},
        {"<image id=\"a\" path=\"gfx/room.png\" cols=\"4\" rows=\"1\" anim_type=\"loop\" "
         "frame_delay=\"30000 30000 30000 30000\"/>",
         "animation of 120000 ms is longer than 32767 ms", 4, 4, 4},
        {"<image id=\"a\" path=\"gfx/nowhere.png\"/>", "surface \"gfx/nowhere.png\" is not declared", 1, 1,
         1},
    };
    for (const LimitCase& c : cases)
    {
        SCOPED_TRACE(c.logged);
        LogCapture log;
        const Bytes bytes = Compile(
            Declarations("<surface path=\"gfx/room.png\"/>", "<group id=\"g\">" + c.image + "</group>"));
        EXPECT_EQ(log.Count(c.logged), 1u);
        const CResourcesCache cache(bytes.data(), uint32_t(bytes.size()));
        const TextureFrameInfo* block = BlockOf(cache, "a");
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->rectCount, c.rects);
        EXPECT_EQ(block->cellCount, c.cells);
        EXPECT_EQ(block->sequenceLength, c.sequence);
        // Whatever was dropped, each played entry must name an existing cell.
        for (unsigned i = 0; i < block->sequenceLength; ++i) EXPECT_LT(block->frameMap[i], block->cellCount);
    }
}

TEST_F(ResourcesCacheTest, DeclarationsBeyondTheCacheSizeAreDroppedAndLogged)
{
    // Images are declared d, b, a, and group h is nested inside g, to see which records are
    // dropped first when space runs out.
    const std::string xml =
        Declarations("<surface path=\"gfx/room.png\"/><surface path=\"gfx/atlas.png\"/>"
                     "<surface path=\"gfx/fire!nearest.png\"/>",
                     "<group id=\"g\"><image id=\"d\" path=\"gfx/room.png\"/>"
                     "<image id=\"b\" path=\"gfx/room.png\"/><image id=\"a\" path=\"gfx/room.png\"/>"
                     "<group id=\"h\"/></group>");
    struct Case
    {
        uint32_t limit;
        uint32_t surfaces, groups, images;
        std::size_t droppedSurfaces, droppedGroups;
        std::vector<const char*> droppedImages;
    };
    // A still image takes an entry of 104 bytes and a block of 236.
    const Case cases[] = {
        {16 + 2 * 136 + 50, 2, 0, 0, 1, 2, {"a", "b", "d"}},
        {16 + 3 * 136 + 2 * 104 + 2 * (104 + 236), 3, 2, 2, 0, 0, {"d"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.limit);
        LogCapture log;
        std::vector<uint8_t> out;
        // The optional fourth argument caps the cache size; compiling still reports success and
        // the result must fit and validate.
        EXPECT_TRUE(CResourcesCompiler::Compile(xml.data(), xml.size(), out, c.limit));
        EXPECT_LE(out.size(), c.limit);
        const CResourcesCache cache(out.data(), uint32_t(out.size()));
        ASSERT_TRUE(cache.Validate());
        EXPECT_EQ(cache.SurfaceCount(), c.surfaces);
        EXPECT_EQ(cache.GroupCount(), c.groups);
        EXPECT_EQ(cache.ImageCount(), c.images);
        EXPECT_EQ(log.Count("Resources cache is full: a surface is dropped"), c.droppedSurfaces);
        EXPECT_EQ(log.Count("Resources cache is full: a group is dropped"), c.droppedGroups);
        for (const char* name : c.droppedImages)
        {
            EXPECT_EQ(log.Count("Resources cache is full: image \"" + std::string(name) + "\" dropped"), 1u);
            EXPECT_EQ(cache.FindImage(name), -1);
        }
    }
}

// A numeric character reference for code 0 is decoded and the value ends there, so the path
// becomes gfx/room.png and still matches the declared surface.
TEST_F(ResourcesCacheTest, ValuesEndAtADecodedNul)
{
    // Compile checks that the result is a valid cache: no string may hold a terminator inside.
    const Bytes bytes =
        Compile(Declarations("<surface path=\"gfx/room.png&#x0;.bak\"/>",
                             "<group id=\"g&#x0;h\"><image id=\"a&#x0;b\" path=\"gfx/room.png\"/></group>"));
    const CResourcesCache cache(bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(cache.Surface(0)->path, "gfx/room.png");
    EXPECT_EQ(cache.Group(0)->id, "g");
    ASSERT_GE(cache.FindImage("a"), 0);
    // The image's path was cut at the same point, so it resolves to the only surface, at offset
    // 16.
    EXPECT_EQ(BlockOf(cache, "a")->surfaceOffset, 16u);
}

TEST_F(ResourcesCacheTest, UnreadableImageFilesGiveNoSize)
{
    LogCapture log;
    const Bytes bytes =
        Compile(Declarations("<surface path=\"gfx/missing.png\"/>",
                             "<group id=\"g\"><image id=\"m\" path=\"gfx/missing.png\" cols=\"2\" "
                             "rows=\"1\" anim_type=\"loop\"/></group>"));
    // A missing file is logged once and its surface gets width 0 rather than failing the compile.
    EXPECT_EQ(log.Count("[texman][3]: Cannot load surface dimensions: \"gfx/missing.png\""), 1u);
    const CResourcesCache cache(bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(cache.Surface(0)->width, 0);
    const TextureFrameInfo* block = BlockOf(cache, "m");
    EXPECT_EQ(block->width, 0);
    ASSERT_EQ(block->rectCount, 2);
    // With no size known, the 2 by 1 grid is laid in texture space over the whole surface, so cell
    // 1 starts at u 0.5.
    EXPECT_FLOAT_EQ(block->Rects()[1].u1, 0.5f); // the grid over the whole surface, never a division by 0
}

TEST_F(ResourcesCacheTest, LookupsFindEveryNameAndNothingElse)
{
    std::string images;
    std::vector<std::string> names;
    // Names run img_100 to img_172 in steps of 2; with equal-length digits, text order matches
    // declaration order, so entry i is the ith name.
    for (int i = 0; i < 37; ++i)
    {
        names.push_back("img_" + std::to_string(100 + 2 * i));
        images += "<image id=\"" + names.back() + "\" path=\"gfx/room.png\"/>";
    }
    const Bytes bytes =
        Compile(Declarations("<surface path=\"gfx/room.png\"/>", "<group>" + images + "</group>"));
    const CResourcesCache cache(bytes.data(), uint32_t(bytes.size()));
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(cache.FindImage(names[i].c_str()), int32_t(i));
    // Misses probe before the first name, after the last, odd numbers in the gaps, short prefixes,
    // the empty string and, below, a null pointer, all answering -1.
    for (const char* absent : {"img_099", "img_1", "a", "img_101", "img_135", "img_171", "img_173", "z", ""})
        EXPECT_EQ(cache.FindImage(absent), -1) << absent;
    EXPECT_EQ(cache.FindImage(nullptr), -1);

    // A cache without images answers nothing.
    const Bytes empty = Compile(Declarations("", ""));
    EXPECT_EQ(CResourcesCache(empty.data(), uint32_t(empty.size())).FindImage("img_100"), -1);
}

TEST_F(ResourcesCacheTest, CacheWrittenFromTheXmlIsReadBackInPlace)
{
    // Only the XML exists at first, so Load compiles it and the blob must equal what Compile makes
    // from the same text.
    m_Folder.Write("properties/resources.xml", Text(Sample()));
    Bytes built;
    {
        CTexturesBlob blob;
        ASSERT_TRUE(blob.Load());
        EXPECT_TRUE(blob.IsBuiltFromXml());
        built.assign(blob.GetData(), blob.GetData() + blob.GetSize());
        EXPECT_EQ(built, Compile(Sample()));
        // The inner scope destroys this blob before the file is read back and before the next
        // Load.
        ASSERT_TRUE(blob.WriteBindump());
    }
    EXPECT_EQ(ko::test::ReadWholeFile((m_Folder.Path() / "properties/resources.bindump").string()),
              std::string(built.begin(), built.end()));

    // The bindump now wins over the XML, even when the XML changes, and is not written again.
    m_Folder.Write("properties/resources.xml", Text(Declarations("", "")));
    // ResetForTests precedes each new Load here, as it does whenever these tests change the files
    // under the game folder.
    ko::core::CGamePack::ResetForTests();
    CTexturesBlob blob;
    ASSERT_TRUE(blob.Load());
    EXPECT_FALSE(blob.IsBuiltFromXml());
    // A blob read from the bindump reports that it was not built from XML and refuses to write the
    // bindump again.
    EXPECT_FALSE(blob.WriteBindump());
    EXPECT_EQ(Bytes(blob.GetData(), blob.GetData() + blob.GetSize()), built);
    // Release drops the data, after which GetData answers nullptr.
    blob.Release();
    EXPECT_EQ(blob.GetData(), nullptr);
}

TEST_F(ResourcesCacheTest, NoCacheAndNoXmlGiveNothingQuietly)
{
    LogCapture log;
    CTexturesBlob blob;
    // With neither file present, Load fails and nothing tagged texman is logged.
    EXPECT_FALSE(blob.Load());
    EXPECT_EQ(blob.GetData(), nullptr);
    EXPECT_EQ(log.Count("[texman]"), 0u);
}

// A damage applied to a good cache, by the view of its parts.
struct Damage
{
    const char* what;
    std::function<void(Bytes&, const CResourcesCache&)> apply;
    // The revision the load log is expected to quote: 3 when that byte was changed, 0 when the
    // file is too short to hold it, 2 otherwise.
    uint32_t reportedRevision;
};

// Writes v in host byte order at byte offset at, overwriting four bytes in place without bounds
// checks.
void Put32(Bytes& b, std::size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

// A damaged cache is reported and the declarations are compiled in its place, so the game keeps its
// pictures; only without them too is there no cache.
TEST_F(ResourcesCacheTest, DamagedCachesAreRefusedAndTheXmlIsReadInstead)
{
    const Bytes good = Compile(Sample());
    // Entries are 104 bytes each from ImagesOffset; block reads an entry's stored block offset.
    // Both read the undamaged cache passed to each damage.
    auto entry = [](const CResourcesCache& c, uint32_t i) { return c.ImagesOffset() + i * 104; };
    auto block = [](const CResourcesCache& c, uint32_t i) { return c.Image(i)->blockOffset; };
    // Each damage touches one field of an otherwise valid copy, so each row checks that Validate
    // refuses that one fault alone.
    const std::vector<Damage> damages = {
        {"revision 3", [](Bytes& b, const CResourcesCache&) { b[3] = 3; }, 3},
        {"other tag", [](Bytes& b, const CResourcesCache&) { b[0] = 'X'; }, 2},
        {"shorter than a header", [](Bytes& b, const CResourcesCache&) { b.resize(10); }, 2},
        {"three bytes", [](Bytes& b, const CResourcesCache&) { b.resize(3); }, 0},
        {"cut inside the blocks", [](Bytes& b, const CResourcesCache&) { b.resize(b.size() - 4); }, 2},
        {"surface count too large", [](Bytes& b, const CResourcesCache&) { Put32(b, 4, 0x40000000); }, 2},
        {"image count too large", [](Bytes& b, const CResourcesCache&) { Put32(b, 12, 0xFFFFFFFF); }, 2},
        {"block beyond the end",
         [&](Bytes& b, const CResourcesCache& c) { Put32(b, entry(c, 1) + 96, uint32_t(b.size()) - 100); },
         2},
        {"block not aligned",
         [&](Bytes& b, const CResourcesCache& c) { Put32(b, entry(c, 1) + 96, block(c, 1) + 2); }, 2},
        {"block inside the tables",
         [&](Bytes& b, const CResourcesCache& c) { Put32(b, entry(c, 1) + 96, c.GroupsOffset()); }, 2},
        {"rectangle count beyond the end",
         [&](Bytes& b, const CResourcesCache& c) { b[block(c, 3) + 218] = 0xFF; }, 2},
        {"names out of order",
         [&](Bytes& b, const CResourcesCache& c)
         {
             b[entry(c, 0) + 8] = 'z';
             b[entry(c, 0) + 4] = 0;
             b[entry(c, 0) + 5] = 0;
         },
         2},
        {"name without its terminator", [&](Bytes& b, const CResourcesCache& c) { b[entry(c, 0)] = 88; }, 2},
        {"wrong hash", [&](Bytes& b, const CResourcesCache& c) { b[entry(c, 2) + 4] ^= 0x55; }, 2},
        {"group parent not a group",
         [&](Bytes& b, const CResourcesCache& c)
         { Put32(b, c.GroupsOffset() + 104 + 100, c.GroupsOffset() + 4); },
         2},
        {"group its own parent",
         [&](Bytes& b, const CResourcesCache& c) { Put32(b, c.GroupsOffset() + 100, c.GroupsOffset()); }, 2},
        {"surface offset not a record",
         [&](Bytes& b, const CResourcesCache& c) { Put32(b, block(c, 0) + 208, 20); }, 2},
        {"block not shared", [&](Bytes& b, const CResourcesCache& c) { b[block(c, 0) + 100] &= ~2; }, 2},
        {"33 cells", [&](Bytes& b, const CResourcesCache& c) { b[block(c, 0) + 214] = 33; }, 2},
        {"frame map entry outside the slots",
         [&](Bytes& b, const CResourcesCache& c) { b[block(c, 0) + 172] = 40; }, 2},
        {"negative frame map entry", [&](Bytes& b, const CResourcesCache& c) { b[block(c, 0) + 173] = 0x80; },
         2},
    };
    // The XML stays in place across every case so Load can fall back to it.
    m_Folder.Write("properties/resources.xml", Text(Sample()));
    for (const Damage& d : damages)
    {
        SCOPED_TRACE(d.what);
        Bytes bad = good;
        // Offsets are taken from the undamaged cache, since the damaged bytes may no longer
        // describe themselves.
        d.apply(bad, CResourcesCache(good.data(), uint32_t(good.size())));
        EXPECT_FALSE(CResourcesCache(bad.data(), uint32_t(bad.size())).Validate());

        m_Folder.Write("properties/resources.bindump", bad);
        ko::core::CGamePack::ResetForTests();
        LogCapture log;
        CTexturesBlob blob;
        EXPECT_TRUE(blob.Load());
        EXPECT_TRUE(blob.IsBuiltFromXml());
        // The fallback must give exactly the bytes of a fresh compile, so the damaged file never
        // leaks into the result.
        EXPECT_EQ(Bytes(blob.GetData(), blob.GetData() + blob.GetSize()), good);
        EXPECT_EQ(log.Count("[texman][3]: Textures bindump is corrupted or has another version. Current "
                            "revision: 2, bindump's revision" +
                            std::to_string(d.reportedRevision) +
                            "; properties/resources.xml is read instead of properties/resources.bindump"),
                  1u);
    }

    // A link to another file is as damaged as any other bytes.
    std::filesystem::remove("properties/resources.bindump");
    // The relative target resolves from the properties folder to room.png, a real PNG, whose bytes
    // must be refused like any damaged cache.
    std::filesystem::create_symlink("../gfx/room.png", "properties/resources.bindump");
    ko::core::CGamePack::ResetForTests();
    {
        LogCapture log;
        CTexturesBlob blob;
        EXPECT_TRUE(blob.Load());
        EXPECT_EQ(Bytes(blob.GetData(), blob.GetData() + blob.GetSize()), good);
        EXPECT_EQ(log.Count("properties/resources.xml is read instead"), 1u);

        // Without the declarations as well, nothing is left to make the pictures from.
        std::filesystem::remove("properties/resources.xml");
        ko::core::CGamePack::ResetForTests();
        // With the bindump unusable and the XML gone, Load fails, clears the data and logs that
        // there are no pictures.
        EXPECT_FALSE(blob.Load());
        EXPECT_EQ(blob.GetData(), nullptr);
        EXPECT_EQ(
            log.Count("[texman][3]: properties/resources.xml cannot be read either: there are no pictures"),
            1u);
    }
}

} // namespace

namespace
{

// The bundled demo declares its background picture, and the picture is there at its full size.
TEST(DemoResourcesTest, DemoDeclaresItsBackground)
{
    // This file is <source>/tests/graphics/resources/ResourcesCacheTest.cpp.
    ko::test::ScopedCurrentDir demo(ko::test::DemoFolder().string());
    // The pack is reset before loading from the demo folder and again at the end, so neither this
    // test nor later ones see another folder's files.
    ko::core::CGamePack::ResetForTests();
    CTexturesBlob blob;
    ASSERT_TRUE(blob.Load());
    const CResourcesCache cache = blob.GetCache();
    const int32_t index = cache.FindImage("attic_background");
    ASSERT_GE(index, 0);
    const TextureFrameInfo* block = cache.Block(cache.Image(uint32_t(index))->blockOffset);
    EXPECT_EQ(block->width, 1024);
    EXPECT_EQ(block->height, 768);
    // SurfaceAt resolves the block's surface offset to its record, whose path names the demo
    // picture.
    EXPECT_EQ(cache.SurfaceAt(block->surfaceOffset)->path, "gfx/attic.png");
    blob.Release();
    ko::core::CGamePack::ResetForTests();
}

} // namespace
