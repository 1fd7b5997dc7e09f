// The lock file and notice socket that keep the game to one running copy per user.
#include "platform/win32/InstanceLock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ko::platform;

namespace
{
// Makes a unique folder under /tmp with mkdtemp, which fills in the XXXXXX of the pattern in
// place. The destructor removes the folder and everything in it through the shell's rm -rf.
class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/ko-lock-test-XXXXXX";
        m_Path = mkdtemp(pattern);
    }
    ~TempFolder() { std::system(("rm -rf '" + m_Path + "'").c_str()); }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// Sets an environment variable for one scope.
class ScopedEnv
{
public:
    // Notes whether the variable was set and keeps its old value before changing it. A null value
    // unsets the variable rather than setting it empty.
    ScopedEnv(const char* name, const char* value) : m_Name(name)
    {
        const char* old = std::getenv(name);
        m_Had = old != nullptr;
        if (m_Had) m_Old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Puts the environment back as it was: the old value if there was one, otherwise the variable
    // is removed.
    ~ScopedEnv()
    {
        if (m_Had)
            setenv(m_Name.c_str(), m_Old.c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }

private:
    std::string m_Name;
    std::string m_Old;
    bool m_Had = false;
};
} // namespace

// Two locks on the same folder and product name. The second gets AlreadyHeld, and the notices it
// sends queue up in order until the holder polls. After Release the socket file is gone, so
// sending fails, and the second lock can then be taken.
TEST(InstanceLock, SecondHolderIsRefusedAndItsNoticeReachesTheFirst)
{
    TempFolder folder;
    CInstanceLock first(folder.Path(), "Demo GameMutexKO");
    CInstanceLock second(folder.Path(), "Demo GameMutexKO");
    ASSERT_EQ(first.Acquire(), CInstanceLock::Result::Acquired);
    EXPECT_EQ(second.Acquire(), CInstanceLock::Result::AlreadyHeld);
    EXPECT_FALSE(second.IsHeld());

    std::vector<std::string> notices;
    first.PollNotices(notices);
    // Polling before any notice has been sent leaves the vector empty.
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(second.SendNotice("NotifyDemo Game"));
    EXPECT_TRUE(second.SendNotice("again"));
    first.PollNotices(notices);
    EXPECT_EQ(notices, (std::vector<std::string>{"NotifyDemo Game", "again"}));

    // Both files sit in the folder, named from the product.
    EXPECT_EQ(first.GetLockPath(), folder.Path() + "/Demo%20GameMutexKO.lock");
    // The socket file exists on disk while the lock is held.
    EXPECT_EQ(access(first.GetSocketPath().c_str(), F_OK), 0);

    first.Release();
    EXPECT_NE(access(first.GetSocketPath().c_str(), F_OK), 0);
    EXPECT_FALSE(second.SendNotice("nobody listens"));
    EXPECT_EQ(second.Acquire(), CInstanceLock::Result::Acquired);
}

TEST(InstanceLock, DifferentProductsDoNotShareALock)
{
    TempFolder folder;
    CInstanceLock a(folder.Path(), "GameAMutexKO");
    CInstanceLock b(folder.Path(), "GameBMutexKO");
    EXPECT_EQ(a.Acquire(), CInstanceLock::Result::Acquired);
    EXPECT_EQ(b.Acquire(), CInstanceLock::Result::Acquired);
}

// A plain file already sits at the socket path, as a holder that died could leave it. Acquire
// still succeeds, and a notice sent afterwards reaches the new holder.
TEST(InstanceLock, SocketLeftByACrashedHolderIsReplaced)
{
    TempFolder folder;
    CInstanceLock lock(folder.Path(), "Demo");
    const int fd = open(lock.GetSocketPath().c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(lock.Acquire(), CInstanceLock::Result::Acquired);
    CInstanceLock other(folder.Path(), "Demo");
    EXPECT_TRUE(other.SendNotice("front"));
    std::vector<std::string> notices;
    lock.PollNotices(notices);
    EXPECT_EQ(notices, std::vector<std::string>{"front"});
}

// An empty folder path and a folder that does not exist both give Unavailable rather than a lock.
TEST(InstanceLock, NoFolderMeansNoLock)
{
    CInstanceLock lock("", "Demo");
    EXPECT_EQ(lock.Acquire(), CInstanceLock::Result::Unavailable);
    CInstanceLock missing("/nonexistent-ko-folder", "Demo");
    EXPECT_EQ(missing.Acquire(), CInstanceLock::Result::Unavailable);
}

// Letters, digits, '.', '_' and '-' stay as they are, and every other byte becomes %XX in
// upper-case hex. A leading dot is encoded, so the result is never "." or "..": "../x" gives
// "%2E.%2Fx". An empty name gives "%00".
TEST(InstanceLock, NamesBecomeOneSafeComponent)
{
    struct Case
    {
        std::string name;
        std::string component;
    } cases[] = {
        {"Demo Game", "Demo%20Game"},
        {"a/b\\c", "a%2Fb%5Cc"},
        {"../x", "%2E.%2Fx"},
        {"..", "%2E."},
        {"", "%00"},
        {"v1.2_x-y", "v1.2_x-y"},
        {"\xD0\x98", "%D0%98"},
        {"tab\there", "tab%09here"},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeSafeFileComponent(c.name), c.component) << c.name;

    // Names are cut to at most 80 characters. Two names that share their first 300 characters must
    // still give different components, so the shortened form keeps something of the whole name.
    const std::string longA(300, 'a');
    const std::string longB = longA + "b";
    const std::string a = MakeSafeFileComponent(longA);
    const std::string b = MakeSafeFileComponent(longB);
    EXPECT_LE(a.size(), 80u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find('/'), std::string::npos);
}

// XDG_RUNTIME_DIR is used only when it is an absolute path to a folder of mode 0700. Otherwise the
// fallback /tmp/ko-<uid> is used. The fallback must then exist as a real directory, checked with
// lstat so a link is not followed, with no group or other permission bits.
TEST(InstanceLock, RuntimeFolderIsPrivate)
{
    TempFolder folder;
    chmod(folder.Path().c_str(), 0700);
    {
        ScopedEnv env("XDG_RUNTIME_DIR", folder.Path().c_str());
        EXPECT_EQ(GetUserRuntimeFolder(), folder.Path());
    }
    const std::string fallback = "/tmp/ko-" + std::to_string(getuid());
    {
        // A folder others may write into, or a relative path, is not used.
        chmod(folder.Path().c_str(), 0777);
        ScopedEnv env("XDG_RUNTIME_DIR", folder.Path().c_str());
        EXPECT_EQ(GetUserRuntimeFolder(), fallback);
        // Mode 0700 is put back so that the later cases start from a private folder.
        chmod(folder.Path().c_str(), 0700);
    }
    {
        ScopedEnv env("XDG_RUNTIME_DIR", "relative/dir");
        EXPECT_EQ(GetUserRuntimeFolder(), fallback);
    }
    struct stat st;
    ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
}
