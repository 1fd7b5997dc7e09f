#include "LuaTestSupport.h"
#include "support/ManualClock.h"
#include "support/TempFolder.h"

#include "core/files/GamePack.h"
#include "core/text/String.h"
#include "lua/host/FileWatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

using ko::misc::CFileWatcher;

namespace
{

std::u16string W(const std::string& s)
{
    return ko::Utf8ToWide(s);
}

// Moves a file's last write time by whole seconds, so no test waits for the file system's clock.
void Touch(const std::string& path, int secondsAhead)
{
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += secondsAhead;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The threads of this process.
std::size_t ThreadCount()
{
    std::size_t n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        (void)task;
        ++n;
    }
    return n;
}

// The k-th of 10,000 spellings of s/a.lua below dir, for k < 10,000: relative or absolute, "." steps,
// ".." steps, doubled separators and backslashes.
std::string Spelling(const std::string& dir, int k)
{
    const int digits[4] = {k % 10, k / 10 % 10, k / 100 % 10, k / 1000};
    std::string p = digits[0] % 2 ? dir + "/" : "";
    for (int i = 0; i < digits[0] / 2; ++i) p += ".\\";
    for (int i = 0; i < digits[1]; ++i) p += "./";
    for (int i = 0; i < digits[2]; ++i) p += "s//..\\";
    return p + "s" + std::string(1 + digits[3], '/') + "a.lua";
}

// Waits up to five seconds for the watcher to see a change.
bool SeesChange(CFileWatcher& watcher)
{
    for (int k = 0; k < 100; ++k)
    {
        if (watcher.IsFilesChanged()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(FileWatcherTest, EverySpellingOfAFileIsOneEntryOnOneThread)
{
    ko::test::TempFolder dir;
    const std::string file = dir.Write("s/a.lua", "");
    ko::test::ScopedCurrentDir cd(dir.Path());
    const std::size_t before = ThreadCount();
    CFileWatcher watcher(true, 1000);
    int accepted = 0;
    for (int k = 0; k < 10000; ++k) accepted += watcher.WatchFile(W(Spelling(dir.Path(), k)), false);
    EXPECT_EQ(accepted, 10000);
    EXPECT_EQ(watcher.WatchCount(), 1u);
    EXPECT_LE(ThreadCount(), before + 1);
    // Still watched, and reported under the spelling first given.
    Touch(file, 10);
    EXPECT_TRUE(SeesChange(watcher));
    const std::vector<std::u16string> changed = watcher.GetChangedFiles();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], W(Spelling(dir.Path(), 0)));
}

TEST(FileWatcherTest, ThreadedWatchersShareOneThreadThatEndsWithTheLast)
{
    ko::test::TempFolder dir;
    const std::string file = dir.Write("a.lua", "");
    const std::size_t before = ThreadCount();
    std::vector<std::unique_ptr<CFileWatcher>> watchers;
    for (int k = 0; k < 64; ++k)
    {
        watchers.push_back(std::make_unique<CFileWatcher>(true, 1000));
        EXPECT_TRUE(watchers.back()->WatchFile(W(file), false));
    }
    EXPECT_LE(ThreadCount(), before + 1);
    Touch(file, 10);
    for (auto& watcher : watchers) EXPECT_TRUE(SeesChange(*watcher));
    // A watcher told to stop without waiting keeps its entry and sees no more changes.
    watchers[0]->ResetChanges();
    watchers[0]->ClearWatches(false);
    Touch(file, 10);
    EXPECT_TRUE(SeesChange(*watchers[1]));
    EXPECT_FALSE(watchers[0]->IsFilesChanged());
    EXPECT_EQ(watchers[0]->WatchCount(), 1u);
    watchers.clear();
    std::size_t after = ThreadCount();
    for (int k = 0; k < 100 && after > before; ++k)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        after = ThreadCount();
    }
    EXPECT_LE(after, before);
}

// The child of a fork has no watching thread, though the parent's handle and lists were copied: it
// starts one of its own (a join of the parent's handle hung the child), at its first watch or, for the
// watches it inherited alone, at its first check.
TEST(FileWatcherTest, AForkedChildWatchesWithAThreadOfItsOwn)
{
    for (const bool newWatch : {true, false})
    {
        SCOPED_TRACE(newWatch ? "a new watch in the child" : "the inherited watches alone");
        ko::test::TempFolder dir;
        const std::string file = dir.Write("a.lua", "");
        {
            CFileWatcher ended(true, 1000);
            EXPECT_TRUE(ended.WatchFile(W(file), false));
        }
        CFileWatcher parent(true, 1000);
        EXPECT_TRUE(parent.WatchFile(W(file), false));
        // The parent's thread is seen at work before the fork: a fork while a thread is still being born
        // can leave the sanitizer's own locks held in the child, and its first thread then never runs.
        Touch(file, 5);
        ASSERT_TRUE(SeesChange(parent));
        parent.ResetChanges();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            CFileWatcher watcher(true, 1000);
            if (newWatch) watcher.WatchFile(W(file), false);
            struct stat st;
            if (stat(file.c_str(), &st) != 0) _exit(2);
            timespec times[2] = {st.st_atim, st.st_mtim};
            times[1].tv_sec += 10;
            if (utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) _exit(3);
            _exit((!newWatch || SeesChange(watcher)) && SeesChange(parent) ? 0 : 1);
        }
        int status = 0;
        pid_t ended = 0;
        for (int k = 0; k < 400 && ended == 0; ++k)
            if ((ended = waitpid(child, &status, WNOHANG)) == 0) usleep(50000);
        if (ended == 0)
        {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the child hung";
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

TEST(FileWatcherTest, FilesPastTheBoundAreRefusedWithOneReport)
{
    ko::lua::test::ReportCapture capture;
    ko::test::TempFolder dir;
    CFileWatcher watcher(true, 1000);
    const std::size_t before = ThreadCount();
    int accepted = 0;
    for (std::size_t k = 0; k < CFileWatcher::MaxWatches + 100; ++k)
        accepted += watcher.WatchFile(W(dir / ("m" + std::to_string(k) + ".lua")), false);
    EXPECT_EQ(accepted, int(CFileWatcher::MaxWatches));
    EXPECT_EQ(watcher.WatchCount(), CFileWatcher::MaxWatches);
    EXPECT_LE(ThreadCount(), before + 1);
    // A file already watched is still accepted, in any spelling.
    EXPECT_TRUE(watcher.WatchFile(W(dir / "./m0.lua"), false));
    int reports = 0;
    for (const std::string& line : capture.Lines())
        reports += line.find("no more are watched") != std::string::npos;
    EXPECT_EQ(reports, 1);
}

TEST(FileWatcherTest, PolledWatcherChecksAfterTheInterval)
{
    ko::test::TempFolder dir;
    const std::string file = dir.Write("a.lua", "x = 1");
    ko::test::ManualClock clock(5000);
    CFileWatcher watcher(false, 1000);
    EXPECT_TRUE(watcher.WatchFile(W(file), false));
    EXPECT_TRUE(watcher.WatchFile(W(file), false));
    EXPECT_EQ(watcher.WatchCount(), 1u);
    EXPECT_FALSE(watcher.WatchFile(W(dir / "missing.lua"), false));
    EXPECT_EQ(watcher.WatchCount(), 2u); // kept, never polled

    Touch(file, 10);
    clock.Advance(1000);
    EXPECT_FALSE(watcher.IsFilesChanged()); // not more than the interval yet
    clock.Advance(1);
    EXPECT_TRUE(watcher.IsFilesChanged());
    ASSERT_EQ(watcher.GetChangedFiles().size(), 1u);
    EXPECT_EQ(watcher.GetChangedFiles()[0], W(file));
    watcher.ResetChanges();
    EXPECT_FALSE(watcher.IsFilesChanged());
    Touch(file, 10);
    EXPECT_TRUE(watcher.IsFilesChanged()); // from now on at every poll
    watcher.ClearWatches(true);
    EXPECT_EQ(watcher.WatchCount(), 0u);
}

TEST(FileWatcherTest, ChangedFlagAndDisableSwitch)
{
    ko::test::TempFolder dir;
    const std::string file = dir.Write("a.lua", "");
    CFileWatcher watcher(false, 1000);
    EXPECT_TRUE(watcher.WatchFile(W(file), true));
    EXPECT_TRUE(watcher.IsFilesChanged());
    CFileWatcher::SetDisabled(true);
    EXPECT_FALSE(watcher.WatchFile(W(dir.Write("b.lua", "")), false));
    CFileWatcher::SetDisabled(false);
    EXPECT_EQ(watcher.WatchCount(), 1u);
}

TEST(FileWatcherTest, ThreadedWatcherSeesChangesAndStopsPromptly)
{
    ko::test::TempFolder dir;
    const std::string file = dir.Write("a.lua", "");
    CFileWatcher watcher(true, 1000);
    EXPECT_TRUE(watcher.WatchFile(W(file), false));
    EXPECT_TRUE(watcher.WatchFile(W(dir / "missing.lua"), false)); // its thread ends at once
    // A change right after the watch starts is seen: the watch begins from the time read then.
    Touch(file, 10);
    bool changed = false;
    for (int k = 0; k < 100 && !changed; ++k)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        changed = watcher.IsFilesChanged();
    }
    EXPECT_TRUE(changed);
    watcher.ClearWatches(false); // asks the threads to stop; the entries stay
    EXPECT_EQ(watcher.WatchCount(), 2u);
    watcher.ClearWatches(true);
    EXPECT_EQ(watcher.WatchCount(), 0u);
}

TEST(FileWatcherTest, StateReloadsChangedScripts)
{
    ko::test::TempFolder dir;
    dir.Write("scripts/a.lua", "count = (count or 0) + 1");
    ko::test::ScopedCurrentDir cd(dir.Path());
    ko::core::CGamePack::ResetForTests();
    {
        ko::lua::CLua lua("", true);
        ASSERT_NE(lua.GetWatcher(), nullptr);
        EXPECT_TRUE(lua.LoadScript("scripts/a.lua"));
        lua.LoadScript("scripts/later.lua"); // watched although missing
        for (const char* spelling : {"./scripts/later.lua", "scripts//later.lua", "scripts\\later.lua"})
            lua.LoadScript(spelling);
        EXPECT_EQ(lua.GetWatcher()->WatchCount(), 2u);
        Touch(dir / "scripts/a.lua", 10);
        for (int k = 0; k < 100 && ko::lua::test::Eval(lua, "count") == "1"; ++k)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            lua.CheckFileChanges();
        }
        EXPECT_EQ(ko::lua::test::Eval(lua, "count"), "2");
    }
    ko::core::CGamePack::ResetForTests();
}

// A script saved again while its reload runs (a slow reload, an editor that saves twice) is reloaded at the
// next check: the change the watching thread noticed during the reload is not lost.
TEST(FileWatcherTest, AChangeNoticedDuringAReloadIsReloadedNext)
{
    ko::test::TempFolder dir;
    dir.Write("scripts/a.lua", "count = (count or 0) + 1\nif count == 2 then SaveAgain() end\n");
    ko::test::ScopedCurrentDir cd(dir.Path());
    ko::core::CGamePack::ResetForTests();
    static std::string folder;
    folder = dir.Path();
    {
        ko::lua::CLua lua("", true);
        // The second save, during the first reload, which lasts until the watching thread has looked at
        // the script since: a watcher listed after the state's sees a file touched after the save.
        lua_register(lua.GetState(), "SaveAgain",
                     [](lua_State*) -> int
                     {
                         Touch(folder + "/scripts/a.lua", 10);
                         CFileWatcher later(true, 1000);
                         const std::string marker = folder + "/marker";
                         std::fclose(std::fopen(marker.c_str(), "w"));
                         later.WatchFile(W(marker), false);
                         Touch(marker, 10);
                         EXPECT_TRUE(SeesChange(later));
                         return 0;
                     });
        EXPECT_TRUE(lua.LoadScript("scripts/a.lua"));
        Touch(dir / "scripts/a.lua", 10);
        for (int k = 0; k < 100 && ko::lua::test::Eval(lua, "count") != "3"; ++k)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            lua.CheckFileChanges();
        }
        EXPECT_EQ(ko::lua::test::Eval(lua, "count"), "3");
    }
    ko::core::CGamePack::ResetForTests();
}

} // namespace
