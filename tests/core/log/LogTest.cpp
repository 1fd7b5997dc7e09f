/*
 * Tests the CLog singleton and the message helpers. Each test resets the log, opens a file in a
 * folder named after the process and the test, prints lines, and reads the file back. Lines take
 * the form "[hh:mm:ss:mmm][category][level]: text", where info is 1, warning 2 and error 3 in the
 * expected texts. ManualClock fixes the times; FullDiskHook or a small tmpfs stands in for a full
 * disk; and a forked child holding flock plays another running copy. TearDown puts message
 * suppression back on and removes the box handler, because the message test changes both.
 */
#include "core/log/Log.h"
#include "support/FullDiskHook.h"
#include "support/ManualClock.h"
#include "support/SmallTmpfs.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CLog::Instance().ResetForTests();
        // The process id and test name keep folders apart when test runs overlap.
        m_Dir = fs::temp_directory_path() / ("ko_log_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_Dir);
        m_Path = (m_Dir / "log.kolog").string();
    }
    void TearDown() override
    {
        CLog::Instance().ResetForTests();
        // The message test asserts that boxes start suppressed, so this restores that state after
        // a test turns it off.
        message::Supress(true);
        message::SetBoxHandler(nullptr);
        fs::remove_all(m_Dir);
    }
    std::string Contents() const
    {
        std::ifstream in(m_Path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path m_Dir;
    std::string m_Path;
};
} // namespace

TEST_F(LogTest, LineFormatWithHoursPastADay)
{
    ko::test::ManualClock clock(1000);
    ASSERT_TRUE(CLog::Instance().Open(m_Path));
    clock.Advance(3723004); // 1 h 2 min 3.004 s
    CLog::Instance().Print("app", LogInfo, "value %d", 7);
    // 25 hours and 5 ms past the start: hours keep counting past a day instead of wrapping at 24.
    clock.Set(1000 + 25.0 * 3600000 + 5);
    CLog::Instance().Print("renderer", LogError, "late");
    // The wide text is written as UTF-8, so é becomes the two bytes C3 A9.
    CLog::Instance().PrintW("lua", LogWarning, u"wide %s %d", u"t\u00e9xt", 3);
    CLog::Instance().Flush();
    EXPECT_EQ(Contents(), "[00:00:00:000][log][1]: log created\n"
                          "[01:02:03:004][app][1]: value 7\n"
                          "[25:00:00:005][renderer][3]: late\n"
                          "[25:00:00:005][lua][2]: wide t\xc3\xa9xt 3\n");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(m_Path.c_str(), &st), 0);
    // The log file is created readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogTest, OnlyErrorLinesAreFlushedAtOnce)
{
    ko::test::ManualClock clock;
    ASSERT_TRUE(CLog::Instance().Open(m_Path));
    // Flushing here makes "log created" part of the baseline size.
    CLog::Instance().Flush();
    const std::size_t afterOpen = Contents().size();
    CLog::Instance().Print("app", LogWarning, "warning stays buffered");
    EXPECT_EQ(Contents().size(), afterOpen);
    CLog::Instance().Print("app", LogError, "error is on disk");
    const std::string text = Contents();
    // The error line pushed the buffered warning out with it, in order.
    EXPECT_NE(text.find("warning stays buffered"), std::string::npos);
    EXPECT_NE(text.find("[app][3]: error is on disk\n"), std::string::npos);
}

// Lines printed before the log opens go nowhere but the test capture: a fresh log starts with
// "log created".
TEST_F(LogTest, LinesBeforeOpenAreDroppedAndTheLogStartsWithLogCreated)
{
    ko::test::ManualClock clock(500);
    std::vector<std::string> captured;
    CLog::Instance().SetCaptureForTests([&](const std::string& line) { captured.push_back(line); });
    CLog::Instance().Print("app", LogError, "game.pack is invalid");
    CLog::Instance().PrintW("app", LogInfo, u"wide %s", u"early");
    ASSERT_TRUE(CLog::Instance().Open(m_Path));
    CLog::Instance().Print("app", LogInfo, "after open");
    CLog::Instance().Flush();
    CLog::Instance().SetCaptureForTests(nullptr);
    EXPECT_EQ(Contents(), "[00:00:00:000][log][1]: log created\n"
                          "[00:00:00:000][app][1]: after open\n");
    const std::vector<std::string> expected = {"[app][3]: game.pack is invalid", "[app][1]: wide early",
                                               "[log][1]: log created", "[app][1]: after open"};
    // The capture sees every line, before and after Open; the file holds only those printed after
    // Open.
    EXPECT_EQ(captured, expected);

    // Reopening starts a fresh file the same way; lines printed while closed are dropped again.
    CLog::Instance().ResetForTests();
    CLog::Instance().Print("app", LogError, "while closed");
    ASSERT_TRUE(CLog::Instance().Open(m_Path));
    CLog::Instance().Flush();
    // The "while closed" line is in neither the new file nor anywhere else.
    EXPECT_EQ(Contents(), "[00:00:00:000][log][1]: log created\n");
}

TEST_F(LogTest, UnopenableFileFallsBackToStandardError)
{
    ::testing::internal::CaptureStderr();
    // The folder does not exist, so Open fails and lines go to standard error, "log created"
    // first.
    EXPECT_FALSE(CLog::Instance().Open((m_Dir / "missing" / "log.kolog").string()));
    CLog::Instance().Print("app", LogInfo, "still visible");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[log][1]: log created"), std::string::npos);
    EXPECT_NE(err.find("cannot open the log file"), std::string::npos);
    EXPECT_NE(err.find("[app][1]: still visible"), std::string::npos);
}

// On a full disk the log's lines are lost, which the log cannot say itself: it is said once on standard
// error, the way problems before the log opens are. Writing goes on, so the log picks up once there is room.
TEST_F(LogTest, AFullDiskIsSaidOnceOnStandardErrorAndTheLogGoesOnAfter)
{
    const ko::test::TempFolder folder;
    const std::string disk = folder / "disk", err = folder / "stderr.txt";
    fs::create_directories(disk);
    // A 64 KiB tmpfs is mounted for the body, and FillUp then takes the rest of its room.
    const int result = ko::test::RunOnSmallTmpfs(
        disk, 64 * 1024,
        [&]
        {
            const ko::test::StandardErrorToFile redirect(err);
            EXPECT_TRUE(CLog::Instance().Open(disk + "/log.kolog"));
            const std::string filler = ko::test::FillUp(disk);
            for (int i = 0; i < 200; ++i)
                CLog::Instance().Print("app", LogError, "line %d of a full disk", i);
            for (int i = 0; i < 200; ++i) CLog::Instance().Print("app", LogInfo, "line %d, buffered", i);
            CLog::Instance().Flush();
            fs::remove(filler);
            CLog::Instance().Print("app", LogError, "room again");
            EXPECT_NE(ko::test::ReadWholeFile(disk + "/log.kolog").find("[app][3]: room again"),
                      std::string::npos);
            CLog::Instance().ResetForTests();
            return ko::test::BodyResult();
        });
    // Mounting needs rights that some machines lack, so the test is skipped there instead of
    // failing.
    if (result == ko::test::kNoTmpfs) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(result, 0);
    const std::string text = ko::test::ReadWholeFile(err);
    // The notice is the first line and names the path and the system's error text.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "[log][3]: cannot write the log file \"" + disk +
                  "/log.kolog\": No space left on device; its lines are lost until there is room, but its "
                  "errors are written here\n");
    EXPECT_NE(text.find("[app][3]: line 199 of a full disk\n"), std::string::npos);
    EXPECT_EQ(text.find("buffered"), std::string::npos);
}

// While the file cannot take a line, its errors (a failed save, say) are not lost: they go to standard
// error after the line that says why. Lesser lines do not, and with room again errors are the file's.
TEST_F(LogTest, WhileTheFileCannotTakeALineItsErrorsGoToStandardError)
{
    ko::test::FullDiskHook disk;
    ASSERT_TRUE(CLog::Instance().Open(m_Path));
    disk.SetFull(true);
    ::testing::internal::CaptureStderr();
    CLog::Instance().Print("game", LogInfo, "buffered while full");
    CLog::Instance().Print("game", LogError, "the profiles could not be saved");
    CLog::Instance().Print("game", LogWarning, "a warning while full");
    CLog::Instance().Flush();
    CLog::Instance().Print("xmlwriter", LogError, "a second error");
    disk.SetFull(false);
    CLog::Instance().Print("game", LogError, "room again");
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The notice appears once, and only the two errors follow it; the info and warning lines never
    // reach standard error.
    EXPECT_EQ(err, "[log][3]: cannot write the log file \"" + m_Path +
                       "\": No space left on device; its lines are lost until there is room, but its errors "
                       "are written here\n"
                       "[game][3]: the profiles could not be saved\n"
                       "[xmlwriter][3]: a second error\n");
    // After room returns, the error goes to the file again.
    EXPECT_NE(Contents().find("[game][3]: room again\n"), std::string::npos);
}

TEST_F(LogTest, MessageBoxesAreLoggedAndSuppressed)
{
    ko::test::ManualClock clock;
    ASSERT_TRUE(CLog::Instance().Open(m_Path));
    int shown = 0;
    message::SetBoxHandler(
        [&](const std::string& caption, const std::string& text)
        {
            ++shown;
            EXPECT_EQ(caption, "Message");
            EXPECT_EQ(text, "50% done");
            return 1;
        });
    ASSERT_TRUE(message::IsSupressed()); // suppressed from the start
    message::ShowDefaultA("50% done");
    EXPECT_EQ(shown, 0);
    // A suppressed box is not shown but logged at level 1, with caption and text on separate
    // lines.
    EXPECT_NE(Contents().find("[message][1]: caption: Message\nmessage: 50% done\n"), std::string::npos);
    message::Supress(false);
    // When unsuppressed, the handler's return value comes back from ShowDefaultW.
    EXPECT_EQ(message::ShowDefaultW(u"50% done"), 1);
    EXPECT_EQ(shown, 1);
    message::Supress(true);
    ShowMessageFormatA("Caption", "%s %d", "x", 1);
    EXPECT_NE(Contents().find("caption: Caption\nmessage: x 1\n"), std::string::npos);
}

TEST_F(LogTest, AFileHeldByAnotherProcessIsNeverEmptied)
{
    {
        std::ofstream out(m_Path);
        out << "the running game's lines\n";
    }
    // Another process holds the log: a child takes the lock and waits until told to go.
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const int fd = ::open(m_Path.c_str(), O_WRONLY);
        // The child reports 'y' only once flock holds the lock, then waits on the pipe, so the
        // parent opens while the lock is held.
        char c = ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(fromChild[1], &c, 1);
        (void)!::read(toChild[0], &c, 1);
        ::_exit(0);
    }
    char ready = 0;
    ASSERT_EQ(::read(fromChild[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'y');

    ::testing::internal::CaptureStderr();
    // Open refuses and leaves the other process's file untouched, and lines still reach standard
    // error.
    EXPECT_FALSE(CLog::Instance().Open(m_Path));
    CLog::Instance().Print("app", LogInfo, "second copy");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("is in use by another process"), std::string::npos);
    EXPECT_NE(err.find("second copy"), std::string::npos);
    EXPECT_EQ(Contents(), "the running game's lines\n");

    (void)!::write(toChild[1], "x", 1);
    ::waitpid(child, nullptr, 0);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) ::close(fd);

    // Once the other process is gone the file is ours to empty.
    CLog::Instance().ResetForTests();
    // With the lock gone, Open empties the file and starts afresh.
    EXPECT_TRUE(CLog::Instance().Open(m_Path));
    CLog::Instance().Flush();
    EXPECT_EQ(Contents().find("the running game's lines"), std::string::npos);
}

// Said-once keys stay few however many different problems a session meets: past the bound a new one of
// that kind is not said, which is said once; other kinds are still said; an opened log starts afresh.
TEST_F(LogTest, SaidOnceKeysStayBoundedAndTheBoundIsSaidOnce)
{
    ASSERT_TRUE(CLog::Instance().Open(m_Path));
    const std::size_t bound = CLog::kMaxReportKeys;
    std::size_t first = 0;
    // Each new key of "place" counts as first until kMaxReportKeys keys are held; the 1000 after
    // that are refused.
    for (std::size_t i = 0; i < bound + 1000; ++i)
        first += CLog::Instance().IsFirstReport("place", std::to_string(i));
    EXPECT_EQ(first, bound);
    EXPECT_FALSE(CLog::Instance().IsFirstReport("place", "0"));
    // The same place under another kind is another problem.
    EXPECT_TRUE(CLog::Instance().IsFirstReport("other", "0"));
    EXPECT_FALSE(CLog::Instance().IsFirstReport("other", "0"));
    CLog::Instance().Flush();
    const std::string text = Contents();
    std::size_t said = 0;
    for (std::size_t at = text.find("later ones are not"); at != std::string::npos;
         at = text.find("later ones are not", at + 1))
        ++said;
    // Reaching the bound is said in the log just once, however many keys are refused after it.
    EXPECT_EQ(said, 1u);
    EXPECT_NE(text.find("of the kind \"place\""), std::string::npos);
    ASSERT_TRUE(CLog::Instance().Open(m_Path));
    // Opening the log clears the kept keys, so a key past the old bound is first again.
    EXPECT_TRUE(CLog::Instance().IsFirstReport("place", std::to_string(bound + 10)));
}
