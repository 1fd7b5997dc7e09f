// Compiling the clips XML into clip blocks: record sizes and defaults, value reading, the limits, the
// order in which the files are read, and documents the layout cannot follow.
#include "ClipFixture.h"

#include "anim/ClipRecords.h"
#include "core/log/Log.h"

#include <cfloat>
#include <climits>
#include <cstring>
#include <iterator>

namespace ko::anim_test
{
namespace
{

using namespace misc::anim;
using graphics::Color;

// Returns n copies of s joined together. A zero or negative n gives an empty string.
std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class ClipsLoaderTest : public ClipsTest
{
};

TEST_F(ClipsLoaderTest, RecordSizesFollowTheirKindsAndPoints)
{
    // "empty" has no objects. "kinds" has one object of each of four kinds. "paths" holds only a
    // path below the top element.
    LoadXml("<Clip id=\"empty\"/>"
            "<Clip id=\"kinds\" x=\"1\" y=\"2\" w=\"30\" h=\"40\">"
            "<image id=\"i\"><kp t=\"0\"/><kp t=\"10\"/><sd k=\"0\" id=\"s\"/></image>"
            "<text id=\"t\"/><particle id=\"pa\"/><clip id=\"c\"/></Clip>"
            "<Clip id=\"paths\"><path id=\"pth\"/></Clip>");
    const ClipHeader* empty = Find("empty");
    ASSERT_NE(empty, nullptr);
    // 120 bytes is kClipHeaderSize plus kClipTerminatorSize: a header and a terminator with no
    // records between them.
    EXPECT_EQ(empty->size, 120u);
    EXPECT_TRUE(Records(empty).empty());

    const ClipHeader* kinds = Find("kinds");
    ASSERT_NE(kinds, nullptr);
    EXPECT_EQ(kinds->rect, misc::FloatRect(1, 2, 30, 40));
    const std::vector<const ClipObjectBase*> records = Records(kinds);
    ASSERT_EQ(records.size(), 4u);
    const struct
    {
        uint32_t kind, size, payload;
    } expected[] = {
        {KindImage, 616, 96}, {KindText, 576, 300}, {KindParticle, 380, 104}, {KindClip, 372, 96}};
    // A block's size is its header, its terminator and all of its records.
    uint32_t total = kClipHeaderSize + kClipTerminatorSize;
    for (size_t i = 0; i < records.size(); ++i)
    {
        EXPECT_EQ(records[i]->kind, expected[i].kind) << i;
        EXPECT_EQ(records[i]->size, expected[i].size) << i;
        EXPECT_EQ(records[i]->PayloadSize(), expected[i].payload) << i;
        total += records[i]->size;
    }
    EXPECT_EQ(kinds->size, total);
    EXPECT_EQ(records[0]->keyPointCount, 2);
    EXPECT_EQ(records[0]->soundPointCount, 1);
    EXPECT_EQ(records[0]->SoundPoints()[0].id, StringA88("s"));

    // A path as a direct child of the top element is no object here: its "Clip" is one level down.
    EXPECT_TRUE(Records(Find("paths")).empty());
}

TEST_F(ClipsLoaderTest, DefaultsOfObjectsPayloadsAndKeyPoints)
{
    // Each element gives no attributes, so every field shows its default.
    LoadXml("<Clip id=\"d\"><image><kp/></image><text/><particle/></Clip>");
    const ClipObjectBase* image = Record("d", 0);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->id.empty());
    EXPECT_EQ(image->pos, misc::FloatVector(0, 0));
    EXPECT_EQ(image->poly, misc::Poly4());
    EXPECT_EQ(image->angle, 0.0f);
    // An object's colour defaults to opaque white. A key point's colour defaults to zero, below.
    EXPECT_EQ(image->color, Color(255, 255, 255, 255));
    EXPECT_EQ(image->flipFlags, 0);
    EXPECT_EQ(image->userFlags, 0);
    EXPECT_EQ(image->animationType, 0);
    EXPECT_EQ(image->animationDirection, 0);
    EXPECT_TRUE(image->path.empty());
    EXPECT_EQ(image->snap + image->additive + image->visible, 0);
    // Every field a key point element does not give is zero, colour included.
    const ClipObjectBase::KeyPoint& kp = image->KeyPoints()[0];
    EXPECT_EQ(kp.color, Color(0, 0, 0, 0));
    EXPECT_EQ(kp.time, 0);
    EXPECT_EQ(kp.interpolate, 0);

    const TextPayload& text = Record("d", 1)->PayloadAs<TextPayload>();
    // The text background also defaults to opaque white.
    EXPECT_EQ(text.backgroundColor, Color(255, 255, 255, 255));
    EXPECT_EQ(text.textFlags, 0);
    EXPECT_EQ(text.bounds, misc::FloatRect());
    EXPECT_EQ(text.insets[0] + text.insets[1] + text.insets[2] + text.insets[3], 0.0f);
    const ParticlePayload& particle = Record("d", 2)->PayloadAs<ParticlePayload>();
    EXPECT_EQ(particle.advanceTime, 0);
    EXPECT_EQ(particle.fixedEmitter + particle.scale, 0);
}

TEST_F(ClipsLoaderTest, EveryStoredStringCarriesItsComputedHash)
{
    LoadXml("<Clip id=\"h\"><image id=\"a\" i_id=\"img\"><sd k=\"0\"/></image>"
            "<text ft=\"f\" tx=\"hello\"/><clip clip_id=\"x\"/></Clip>");
    // A string counts when its stored hash is nonzero and equals a hash computed again over its
    // text.
    auto computed = [](const auto& s) { return s.StoredHash() != 0 && s.StoredHash() == s.ComputeHash(); };
    const ClipHeader* h = Find("h");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(computed(h->id));
    for (const ClipObjectBase* r : Records(h))
    {
        EXPECT_TRUE(computed(r->id));
        EXPECT_TRUE(computed(r->path));
    }
    EXPECT_TRUE(computed(Record("h", 0)->PayloadAs<ImagePayload>().imageId));
    EXPECT_TRUE(computed(Record("h", 0)->SoundPoints()[0].id));
    const TextPayload& text = Record("h", 1)->PayloadAs<TextPayload>();
    EXPECT_TRUE(computed(text.fontId) && computed(text.backgroundId) && computed(text.text));
    EXPECT_TRUE(computed(Record("h", 2)->PayloadAs<ClipViewPayload>().clipId));
    // The index entry too.
    const ClipIndexEntry* entry =
        reinterpret_cast<const ClipIndexEntry*>(CClipsLoader::Instance().GetBuffer() + 4);
    EXPECT_TRUE(computed(entry->id));
}

TEST_F(ClipsLoaderTest, BooleansAreTrueOnlyForTheExactText)
{
    // The booleans are true only for the exact text "true". "closed" is read as a number instead,
    // so "1" and "-3" make it true.
    const struct
    {
        const char* text;
        bool flag;
        bool closed;
    } cases[] = {{"true", true, false}, {"True", false, false}, {"TRUE", false, false},  {"1", false, true},
                 {"yes", false, false}, {"", false, false},     {"true ", false, false}, {"-3", false, true}};
    // Paths count only as direct children of the top element, so each clip is a file's top element.
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const std::string v = cases[i].text;
        // Each case gets its own file, so its path is a direct child of that file's top element.
        Write("clips/b" + std::to_string(i) + ".xml",
              "<?xml version=\"1.0\"?><Clip id=\"b" + std::to_string(i) + "\"><path closed=\"" + v +
                  "\"/><particle snap=\"" + v + "\" add_b=\"" + v + "\" vis=\"" + v + "\" fix_emit=\"" + v +
                  "\" scale=\"" + v + "\"><kp itpl=\"" + v + "\"/></particle></Clip>");
    }
    Reload();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const std::string id = "b" + std::to_string(i);
        const ClipObjectBase* path = Record(id.c_str(), 0);
        const ClipObjectBase* particle = Record(id.c_str(), 1);
        ASSERT_NE(path, nullptr) << id;
        ASSERT_NE(particle, nullptr) << id;
        EXPECT_EQ(path->kind, uint32_t(KindPath));
        EXPECT_EQ(path->PayloadAs<PathPayload>().closed, cases[i].closed) << cases[i].text;
        EXPECT_EQ(particle->snap, cases[i].flag) << cases[i].text;
        EXPECT_EQ(particle->additive, cases[i].flag) << cases[i].text;
        EXPECT_EQ(particle->visible, cases[i].flag) << cases[i].text;
        EXPECT_EQ(particle->PayloadAs<ParticlePayload>().fixedEmitter, cases[i].flag) << cases[i].text;
        EXPECT_EQ(particle->PayloadAs<ParticlePayload>().scale, cases[i].flag) << cases[i].text;
        EXPECT_EQ(particle->KeyPoints()[0].interpolate, cases[i].flag) << cases[i].text;
    }
}

TEST_F(ClipsLoaderTest, NumbersTakeTheirLeadingPartClampedToTheirType)
{
    // The attribute values hold trailing junk, values out of range, values that are not finite and
    // short or long lists.
    LoadXml("<Clip id=\"n\" x=\"1.5abc\" w=\"1e999\" h=\"inf\" y=\"nan\">"
            "<image c=\"4294967295\" flip=\"99999999999\" uflags=\"-99999999999\" p=\"3 4 5\" py=\"1 2 3\" "
            "a=\"0,5\">"
            "<kp t=\"12abc\" c=\"-1\" p=\"7\" k=\"  .25\"/></image>"
            "<image c=\"-16777216\" p=\"x 1\"/><text bnd=\"1 2 3 4 5\" ins=\"9\" bk_c=\"0\" "
            "tx_fl=\"0x10\"/></Clip>");
    const ClipHeader* h = Find("n");
    ASSERT_NE(h, nullptr);
    // "1.5abc" gives 1.5, because reading stops at the first character that does not belong to a
    // number.
    EXPECT_EQ(h->rect.x, 1.5f);
    // Numbers that are not finite as floats leave the field as it was: no infinity or NaN enters a clip.
    EXPECT_EQ(h->rect.width, 0.0f);
    EXPECT_EQ(h->rect.height, 0.0f);
    EXPECT_EQ(h->rect.y, 0.0f);
    const ClipObjectBase* a = Record("n", 0);
    // 4294967295 is held at 0x7FFFFFFF: white with alpha 127, not opaque white.
    EXPECT_EQ(a->color, Color(255, 255, 255, 127));
    // 99999999999 is held at INT_MAX and -99999999999 at INT_MIN.
    EXPECT_EQ(a->flipFlags, INT_MAX);
    EXPECT_EQ(a->userFlags, INT_MIN);
    // "3 4 5" keeps two values. The poly list "1 2 3" fills points[0] with (1, 2) and points[1]
    // with (3, 0): a missing coordinate is 0.
    EXPECT_EQ(a->pos, misc::FloatVector(3, 4));
    EXPECT_EQ(a->poly.points[0], misc::FloatVector(1, 2));
    EXPECT_EQ(a->poly.points[1], misc::FloatVector(3, 0));
    // "0,5" reads as 0, because the comma ends the number.
    EXPECT_EQ(a->angle, 0.0f);
    const ClipObjectBase::KeyPoint& kp = a->KeyPoints()[0];
    // "12abc" gives 12.
    EXPECT_EQ(kp.time, 12);
    // "-1" is a valid int, and it gives 255 on every channel.
    EXPECT_EQ(kp.color, Color(255, 255, 255, 255));
    EXPECT_EQ(kp.pos, misc::FloatVector(7, 0));
    // Leading spaces are skipped, so "  .25" gives 0.25.
    EXPECT_EQ(kp.pathDistance, 0.25f);
    const ClipObjectBase* b = Record("n", 1);
    // -16777216 is 0xFF000000 as a 32-bit int: alpha 255 and every colour channel 0.
    EXPECT_EQ(b->color, Color(0, 0, 0, 255));
    // The list "x 1" stops at "x", so the 1 is never read and the position stays (0, 0).
    EXPECT_EQ(b->pos, misc::FloatVector(0, 0));
    const TextPayload& text = Record("n", 2)->PayloadAs<TextPayload>();
    // Five numbers are given; the rect takes the first four.
    EXPECT_EQ(text.bounds, misc::FloatRect(1, 2, 3, 4));
    // A single "9" fills insets[0]; the others stay 0.
    EXPECT_EQ(text.insets[0], 9.0f);
    EXPECT_EQ(text.insets[1], 0.0f);
    EXPECT_EQ(text.backgroundColor, Color(0, 0, 0, 0));
    // "0x10" gives 0: the reading stops at the "x".
    EXPECT_EQ(text.textFlags, 0);
}

TEST_F(ClipsLoaderTest, ValuesAreReadWholeFromTheDocument)
{
    // Longer than the 1023-byte copy the values once went through.
    const std::string padded = std::string(1500, ' ') + "5 6";
    // The character reference "&#x0;" decodes to a NUL inside the id value.
    LoadXml("<Clip id=\"v\"><image p=\"" + padded + "\" id=\"cut&#x0;off\"/></Clip>");
    const ClipObjectBase* r = Record("v", 0);
    ASSERT_NE(r, nullptr);
    // The 1500 leading spaces are skipped whole, so "5 6" is still read.
    EXPECT_EQ(r->pos, misc::FloatVector(5, 6));
    // A decoded NUL ends a value, as the copy it went into did.
    EXPECT_EQ(r->id, StringA88("cut"));
}

TEST_F(ClipsLoaderTest, LongIdsAndTextsAreCutToTheirFields)
{
    const std::string id(100, 'x');
    // 54 ASCII characters and a two-byte character: the text field holds 55 bytes, so the last character
    // does not fit whole and goes.
    const std::string text = std::string(54, 'a') + "\xC3\xA9" + "z";
    LoadXml("<Clip id=\"" + id + "\"><text id=\"" + id + "\" tx=\"" + text + "\"/></Clip>");
    const ClipHeader* h = CClipsLoader::Instance().FindClip(StringA88(id.c_str()));
    ASSERT_NE(h, nullptr);
    // The 100-character id keeps 87 bytes, in the clip header and in the object alike.
    EXPECT_EQ(h->id.length(), 87u);
    const ClipObjectBase* r = Records(h)[0];
    EXPECT_EQ(r->id.length(), 87u);
    const StringA56& stored = r->PayloadAs<TextPayload>().text;
    // 54 bytes plus the two-byte character would be 56. That passes the 55-byte field, so the text
    // ends before that character, and "z" goes too.
    EXPECT_EQ(stored.str(), std::string(54, 'a'));

    // A text that fits keeps its multi-byte characters; bad UTF-8 becomes U+FFFD.
    LoadXml("<Clip id=\"t\"><text tx=\"caf\xC3\xA9 \xFF\"/></Clip>");
    // The lone \xFF is not valid UTF-8. It becomes EF BF BD, the UTF-8 form of U+FFFD.
    EXPECT_EQ(Record("t", 0)->PayloadAs<TextPayload>().text.str(), "caf\xC3\xA9 \xEF\xBF\xBD");
}

TEST_F(ClipsLoaderTest, TheTwoHundredFiftySixthPointDropsItsClipAndTheProcessGoesOn)
{
    const struct
    {
        const char* element;
        const char* owner;
        const char* message;
    } cases[] = {
        {"<kp/>", "<image id=\"o\">", "clip can't have more than 255 keypoints, aborting"},
        {"<sd/>", "<image id=\"o\">", "clip can't have more than 255 soundpoints, aborting"},
        {"<p a=\"0 0\"/>", "<path id=\"o\">", "path can't have more than 255 points, aborting"},
    };
    for (const auto& c : cases)
    {
        // The closing tag must match the owner element, which is a path or an image.
        const std::string close = std::string(c.owner).substr(0, 5) == "<path" ? "</path>" : "</image>";
        // n255 is at the limit and must load. n256 passes it and must be dropped.
        for (int n : {255, 256})
            Write("clips/n" + std::to_string(n) + ".xml", "<?xml version=\"1.0\"?><Clip id=\"n" +
                                                              std::to_string(n) + "\">" + c.owner +
                                                              Repeat(c.element, n) + close + "</Clip>");
        // "other" shows that loading goes on past the dropped clip.
        Write("clips/other.xml", "<?xml version=\"1.0\"?><Clip id=\"other\"/>");
        m_Log.Clear();
        Reload();
        ASSERT_NE(Find("n255"), nullptr) << c.element;
        EXPECT_EQ(Find("n256"), nullptr) << c.element;
        EXPECT_NE(Find("other"), nullptr) << c.element;
        const ClipObjectBase* r = Record("n255", 0);
        // Each case fills only one of the three counts, so the sum is that count: 255.
        EXPECT_EQ(r->keyPointCount + r->soundPointCount +
                      (r->kind == KindPath ? r->PayloadAs<PathPayload>().count : 0),
                  255);
        // The message is logged once, in the caption and message form of the log.
        EXPECT_EQ(m_Log.Count(std::string("caption: Message\nmessage: ClipsLoader - ") + c.message), 1u)
            << c.element;
    }
}

TEST_F(ClipsLoaderTest, ABlockPastTheWorkBufferDropsItsClip)
{
    // Six images of 255 key points and one of 4 key points and 179 sound points fill the 131072 bytes
    // exactly, terminator included; one more key point passes them.
    const std::string full = Repeat("<image>" + Repeat("<kp/>", 255) + "</image>", 6);
    // fill0 is the exact fit. fill1 has one more 72-byte key point, which makes 131144 bytes.
    for (int extra : {0, 1})
        Write("clips/fill" + std::to_string(extra) + ".xml",
              "<?xml version=\"1.0\"?><Clip id=\"fill" + std::to_string(extra) + "\">" + full + "<image>" +
                  Repeat("<kp/>", 4 + extra) + Repeat("<sd/>", 179) + "</image></Clip>");
    // "small" shows that the other clips still load.
    Write("clips/small.xml", "<?xml version=\"1.0\"?><Clip id=\"small\"><image/></Clip>");
    Reload();
    ASSERT_NE(Find("fill0"), nullptr);
    // The block that fits exactly is kept at the full limit, 131072 bytes.
    EXPECT_EQ(Find("fill0")->size, kMaxClipBlockSize);
    EXPECT_EQ(Records(Find("fill0")).size(), 7u);
    EXPECT_EQ(Find("fill1"), nullptr);
    EXPECT_NE(Find("small"), nullptr);
    EXPECT_EQ(m_Log.Count("Clip 'fill1' is larger than 131072 bytes and is dropped"), 1u);
}

TEST_F(ClipsLoaderTest, ElementsOutOfPlaceAreSkippedAndLoggedOncePerFile)
{
    // Each case must leave exactly this one record behind, with nothing added from the stray
    // element.
    const std::string good = "<image id=\"g\" p=\"1 1\"><kp t=\"5\"/><sd k=\"5\" id=\"s\"/></image>";
    const struct
    {
        const char* name;
        std::string body;
    } cases[] = {
        {"object outside a clip", "<image id=\"lost\"><kp/></image><Clip id=\"c\">" + good + "</Clip>"},
        {"key point without object", "<Clip id=\"c\"><kp t=\"9\"/>" + good + "</Clip>"},
        {"sound point without object", "<Clip id=\"c\"><sd id=\"x\"/>" + good + "</Clip>"},
        {"path point outside a path", "<Clip id=\"c\"><image id=\"g\" p=\"1 1\"><p a=\"1 1\"/><kp t=\"5\"/>"
                                      "<sd k=\"5\" id=\"s\"/></image></Clip>"},
        {"key point after sound point",
         "<Clip id=\"c\"><image id=\"g\" p=\"1 1\"><kp t=\"5\"/><sd k=\"5\" id=\"s\"/>"
         "<kp t=\"7\"/></image></Clip>"},
        {"object inside an object",
         "<Clip id=\"c\"><image id=\"g\" p=\"1 1\"><clip id=\"inner\"><kp t=\"9\"/></clip>"
         "<kp t=\"5\"/><sd k=\"5\" id=\"s\"/></image></Clip>"},
        {"point inside a point", "<Clip id=\"c\"><image id=\"g\" p=\"1 1\"><kp t=\"5\"><kp t=\"6\"/></kp>"
                                 "<sd k=\"5\" id=\"s\"/></image></Clip>"},
        {"clip inside a clip", "<Clip id=\"c\">" + good + "<Clip id=\"inner\"><image/></Clip></Clip>"},
    };
    for (const auto& c : cases)
    {
        m_Log.Clear();
        LoadXml(c.body);
        const std::vector<const ClipObjectBase*> records = Records(Find("c"));
        ASSERT_EQ(records.size(), 1u) << c.name;
        const ClipObjectBase* r = records[0];
        EXPECT_EQ(r->id, StringA88("g")) << c.name;
        EXPECT_EQ(r->pos, misc::FloatVector(1, 1)) << c.name;
        ASSERT_EQ(r->keyPointCount, 1) << c.name;
        EXPECT_EQ(r->KeyPoints()[0].time, 5) << c.name;
        ASSERT_EQ(r->soundPointCount, 1) << c.name;
        EXPECT_EQ(r->SoundPoints()[0].id, StringA88("s")) << c.name;
        // 276 + 96 image payload + one 72-byte key point + one 100-byte sound point = 544.
        EXPECT_EQ(r->size, 276u + 96 + 72 + 100) << c.name;
        // A nested "inner" is never registered as a clip.
        EXPECT_EQ(Find("inner"), nullptr) << c.name;
        // Each document logs one line, whatever the number of elements skipped in it.
        EXPECT_EQ(m_Log.Count("out of place"), 1u) << c.name;
    }
    // Twice in one document still makes one line.
    m_Log.Clear();
    // Two stray key points and a sound point outside any object still give one line.
    LoadXml("<kp/><kp/><Clip id=\"c\"><sd/></Clip>");
    EXPECT_EQ(m_Log.Count("out of place"), 1u);
}

TEST_F(ClipsLoaderTest, PathsArePathsOnlyAsDirectChildrenOfTheTopElement)
{
    // Here the path is a direct child of the file's top element "Clip", so it is read as a path
    // with points.
    Write("clips/top.xml",
          "<?xml version=\"1.0\"?><Clip id=\"top\"><path id=\"p\" closed=\"1\">"
          "<p a=\"0 0\" p1=\"0.1 0\" p2=\"0 0.1\"/><p a=\"1 1\"/><kp t=\"3\"/></path></Clip>");
    // Here the top element is "all". The path below "Clip" is not taken, and only the image is
    // recorded.
    Write("clips/deep.xml",
          "<?xml version=\"1.0\"?><all><Clip id=\"deep\"><path id=\"p\"><p a=\"0 0\"/></path>"
          "<image id=\"i\"/></Clip></all>");
    Reload();
    const ClipObjectBase* path = Record("top", 0);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->kind, uint32_t(KindPath));
    const PathPayload& payload = path->PayloadAs<PathPayload>();
    EXPECT_EQ(payload.closed, 1);
    ASSERT_EQ(payload.count, 2);
    EXPECT_EQ(payload.Points()[0].p1, misc::FloatVector(0.1f, 0));
    EXPECT_EQ(payload.Points()[0].p2, misc::FloatVector(0, 0.1f));
    EXPECT_EQ(payload.Points()[1].a, misc::FloatVector(1, 1));
    // The size is the 276-byte base, a 4-byte path payload head, 24 bytes for each of the two
    // points and one 72-byte key point.
    EXPECT_EQ(path->size, 276u + 4 + 48 + 72);
    EXPECT_EQ(path->KeyPoints()[0].time, 3);

    const std::vector<const ClipObjectBase*> deep = Records(Find("deep"));
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(deep[0]->kind, uint32_t(KindImage));
}

TEST_F(ClipsLoaderTest, FilesAreReadInOrderAndTheLastDuplicateWins)
{
    // b.xml is written before a.xml. The result below shows that b.xml's "dup" (w 2) wins over
    // a.xml's (w 1), so files are read in name order.
    Write("clips/b.xml", "<?xml version=\"1.0\"?><Clip id=\"dup\" w=\"2\"/><Clip id=\"b\"/>");
    // Within one file the later "a" (w 5) replaces the earlier one.
    Write("clips/a.xml",
          "<?xml version=\"1.0\"?><Clip id=\"dup\" w=\"1\"/><Clip id=\"a\"/><Clip id=\"a\" w=\"5\"/>");
    // "groups.xml" is passed over: no "group" clip and no load line.
    Write("clips/groups.xml", "<?xml version=\"1.0\"?><Clip id=\"group\"/>");
    Reload();
    // The three distinct ids are "dup", "a" and "b".
    EXPECT_EQ(CClipsLoader::Instance().GetClipCount(), 3u);
    ASSERT_NE(Find("dup"), nullptr);
    EXPECT_EQ(Find("dup")->rect.width, 2.0f);
    EXPECT_EQ(Find("a")->rect.width, 5.0f);
    EXPECT_EQ(Find("group"), nullptr);
    EXPECT_EQ(m_Log.Count("Found 3 clips"), 1u);
    EXPECT_EQ(m_Log.Count("Loaded clip: 'clips/groups.xml'"), 0u);
    EXPECT_EQ(m_Log.Count("Clips loaded"), 1u);

    // With "properties/clips.xml" the folder is not read at all.
    Write("properties/clips.xml", ClipsXml("<Clip id=\"main\"/>"));
    // The folder's files remain, but the registry now holds only "main".
    Reload();
    EXPECT_EQ(CClipsLoader::Instance().GetClipCount(), 1u);
    EXPECT_NE(Find("main"), nullptr);
    EXPECT_EQ(Find("a"), nullptr);
}

TEST_F(ClipsLoaderTest, IdsCompareExactly)
{
    // Element names must match exactly. Only "Clip" makes a clip and only "image" makes an object.
    LoadXml("<Clip id=\"Intro\"/><clip id=\"lower\"/><CLIP id=\"upper\"/><Clip "
            "id=\"x\"><Image/><IMAGE/><image/></Clip>");
    EXPECT_NE(Find("Intro"), nullptr);
    EXPECT_EQ(Find("intro"), nullptr);
    EXPECT_EQ(Find("lower"), nullptr);
    EXPECT_EQ(Find("upper"), nullptr);
    // "Image" and "IMAGE" make no records.
    EXPECT_EQ(Records(Find("x")).size(), 1u);
}

TEST_F(ClipsLoaderTest, LookupsFindEveryClipAndNothingElse)
{
    // Nothing at all: a registry of no clips answers every lookup with null.
    Reload();
    // With no source at all, the buffer is just the 4-byte clip count.
    EXPECT_EQ(CClipsLoader::Instance().GetSize(), 4u);
    EXPECT_EQ(Find(""), nullptr);
    EXPECT_EQ(Find("any"), nullptr);
    EXPECT_EQ(m_Log.Count("Can't load clip: 'properties/clips.xml'"), 1u);

    LoadXml("<Clip id=\"m\"/>");
    EXPECT_NE(Find("m"), nullptr);
    EXPECT_EQ(Find("a"), nullptr);
    EXPECT_EQ(Find("z"), nullptr);

    std::string body;
    // Since 7 and 40 share no factor, i * 7 % 40 visits each of 0..39 once, out of order. The
    // index must then be built sorted, not in file order.
    for (int i = 0; i < 40; ++i) body += "<Clip id=\"c" + std::to_string(i * 7 % 40) + "\"/>";
    LoadXml(body);
    for (int i = 0; i < 40; ++i)
    {
        const std::string id = "c" + std::to_string(i);
        const ClipHeader* h = Find(id.c_str());
        ASSERT_NE(h, nullptr) << id;
        EXPECT_EQ(h->id, StringA88(id.c_str()));
    }
    // Near misses: empty, a prefix, one past the range, a different letter and a trailing space.
    for (const char* missing : {"", "a", "c", "c40", "d", "c1 "})
        EXPECT_EQ(Find(missing), nullptr) << missing;
}

TEST_F(ClipsLoaderTest, TruncatedDocumentsKeepTheirCompleteClips)
{
    const std::string whole =
        ClipsXml("<Clip id=\"first\"><image/></Clip><Clip id=\"second\"><image><kp/></image></Clip>");
    // The cut comes right after "<kp". The first clip is complete and the second is not.
    Write("properties/clips.xml", whole.substr(0, whole.find("<kp") + 3));
    m_Log.Clear();
    Reload();
    EXPECT_NE(Find("first"), nullptr);
    EXPECT_EQ(Find("second"), nullptr);
    // A failed parse is reported as such, naming the file, never as loaded.
    EXPECT_EQ(m_Log.Count("Can't parse clip: 'properties/clips.xml'"), 1u);
    EXPECT_EQ(m_Log.Count("Loaded clip"), 0u);
    // The whole document parses and is logged as loaded.
    Write("properties/clips.xml", whole);
    m_Log.Clear();
    Reload();
    EXPECT_EQ(m_Log.Count("Loaded clip: 'properties/clips.xml'"), 1u);
    EXPECT_EQ(m_Log.Count("Can't parse clip"), 0u);
}

TEST_F(ClipsLoaderTest, ASecondLoadKeepsTheBufferEarlierClipsPointInto)
{
    LoadXml("<Clip id=\"c\" w=\"10\" h=\"10\"><image id=\"i\"><kp t=\"0\" p=\"1 2\"/></image></Clip>");
    CClip clip;
    ASSERT_TRUE(clip.Load("c"));
    // The second load replaces the registry while the clip still refers to records from the first
    // one.
    LoadXml("<Clip id=\"other\"/>");
    // The old clip's records are still readable (the sanitizers would see a freed buffer).
    EXPECT_EQ(clip.GetId(), StringA88("c"));
    ASSERT_EQ(clip.GetObjects().size(), 1u);
    EXPECT_EQ(clip.GetObjects()[0]->GetId(), StringA88("i"));
    EXPECT_EQ(clip.GetObjects()[0]->GetKeyPoints()[0].pos, misc::FloatVector(1, 2));
    // "c" is not in the new registry, so a fresh load of it fails.
    EXPECT_FALSE(clip.Load("c"));
}

} // namespace
} // namespace ko::anim_test
