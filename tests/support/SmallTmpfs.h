// A full disk for tests: a child process gets a mount namespace of its own (as root, or through a user
// namespace) with a small tmpfs mounted on a folder, and runs the test's body there. What the body checks
// it reports through its result; failures of gtest's checks in the child are printed by the child.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ko::test
{

// The child's result when no tmpfs can be mounted here; the caller skips.
constexpr int kNoTmpfs = 77;

inline bool WriteProcFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// Runs body in a child process that sees a tmpfs of size bytes on folder (which must exist). Returns the
// body's result (0 when all went well), kNoTmpfs when no tmpfs can be mounted here, -1 when the child died.
inline int RunOnSmallTmpfs(const std::string& folder, size_t size, const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0)
    {
        const std::string uid = std::to_string(::getuid()), gid = std::to_string(::getgid());
        if (::unshare(CLONE_NEWNS) != 0)
        {
            // Without the right to mount: a user namespace of our own gives it, over our own files only.
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(kNoTmpfs);
            WriteProcFile("/proc/self/setgroups", "deny");
            if (!WriteProcFile("/proc/self/uid_map", "0 " + uid + " 1") ||
                !WriteProcFile("/proc/self/gid_map", "0 " + gid + " 1"))
                ::_exit(kNoTmpfs);
        }
        // The mount stays in this namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + std::to_string(size)).c_str()) != 0)
            ::_exit(kNoTmpfs);
        const int result = body();
        std::fflush(nullptr);
        ::_exit(result);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The result a body gives for the checks it made.
inline int BodyResult()
{
    return ::testing::Test::HasFailure() ? 1 : 0;
}

// Fills the file system that holds folder until no byte more fits; returns the filler's path, which
// frees the room again when removed.
inline std::string FillUp(const std::string& folder)
{
    const std::string path = folder + "/filler";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return path;
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0)
    {
    }
    // The last page may still take a few bytes.
    while (::write(fd, "f", 1) > 0)
    {
    }
    ::close(fd);
    return path;
}

// Standard error goes to a file for the life of the scope (in the child that runs a body).
class StandardErrorToFile
{
public:
    explicit StandardErrorToFile(const std::string& path)
    {
        std::fflush(stderr);
        m_Saved = ::dup(2);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            ::dup2(fd, 2);
            ::close(fd);
        }
    }
    ~StandardErrorToFile()
    {
        std::fflush(stderr);
        if (m_Saved >= 0)
        {
            ::dup2(m_Saved, 2);
            ::close(m_Saved);
        }
    }
    StandardErrorToFile(const StandardErrorToFile&) = delete;
    StandardErrorToFile& operator=(const StandardErrorToFile&) = delete;

private:
    int m_Saved = -1;
};

} // namespace ko::test
