// The particle declarations: templates from "properties/particle.xml" or the folder form, their defaults
// and attributes, and the cache written from them and checked before it is trusted.
#include "anim/particles/ParticlesLoader.h"
#include "anim/particles/ParticleSystem.h"

#include "core/files/GamePack.h"
#include "core/files/GamePackWriter.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <filesystem>
#include <functional>

namespace ko::graphics
{
namespace
{

using ko::test::ReadWholeFile;

// Wraps a declaration body in an XML header and a closing newline; the body may hold zero bytes,
// because std::string concatenation keeps them (the "s" literals at 486 rely on this).
std::string Xml(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n" + body + "\n";
}

// Each test runs in its own temporary folder, which is also the current directory, so relative
// paths such as "properties/particle.xml" resolve inside it, and the loader's log lines are
// captured for counting.
class ParticlesLoaderTest : public ::testing::Test
{
protected:
    // cwd is built from folder.Path(), so folder must be declared before cwd (68 before 69);
    // members are constructed in declaration order, and swapping them would read the path of an
    // unbuilt folder.
    ParticlesLoaderTest() : cwd(folder.Path()) {}

    // The loader and the game pack outlive a single test; resetting them before and after each
    // test keeps one test's templates, pack or cache state out of the next.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        CParticlesLoader::ResetForTests();
        core::CGamePack::ResetForTests();
    }

    // Resets the game pack before every load because tests write a new game.pack between loads
    // (437). The loader is the same instance each time, so a reference taken from an earlier Load
    // sees the new contents (373 then 384).
    CParticlesLoader& Load()
    {
        core::CGamePack::ResetForTests();
        CParticlesLoader& loader = CParticlesLoader::Instance();
        EXPECT_TRUE(loader.Load());
        return loader;
    }

    // Writes one declaration file, loads it and expects exactly one template. When there is none,
    // it returns a static default template, so callers can still read fields after the EXPECT has
    // failed. The reference stays meaningful only until the next Load.
    const ParticleTemplate& Only(const std::string& particleXml)
    {
        folder.Write("properties/particle.xml", Xml(particleXml));
        CParticlesLoader& loader = Load();
        EXPECT_EQ(loader.GetCount(), 1u);
        static ParticleTemplate none;
        return loader.GetCount() ? loader.GetTemplates()[0] : none;
    }

    // Copies the template array as raw bytes, count * sizeof(ParticleTemplate). Comparing this
    // with the cache file shows that the cache is the in-memory records written byte for byte, at
    // 384 bytes each (376).
    std::string Records() const
    {
        const CParticlesLoader& loader = CParticlesLoader::Instance();
        return std::string(reinterpret_cast<const char*>(loader.GetTemplates()),
                           loader.GetCount() * sizeof(ParticleTemplate));
    }

    ko::test::TempFolder folder;
    ko::test::ScopedCurrentDir cwd;
    ko::test::LogCapture log;
};

// A bare element gives an empty id and texture, white colours and zero motion; reserved alone
// starts at 0.0001 rather than 0.
TEST_F(ParticlesLoaderTest, AnElementWithoutAttributesHoldsTheDefaults)
{
    const ParticleTemplate& t = Only("<particle/>");
    EXPECT_TRUE(t.id.empty());
    EXPECT_TRUE(t.textureId.empty());
    EXPECT_EQ(t.reserved, 0.0001f);
    EXPECT_EQ(t.emission, 0.0f);
    EXPECT_EQ(t.maxParticles, 0);
    EXPECT_EQ(t.flags, 0);
    EXPECT_EQ(t.position, misc::FloatVector(0, 0));
    EXPECT_EQ(t.windVector, misc::FloatVector(0, 0));
    for (const Color* c : {&t.startColor, &t.midColor, &t.endColor, &t.colorVariation, &t.baseColorVariation})
        EXPECT_EQ(*c, Color(255, 255, 255, 255));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t.spin[i] + t.size[i], 0.0f);
}

// Each attribute name maps to one field; the values are chosen so that no two fields share a
// value, and a value landing in the wrong field would show.
TEST_F(ParticlesLoaderTest, EveryAttributeFillsItsField)
{
    const ParticleTemplate& t = Only(
        "<particle id=\"smoke\" pos=\"1.5 -2\" direction=\"0.25\" spread=\"0.5\" start_speed_max=\"10\" "
        "start_speed_min=\"5\" rad_acc_max=\"3\" rad_acc_min=\"-3\" tang_acc_max=\"4\" tang_acc_min=\"-4\" "
        "grav_max=\"20\" grav_min=\"10\" wind_max=\"7\" wind_min=\"6\" life_time_max=\"2000\" "
        "life_time_min=\"1000\" max_life_particles=\"100\" emission=\"12.5\" system_life_time=\"500\" "
        "flags=\"2048\" wind_direction=\"1.5\" emiter_type=\"1\" emiter_size=\"100 50\" "
        "emiter_angle=\"0.75\" "
        "spin=\"1 2 3 0.5 0.25\" size=\"1 2 0 0.1 0.2\" start_color=\"-1\" mid_color=\"-16777216\" "
        "end_color=\"16711680\" var_color=\"0\" base_var_color=\"4294967295\" tex_id=\"spark\"/>");
    EXPECT_STREQ(t.id.c_str(), "smoke");
    EXPECT_EQ(t.position, misc::FloatVector(1.5f, -2.0f));
    EXPECT_EQ(t.direction, 0.25f);
    EXPECT_EQ(t.spread, 0.5f);
    EXPECT_EQ(t.speedMax, 10.0f);
    EXPECT_EQ(t.speedMin, 5.0f);
    EXPECT_EQ(t.radialMax, 3.0f);
    EXPECT_EQ(t.radialMin, -3.0f);
    EXPECT_EQ(t.tangentialMax, 4.0f);
    EXPECT_EQ(t.tangentialMin, -4.0f);
    EXPECT_EQ(t.gravityMax, 20.0f);
    EXPECT_EQ(t.gravityMin, 10.0f);
    EXPECT_EQ(t.windMax, 7.0f);
    EXPECT_EQ(t.windMin, 6.0f);
    EXPECT_EQ(t.lifeMax, 2000.0f);
    EXPECT_EQ(t.lifeMin, 1000.0f);
    EXPECT_EQ(t.maxParticles, 100);
    EXPECT_EQ(t.emission, 12.5f);
    EXPECT_EQ(t.systemLife, 500.0f);
    EXPECT_EQ(t.flags, 2048);
    EXPECT_EQ(t.windDirection, 1.5f);
    EXPECT_EQ(t.emitterType, 1);
    EXPECT_EQ(t.emitterSize, misc::FloatVector(100, 50));
    EXPECT_EQ(t.emitterAngle, 0.75f);
    const float spin[5] = {1, 2, 3, 0.5f, 0.25f}, size[5] = {1, 2, 0, 0.1f, 0.2f};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(t.spin[i], spin[i]);
        EXPECT_EQ(t.size[i], size[i]);
    }
    // Colours are packed 0xAARRGGBB values in decimal.
    EXPECT_EQ(t.startColor, Color(255, 255, 255, 255));
    // -16777216 is 0xFF000000: alpha 255 with no colour, hence Color(0, 0, 0, 255).
    EXPECT_EQ(t.midColor, Color(0, 0, 0, 255));
    // 16711680 is 0x00FF0000: red 255 and alpha 0.
    EXPECT_EQ(t.endColor, Color(255, 0, 0, 0));
    EXPECT_EQ(t.colorVariation, Color(0, 0, 0, 0));
    // Past the int range the value is held at 0x7FFFFFFF.
    EXPECT_EQ(t.baseColorVariation, Color(255, 255, 255, 127));
    EXPECT_STREQ(t.textureId.c_str(), "spark");
    EXPECT_EQ(t.windVector, misc::FloatVector(0, 0)); // filled only when a system loads it
}

TEST_F(ParticlesLoaderTest, NumbersAreReadLikeTheDataMeansThem)
{
    struct Case
    {
        std::string attributes;
        float emission;
        int flags;
        misc::FloatVector size;
    };
    // 300 leading zeros make each value longer than any small fixed read buffer, while still
    // meaning 1.5, 2 and 3.
    const std::string zeros(300, '0');
    // Worked cases: " 2.5x" skips the space and stops at x, giving 2.5; "12abc" gives 12; "-"
    // gives 0. 99999999999 is held at INT_MAX and -99999999999 at INT_MIN. "1e39 2" loses its
    // first component to 0 and keeps the 2; "  -3e1\t4." gives -30 and 4.
    const Case cases[] = {
        {"emission=\" 2.5x\" flags=\"12abc\"", 2.5f, 12, {0, 0}},
        {"emission=\"abc\" flags=\"-\"", 0, 0, {0, 0}},
        // Values that are not finite as floats give 0.
        {"emission=\"inf\" flags=\"99999999999\"", 0, 0x7FFFFFFF, {0, 0}},
        {"emission=\"nan\" flags=\"-99999999999\"", 0, int(0x80000000u), {0, 0}},
        {"emission=\"1e999\"", 0, 0, {0, 0}},
        {"emission=\"-1e39\" emiter_size=\"1e39 2\"", 0, 0, {0, 2}},
        {"emission=\"1e-999\" emiter_size=\"2 1e-999\"", 0, 0, {2, 0}},
        // A vector stops at the first text that is not a number; the rest keeps its default.
        {"emiter_size=\"3\"", 0, 0, {3, 0}},
        {"emiter_size=\"3 ,4\"", 0, 0, {3, 0}},
        {"emiter_size=\"  -3e1\t4.\"", 0, 0, {-30, 4}},
        // Values longer than any fixed buffer are read whole.
        {"emission=\"" + zeros + "1.5\" emiter_size=\"" + zeros + "2 " + zeros + "3\"", 1.5f, 0, {2, 3}},
    };
    // Each case rewrites the file and reloads through Only, so no case sees another's template.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        const ParticleTemplate& t = Only("<particle " + c.attributes + "/>");
        EXPECT_EQ(t.emission, c.emission);
        EXPECT_EQ(t.flags, c.flags);
        EXPECT_EQ(t.emitterSize, c.size);
    }
}

// A damaged value is logged with the file, the particle id and the attribute; loading the same id
// again adds no second line.
TEST_F(ParticlesLoaderTest, AValueDamagedToTextIsSaidWithItsFileOnceForItsPlace)
{
    struct Case
    {
        std::string attribute;
        std::string said; // after the place; empty: nothing said
    };
    const Case cases[] = {
        {"direction=\"abc\"", "direction=\"abc\" is no finite number; 0 is used"},
        {"pos=\"x 2\"", "pos=\"x 2\" is no finite number; 0 0 is used"},
        {"flags=\"-\"", "flags=\"-\" is no finite number; 0 is used"},
        {"start_color=\"red\"", "start_color=\"red\" is no finite number; 0 is used"},
        {"wind_max=\"1e999\"", "wind_max=\"1e999\" is no finite number; 0 is used"},
        // A value held in a range says its range.
        {"emission=\"abc\"", "emission=\"abc\" is not within 0..512000; 0 is used"},
        // Numbers with text after them, and vectors shorter than their field, are read as the data means
        // them.
        {"direction=\"1.5deg\" pos=\"3\" flags=\"12abc\" start_color=\"-1\"", ""},
    };
    // The counter gives every case a fresh id, so the once-per-place rule cannot hide a later
    // case's line.
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        // A place of its own for each case: a place is said once a start.
        const std::string id = "p" + std::to_string(index++);
        log.Clear();
        // The first load of this id should log at most one line.
        Only("<particle id=\"" + id + "\" " + c.attribute + "/>");
        // Read again, as a second load of the start: still one line.
        Only("<particle id=\"" + id + "\" " + c.attribute + "/>");
        // Counting "[particle]" also catches lines other than the expected one.
        EXPECT_EQ(log.Count("[particle]"), c.said.empty() ? 0u : 1u);
        if (!c.said.empty())
        {
            // The full line is the file, then particle and the quoted id, then the attribute as
            // written, then the case's text.
            EXPECT_EQ(log.Count("properties/particle.xml: particle \"" + id + "\" " + c.said), 1u);
        }
    }
}

// Names are case-sensitive and must match whole: ID, Emission, emissio, emission2 and flag are all
// ignored, so only id="exact" takes effect and emission and flags keep their defaults.
TEST_F(ParticlesLoaderTest, NamesMatchWholeAndExactly)
{
    const ParticleTemplate& t =
        Only("<particle ID=\"upper\" emissio=\"1\" emission2=\"2\" Emission=\"3\" id=\"exact\" flag=\"4\"/>");
    EXPECT_STREQ(t.id.c_str(), "exact");
    EXPECT_EQ(t.emission, 0.0f);
    EXPECT_EQ(t.flags, 0);
}

// The root's attributes form no template, and neither does group, yet the particle nested in group
// does. The child inside a adds no template and does not overwrite a's emission. The capitalised
// Particle is not matched. The results come out sorted, so a precedes b.
TEST_F(ParticlesLoaderTest, TemplatesStartAtAnyDepthAndEndAtTheNextElement)
{
    folder.Write("properties/particle.xml",
                 Xml("<particles flags=\"1\">"
                     "  <group id=\"ignored\"><particle id=\"b\" emission=\"2\"/></group>"
                     "  <particle id=\"a\" emission=\"1\"><child emission=\"9\" id=\"child\"/></particle>"
                     "  <Particle id=\"c\"/>"
                     "</particles>"));
    CParticlesLoader& loader = Load();
    ASSERT_EQ(loader.GetCount(), 2u);
    EXPECT_STREQ(loader.GetTemplates()[0].id.c_str(), "a");
    EXPECT_EQ(loader.GetTemplates()[0].emission, 1.0f);
    EXPECT_STREQ(loader.GetTemplates()[1].id.c_str(), "b");
    EXPECT_EQ(loader.GetTemplates()[1].emission, 2.0f);
    // Ids on elements that are not templates cannot be looked up.
    EXPECT_EQ(loader.FindParticle(StringA88("child")), nullptr);
    EXPECT_EQ(loader.FindParticle(StringA88("ignored")), nullptr);
}

// Templates are sorted by unsigned byte comparison of their ids, and every id is found at its
// sorted index.
TEST_F(ParticlesLoaderTest, LookupsFindEveryIdOfTheSortedList)
{
    folder.Write("properties/particle.xml",
                 Xml("<p><particle id=\"sparks\"/><particle id=\"Dust\"/><particle id=\"dust\"/>"
                     "<particle id=\"a\"/><particle id=\"\xC3\xA9t\xC3\xA9\"/></p>"));
    CParticlesLoader& loader = Load();
    ASSERT_EQ(loader.GetCount(), 5u);
    // Byte order, unsigned: upper case first, UTF-8 past ASCII last.
    const char* order[] = {"Dust", "a", "dust", "sparks", "\xC3\xA9t\xC3\xA9"};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_STREQ(loader.GetTemplates()[i].id.c_str(), order[i]);
        // FindParticle returns a pointer into the same array GetTemplates exposes, not a copy.
        EXPECT_EQ(loader.FindParticle(StringA88(order[i])), &loader.GetTemplates()[i]);
    }
    // A prefix of an id, an id past the last one, and an id that none declares all give null.
    EXPECT_EQ(loader.FindParticle(StringA88("dus")), nullptr);
    EXPECT_EQ(loader.FindParticle(StringA88("zzz")), nullptr);
    EXPECT_EQ(loader.FindParticle(StringA88("")), nullptr);
}

// With no properties/particle.xml, every .xml in properties/particles is read; c.txt is skipped.
// Templates from all the files are merged and sorted by id, whatever the order the files were
// written in.
TEST_F(ParticlesLoaderTest, WithoutTheFileEveryXmlOfTheFolderIsRead)
{
    folder.Write("properties/particles/b.xml", Xml("<particle id=\"from_b\"/>"));
    folder.Write("properties/particles/a.xml",
                 Xml("<x><particle id=\"z_from_a\"/><particle id=\"a2\"/></x>"));
    folder.Write("properties/particles/c.txt", Xml("<particle id=\"not_xml\"/>"));
    CParticlesLoader& loader = Load();
    ASSERT_EQ(loader.GetCount(), 3u);
    EXPECT_STREQ(loader.GetTemplates()[0].id.c_str(), "a2");
    EXPECT_STREQ(loader.GetTemplates()[1].id.c_str(), "from_b");
    EXPECT_STREQ(loader.GetTemplates()[2].id.c_str(), "z_from_a");
    // IsOwned is true when the templates were built from XML and false when they came from a cache
    // (385).
    EXPECT_TRUE(loader.IsOwned());

    // The single file wins over the folder.
    folder.Write("properties/particle.xml", Xml("<particle id=\"single\"/>"));
    Load();
    ASSERT_EQ(loader.GetCount(), 1u);
    EXPECT_STREQ(loader.GetTemplates()[0].id.c_str(), "single");
}

// With no file, no folder and no cache, the load still succeeds, with zero templates.
TEST_F(ParticlesLoaderTest, NoDeclarationsLoadAsAnEmptyList)
{
    CParticlesLoader& loader = Load();
    EXPECT_EQ(loader.GetCount(), 0u);
    EXPECT_EQ(loader.FindParticle(StringA88("any")), nullptr);
}

// What an id without a template is said with: the file the templates came from, the files looked for,
// or the one that could not be read whole (said as it loads, its templates before the damage kept).
TEST_F(ParticlesLoaderTest, AMissingIdIsSaidWithTheFileItWasLookedForIn)
{
    namespace fs = std::filesystem;
    // Each case builds one layout of declaration files, then gives the reason a lookup miss
    // reports, the one load line expected (if any) and how many templates survive.
    struct Case
    {
        const char* name;
        std::function<void()> make;
        const char* reason;
        const char* loadLine; // said as the file loads; null: nothing
        uint32_t count;
    } cases[] = {
        {"nothing", [] {},
         "there is no properties/particle.xml, properties/particles.bindump or "
         "properties/particles/*.xml",
         nullptr, 0},
        {"the file", [this] { folder.Write("properties/particle.xml", Xml("<p><particle id=\"a\"/></p>")); },
         "properties/particle.xml does not declare it", nullptr, 1},
        {"the file empty", [this] { folder.Write("properties/particle.xml", ""); },
         "properties/particle.xml cannot be read whole",
         "[particle][3]: properties/particle.xml cannot be read: it is empty or no file", 0},
        {"a folder in its place", [this] { fs::create_directories(folder / "properties/particle.xml/x"); },
         "properties/particle.xml cannot be read whole",
         "[particle][3]: properties/particle.xml cannot be read: it is empty or no file", 0},
        {"the file cut between two templates",
         [this] { folder.Write("properties/particle.xml", Xml("<p><particle id=\"a\"/>")); },
         "properties/particle.xml cannot be read whole",
         "[particle][3]: properties/particle.xml cannot be read to its end", 1},
        {"the file cut inside a template",
         [this] { folder.Write("properties/particle.xml", Xml("<p><particle id=\"a\"/><particle id=\"b")); },
         "properties/particle.xml cannot be read whole",
         "[particle][3]: properties/particle.xml cannot be read to its end", 2}, // and b's, with no id
        {"the folder", [this] { folder.Write("properties/particles/a.xml", Xml("<particle id=\"a\"/>")); },
         "no properties/particles/*.xml declares it", nullptr, 1},
        {"the folder with a file cut",
         [this]
         {
             folder.Write("properties/particles/a.xml", Xml("<particle id=\"a\"/>"));
             // b.xml lacks its closing </p>, so the reason names b.xml itself rather than the
             // folder, while a's and b's templates are both kept.
             folder.Write("properties/particles/b.xml", Xml("<p><particle id=\"b\"/>"));
         },
         "properties/particles/b.xml cannot be read whole",
         "[particle][3]: properties/particles/b.xml cannot be read to its end", 2},
        {"the cache",
         [this]
         {
             folder.Write("properties/particle.xml", Xml("<p><particle id=\"a\"/></p>"));
             // Writes the cache from the XML and leaves the XML in place; the next load takes the
             // cache, so the reason names the bindump.
             Load().SaveBindump();
         },
         "properties/particles.bindump does not declare it", nullptr, 1},
    };
    // properties is removed before each case so that no earlier case's files, folder or cache
    // remain.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder / "properties");
        c.make();
        // Cleared after make, because the cache case loads inside make, and only the measured
        // load's lines should count.
        log.Clear();
        CParticlesLoader& loader = Load();
        EXPECT_EQ(loader.GetCount(), c.count);
        EXPECT_EQ(loader.GetMissReason(), c.reason);
        EXPECT_EQ(log.Count("[particle]"), c.loadLine ? 1u : 0u);
        if (c.loadLine)
        {
            EXPECT_EQ(log.Count(c.loadLine), 1u);
        }
    }
}

// ---- Cache ------------------------------------------------------------------------------------------

class ParticlesCacheTest : public ParticlesLoaderTest
{
protected:
    // Three templates declared out of id order (c, a, b), two with texture ids, so sorting and
    // both string fields end up in the cache.
    void WriteXml()
    {
        folder.Write(
            "properties/particle.xml",
            Xml("<p><particle id=\"c\" emission=\"3\" tex_id=\"t3\"/><particle id=\"a\" emission=\"1\"/>"
                "<particle id=\"b\" emission=\"2\" tex_id=\"t2\" start_color=\"255\"/></p>"));
    }
    // Converts the path to a string with a forward slash, the name the loader must write (380).
    std::string CachePath() const { return folder / "properties/particles.bindump"; }
};

TEST_F(ParticlesCacheTest, TheCacheIsWrittenAndReadBackByteForByte)
{
    WriteXml();
    CParticlesLoader& loader = Load();
    ASSERT_TRUE(loader.IsOwned());
    const std::string built = Records();
    // Three templates at 384 bytes each.
    ASSERT_EQ(built.size(), 3 * 384u);
    ASSERT_TRUE(loader.SaveBindump());
    EXPECT_EQ(ReadWholeFile(CachePath()), built);
    // Not in a file named with a backslash.
    EXPECT_FALSE(std::filesystem::exists(folder / "properties\\particles.bindump"));

    // The cache wins over the XML from now on, and is not written back.
    folder.Write("properties/particle.xml", Xml("<particle id=\"changed\"/>"));
    Load();
    // The second load takes the cache even though the XML now declares "changed", so the records
    // still match the first build.
    EXPECT_FALSE(loader.IsOwned());
    EXPECT_EQ(Records(), built);
    ASSERT_NE(loader.FindParticle(StringA88("b")), nullptr);
    EXPECT_EQ(loader.FindParticle(StringA88("b"))->emission, 2.0f);
    EXPECT_STREQ(loader.FindParticle(StringA88("b"))->textureId.c_str(), "t2");
    // Templates taken from a cache are not saved back; SaveBindump reports false.
    EXPECT_FALSE(loader.SaveBindump());
    EXPECT_EQ(log.Count("damaged"), 0u);
}

// Only the properties folder exists, so the cache can be created; zero templates give a
// zero-length file, which then reads as a valid empty cache.
TEST_F(ParticlesCacheTest, AnEmptyListIsAnEmptyCache)
{
    std::filesystem::create_directories(folder / "properties");
    CParticlesLoader& loader = Load();
    ASSERT_TRUE(loader.SaveBindump());
    EXPECT_EQ(ReadWholeFile(CachePath()), "");
}

TEST_F(ParticlesCacheTest, AFailedWriteReportsFalseAndLeavesWhatWasThere)
{
    WriteXml();
    CParticlesLoader& loader = Load();
    // A folder in the cache's place cannot be replaced by the written file.
    folder.Write("properties/particles.bindump/keep", "kept");
    EXPECT_FALSE(loader.SaveBindump());
    EXPECT_EQ(ReadWholeFile(folder / "properties/particles.bindump/keep"), "kept");
    EXPECT_EQ(log.Count("cannot write properties/particles.bindump"), 1u);
    // Nothing is left behind beside it.
    size_t files = 0;
    // Counts regular files only; particle.xml must be the single one, so the failed write leaves
    // no other file in properties.
    for (const auto& entry : std::filesystem::directory_iterator(folder / "properties"))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u); // particle.xml
}

TEST_F(ParticlesCacheTest, ACacheInTheGamePackIsUsedWhereverItLies)
{
    WriteXml();
    // The cache is built from the XML, then both loose files are removed, so only the pack can
    // supply templates.
    ASSERT_TRUE(Load().SaveBindump());
    const std::string cache = ReadWholeFile(CachePath());
    std::filesystem::remove(CachePath());
    std::filesystem::remove(folder / "properties/particle.xml");
    std::vector<uint8_t> pack;
    ASSERT_TRUE(core::BuildGamePack({{"properties/particles.bindump", {cache.begin(), cache.end()}}}, pack));
    // Moved one byte on, the records' floats no longer lie on their natural bounds.
    uint32_t offset;
    // The word read here is used as the start of the cache's bytes inside the pack.
    std::memcpy(&offset, &pack[12 + 124], 4);
    std::vector<uint8_t> shifted = pack;
    // A zero byte inserted ahead of the cache shifts its bytes one place on; that word is raised
    // by one and the word at 8 is set to the new total size to match.
    shifted.insert(shifted.begin() + offset - 4, 0);
    const uint32_t moved = offset + 1, total = uint32_t(shifted.size());
    std::memcpy(&shifted[12 + 124], &moved, 4);
    std::memcpy(&shifted[8], &total, 4);
    // The same records must load from both the original pack and the shifted one.
    for (const auto& bytes : {pack, shifted})
    {
        folder.WriteBytes("game.pack", bytes);
        CParticlesLoader& loader = Load();
        // Records read from a pack count as not owned, as records from a loose cache do.
        EXPECT_FALSE(loader.IsOwned());
        EXPECT_EQ(Records(), cache);
        ASSERT_NE(loader.FindParticle(StringA88("c")), nullptr);
        EXPECT_EQ(loader.FindParticle(StringA88("c"))->emission, 3.0f);
    }
}

// A named edit to a good cache's bytes; a plain function pointer, so only lambdas without captures
// fit.
struct Damage
{
    const char* name;
    void (*apply)(std::string& bytes);
};

// Writes v in the machine's byte order; at + 2 must not pass the string's size, as operator[] does
// no bounds check.
void PutU16(std::string& b, size_t at, uint16_t v)
{
    std::memcpy(&b[at], &v, 2);
}

// A cache whose strings carry no computed hash (0) is whole: shipped without the XML, every template
// loads and is found.
TEST_F(ParticlesCacheTest, HashesNeverComputedAreAccepted)
{
    WriteXml();
    ASSERT_TRUE(Load().SaveBindump());
    std::string bytes = ReadWholeFile(CachePath());
    // For each of the three 384-byte records, zeroes the hash of the id (at +4) and of the texture
    // id (at 288 + 4).
    for (size_t record = 0; record < 3; ++record)
    {
        PutU16(bytes, record * 384 + 4, 0);
        PutU16(bytes, record * 384 + 288 + 4, 0);
    }
    // With the XML gone, a refused cache would leave no templates, so three found proves the cache
    // was accepted.
    std::filesystem::remove(folder / "properties/particle.xml");
    folder.Write("properties/particles.bindump", bytes);
    CParticlesLoader& loader = Load();
    EXPECT_EQ(log.Count("damaged"), 0u);
    EXPECT_FALSE(loader.IsOwned());
    ASSERT_EQ(loader.GetCount(), 3u);
    for (const char* id : {"a", "b", "c"}) EXPECT_NE(loader.FindParticle(StringA88(id)), nullptr) << id;
    EXPECT_STREQ(loader.FindParticle(StringA88("c"))->textureId.c_str(), "t3");
    EXPECT_TRUE(loader.FindParticle(StringA88("a"))->textureId.empty());
}

// What the loader writes from awkward declarations reads back through its own reader, byte for byte:
// zero bytes in values (cut there, as a String takes a text), the longest ids, empty values.
TEST_F(ParticlesCacheTest, AwkwardDeclarationsWriteACacheThatReadsBack)
{
    using namespace std::string_literals;
    // 87 characters is the longest id kept whole; a length of 88 is counted as damage at 543. The
    // 120-character id is checked only by the round trip.
    const std::string longest(87, 'l'), tooLong(120, 'x');
    // The "s" literals keep the embedded zero bytes that a plain char pointer would end at.
    folder.Write("properties/particle.xml",
                 Xml("<p><particle id=\"z\0hidden\" tex_id=\"t\0x\"/>"s + "<particle id=\"" + longest +
                     "\" tex_id=\"" + longest + "\"/><particle id=\"\" tex_id=\"\"/><particle id=\"" +
                     tooLong + "\"/><particle id=\"\0\"/></p>"s));
    CParticlesLoader& loader = Load();
    ASSERT_EQ(loader.GetCount(), 5u);
    const std::string built = Records();
    ASSERT_TRUE(loader.SaveBindump());
    EXPECT_EQ(ReadWholeFile(CachePath()), built);
    log.Clear();
    Load();
    EXPECT_EQ(log.Count("damaged"), 0u);
    EXPECT_FALSE(loader.IsOwned());
    EXPECT_EQ(Records(), built);
    // "z\0hidden" is stored as "z", and "t\0x" as "t".
    ASSERT_NE(loader.FindParticle(StringA88("z")), nullptr);
    EXPECT_STREQ(loader.FindParticle(StringA88("z"))->textureId.c_str(), "t");
    EXPECT_NE(loader.FindParticle(StringA88(longest.c_str())), nullptr);
    // Both the empty id and the "\0" id store an empty string; either one makes the empty lookup
    // succeed.
    EXPECT_NE(loader.FindParticle(StringA88("")), nullptr);
}

// A file cut inside a declaration's start tag, in its last attribute: the reader never finished that
// tag, and the values it had read are held as a whole declaration's are, each said; the cache written
// from it reads back as it was written.
TEST_F(ParticlesCacheTest, ADeclarationCutInsideItsTagIsHeldAndItsCacheReadsBack)
{
    const std::string whole = Xml("<p><particle id=\"cut\" max_life_particles=\"-2147483648\" "
                                  "emission=\"1e30\" life_time_max=\"1e30\" life_time_min=\"1e30\" "
                                  "size=\"3e38 3e38 3e38 3e38 3e38\" tex_id=\"sparkle\"/></p>");
    // find gives the position of tex_id, and the 10 characters added keep `tex_id="sp`, so the
    // file ends inside an unclosed value.
    folder.Write("properties/particle.xml", whole.substr(0, whole.find("tex_id=\"sp") + 10));
    CParticlesLoader& loader = Load();
    EXPECT_EQ(log.Count("cannot be read to its end"), 1u);
    ASSERT_EQ(loader.GetCount(), 1u);
    const ParticleTemplate& t = loader.GetTemplates()[0];
    // -2147483648 is out of its range and leaves 0, while emission, both lifetimes and the first
    // size are held at their maxima; the fourth size becomes 1.
    EXPECT_EQ(t.maxParticles, 0);
    EXPECT_EQ(t.emission, CParticleSystem::kMaxEmission);
    EXPECT_EQ(t.lifeMax, CParticleSystem::kMaxLifeMs);
    EXPECT_EQ(t.lifeMin, CParticleSystem::kMaxLifeMs);
    EXPECT_EQ(t.size[0], CParticleSystem::kMaxSize);
    EXPECT_EQ(t.size[3], 1.0f);
    EXPECT_EQ(log.Count("properties/particle.xml: particle \"cut\" emission=\"1e30\" is not within"), 1u);
    EXPECT_EQ(log.Count("max_life_particles=\"-2147483648\" is not within"), 1u);

    // Values written from a partly read file still read back exactly, and reloading them logs
    // nothing, since cached records are not said again.
    const std::string built = Records();
    ASSERT_TRUE(loader.SaveBindump());
    log.Clear();
    Load();
    EXPECT_FALSE(loader.IsOwned());
    EXPECT_EQ(Records(), built);
    EXPECT_EQ(log.Count("[particle]"), 0u);
}

TEST_F(ParticlesCacheTest, ADamagedCacheIsRefusedAndTheXmlRead)
{
    // Each edit breaks one check: the size stops being a multiple of 384, the first two records
    // swap so ids fall out of order, the first id's length is set to 88 or past its one character,
    // a zero is put into the first id, the byte after "t2" is changed, or a bit of a stored hash
    // is flipped.
    const Damage damages[] = {
        {"a size remainder", [](std::string& b) { b += '\0'; }},
        {"a missing tail", [](std::string& b) { b.resize(b.size() - 1); }},
        {"ids out of order", [](std::string& b) { std::swap_ranges(&b[0], &b[384], &b[384]); }},
        {"an id as long as its field", [](std::string& b) { PutU16(b, 0, 88); }},
        {"an id whose length passes its end", [](std::string& b) { PutU16(b, 0, 2); }},
        {"an id with a hole", [](std::string& b) { b[8] = '\0'; }},
        {"a texture id without its end", [](std::string& b) { b[384 + 288 + 8 + 2] = 'x'; }},
        {"a wrong id hash", [](std::string& b) { b[4] ^= 1; }},
        {"a wrong texture id hash", [](std::string& b) { b[2 * 384 + 288 + 4] ^= 1; }},
    };
    WriteXml();
    ASSERT_TRUE(Load().SaveBindump());
    // Cached from the same XML that stays in place, so a refused cache falls back to identical
    // records.
    const std::string good = ReadWholeFile(CachePath());
    for (const Damage& d : damages)
    {
        SCOPED_TRACE(d.name);
        std::string bytes = good;
        d.apply(bytes);
        folder.Write("properties/particles.bindump", bytes);
        log.Clear();
        CParticlesLoader& loader = Load();
        // Exactly one line per damage, and it says "damaged".
        EXPECT_EQ(log.Count("[particle]"), 1u);
        EXPECT_EQ(log.Count("damaged"), 1u);
        // Owned and equal to the good bytes: the XML was read in place of the damaged cache.
        EXPECT_TRUE(loader.IsOwned());
        ASSERT_EQ(loader.GetCount(), 3u);
        EXPECT_EQ(Records(), good);
    }
}

} // namespace
} // namespace ko::graphics
