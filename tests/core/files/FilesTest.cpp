/*
 * Runs the core file helpers against real files in a temporary folder for each test: CRC over
 * buffers and files, gzip round trips and their failures, atomic file replacement, path joining
 * and checking, folder creation and listings, the slot table of file mappings, the per-user data
 * folder and the preferred language read from locale variables. Small helpers turn UTF-8 test
 * paths into the UTF-16 strings the API takes, read permission bits and build repeatable sample
 * data. Environment variables and the current folder are held by scoped helper objects while a
 * test runs.
 */
#include "core/files/Crc.h"
#include "core/files/DataFolder.h"
#include "core/files/FileMapping.h"
#include "core/files/Files.h"
#include "core/files/Gzip.h"
#include "core/text/String.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace ko::core;
using ko::Utf8ToWide;
using ko::test::ReadWholeFile;
using ko::test::ScopedEnv;
using ko::test::TempFolder;

namespace
{

std::u16string W(const std::string& s)
{
    // Expected folders are built through the same conversion, so comparisons with returned paths
    // are between UTF-16 strings.
    return Utf8ToWide(s);
}

unsigned ModeOf(const std::string& path)
{
    struct stat st;
    // A failed stat gives a value that no masked mode can equal, so a permission check on a
    // missing path fails instead of matching.
    if (stat(path.c_str(), &st) != 0) return 0xFFFFFFFF;
    // Keeps permission, setuid, setgid and sticky bits and drops the file type, so results compare
    // directly with 0600 or 0700.
    return st.st_mode & 07777;
}

// Compressible but not trivial: text runs mixed with pseudo-random bytes.
std::string SampleBytes(size_t size)
{
    std::string bytes;
    // A fixed seed makes the output the same on every run, so sizes and checksums do not change
    // between runs.
    uint32_t seed = 12345;
    while (bytes.size() < size)
    {
        // Linear congruential step; unsigned arithmetic wraps modulo 2^32, which is defined
        // behaviour.
        seed = seed * 214013u + 2531011u;
        // Bit 16 chooses between appending the whole text run and appending one byte taken from
        // the top eight bits.
        if ((seed >> 16) & 1)
            bytes += "properties/strings.xml ";
        else
            bytes.push_back(static_cast<char>(seed >> 24));
    }
    // The last text run can overshoot the requested size, so the result is trimmed to exactly size
    // bytes.
    bytes.resize(size);
    return bytes;
}

bool HasDevFull()
{
    // The device cases run only where /dev/full exists as a character device.
    return std::filesystem::is_character_file("/dev/full");
}

TEST(CrcTest, MatchesTheUninvertedReflectedTable)
{
    EXPECT_EQ(0xCA6598D0u, CalcCRC("abc", 3));
    // An empty buffer gives 0, the starting value with nothing folded in and no final inversion.
    EXPECT_EQ(0u, CalcCRC("", 0));
    // One byte through the table: T[1] and T[128] of the reflected CRC-32.
    const unsigned char one = 1, high = 128;
    EXPECT_EQ(0x77073096u, CalcCRC(&one, 1));
    EXPECT_EQ(0xEDB88320u, CalcCRC(&high, 1));
}

TEST(CrcTest, FileChecksumAndItsFailures)
{
    TempFolder temp;
    temp.Write("abc.txt", "abc");
    temp.Write("empty.txt", "");
    std::string big = SampleBytes(100000);
    temp.Write("big.bin", big);

    // The file form returns a signed value so that -1 can mean failure, which is why the unsigned
    // expected CRC is cast.
    EXPECT_EQ(static_cast<int32_t>(0xCA6598D0u), CalcFileCRC(W(temp / "abc.txt")));
    EXPECT_EQ(static_cast<int32_t>(CalcCRC(big.data(), big.size())), CalcFileCRC(W(temp / "big.bin")));
    // Starting at 7 shows whether a call wrote the output: success must overwrite it, and failure
    // must leave it.
    uint32_t crc = 7;
    EXPECT_TRUE(CalcFileCRC(W(temp / "abc.txt"), crc));
    EXPECT_EQ(0xCA6598D0u, crc);

    for (const std::string& name : {std::string("missing.txt"), std::string("empty.txt"), std::string("")})
    {
        SCOPED_TRACE(name);
        // An empty file fails just like a missing file and a folder do, so a CRC of 0 is never
        // reported for a file.
        EXPECT_EQ(-1, CalcFileCRC(W(temp / name))); // "" names the folder itself: not a file
        crc = 7;
        EXPECT_FALSE(CalcFileCRC(W(temp / name), crc));
        EXPECT_EQ(7u, crc);
    }
}

TEST(GzipTest, RoundTripRestoresTheFileExactly)
{
    TempFolder temp;
    std::string bytes = SampleBytes(100000);
    temp.Write("source.bin", bytes);
    ASSERT_TRUE(Compress(W(temp / "source.bin"), W(temp / "packed.gz")));
    std::string packed = ReadWholeFile(temp / "packed.gz");
    // The gzip stream must open with the magic bytes 1f 8b and, for this compressible input, come
    // out smaller than the source.
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ('\x1f', packed[0]);
    EXPECT_EQ('\x8b', packed[1]);
    EXPECT_LT(packed.size(), bytes.size());
    // The compressed file is created readable and writable by its owner only.
    EXPECT_EQ(0600u, ModeOf(temp / "packed.gz"));

    ASSERT_TRUE(Uncompress(W(temp / "packed.gz"), W(temp / "restored.bin")));
    EXPECT_EQ(bytes, ReadWholeFile(temp / "restored.bin"));

    // An empty source must still give a valid stream that restores to an empty file.
    temp.Write("empty.bin", "");
    ASSERT_TRUE(Compress(W(temp / "empty.bin"), W(temp / "empty.gz")));
    ASSERT_TRUE(Uncompress(W(temp / "empty.gz"), W(temp / "empty.out")));
    EXPECT_EQ("", ReadWholeFile(temp / "empty.out"));
}

TEST(GzipTest, FailedReadsAndWritesAreReported)
{
    TempFolder temp;
    temp.Write("source.bin", SampleBytes(200000));
    ASSERT_TRUE(Compress(W(temp / "source.bin"), W(temp / "good.gz")));
    std::string good = ReadWholeFile(temp / "good.gz");
    // The first half of a good stream has no proper end, so Uncompress must report it even though
    // the header is valid.
    temp.Write("truncated.gz", good.substr(0, good.size() / 2));
    // Writing a file inside "folder" creates it as a folder, which then serves as a destination
    // that cannot be opened as a file.
    temp.Write("folder/.keep", "");

    struct Case
    {
        const char* what;
        bool compress;
        std::string source, destination;
    };
    std::vector<Case> cases = {
        {"compress missing source", true, temp / "missing.bin", temp / "out.gz"},
        {"compress into missing folder", true, temp / "source.bin", temp / "no/such/out.gz"},
        {"compress onto a folder", true, temp / "source.bin", temp / "folder"},
        {"uncompress missing source", false, temp / "missing.gz", temp / "out.bin"},
        {"uncompress into missing folder", false, temp / "good.gz", temp / "no/such/out.bin"},
        {"uncompress onto a folder", false, temp / "good.gz", temp / "folder"},
        {"uncompress truncated stream", false, temp / "truncated.gz", temp / "out.bin"},
    };
    if (HasDevFull())
    {
        // A device is never replaced by the file written for it.
        cases.push_back({"compress onto a device", true, temp / "source.bin", "/dev/full"});
        cases.push_back({"uncompress onto a device", false, temp / "good.gz", "/dev/full"});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.compress)
        {
            EXPECT_FALSE(Compress(W(c.source), W(c.destination)));
        }
        else
        {
            EXPECT_FALSE(Uncompress(W(c.source), W(c.destination)));
        }
    }
    if (HasDevFull())
    {
        // Checked after every case has run, so a failed write that had swapped the device for a
        // regular file would show up here.
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    }
}

TEST(WriteFileAtomicTest, ReplacesTheFileWholeOrNotAtAll)
{
    TempFolder temp;
    const std::string target = temp / "saves.xml";
    temp.Write("saves.xml", "old contents");

    // Replacing an existing file still leaves it with owner-only permissions.
    ASSERT_TRUE(WriteFileAtomic(W(target), "new", 3));
    EXPECT_EQ("new", ReadWholeFile(target));
    EXPECT_EQ(0600u, ModeOf(target));

    ko::test::LogCapture log;
    // The writer callback puts out part of the data and then reports failure; the old contents
    // must survive untouched.
    EXPECT_FALSE(WriteFileAtomic(W(target),
                                 [](std::FILE* f)
                                 {
                                     std::fputs("half written", f);
                                     return false;
                                 }));
    EXPECT_EQ("new", ReadWholeFile(target));
    EXPECT_FALSE(WriteFileAtomic(W(temp / "no/such/folder/file.xml"), "x", 1));
    // Each of the two failures logs exactly one line tagged [core][3].
    EXPECT_EQ(2u, log.Count("[core][3]"));

    size_t files = 0;
    // Only saves.xml may be left as a regular file, so both failure paths must remove the
    // temporary file they wrote.
    for (const auto& item : std::filesystem::directory_iterator(temp.Path()))
        files += item.is_regular_file() ? 1 : 0;
    EXPECT_EQ(1u, files) << "no temporary file may stay behind";
}

TEST(PathTest, AppendPathJoinsWithOneSeparator)
{
    struct Case
    {
        const char16_t *folder, *part, *expected;
    };
    // A trailing separator on either side, slash or backslash, is not doubled; an empty side gives
    // back the other side unchanged.
    const Case cases[] = {
        {u"a", u"b", u"a/b"},
        {u"a/", u"b", u"a/b"},
        {u"a", u"/b", u"a/b"},
        {u"a\\", u"b", u"a\\b"},
        {u"", u"b", u"b"},
        {u"a", u"", u"a"},
        {u"/data", u"x/y", u"/data/x/y"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::u16string(c.expected), AppendPath(c.folder, c.part));
    // An absolute part replaces the folder entirely instead of being appended to it.
    EXPECT_EQ(u"/abs/file", PathCombine(u"folder", u"/abs/file"));
    EXPECT_EQ(u"folder/file", PathCombine(u"folder", u"file"));
}

TEST(PathTest, NamesFromDataMustStayInsideTheirFolder)
{
    // Dots inside a name, such as "x..y" or "..a", are allowed; only a component that is exactly
    // ".." is refused.
    for (const char* safe :
         {"a.txt", "properties/gui.xml", "!langs/de/x", "a\\b.txt", "./a", "x..y", "..a/b"})
        EXPECT_TRUE(IsSafeRelativePath(safe)) << safe;
    // Refused: empty names, absolute paths with either separator, any ".." component, drive
    // prefixes and control characters.
    for (const char* unsafe : {"", "/etc/passwd", "\\etc\\passwd", "..", "../a", "a/../b", "a\\..\\b", "a/..",
                               "C:/x", "c:x", "a\nb", "a\x7f"})
        EXPECT_FALSE(IsSafeRelativePath(unsafe)) << unsafe;

    // A single folder name may hold spaces, dots and non-ASCII letters, but no separator, no drive
    // form, no "." or ".." and no control character.
    for (const char16_t* safe : {u"Vintrel Peldrum", u"My Game 2", u"a.b", u"\u00c9diteur"})
        EXPECT_TRUE(IsSafePathComponent(safe));
    for (const char16_t* unsafe : {u"", u".", u"..", u"a/b", u"a\\b", u"/abs", u"C:", u"C:x", u"a\tb"})
        EXPECT_FALSE(IsSafePathComponent(unsafe)) << ko::WideToUtf8(unsafe);
}

TEST(PathTest, FoldersFilesAndListings)
{
    TempFolder temp;
    // Every missing level is created, and each new folder gets mode 0700.
    ASSERT_TRUE(CreateDirectoryTree(W(temp / "new/deeper/deepest")));
    EXPECT_EQ(0700u, ModeOf(temp / "new"));
    EXPECT_EQ(0700u, ModeOf(temp / "new/deeper/deepest"));
    EXPECT_TRUE(CreateDirectoryTree(W(temp / "new/deeper"))) << "an existing folder is fine";
    temp.Write("plain.txt", "x");
    // A path that exists as a regular file cannot become a folder, so the call fails.
    EXPECT_FALSE(CreateDirectoryTree(W(temp / "plain.txt")));

    temp.Write("clips/b.xml", "b");
    temp.Write("clips/a.xml", "a");
    temp.Write("clips/c.txt", "c");
    temp.Write("clips/sub/d.xml", "d");
    // The FindFiles patterns and the OpenFileW names below are relative, so they resolve inside
    // the temporary folder.
    ko::test::ScopedCurrentDir cwd(temp.Path());

    std::vector<std::u16string> found;
    // Results are appended rather than replacing what is already there; a backslash pattern gives
    // the same slash-joined names, sorted by name.
    FindFiles(found, u"clips/*.xml");
    FindFiles(found, u"clips\\*.xml");
    EXPECT_EQ((std::vector<std::u16string>{u"clips/a.xml", u"clips/b.xml", u"clips/a.xml", u"clips/b.xml"}),
              found);
    found.clear();
    // "*.*" also matches the sub folder itself but does not descend into it, so d.xml is absent.
    FindFiles(found, u"clips/*.*");
    EXPECT_EQ((std::vector<std::u16string>{u"clips/a.xml", u"clips/b.xml", u"clips/c.txt", u"clips/sub"}),
              found);

    std::vector<std::string> listed;
    auto collect = [](void* user, const char* name)
    { static_cast<std::vector<std::string>*>(user)->push_back(name); };
    // Lists regular files only, each prefixed with the folder and a slash; a trailing backslash
    // gives the same names, and an empty folder name adds nothing.
    EnumLooseFiles("clips", collect, &listed);
    EnumLooseFiles("clips\\", collect, &listed);
    EnumLooseFiles("", collect, &listed);
    EXPECT_EQ((std::vector<std::string>{"clips/a.xml", "clips/b.xml", "clips/c.txt", "clips/a.xml",
                                        "clips/b.xml", "clips/c.txt"}),
              listed);

    // Backslashes in the name are accepted as separators when opening.
    std::FILE* f = OpenFileW(u"clips\\a.xml", u"rb");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ('a', std::fgetc(f));
    std::fclose(f);
    // A file created through OpenFileW gets owner-only permissions, checked below.
    f = OpenFileW(u"written.txt", u"wt");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    EXPECT_EQ(0600u, ModeOf(temp / "written.txt"));
    // A mode string that is not recognised makes the open fail and return null.
    EXPECT_EQ(nullptr, OpenFileW(u"clips/a.xml", u"q"));
    // Returns 0 when the file exists and -1 when it does not, in the manner of access().
    EXPECT_EQ(0, FileAccessW(u"written.txt", 0));
    EXPECT_EQ(-1, FileAccessW(u"absent.txt", 0));
    EXPECT_TRUE(DeleteFileByName(u"written.txt"));
    EXPECT_FALSE(CheckExistPath(u"written.txt"));
    EXPECT_TRUE(CheckExistPath(u"clips"));
}

TEST(FileMappingTest, MapsWholeFilesIntoSlots)
{
    TempFolder temp;
    temp.Write("data.bin", "mapped bytes");
    temp.Write("empty.bin", "");
    // Counts are taken relative to this starting value, so the test does not assume the mapping
    // table starts empty.
    const size_t before = GetMappedFileCount();
    uint32_t size = 0;
    const void* view = MapFileW(W(temp / "data.bin"), &size);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(12u, size);
    EXPECT_EQ("mapped bytes", std::string(static_cast<const char*>(view), size));
    EXPECT_EQ(12u, GetMappedSize(view));
    // Only the exact start address of a view is known to the table; an address inside the view
    // gives size 0.
    EXPECT_EQ(0u, GetMappedSize(static_cast<const char*>(view) + 1));
    EXPECT_EQ(before + 1, GetMappedFileCount());
    UnmapFile(static_cast<const char*>(view) + 1); // starts no mapping: ignored
    EXPECT_EQ(before + 1, GetMappedFileCount());
    UnmapFile(view);
    EXPECT_EQ(before, GetMappedFileCount());

    // Empty files, missing files and folders all fail to map, so no zero-length view is ever
    // handed out.
    EXPECT_EQ(nullptr, MapFileA(temp / "empty.bin"));
    EXPECT_EQ(nullptr, MapFileA(temp / "missing.bin"));
    EXPECT_EQ(nullptr, MapFileA(temp.Path()));

    std::vector<const void*> views;
    while (const void* v = MapFileA(temp / "data.bin")) views.push_back(v);
    EXPECT_EQ(kMappingSlots, GetMappedFileCount()) << "mapping stops when every slot is taken";
    for (const void* v : views) UnmapFile(v);
    EXPECT_EQ(before, GetMappedFileCount());
}

class DataFolderTest : public ::testing::Test
{
protected:
    TempFolder m_Temp;
    // Members are initialised in declaration order, so m_Temp exists before either variable is
    // pointed into it, and the variables are released before the folder is.
    ScopedEnv m_Xdg{"XDG_DATA_HOME", (m_Temp / "xdg").c_str()};
    ScopedEnv m_Home{"HOME", (m_Temp / "home").c_str()};
};

TEST_F(DataFolderTest, IsCreatedPrivateUnderTheUserDataFolder)
{
    std::u16string folder;
    // The data folder is the company folder and then the product folder under XDG_DATA_HOME, and
    // each level it creates is private.
    ASSERT_TRUE(SetupDataFolder(u"Acme Games", u"Quest", folder));
    EXPECT_EQ(W(m_Temp / "xdg/Acme Games/Quest"), folder);
    EXPECT_EQ(0700u, ModeOf(m_Temp / "xdg"));
    EXPECT_EQ(0700u, ModeOf(m_Temp / "xdg/Acme Games"));
    EXPECT_EQ(0700u, ModeOf(m_Temp / "xdg/Acme Games/Quest"));

    // A folder left open to others is closed again; a second set-up keeps the same place.
    chmod((m_Temp / "xdg/Acme Games/Quest").c_str(), 0777);
    chmod((m_Temp / "xdg/Acme Games").c_str(), 0755);
    // A second set-up returns the same path and tightens both the company and the product folder
    // back to 0700.
    ASSERT_TRUE(SetupDataFolder(u"Acme Games", u"Quest", folder));
    EXPECT_EQ(W(m_Temp / "xdg/Acme Games/Quest"), folder);
    EXPECT_EQ(0700u, ModeOf(m_Temp / "xdg/Acme Games"));
    EXPECT_EQ(0700u, ModeOf(m_Temp / "xdg/Acme Games/Quest"));
}

// An empty company or product is an empty path part; only an unsafe name, or both names empty (the
// user's data folder itself), takes the defaults. The user's data folder keeps its own access.
TEST_F(DataFolderTest, PathByCompanyAndProduct)
{
    struct Case
    {
        const char16_t *company, *product;
        const char* expected;
        std::size_t refused; // names logged as not plain folder names
    };
    // An unsafe company takes the default company name and an unsafe product takes "Game". For
    // example, {"..", ""} refuses the company, which becomes the default, and keeps the empty
    // product, giving only the default company folder.
    const Case cases[] = {
        {u"Acme", u"Quest", "xdg/Acme/Quest", 0},
        {u"", u"Quest", "xdg/Quest", 0},
        {u"Acme", u"", "xdg/Acme", 0},
        {u"", u"", "xdg/Vintrel Peldrum/Game", 0},
        {u"../../escape", u"Quest", "xdg/Vintrel Peldrum/Quest", 1},
        {u".", u"Quest", "xdg/Vintrel Peldrum/Quest", 1},
        {u"Acme", u"a/b", "xdg/Acme/Game", 1},
        {u"", u"..", "xdg/Game", 1},
        {u"..", u"", "xdg/Vintrel Peldrum", 1},
        {u"/tmp", u"..", "xdg/Vintrel Peldrum/Game", 2},
        {u"Ac\nme", u"Quest\\..\\..", "xdg/Vintrel Peldrum/Game", 2},
        {u"C:", u"Quest", "xdg/Vintrel Peldrum/Quest", 1},
    };
    std::filesystem::create_directories(m_Temp / "xdg");
    // The user's data folder starts as 0755 so that the check at the end can show it was not
    // tightened.
    chmod((m_Temp / "xdg").c_str(), 0755);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        // A new capture for each case keeps the refusal count to that case's own log lines.
        ko::test::LogCapture log;
        std::u16string folder;
        EXPECT_TRUE(SetupDataFolder(c.company, c.product, folder));
        EXPECT_EQ(W(m_Temp / c.expected), folder);
        EXPECT_TRUE(std::filesystem::is_directory(m_Temp / c.expected));
        EXPECT_EQ(0700u, ModeOf(m_Temp / c.expected));
        EXPECT_EQ(c.refused, log.Count("is not a plain folder name"));
    }
    // A name longer than a file name may be (NAME_MAX bytes in UTF-8) is refused like any unsafe one,
    // and the log shows only its start.
    const std::u16string longest(NAME_MAX, u'a'), tooLong(NAME_MAX + 1, u'a');
    // Each é takes two bytes in UTF-8, so NAME_MAX/2+1 of them exceed NAME_MAX bytes while being
    // fewer than NAME_MAX UTF-16 units; with NAME_MAX 255 that is 128 characters and 256 bytes.
    const std::u16string wideTooLong(NAME_MAX / 2 + 1, u'\u00e9'); // two bytes each in UTF-8
    struct LongCase
    {
        std::u16string company;
        std::string expected;
        std::size_t refused;
    };
    // Exactly NAME_MAX bytes is accepted and one more is refused; the one-million-character name
    // also checks that log lines stay short.
    for (const LongCase& c : {LongCase{longest, "xdg/" + std::string(NAME_MAX, 'a') + "/Quest", 0},
                              LongCase{tooLong, "xdg/Vintrel Peldrum/Quest", 1},
                              LongCase{wideTooLong, "xdg/Vintrel Peldrum/Quest", 1},
                              LongCase{std::u16string(1 << 20, u'c'), "xdg/Vintrel Peldrum/Quest", 1}})
    {
        SCOPED_TRACE(c.expected);
        ko::test::LogCapture log;
        std::u16string folder;
        EXPECT_TRUE(SetupDataFolder(c.company, u"Quest", folder));
        EXPECT_EQ(W(m_Temp / c.expected), folder);
        EXPECT_TRUE(std::filesystem::is_directory(m_Temp / c.expected));
        EXPECT_EQ(c.refused, log.Count("is not a plain folder name"));
        for (const std::string& line : log.Lines()) EXPECT_LT(line.size(), 400u);
    }
    std::filesystem::remove_all(m_Temp / ("xdg/" + std::string(NAME_MAX, 'a')));
    EXPECT_EQ(0755u, ModeOf(m_Temp / "xdg")) << "the user's data folder is not ours to close";
    // HOME is never used while XDG_DATA_HOME is set, so only the xdg folder may appear in the
    // temporary folder.
    auto entries = std::distance(std::filesystem::directory_iterator(m_Temp.Path()), {});
    EXPECT_EQ(1, entries) << "nothing may be created outside the data folder";
}

TEST_F(DataFolderTest, RelativeXdgDataHomeIsIgnored)
{
    // A relative XDG_DATA_HOME is treated like an unset one, and both fall back to HOME followed
    // by .local/share.
    ScopedEnv xdg("XDG_DATA_HOME", "relative/place");
    EXPECT_EQ(W(m_Temp / "home/.local/share"), GetCommonAppDataFolder());
    ScopedEnv unset("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(W(m_Temp / "home/.local/share"), GetCommonAppDataFolder());
}

TEST_F(DataFolderTest, FullAccessRequestLeavesAccessAsItIs)
{
    std::u16string folder;
    ASSERT_TRUE(SetupDataFolder(u"Acme", u"Quest", folder));
    ko::test::LogCapture log;
    // Both calls report success without changing the mode, and each one is logged.
    EXPECT_TRUE(SetNamedFullAccess(folder, true));
    EXPECT_TRUE(SetNamedFullAccess(AppendPath(folder, u"saves"), false));
    EXPECT_EQ(0700u, ModeOf(m_Temp / "xdg/Acme/Quest"));
    EXPECT_EQ(2u, log.Count("SetNamedFullAccess"));
}

// A game asks again at every save of the same file; the log says so once per file, as a trace.
TEST_F(DataFolderTest, FullAccessRequestLoggedOncePerPath)
{
    std::u16string folder;
    ASSERT_TRUE(SetupDataFolder(u"Acme", u"Saves", folder));
    const std::u16string saves = AppendPath(folder, u"saves.xml");
    const std::u16string options = AppendPath(folder, u"options.xml");
    ko::test::LogCapture log;
    // Five rounds over the same two paths must still give only one log line per path.
    for (int save = 0; save < 5; ++save)
    {
        EXPECT_TRUE(SetNamedFullAccess(saves, false));
        EXPECT_TRUE(SetNamedFullAccess(options, false));
    }
    EXPECT_EQ(1u, log.Count("saves.xml\", 0): access left unchanged"));
    EXPECT_EQ(1u, log.Count("options.xml\", 0): access left unchanged"));
    // The same file asked with inheritance is another request.
    EXPECT_TRUE(SetNamedFullAccess(saves, true));
    EXPECT_EQ(1u, log.Count("saves.xml\", 1)"));
    EXPECT_EQ(3u, log.Count("SetNamedFullAccess"));
    // Nothing to act on: a trace, not news at every save.
    EXPECT_EQ(3u, log.Count("[core][0]: SetNamedFullAccess("));
}

TEST(LanguageTest, TwoLetterCodeFromTheEnvironment)
{
    struct Case
    {
        const char *language, *all, *messages, *lang;
        const char* expected; // nullptr: no language
    };
    // Search order is LANGUAGE (its first colon entry), then LC_ALL, LC_MESSAGES and LANG,
    // skipping empty values; the code is lower-cased. "C", "POSIX", three-letter codes and
    // non-letters give no language, and a LANGUAGE of "C" does not fall through to LANG.
    const Case cases[] = {
        {"de:en", "fr_FR.UTF-8", nullptr, nullptr, "de"}, {"", "fr_FR.UTF-8", "it_IT", "es_ES", "fr"},
        {nullptr, nullptr, "pt_BR", "es_ES", "pt"},       {nullptr, nullptr, nullptr, "DE_de.UTF-8", "de"},
        {nullptr, nullptr, nullptr, "ru@cyrillic", "ru"}, {nullptr, nullptr, nullptr, "C.UTF-8", nullptr},
        {nullptr, nullptr, nullptr, "POSIX", nullptr},    {nullptr, nullptr, nullptr, "deu_DE", nullptr},
        {nullptr, nullptr, nullptr, "../x", nullptr},     {"C", nullptr, nullptr, "de_DE", nullptr},
        {nullptr, nullptr, nullptr, "d1", nullptr},       {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        ScopedEnv language("LANGUAGE", c.language), all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages),
            lang("LANG", c.lang);
        // Presetting "zz" shows that a failed lookup clears the output to an empty string.
        char out[64] = "zz";
        bool ok = GetCurrentUserPreferredLanguage(out);
        SCOPED_TRACE(c.lang ? c.lang : "(unset)");
        EXPECT_EQ(c.expected != nullptr, ok);
        EXPECT_STREQ(c.expected ? c.expected : "", out);
    }
}

} // namespace
