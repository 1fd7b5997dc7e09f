// The clips cache "properties/clips.bindump": written from the compiled XML, read back in place, and
// checked once at load so that a damaged file is refused for the XML instead of being read out of bounds.
#include "ClipFixture.h"

#include "anim/ClipRecords.h"
#include "core/files/GamePackWriter.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

namespace ko::anim_test
{
namespace
{

using namespace misc::anim;
using Bytes = std::vector<uint8_t>;

// The cache lies at this path in the working folder or in a game pack. Only a loader that compiled
// the XML writes it.
const char* const kCache = "properties/clips.bindump";

// Reads the whole file as raw bytes. A file that is missing gives an empty vector, because the
// stream fails on its first read.
Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a 32-bit word in host byte order at any byte offset. memcpy keeps an unaligned offset
// legal. The caller must keep at + 4 within the vector.
uint32_t U32(const Bytes& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// Writes a word the same way U32 reads one, so damage can be placed at any offset, aligned or not.
void SetU32(Bytes& b, size_t at, uint32_t v)
{
    std::memcpy(&b[at], &v, 4);
}

class ClipsCacheTest : public ClipsTest
{
protected:
    // Two clips with every kind of record, compiled from "clips/" and written as the cache; then the
    // folder goes and "properties/clips.xml" holds one clip "xml", so a refused cache shows.
    Bytes MakeCache()
    {
        Write("clips/a.xml",
              "<?xml version=\"1.0\"?><clips><Clip id=\"a\" w=\"64\" h=\"32\">"
              "<image id=\"img\" i_id=\"pic\" vis=\"true\" at=\"1\" c=\"-1\"><kp t=\"0\" p=\"1 2\" "
              "itpl=\"true\"/>"
              "<kp t=\"100\" p=\"5 6\"/><sd k=\"100\" id=\"ding\"/></image>"
              "<text id=\"txt\" ft=\"font\" tx=\"hi\" bk=\"back\"/><particle id=\"pt\" p_id=\"sparks\"/>"
              "<clip id=\"nested\" clip_id=\"b\" vis=\"true\"/></Clip></clips>");
        Write("clips/b.xml",
              "<?xml version=\"1.0\"?><Clip id=\"b\" w=\"10\" h=\"10\">"
              "<path id=\"p\" closed=\"1\" py=\"0 0 10 0 10 10 0 10\"><p a=\"0 0\"/><p a=\"1 0\"/>"
              "<p a=\"1 1\"/></path><image id=\"f\" path=\"p\" snap=\"true\" vis=\"true\" at=\"2\">"
              "<kp t=\"0\" k=\"0\" itpl=\"true\"/><kp t=\"100\" k=\"0.5\"/></image></Clip>");
        // The properties folder must exist before SaveBindump. Without it the write fails, as
        // WritingTheCacheFailsCleanly shows.
        std::filesystem::create_directories(m_Folder.Path() / "properties");
        Reload();
        // There is no "properties/clips.xml" yet, so the loader compiles the "clips/" folder. Only
        // a compiled registry is saved.
        EXPECT_TRUE(CClipsLoader::Instance().IsCompiled());
        EXPECT_TRUE(CClipsLoader::Instance().SaveBindump());
        const Bytes bytes = ReadFile(m_Folder.Path() / kCache);
        const CClipsLoader& loader = CClipsLoader::Instance();
        // The file equals the loader's buffer byte for byte, so an offset found in one holds in
        // the other.
        EXPECT_EQ(bytes, Bytes(loader.GetBuffer(), loader.GetBuffer() + loader.GetSize()));
        // From here on the XML yields only clip "xml". This lets CacheUsed tell which source the
        // registry took.
        std::filesystem::remove_all(m_Folder.Path() / "clips");
        Write("properties/clips.xml", ClipsXml("<Clip id=\"xml\"/>"));
        return bytes;
    }

    void WriteCache(const Bytes& bytes) { m_Folder.Write(kCache, bytes); }

    // Loads from the cache and tells which source the registry took.
    bool CacheUsed()
    {
        // Clears the singleton, so the next Load chooses its source again instead of keeping the
        // old buffer.
        CClipsLoader::ResetForTests();
        Reload();
        // Exactly one of "a" and "xml" must be found. A registry read from the cache never reports
        // itself as compiled.
        const bool cache = Find("a") != nullptr;
        EXPECT_NE(cache, Find("xml") != nullptr);
        EXPECT_EQ(cache, !CClipsLoader::Instance().IsCompiled());
        return cache;
    }

    // Plays every clip of the registry a little: loads, times, updates, copies.
    void PlayEveryClip()
    {
        const CClipsLoader& loader = CClipsLoader::Instance();
        // The index starts after the 4-byte clip count at offset 0. Each entry is used only for
        // its id.
        const ClipIndexEntry* index = reinterpret_cast<const ClipIndexEntry*>(loader.GetBuffer() + 4);
        for (uint32_t i = 0; i < loader.GetClipCount(); ++i)
        {
            CClip clip;
            // An accepted but damaged cache may hold ids that do not load. Those are skipped, and
            // the rest still play.
            if (!clip.Load(index[i].id)) continue;
            clip.SetTime(50);
            clip.Update();
            clip.MoveTime(150);
            // The copy and the loop over its objects read the same records in place, through a
            // second clip.
            CClip copy(clip);
            copy.Update();
            for (CClipObject* object : copy)
            {
                object->GetTime();
                object->GetState();
                object->IsContains(misc::FloatVector(1, 1));
            }
        }
    }
};

TEST_F(ClipsCacheTest, WrittenCacheReadsBackWithTheSameClips)
{
    const Bytes written = MakeCache();
    ASSERT_TRUE(CacheUsed());
    const CClipsLoader& loader = CClipsLoader::Instance();
    ASSERT_EQ(loader.GetSize(), written.size());
    EXPECT_EQ(Bytes(loader.GetBuffer(), loader.GetBuffer() + loader.GetSize()), written);
    EXPECT_EQ(loader.GetClipCount(), 2u);
    for (const char* id : {"a", "b"})
    {
        const ClipHeader* h = Find(id);
        ASSERT_NE(h, nullptr) << id;
        const uint32_t offset = uint32_t(reinterpret_cast<const uint8_t*>(h) - loader.GetBuffer());
        // Index entries are 100 bytes apart from offset 4, sorted by id, and each keeps its block
        // offset at byte 96. For "b" that word is read at 4 + 100 + 96 = 200.
        EXPECT_EQ(offset, U32(written, 4 + 100 * (id[0] - 'a') + 96)) << id;
    }
    EXPECT_EQ(Find("c"), nullptr);
    // A cache in use is never written back.
    EXPECT_FALSE(loader.SaveBindump());

    // The clips built from it work as from the XML: the nested clip follows its path.
    CClip clip;
    // Built from the cache, since "a" exists nowhere else now.
    ASSERT_TRUE(clip.Load("a"));
    // Image, text, particle and nested clip.
    ASSERT_EQ(clip.GetObjects().size(), 4u);
    // Objects keep the order of their XML elements: the image at 0, then text, particle and nested
    // clip.
    EXPECT_EQ(clip.GetObjects()[1]->GetType(), std::string("text"));
    EXPECT_EQ(clip.GetObjects()[2]->GetType(), std::string("particle"));
    EXPECT_EQ(clip.GetObjects()[3]->GetType(), std::string("clip"));
}

// What the loader writes from awkward declarations reads back through its own check, byte for byte:
// values with zero bytes (cut there), the longest ids, empty values, an empty clip.
TEST_F(ClipsCacheTest, AwkwardDeclarationsWriteACacheThatReadsBack)
{
    using namespace std::string_literals;
    // 87 bytes is the longest id that is stored whole, as LongIdsAndTextsAreCutToTheirFields
    // shows.
    const std::string longest(87, 'l');
    // The ""s suffix on the first piece keeps the embedded "\0" bytes in the document. The loader
    // ends each value at its first zero.
    Write("properties/clips.xml",
          ClipsXml("<Clip id=\"z\0hidden\"><image id=\"i\0x\" i_id=\"\0\"><sd id=\"s\0\"/></image>"
                   "<text id=\"\" ft=\"\" tx=\"a\0b\" bk=\"\"/></Clip>"s +
                   "<Clip id=\"" + longest + "\"><particle id=\"" + longest + "\" p_id=\"" + longest +
                   "\"/><clip id=\"\" clip_id=\"" + longest + "\"/></Clip><Clip id=\"\"/>"));
    Reload();
    ASSERT_TRUE(CClipsLoader::Instance().IsCompiled());
    // The three clips are "z", the 87-byte id and the empty id.
    ASSERT_EQ(CClipsLoader::Instance().GetClipCount(), 3u);
    ASSERT_TRUE(CClipsLoader::Instance().SaveBindump());
    const Bytes written = ReadFile(m_Folder.Path() / kCache);
    // The same static check that guards loading accepts what the loader wrote itself.
    EXPECT_TRUE(CClipsLoader::CheckCache(written.data(), written.size()));

    // With the XML gone, the registry can only come from the cache.
    std::filesystem::remove(m_Folder.Path() / "properties/clips.xml");
    CClipsLoader::ResetForTests();
    m_Log.Clear();
    Reload();
    const CClipsLoader& cached = CClipsLoader::Instance();
    EXPECT_FALSE(cached.IsCompiled());
    // No "damaged" line is logged, so the cache passed the load-time check.
    EXPECT_EQ(m_Log.Count("damaged"), 0u);
    EXPECT_EQ(Bytes(cached.GetBuffer(), cached.GetBuffer() + cached.GetSize()), written);
    for (const std::string& id : {"z"s, longest, ""s}) EXPECT_NE(Find(id.c_str()), nullptr) << id;
    CClip clip;
    ASSERT_TRUE(clip.Load("z"));
    // The clip holds its image and its text; the sound point is not an object.
    EXPECT_EQ(clip.GetObjects().size(), 2u);
}

TEST_F(ClipsCacheTest, ACacheInTheGamePackIsUsedWhereverItLies)
{
    const Bytes cache = MakeCache();
    std::filesystem::remove(m_Folder.Path() / kCache);
    Bytes pack;
    // The pack holds the cache alone, and the loose file was removed first, so the cache can only
    // be found in the pack.
    ASSERT_TRUE(core::BuildGamePack({{kCache, cache}}, pack));
    // Moved one byte on, the cache's floats and ints no longer lie on their natural bounds.
    Bytes shifted = pack;
    // In the pack as built here, the word at 12 + 124 holds where the cache's bytes start. A zero
    // byte inserted four bytes before that moves the cache one byte on. The entry's offset and the
    // total size at byte 8 are then raised to match.
    const uint32_t offset = U32(pack, 12 + 124);
    shifted.insert(shifted.begin() + offset - 4, 0);
    SetU32(shifted, 12 + 124, offset + 1);
    SetU32(shifted, 8, uint32_t(shifted.size()));
    // The aligned pack and the shifted pack must both yield the same cache bytes and play every
    // clip.
    for (const Bytes& bytes : {pack, shifted})
    {
        m_Folder.Write("game.pack", bytes);
        ASSERT_TRUE(CacheUsed());
        EXPECT_EQ(Bytes(CClipsLoader::Instance().GetBuffer(),
                        CClipsLoader::Instance().GetBuffer() + CClipsLoader::Instance().GetSize()),
                  cache);
        PlayEveryClip();
    }
}

TEST_F(ClipsCacheTest, DamagedCachesAreRefusedAndTheXmlIsRead)
{
    const Bytes good = MakeCache();
    // Entry 0 is "a", so its block offset lies at 4 + 96.
    const uint32_t block = U32(good, 100); // clip "a"
    // A block starts with its own size word.
    const uint32_t blockSize = U32(good, block);
    // The first record follows the clip header; in "a" it is the image.
    const uint32_t record = block + kClipHeaderSize;   // its image
    // The sound point starts past the image record's 276-byte base, its 96-byte payload and two
    // 72-byte key points. These sizes add up the same way in ClipsLoaderTest.
    const uint32_t sound = record + 276 + 96 + 2 * 72; // the image's sound point
    // Each case damages a fresh copy of the good cache in one place only, so each refusal has a
    // single cause.
    const struct
    {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"truncated by one byte", [](Bytes& b) { b.pop_back(); }},
        {"truncated to half", [](Bytes& b) { b.resize(b.size() / 2); }},
        {"truncated to two bytes", [](Bytes& b) { b.resize(2); }},
        {"count one too large", [](Bytes& b) { SetU32(b, 0, 3); }},
        {"count far too large", [](Bytes& b) { SetU32(b, 0, 0xFFFFFFFFu); }},
        {"offset past the end", [](Bytes& b) { SetU32(b, 100, uint32_t(b.size())); }},
        {"offset near the end", [](Bytes& b) { SetU32(b, 100, uint32_t(b.size()) - 8); }},
        {"offset misaligned", [block](Bytes& b) { SetU32(b, 100, block + 2); }},
        {"offset inside the index", [](Bytes& b) { SetU32(b, 100, 4); }},
        {"index unsorted",
         [](Bytes& b) { std::swap_ranges(b.begin() + 4, b.begin() + 104, b.begin() + 104); }},
        {"block size too small", [block](Bytes& b) { SetU32(b, block, 116); }},
        {"block size past the end", [block](Bytes& b) { SetU32(b, block, 0x7FFFFFF0u); }},
        {"block size off by four", [block, blockSize](Bytes& b) { SetU32(b, block, blockSize + 4); }},
        {"record size too large", [record](Bytes& b) { SetU32(b, record, U32(b, record) + 4); }},
        {"record size too small", [record](Bytes& b) { SetU32(b, record, 276); }},
        {"record size huge", [record](Bytes& b) { SetU32(b, record, 0xFFFFFFFCu); }},
        {"unknown kind 0", [record](Bytes& b) { SetU32(b, record + 4, 0); }},
        {"unknown kind 6", [record](Bytes& b) { SetU32(b, record + 4, 6); }},
        {"key point count changed", [record](Bytes& b) { b[record + 271] = 3; }},
        {"sound point count changed", [record](Bytes& b) { b[record + 272] = 200; }},
        {"no terminator", [block, blockSize](Bytes& b) { SetU32(b, block + blockSize - 4, 1); }},
        {"id without its terminator", [](Bytes& b) { b[4 + 8 + 1] = 'x'; }},
        {"id as long as its field", [](Bytes& b) { b[4] = 88; }},
        {"id with a terminator inside", [](Bytes& b) { b[4] = 3; }},
        {"index id wrong hash", [](Bytes& b) { b[4 + 4] ^= 1; }},
        {"index id zero hash", [](Bytes& b) { b[4 + 4] = b[4 + 5] = 0; }},
        {"block id differs from the index", [block](Bytes& b) { b[block + 4 + 8] = 'z'; }},
        {"object id wrong hash", [record](Bytes& b) { b[record + 8 + 4] ^= 0x40; }},
        {"object id zero hash", [record](Bytes& b) { b[record + 8 + 4] = b[record + 8 + 5] = 0; }},
        {"image id bad", [record](Bytes& b) { b[record + 276] = 200; }},
        {"sound id wrong hash", [sound](Bytes& b) { b[sound + 4 + 4] ^= 2; }},
        {"path point count changed",
         [](Bytes& b)
         {
             // Clip "b" has its block offset at 4 + 100 + 96 = 200. Its first record is the path.
             const uint32_t pathRecord = U32(b, 200) + kClipHeaderSize;
             b[pathRecord + 277] = 2;
         }},
    };
    for (const auto& c : cases)
    {
        // Every case starts again from the good bytes.
        Bytes damaged = good;
        c.damage(damaged);
        WriteCache(damaged);
        m_Log.Clear();
        // The registry falls back to the XML, and the refusal is logged exactly once.
        EXPECT_FALSE(CacheUsed()) << c.name;
        EXPECT_EQ(m_Log.Count("properties/clips.bindump is damaged"), 1u) << c.name;
        // The static check alone must agree with the load.
        EXPECT_FALSE(CClipsLoader::CheckCache(damaged.data(), damaged.size())) << c.name;
    }
    // And the good one still passes.
    WriteCache(good);
    // The good cache is taken again after all the refusals, so a refused cache leaves nothing
    // behind.
    EXPECT_TRUE(CacheUsed());
}

TEST_F(ClipsCacheTest, RandomlyDamagedCachesNeverReadOutOfBounds)
{
    const Bytes good = MakeCache();
    // The fixed seed makes each run damage the same bytes.
    std::mt19937 random(1234);
    int accepted = 0;
    for (int round = 0; round < 1500; ++round)
    {
        Bytes bytes = good;
        const int flips = 1 + int(random() % 4);
        // Overwrites one to four random bytes. A byte may get its old value again, so some rounds
        // change nothing.
        for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = uint8_t(random());
        // One round in eight also truncates, possibly to zero bytes.
        if (random() % 8 == 0) bytes.resize(random() % bytes.size());
        // Only caches the check accepts are loaded and played. Under the sanitizers, any read out
        // of bounds would fail the test.
        if (!CClipsLoader::CheckCache(bytes.data(), bytes.size())) continue;
        ++accepted;
        WriteCache(bytes);
        CClipsLoader::ResetForTests();
        Reload();
        PlayEveryClip();
    }
    // Many changes land in numbers and flags, which no check can refuse; those caches still play.
    EXPECT_GT(accepted, 100);
}

TEST_F(ClipsCacheTest, WritingTheCacheFailsCleanly)
{
    // A "clips/" file and no "properties/clips.xml" give a compiled registry, which would
    // otherwise be written.
    Write("clips/a.xml", "<?xml version=\"1.0\"?><Clip id=\"a\"/>");
    Reload();
    // No folder to write into.
    std::filesystem::remove_all(m_Folder.Path() / "properties");
    EXPECT_FALSE(CClipsLoader::Instance().SaveBindump());
    // The failure is logged once and names the file.
    EXPECT_EQ(m_Log.Count("Can't write properties/clips.bindump"), 1u);
}

} // namespace
} // namespace ko::anim_test
