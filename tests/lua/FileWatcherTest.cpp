#include "LuaTestSupport.h"
#include "support/ManualClock.h"
#include "support/TempFolder.h"

#include "core/files/GamePack.h"
#include "core/text/String.h"
#include "lua/host/FileWatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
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

} // namespace
