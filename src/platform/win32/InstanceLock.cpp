/*
 * Implements a per-user named lock that only one process can hold, taken with flock on a file in a
 * private runtime folder, with a Unix stream socket beside it. Acquire takes the lock without
 * waiting and, once it is held, binds and listens on the socket. Later processes that find the
 * lock held call SendNotice to connect and write one line. The holder drains those lines with
 * PollNotices, which accepts and reads without blocking and keeps half-read connections in
 * m_Pending across calls. Release, also run by the destructor, closes everything and removes the
 * socket file but not the lock file.
 */
#include "platform/win32/InstanceLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ko
{
namespace platform
{

namespace
{
// A notice is one short line; anything longer is cut here.
const size_t kMaxNotice = 256;
// At most this many connections wait for their line; a newer one pushes out the oldest.
const size_t kMaxPending = 16;
// Long names end up exactly this long: 63 kept characters, then '~' and 16 hex digits.
const size_t kMaxComponent = 80;

// lstat does not follow a symlink, so a link never counts as a directory here; the folder must
// also belong to this uid and have no group or other permission bits.
bool IsPrivateFolder(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// A 64-bit xor-then-multiply hash over each byte, used only to keep shortened names apart.
std::uint64_t Fnv1a(const std::string& s)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s)
    {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}
} // namespace

std::string GetUserRuntimeFolder()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    // The folder is taken only when it is absolute and private; otherwise the /tmp folder below is
    // used.
    if (xdg != nullptr && xdg[0] == '/' && IsPrivateFolder(xdg)) return xdg;

    std::string folder = "/tmp/ko-" + std::to_string(static_cast<unsigned long>(getuid()));
    // A folder that already exists is not an error here, because the check below decides whether
    // it can be used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    // Someone else's folder or a symlink planted under that name is never used.
    return IsPrivateFolder(folder) ? folder : std::string();
}

std::string MakeSafeFileComponent(const std::string& utf8Name)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < utf8Name.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(utf8Name[i]);
        // Example: "a b" becomes "a%20b" and ".cfg" becomes "%2Ecfg", so no component starts with
        // a dot or contains '/'.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || (c == '.' && i != 0);
        if (plain)
        {
            out.push_back(static_cast<char>(c));
        }
        else
        {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    // An empty name still gets a non-empty component.
    if (out.empty()) out = "%00";
    if (out.size() > kMaxComponent)
    {
        char tail[24];
        std::snprintf(tail, sizeof(tail), "~%016llx", static_cast<unsigned long long>(Fnv1a(utf8Name)));
        // Keeps 80 - 17 = 63 characters and appends the 17-character tail, making 80 in all.
        out = out.substr(0, kMaxComponent - 17) + tail;
    }
    return out;
}

CInstanceLock::CInstanceLock(const std::string& folder, const std::string& utf8Name)
{
    if (folder.empty()) return;
    const std::string base = folder + "/" + MakeSafeFileComponent(utf8Name);
    m_LockPath = base + ".lock";
    m_SocketPath = base + ".sock";
    // When the path is too long for a socket address, only the lock is used: Acquire then skips
    // the socket, and SendNotice returns false.
    if (m_SocketPath.size() >= sizeof(sockaddr_un::sun_path)) m_SocketPath.clear();
}

CInstanceLock::~CInstanceLock()
{
    Release();
}

CInstanceLock::Result CInstanceLock::Acquire()
{
    // Calling Acquire again while the lock is held changes nothing.
    if (m_LockFd >= 0) return Result::Acquired;
    if (m_LockPath.empty()) return Result::Unavailable;
    // O_NOFOLLOW makes the open fail on a symlink at the lock path, which gives Unavailable.
    const int fd = open(m_LockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Result::Unavailable;
    // The call does not wait: EWOULDBLOCK means another open file holds the lock, and any other
    // error gives Unavailable.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        const int err = errno;
        close(fd);
        return err == EWOULDBLOCK ? Result::AlreadyHeld : Result::Unavailable;
    }
    m_LockFd = fd;

    // The lock guards the socket name, so a socket file left by a crashed holder can go.
    if (!m_SocketPath.empty())
    {
        unlink(m_SocketPath.c_str());
        // The socket is non-blocking so that accept4 in PollNotices returns at once when nobody is
        // connecting. If the socket cannot be set up, the lock is still Acquired, only without
        // notices.
        const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s >= 0)
        {
            sockaddr_un addr;
            std::memset(&addr, 0, sizeof(addr));
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, m_SocketPath.c_str(), m_SocketPath.size());
            if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && listen(s, 8) == 0)
            {
                chmod(m_SocketPath.c_str(), 0600);
                m_ListenFd = s;
            }
            else
            {
                close(s);
            }
        }
    }
    return Result::Acquired;
}

bool CInstanceLock::SendNotice(const std::string& payload) const
{
    if (m_SocketPath.empty()) return false;
    // This socket blocks; connect fails when no holder is listening, for example when the socket
    // file is stale or missing.
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, m_SocketPath.c_str(), m_SocketPath.size());
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    if (ok)
    {
        // The payload is cut to 255 bytes plus a newline, 256 in all, which is the most the holder
        // reads. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
        const std::string line = payload.substr(0, kMaxNotice - 1) + "\n";
        ok = send(s, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
    }
    close(s);
    return ok;
}

void CInstanceLock::ReadPending(Pending& p, bool& done)
{
    done = false;
    char buf[kMaxNotice];
    for (;;)
    {
        // Returning without done leaves the partial data in p for the next poll.
        const ssize_t n = recv(p.fd, buf, sizeof(buf), MSG_DONTWAIT);
        if (n > 0)
        {
            p.data.append(buf, static_cast<size_t>(n));
            if (p.data.size() >= kMaxNotice || p.data.find('\n') != std::string::npos)
            {
                done = true;
                return;
            }
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
        done = true; // closed or failed
        return;
    }
}

void CInstanceLock::PollNotices(std::vector<std::string>& payloads)
{
    if (m_ListenFd < 0) return;
    for (;;)
    {
        const int c = accept4(m_ListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c < 0) break;
        if (m_Pending.size() >= kMaxPending)
        {
            close(m_Pending.front().fd);
            m_Pending.erase(m_Pending.begin());
        }
        m_Pending.push_back(Pending{c, std::string()});
    }
    // Finished connections are erased in place, so i only moves past connections that are still
    // waiting.
    for (size_t i = 0; i < m_Pending.size();)
    {
        bool done = false;
        ReadPending(m_Pending[i], done);
        if (!done)
        {
            ++i;
            continue;
        }
        std::string data = m_Pending[i].data;
        close(m_Pending[i].fd);
        m_Pending.erase(m_Pending.begin() + static_cast<std::ptrdiff_t>(i));
        const size_t nl = data.find('\n');
        // Only the text before the first newline is kept; a connection closed before it sent
        // anything gives no payload.
        if (nl != std::string::npos) data.resize(nl);
        if (!data.empty()) payloads.push_back(data);
    }
}

void CInstanceLock::Release()
{
    for (Pending& p : m_Pending) close(p.fd);
    m_Pending.clear();
    if (m_ListenFd >= 0)
    {
        close(m_ListenFd);
        m_ListenFd = -1;
        // The socket file is removed only when this object created it by listening.
        unlink(m_SocketPath.c_str());
    }
    if (m_LockFd >= 0)
    {
        // The lock file stays: removing it could let two processes lock two different files.
        close(m_LockFd);
        m_LockFd = -1;
    }
}

} // namespace platform
} // namespace ko
