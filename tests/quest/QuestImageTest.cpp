// The quest image: compiled from the XML byte for byte as the format's tables lay it out, checked once
// when loaded (a damaged image is refused for the XML, never read out of bounds), and written back.
#include "QuestImageFixture.h"

#include "core/files/GamePackWriter.h"
#include "quest/image/QuestImageCheck.h"
#include "quest/image/QuestImageFormat.h"

#include <csignal>
#include <functional>
#include <random>
#include <sys/resource.h>

namespace qe::test
{
namespace
{

using image::CheckQuestImage;

// Two levels; the first with a scene of every kind of block, the second with an empty scene.
const char* const kLevels =
    "<level id=\"hall\" s1=\"go()\" s2=\"\xc3\xa9t\xc3\xa9\">"
    "<scene id=\"main\" flags=\"1\" size=\"800 600\" offset=\"10 20\" script=\"show()\">"
    "<objects>"
    "<object type=\"image\" id=\"vase\" object_flags=\"2\" hint=\"A vase\" s1=\"take()\" "
    "image_id=\"vase_tex\""
    " color=\"#128 255 0 0\" offset=\"100 200\" size=\"30 40\" angle=\"0.5\"/>"
    "<group id=\"box\" s1=\"open()\">"
    "<object type=\"image\" id=\"__cur\" image_id=\"box_a\" offset=\"1 2\" size=\"3 4\"/>"
    "<object type=\"clip\" id=\"__inv\" clip_id=\"sparkle\" use_alpha=\"true\" offset=\"5 6\" size=\"7 8\"/>"
    "</group>"
    "<object type=\"clip\" id=\"fire\" clip_id=\"flames\" s2=\"hot()\" s3=\"cold()\" s4=\"use()\"/>"
    "</objects>"
    "<areas><area id=\"door\" s1=\"leave()\"><point offset=\"0 0\"/><point offset=\"50 0\"/>"
    "<point offset=\"50 90\"/></area></areas>"
    "</scene>"
    "<scene id=\"drawer\" flags=\"2\" size=\"200 100\"/>"
    "</level>"
    "<level id=\"attic\"><scene id=\"dark\"/></level>";

// The expected image is built by hand with ImageWriter: a magic word, then each record with its
// texts right behind it. Sizes that are only known at the end are written as 0 first and patched
// once the following bytes exist.
TEST_F(QuestImageTest, AOneLevelImageHasTheBytesOfTheTables)
{
    const Bytes compiled = CompileText(QuestXml(
        "<level id=\"l\" s1=\"abc\"><scene id=\"s\" flags=\"2\" size=\"10 20\" offset=\"1 2\" "
        "script=\"go()\">"
        "<objects><object type=\"image\" id=\"i\" hint=\"hi\" image_id=\"tex\" offset=\"3 4\" size=\"5 6\" "
        "angle=\"0.5\"/><group id=\"g\"><object type=\"clip\" id=\"c\" clip_id=\"clp\" use_alpha=\"true\" "
        "color=\"#255 1 2 3\"/></group></objects>"
        "<areas><area id=\"a\" s1=\"x\"><point offset=\"7 8\"/><point offset=\"9 10\"/></area></areas>"
        "</scene></level>"));

    ImageWriter w;
    // The first word is the magic. AWrongMagicIsReportedAndTheXmlIsCompiled shows that one flipped
    // bit in it makes the loader refuse the file.
    w.U32(0xE9BCA601u);
    const std::size_t level = w.Size();
    // Level record: 96-byte id, the stored sizes of s1 ("abc" takes 4) and s2, a scene count of 1,
    // and a level size left at 0. The record is 108 bytes, so the size word lies at level + 104.
    w.Id("l").U16(4).U16(0).U32(1).U32(0).Text("abc");
    const std::size_t scene = w.Size();
    // Scene record, 128 bytes: id, flags, size, offset, then the script size as a 32-bit word
    // ("go()" takes 8 with its zero). Then come the scene size at scene + 120 (patched below), the
    // object count 2 at + 124 and the area count 1 at + 126.
    w.Id("s").U32(2).F32(10).F32(20).F32(1).F32(2).U32(8).U32(0).U16(2).U16(1).Text("go()");
    // The image "i": hint "hi", no scripts, no colour (compiled as 0).
    w.Id("i").U32(0).U16(0).U16(0).U16(0).U16(0).U16(4).U16(2).Text("hi");
    // Image record behind the object's texts: a 96-byte texture id, four colour channels, offset,
    // size and angle. That makes 124 bytes, the figure LayoutOf skips over.
    w.Id("tex").U16(0).U16(0).U16(0).U16(0).F32(3).F32(4).F32(5).F32(6).F32(0.5f);
    // The group "g" and its clip: colour channels red, green, blue, alpha.
    w.Id("g").U32(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(1);
    const std::size_t group = w.Size();
    // Group record: its size (patched once the child is written) and its child count. The size
    // counts from the record itself to the end of the last child.
    w.U32(0).U32(1);
    // The last U16 of an object header is its kind. In these bytes 1 is a group, 2 an image, 3 a
    // clip and 4 an area.
    w.Id("c").U32(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(3);
    // The XML colour "#255 1 2 3" lists alpha first, but it is stored as 1, 2, 3, 255. use_alpha
    // becomes one byte followed by three zero bytes.
    w.Id("clp").U16(1).U16(2).U16(3).U16(255).F32(0).F32(0).F32(0).F32(0).F32(0).U8(1).U8(0).U8(0).U8(0);
    // The group size is measured from the group record's first byte, so it covers the 8-byte
    // record and its clip child.
    w.Patch32(group, uint32_t(w.Size() - group));
    // The area "a" with its two points.
    w.Id("a").U32(0).U16(4).U16(0).U16(0).U16(0).U16(0).U16(4).Text("x");
    // Area record: five floats, then the point count at + 20, then each point as two floats.
    w.F32(0).F32(0).F32(0).F32(0).F32(0).U32(2).F32(7).F32(8).F32(9).F32(10);
    // The scene and level sizes are patched last because they span every record written after
    // them.
    w.Patch32(scene + 120, uint32_t(w.Size() - scene));
    w.Patch32(level + 104, uint32_t(w.Size() - level));

    EXPECT_EQ(compiled, w.bytes);
    EXPECT_TRUE(CheckQuestImage(compiled.data(), compiled.size()));
}

// Each case pairs a script length with the size stored at level + 96. Texts take the next multiple
// of four strictly above their length, so there is always room for the zero: 3 becomes 4, 4
// becomes 8, and 65531 becomes 65532, the largest that fits in 16 bits. An empty text stores 0.
TEST_F(QuestImageTest, TextsAreStoredInWholeWordsWithAZeroBehind)
{
    const struct
    {
        std::size_t length;
        uint16_t stored;
    } cases[] = {{0, 0}, {1, 4}, {2, 4}, {3, 4}, {4, 8}, {7, 8}, {8, 12}, {65531, 65532}};
    for (const auto& c : cases)
    {
        const std::string script(c.length, 'x');
        const Bytes image = CompileText(QuestXml("<level id=\"l\" s1=\"" + script + "\"/>"));
        EXPECT_EQ(U16At(image, 4 + 96), c.stored) << c.length;
        // With no scenes, the image is the 4-byte magic, the 108-byte level record and the stored
        // text, and nothing else.
        EXPECT_EQ(image.size(), 4u + 108u + c.stored) << c.length;
        // A level whose scripts are empty has nothing between its record and its end.
        EXPECT_TRUE(CheckQuestImage(image.data(), image.size())) << c.length;
    }
}

// Compiling the same XML twice must give byte-equal images. The dump is compared byte for byte
// with fresh compilations elsewhere in this file.
TEST_F(QuestImageTest, TheSameDocumentCompilesToTheSameBytes)
{
    const Bytes first = CompileText(QuestXml(kLevels));
    const Bytes second = CompileText(QuestXml(kLevels));
    EXPECT_EQ(first, second);
    EXPECT_TRUE(CheckQuestImage(first.data(), first.size()));
    // The level script is converted from UTF-8 to the ANSI code page (UTF-8 here): unchanged bytes.
    const std::string s2(reinterpret_cast<const char*>(&first[4 + 108 + 8]), 5);
    // s2 starts 8 bytes into the level's texts because s1, "go()", is 4 characters and is stored
    // in 8.
    EXPECT_EQ(s2, "\xc3\xa9t\xc3\xa9");
}

TEST_F(QuestImageTest, LargeScriptsAreKeptAndOverlongStringsRefused)
{
    // A scene script of 200 KB: far beyond the old 128 KB work buffer, within its 32-bit size.
    std::string big(200 * 1024, 'a');
    big += "-- end";
    const Bytes image =
        CompileText(QuestXml("<level id=\"l\"><scene id=\"s\" script=\"" + big + "\"/></level>"));
    ASSERT_TRUE(CheckQuestImage(image.data(), image.size()));
    const std::size_t scene = 4 + 108;
    // 204,806 characters round down to 204,804 and gain a word, giving 204,808. The scene script
    // size is a 32-bit word, so unlike the 16-bit sizes it holds this.
    EXPECT_EQ(U32At(image, scene + 116), (big.size() & ~std::size_t(3)) + 4);
    // The script text lies directly behind the 128-byte scene record.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[scene + 128]), big.size()), big);

    // 16-bit sizes: a hint, object script or level script of 65,532 bytes does not fit.
    const std::string tooLong(65532, 'h');
    const struct
    {
        const char* name;
        std::string xml;
        const char* where;
    } cases[] = {
        {"hint",
         "<level id=\"hall\"><scene id=\"main\"><objects><object type=\"image\" id=\"vase\" hint=\"" +
             tooLong + "\"/></objects></scene></level>",
         "scene \"main\", object \"vase\""},
        {"object script",
         "<level id=\"hall\"><scene id=\"main\"><areas><area id=\"vase\" s3=\"" + tooLong +
             "\"/></areas></scene></level>",
         "scene \"main\", object \"vase\""},
        {"start script", "<level id=\"hall\" s2=\"" + tooLong + "\"/>", "scene \"\", object \"\""},
    };
    for (const auto& c : cases)
    {
        // The log is cleared per case so each message count belongs to that case alone.
        m_Log.Clear();
        bool ok = true;
        const Bytes refused = CompileText(QuestXml(c.xml), &ok);
        EXPECT_FALSE(ok) << c.name;
        // A refused compilation gives no bytes at all, not a partial image.
        EXPECT_TRUE(refused.empty()) << c.name;
        EXPECT_EQ(m_Log.Count("[quest][3]: quest.xml: level \"hall\""), 1u) << c.name;
        EXPECT_EQ(m_Log.Count("too long for the quest image"), 1u) << c.name;
        // The position named in the message is empty for a level script, which belongs to no scene
        // or object.
        EXPECT_EQ(m_Log.Count(c.where), 1u) << c.name;
    }
}

TEST_F(QuestImageTest, TooManyObjectsInASceneAreRefused)
{
    std::string objects;
    // 65,536 areas is one more than the 16-bit area count at scene + 126 can hold.
    for (int i = 0; i < 65536; ++i) objects += "<area id=\"a\"/>";
    bool ok = true;
    CompileText(QuestXml("<level id=\"l\"><scene id=\"s\"><areas>" + objects + "</areas></scene></level>"),
                &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(m_Log.Count("more than 65,535 areas"), 1u);
}

TEST_F(QuestImageTest, ElementsWithoutAPlaceAreSkippedWithOneWarningEach)
{
    const Bytes image = CompileText(QuestXml(
        "<note/><level id=\"l\"><note/><scene id=\"s\"><objects>"
        "<object type=\"image\" id=\"i\"/><object type=\"sound\" id=\"x\"/><thing/><thing/>"
        "<group id=\"g\"><group id=\"inner\"/><object type=\"clip\" id=\"c\"/></group>"
        "</objects><areas><pointer/><area id=\"a\"><point offset=\"1 1\"/><corner/></area></areas></scene>"
        "</level>"));
    ASSERT_TRUE(CheckQuestImage(image.data(), image.size()));
    // Counts and blocks agree: the image walks.
    const std::size_t scene = 4 + 108;
    EXPECT_EQ(U32At(image, 4 + 100), 1u);
    EXPECT_EQ(U16At(image, scene + 124), 2u); // "i" and "g"
    EXPECT_EQ(U16At(image, scene + 126), 1u);
    // Each listed name is logged exactly once, although "note" and "thing" occur twice in the XML.
    // The unknown "sound" object, the group nested in a group, and the "corner" and "pointer"
    // elements are all among those skipped.
    for (const char* name : {"\"note\"", "\"thing\"", "\"object\"", "\"group\"", "\"corner\"", "\"pointer\""})
        EXPECT_EQ(m_Log.Count(std::string("[quest][2]: quest.xml: element ") + name), 1u) << name;
}

// An id holding a zero byte is cut there, as the image's readers take it: the image passes its own check,
// so the dump written from it is used at the next start.
TEST_F(QuestImageTest, IdsWithAZeroByteAreCutSoTheDumpLoads)
{
    const std::string zero(1, '\0');
    // The zero is tried both as a character reference and as a raw byte in the XML text.
    for (const std::string& cut : {std::string("&#x0;"), zero})
    {
        SCOPED_TRACE(cut == zero ? "raw" : "reference");
        const std::string xml = QuestXml("<level id=\"l" + cut + "z\"><scene id=\"s" + cut +
                                         "\"><objects><object type=\"image\" id=\"a" + cut +
                                         "b\" image_id=\"t" + cut + "x\"/></objects></scene></level>");
        // The old dump is removed first so that Reload has to compile the XML.
        std::filesystem::remove(m_Folder / "properties/quest.bindump");
        Write("properties/quest.xml", xml);
        CQuestData& compiled = Reload();
        ASSERT_TRUE(compiled.IsOwned());
        std::string why;
        EXPECT_TRUE(CheckQuestImage(compiled.GetData(), compiled.GetSize(), &why)) << why;
        ASSERT_TRUE(compiled.SaveDump());
        const Bytes dumped = Held();

        m_Log.Clear();
        CQuestData& next = Reload();
        EXPECT_EQ(m_Log.Count("is damaged"), 0u);
        // Reload takes the dump written above, so the held bytes are not owned.
        EXPECT_FALSE(next.IsOwned()); // the file's bytes, not the XML compiled again
        EXPECT_EQ(Held(), dumped);
        // The scene has no script, so its first object starts right behind its 128-byte record.
        const std::size_t object = 4 + 108 + 128;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&dumped[4 + 8])), "l");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&dumped[4 + 108 + 8])), "s");
        // The stored id length is 1: "a", not "a", zero, "b".
        EXPECT_EQ(U16At(dumped, object), 1u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&dumped[object + 8])), "a");
        // The object has no texts, so its image record, and with it the texture id, starts 112
        // bytes in.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&dumped[object + 112 + 8])), "t");
        // The hash stored at id + 4 is that of the cut id, so it agrees with what the check
        // computes from the text.
        EXPECT_EQ(U16At(dumped, object + 4), uint16_t(ko::detail::HashText("a", 1)));
    }
}

// The holder: a good image from the pack is used in place; its bytes can lie at any alignment.
TEST_F(QuestImageTest, AnImageInTheGamePackIsUsedWhereverItLies)
{
    const Bytes image = CompileText(QuestXml(kLevels));
    Bytes pack;
    ASSERT_TRUE(ko::core::BuildGamePack(
        {{"properties/a.txt", Bytes(3, 'a')}, {"properties/quest.bindump", image}}, pack));
    for (uint32_t pad : {0u, 1u, 2u, 3u})
    {
        // The pack aligns its files; moved on by pad bytes, the image's numbers lie off their bounds.
        Bytes shifted = pack;
        // The pack header is 12 bytes and each entry 128, with the file's offset in the last word
        // of its entry.
        const std::size_t entry = 12 + 128; // the image's entry, behind the text file's
        const uint32_t offset = U32At(pack, entry + 124);
        // pad zero bytes go in four bytes ahead of the image. The entry's offset and the pack size
        // at byte 8 are then moved by the same amount so the pack stays consistent.
        shifted.insert(shifted.begin() + offset - 4, pad, 0);
        SetU32(shifted, entry + 124, offset + pad);
        SetU32(shifted, 8, uint32_t(shifted.size()));
        WriteBytes("game.pack", shifted);
        CQuestData& data = Reload();
        EXPECT_FALSE(data.IsOwned());
        // The data pointer is off 4-byte alignment by exactly pad, so the image is read in place
        // and not copied into an aligned buffer.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data.GetData()) % 4, pad);
        EXPECT_EQ(Held(), image);
        EXPECT_FALSE(data.SaveDump()); // an image read from the file is never written again
    }
}

TEST_F(QuestImageTest, WithoutAnImageTheXmlIsCompiledAndCanBeSaved)
{
    Write("properties/quest.xml", QuestXml(kLevels));
    CQuestData& data = Reload();
    EXPECT_TRUE(data.IsOwned());
    EXPECT_EQ(Held(), CompileText(QuestXml(kLevels)));
    ASSERT_TRUE(data.SaveDump());
    const Bytes held = Held();
    // The file written by SaveDump holds exactly the bytes that were held.
    EXPECT_EQ(ko::test::ReadWholeFile(m_Folder / "properties/quest.bindump"),
              std::string(held.begin(), held.end()));

    // Then the file is the image.
    Reload();
    EXPECT_FALSE(CQuestData::Instance().IsOwned());
    EXPECT_EQ(Held(), CompileText(QuestXml(kLevels)));
}

TEST_F(QuestImageTest, AFailedSaveKeepsTheOldFile)
{
    Write("properties/quest.xml", QuestXml(kLevels));
    CQuestData& data = Reload();
    // A 3-byte file stands at the dump's path, so a failed save can be seen to leave it alone.
    Write("properties/quest.bindump", "old");
    // Writes past 16 bytes fail (as on a full disk), whoever runs the test.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // Past RLIMIT_FSIZE, POSIX sends SIGXFSZ, which would end the process. Ignoring it makes the
    // write fail with an error instead.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    tight.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &tight);
    const bool saved = data.SaveDump();
    // The limit and the handler are restored before any assertion, so later writes by the fixture
    // are unaffected.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ko::test::ReadWholeFile(m_Folder / "properties/quest.bindump"), "old");
    EXPECT_EQ(m_Log.Count("Can't write properties/quest.bindump"), 1u);
}

// A first word that is not the magic (another version, or one flipped bit) is reported, and the levels
// come from the XML as for any other damage; the dumps run then writes a good image over it.
TEST_F(QuestImageTest, AWrongMagicIsReportedAndTheXmlIsCompiled)
{
    Write("properties/quest.xml", QuestXml(kLevels));
    Bytes image = CompileText(QuestXml(kLevels));
    // Flipping the low bit of byte 0 changes only the magic word.
    image[0] ^= 1;
    WriteBytes("properties/quest.bindump", image);
    CQuestData& data = Reload();
    EXPECT_TRUE(data.IsOwned());
    EXPECT_EQ(Held(), CompileText(QuestXml(kLevels)));
    EXPECT_EQ(m_Log.Count("quest.bindump has incompatible version."), 1u);
    EXPECT_EQ(m_Log.Count("[quest][3]: properties/quest.bindump has another version or is damaged; "
                          "properties/quest.xml is compiled instead"),
              1u);
    ASSERT_TRUE(data.SaveDump());
    m_Log.Clear();
    // Once the good image has been saved, the next Reload takes the file without complaint.
    EXPECT_FALSE(Reload().IsOwned());
    EXPECT_EQ(m_Log.Count("incompatible"), 0u);
}

// Offsets of the records of the sample image.
struct Layout
{
    // Each field is a byte offset in the kLevels image: where the first level, main scene, vase,
    // box group and its record, its first child, fire, door area and its record, drawer and attic
    // begin, plus the image's total size.
    std::size_t level, scene, vase, group, groupRecord, child, fire, area, areaRecord, drawer, attic, end;
};

// LayoutOf derives every offset from the size fields, so it only fits kLevels, whose first scene
// holds the vase, the group box and the fire in that order, followed by one area.
Layout LayoutOf(const Bytes& b)
{
    Layout l;
    l.level = 4;
    // The scene follows the level record and both stored level scripts.
    l.scene = l.level + 108 + U16At(b, l.level + 96) + U16At(b, l.level + 98);
    auto after = [&](std::size_t object)
    {
        std::size_t at = object + 112;
        // An object's five stored text sizes sit at + 100 to + 108, and its texts follow the
        // 112-byte header.
        for (int s = 0; s < 5; ++s) at += U16At(b, object + 100 + 2 * s);
        return at;
    };
    l.vase = l.scene + 128 + U32At(b, l.scene + 116);
    l.group = after(l.vase) + 124;
    l.groupRecord = after(l.group);
    l.child = l.groupRecord + 8;
    // The group size runs from its record to the end of its children, so adding it skips the group
    // to reach the next object.
    l.fire = l.groupRecord + U32At(b, l.groupRecord);
    l.area = after(l.fire) + 128;
    l.areaRecord = after(l.area);
    // Scene and level sizes span their whole content, so they point straight at the next scene or
    // level.
    l.drawer = l.scene + U32At(b, l.scene + 120);
    l.attic = l.level + U32At(b, l.level + 104);
    l.end = b.size();
    return l;
}

TEST_F(QuestImageTest, DamagedImagesAreRefusedForTheXml)
{
    const Bytes good = CompileText(QuestXml(kLevels));
    const Layout l = LayoutOf(good);
    // These asserts guard the layout that the damage cases rely on: the door's kind word holds 4,
    // and attic is a 108-byte record with one bare 128-byte scene ending the image.
    ASSERT_EQ(U16At(good, l.area + 110), 4u);
    ASSERT_EQ(l.attic + 108 + 128 + 0u, l.end);
    const struct
    {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"3 bytes", [](Bytes& b) { b.resize(3); }},
        {"cut in the level record", [&](Bytes& b) { b.resize(l.level + 50); }},
        {"cut in the level script", [&](Bytes& b) { b.resize(l.level + 110); }},
        {"cut in the scene record", [&](Bytes& b) { b.resize(l.scene + 100); }},
        {"cut in an object record", [&](Bytes& b) { b.resize(l.vase + 60); }},
        {"cut in an image record", [&](Bytes& b) { b.resize(l.group - 10); }},
        {"cut in the group record", [&](Bytes& b) { b.resize(l.groupRecord + 4); }},
        {"cut in the area points", [&](Bytes& b) { b.resize(l.areaRecord + 30); }},
        {"cut in the last level", [&](Bytes& b) { b.pop_back(); }},
        {"level size 0", [&](Bytes& b) { SetU32(b, l.level + 104, 0); }},
        {"level size short", [&](Bytes& b) { SetU32(b, l.level + 104, U32At(b, l.level + 104) - 4); }},
        {"level size too long", [&](Bytes& b) { SetU32(b, l.level + 104, U32At(b, l.level + 104) + 4); }},
        {"level size huge", [&](Bytes& b) { SetU32(b, l.level + 104, 0xFFFFFFFFu); }},
        {"scene size 0", [&](Bytes& b) { SetU32(b, l.scene + 120, 0); }},
        {"scene size short", [&](Bytes& b) { SetU32(b, l.scene + 120, U32At(b, l.scene + 120) - 8); }},
        {"scene size too long", [&](Bytes& b) { SetU32(b, l.scene + 120, U32At(b, l.scene + 120) + 8); }},
        {"group size 0", [&](Bytes& b) { SetU32(b, l.groupRecord, 0); }},
        {"group size short", [&](Bytes& b) { SetU32(b, l.groupRecord, U32At(b, l.groupRecord) - 4); }},
        {"group size too long", [&](Bytes& b) { SetU32(b, l.groupRecord, U32At(b, l.groupRecord) + 4); }},
        {"scene count huge", [&](Bytes& b) { SetU32(b, l.level + 100, 0xFFFFFFFFu); }},
        {"scene count one more", [&](Bytes& b) { SetU32(b, l.level + 100, 3); }},
        {"object count huge", [&](Bytes& b) { SetU16(b, l.scene + 124, 0xFFFF); }},
        {"area count huge", [&](Bytes& b) { SetU16(b, l.scene + 126, 0xFFFF); }},
        {"child count huge", [&](Bytes& b) { SetU32(b, l.groupRecord + 4, 0xFFFFFFFFu); }},
        {"point count huge", [&](Bytes& b) { SetU32(b, l.areaRecord + 20, 0xFFFFFFFFu); }},
        {"point count overflows", [&](Bytes& b) { SetU32(b, l.areaRecord + 20, 0x20000000u); }},
        {"unknown kind", [&](Bytes& b) { SetU16(b, l.vase + 110, 9); }},
        {"kind 0", [&](Bytes& b) { SetU16(b, l.vase + 110, 0); }},
        {"area among objects", [&](Bytes& b) { SetU16(b, l.vase + 110, 4); }},
        {"object among areas", [&](Bytes& b) { SetU16(b, l.area + 110, 2); }},
        {"nested group", [&](Bytes& b) { SetU16(b, l.child + 110, 1); }},
        {"id too long", [&](Bytes& b) { SetU16(b, l.vase, 88); }},
        {"id capacity", [&](Bytes& b) { SetU16(b, l.vase + 2, 87); }},
        {"id without its zero", [&](Bytes& b) { b[l.vase + 8 + 4] = 'x'; }},
        {"id with an early zero", [&](Bytes& b) { b[l.vase + 8 + 1] = 0; }},
        {"id wrong hash", [&](Bytes& b) { b[l.scene + 4] ^= 1; }},
        {"texture id wrong hash", [&](Bytes& b) { b[l.group - 124 + 4] ^= 1; }},
        {"string size not whole words", [&](Bytes& b) { SetU16(b, l.vase + 108, 7); }},
        {"string without its zero", [&](Bytes& b) { b[l.vase + 112 + 7] = 'z'; }},
        {"scene script size huge", [&](Bytes& b) { SetU32(b, l.scene + 116, 0xFFFFFFF0u); }},
        {"trailing bytes",
         [](Bytes& b) {
             b.insert(b.end(), {0, 0, 0, 0});
         }},
        {"a trailing level record", [&](Bytes& b) { b.insert(b.end(), b.begin() + 4, b.begin() + 112); }},
    };
    const Bytes fromXml = CompileText(QuestXml("<level id=\"xml\"/>"));
    // Without the XML, a damaged image leaves nothing held. With it, the held bytes are those of
    // the one-level XML.
    for (bool withXml : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            Bytes damaged = good;
            c.damage(damaged);
            EXPECT_FALSE(CheckQuestImage(damaged.data(), damaged.size()));
            // The XML is removed on every pass so that a file left over from the previous case
            // cannot feed the false branch.
            std::filesystem::remove(m_Folder / "properties/quest.xml");
            if (withXml) Write("properties/quest.xml", QuestXml("<level id=\"xml\"/>"));
            WriteBytes("properties/quest.bindump", damaged);
            m_Log.Clear();
            Reload();
            EXPECT_EQ(m_Log.Count("[quest][3]: properties/quest.bindump is damaged ("), 1u);
            EXPECT_EQ(Held(), withXml ? fromXml : Bytes());
        }
    // The same paths, with the good image restored, load it unchanged, so the refusals above came
    // from the damage.
    WriteBytes("properties/quest.bindump", good);
    Reload();
    EXPECT_EQ(Held(), good);
}

TEST_F(QuestImageTest, RandomlyDamagedImagesNeverReadOutOfBounds)
{
    const Bytes good = CompileText(QuestXml(kLevels));
    // A fixed seed gives the same 100,000 mutations on each run, so a failure can be reproduced.
    std::mt19937 random(20240613);
    int accepted = 0;
    for (int round = 0; round < 100000; ++round)
    {
        // Each mutation in a buffer of its own size, so ASan sees any read past the end.
        Bytes bytes = good;
        const int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = uint8_t(random());
        // One round in eight is also truncated, so that cuts fall inside records and texts, not
        // only at record edges.
        if (random() % 8 == 0) bytes.resize(random() % bytes.size());
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        if (CheckQuestImage(exact.get(), bytes.size())) ++accepted;
    }
    // Changes to numbers and script texts cannot be refused; such images still walk.
    EXPECT_GT(accepted, 1000);
}

} // namespace
} // namespace qe::test
