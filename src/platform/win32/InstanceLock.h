// One named instance lock in the per-user runtime folder: a lock file that only one process can hold,
// and beside it a local socket on which the holder hears "come to the front" notices from later starts.
#pragma once

#include <string>
#include <vector>

namespace ko
{
namespace platform
{

// $XDG_RUNTIME_DIR when it is a private folder of this user, else a 0700 folder under /tmp named with
// the uid (created when missing). Empty when neither can be used safely.
std::string GetUserRuntimeFolder();

// The name as one file-name component: letters, digits, '-', '_' and inner '.' stay, every other byte
// becomes %XX; long names are shortened and end in a hash so distinct names stay distinct.
std::string MakeSafeFileComponent(const std::string& utf8Name);

class CInstanceLock
{
public:
    enum class Result
    {
        Acquired,    // this process holds the lock now
        AlreadyHeld, // another process holds it
        Unavailable  // the lock could not be tried (no folder, name too long, I/O error)
    };

    CInstanceLock(const std::string& folder, const std::string& utf8Name);
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    Result Acquire();
    bool IsHeld() const { return m_LockFd >= 0; }
    // Sends one notice line to the holder; false when nobody listens.
    bool SendNotice(const std::string& payload) const;
    // Holder side, never blocks: appends the notices that arrived since the last call.
    void PollNotices(std::vector<std::string>& payloads);
    void Release();

    const std::string& GetLockPath() const { return m_LockPath; }
    const std::string& GetSocketPath() const { return m_SocketPath; }

private:
    struct Pending
    {
        int fd;
        std::string data;
    };
    void ReadPending(Pending& p, bool& done);

    std::string m_LockPath;
    std::string m_SocketPath;
    int m_LockFd = -1;
    int m_ListenFd = -1;
    std::vector<Pending> m_Pending;
};

} // namespace platform
} // namespace ko
