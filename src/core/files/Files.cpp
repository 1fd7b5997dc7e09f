/*
 * Implements the path, stream and folder helpers over POSIX calls. Every path first goes through
 * ToNativePath, which turns '\' into '/', and wide text is converted to UTF-8 before it reaches
 * the OS. Stream opening translates fopen-style modes into open(2) flags, so created files get
 * mode 0600 and descriptors are close-on-exec, and then wraps the descriptor with fdopen.
 * WriteFileAtomic writes into a sibling temporary file, flushes and syncs it, renames it over the
 * target and then syncs the folder. Its streams come from OpenWriteStream, which routes the bytes
 * through the tests' write hook while one is set.
 */
#include "core/files/Files.h"

#include "core/log/Log.h"
#include "core/text/String.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace ko
{
namespace core
{

namespace
{

bool IsSeparator(char16_t c)
{
    return c == u'/' || c == u'\\';
}

// Splits native path text into its folder (without the last '/') and the rest.
std::string FolderOf(const std::string& native)
{
    // Example: "saves/a.dat" gives "saves", "/a.dat" gives "/" and "a.dat" gives ".", so the
    // result can always be opened as a folder.
    size_t slash = native.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return native.substr(0, slash);
}

// fopen-style mode to open(2) flags and the matching fdopen mode.
bool ParseMode(const std::string& mode, int& flags, std::string& streamMode)
{
    if (mode.empty()) return false;
    bool plus = false, exclusive = false;
    // Only the characters after the first are checked, and text from ',' on is ignored. So "rb+"
    // and "w+x" parse, while any other letter rejects the mode; "rb" yields O_RDONLY and stream
    // mode "r".
    for (size_t i = 1; i < mode.size() && mode[i] != ','; ++i)
    {
        char c = mode[i];
        if (c == '+')
            plus = true;
        else if (c == 'x')
            exclusive = true;
        else if (c != 'b' && c != 't' && c != ' ')
            return false;
    }
    switch (mode[0])
    {
    case 'r':
        flags = plus ? O_RDWR : O_RDONLY;
        streamMode = plus ? "r+" : "r";
        break;
    case 'w':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        streamMode = plus ? "w+" : "w";
        break;
    case 'a':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        streamMode = plus ? "a+" : "a";
        break;
    default:
        return false;
    }
    // 'x' only takes effect for modes that create the file, and then makes open fail when the file
    // already exists; with 'r' it is ignored.
    if (exclusive && (flags & O_CREAT)) flags |= O_EXCL;
    flags |= O_CLOEXEC;
    return true;
}

std::string NarrowMode(const std::u16string& mode)
{
    std::string out;
    // Modes are ASCII. Any other UTF-16 unit becomes '?', which ParseMode then rejects.
    for (char16_t c : mode) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

void FsyncFolder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Syncing the folder makes durable the rename that put the new file there. Failures are
    // ignored here because the file itself has already been written and synced.
    fsync(fd);
    close(fd);
}

} // namespace

std::string ToNativePath(const std::string& path)
{
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string ToNativePath(const std::u16string& path)
{
    return ToNativePath(WideToUtf8(path));
}

bool IsSafeRelativePath(const std::string& name)
{
    if (name.empty()) return false;
    std::string path = ToNativePath(name);
    if (path[0] == '/') return false;
    // A letter followed by ':' is refused as a drive-style absolute path, such as "C:/x".
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return false;
    for (unsigned char c : path)
    {
        if (c < 32 || c == 127) return false;
    }
    // Walks each '/'-separated component, including an empty last one after a trailing '/'.
    // "a/../b" fails on its second component, while "a..b" passes, because only a whole component
    // equal to ".." counts.
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

bool IsSafePathComponent(const std::u16string& name)
{
    if (name.empty() || name == u"." || name == u"..") return false;
    // Longer than a file name may be, it names no folder (each UTF-16 unit is at least one byte).
    if (name.size() > NAME_MAX || WideToUtf8(name).size() > NAME_MAX) return false;
    if (name.size() >= 2 && name[1] == u':') return false;
    for (char16_t c : name)
    {
        if (c < 32 || c == 127 || IsSeparator(c)) return false;
    }
    return true;
}

std::u16string AppendPath(const std::u16string& folder, const std::u16string& part)
{
    size_t skip = 0;
    while (skip < part.size() && IsSeparator(part[skip])) ++skip;
    std::u16string tail = part.substr(skip);
    if (folder.empty()) return tail;
    if (tail.empty()) return folder;
    if (IsSeparator(folder.back())) return folder + tail;
    return folder + u"/" + tail;
}

void PathAppend(std::u16string& path, const std::u16string& part)
{
    path = AppendPath(path, part);
}

bool IsPathRelative(const std::u16string& path)
{
    return path.empty() || !IsSeparator(path[0]);
}

std::u16string PathCombine(const std::u16string& folder, const std::u16string& file)
{
    // Absolute only means starting with a separator, so a file such as u"C:/x" is still joined to
    // folder.
    if (!IsPathRelative(file)) return file;
    return AppendPath(folder, file);
}

bool PathExists(const std::u16string& path)
{
    if (path.empty()) return false;
    struct stat st;
    return stat(ToNativePath(path).c_str(), &st) == 0;
}

bool CheckExistPath(const std::u16string& path)
{
    return PathExists(path);
}

bool GetCurrentDir(std::u16string& out)
{
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof(buffer))) return false;
    out = Utf8ToWide(buffer);
    return true;
}

bool SetCurrentDir(const std::u16string& path)
{
    return chdir(ToNativePath(path).c_str()) == 0;
}

bool CreateDirectoryTree(const std::u16string& path)
{
    std::string native = ToNativePath(path);
    if (native.empty()) return false;
    size_t pos = 0;
    // Creates each prefix that ends before a '/', then the whole path: for "/a/b" that is "/a"
    // then "/a/b", and for "a/b" it is "a" then "a/b". Prefixes that already exist are accepted,
    // so a rerun is harmless. The final stat rejects a path whose last part exists as a file.
    while (pos != std::string::npos)
    {
        pos = native.find('/', pos + 1);
        std::string prefix = native.substr(0, pos);
        if (prefix.empty() || prefix == "/") continue;
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SetNamedFullAccess(const std::u16string& path, bool inherit)
{
    // Games ask again at every save of the same file: one line per file and flag says it all.
    static std::mutex mutex;
    static std::set<std::pair<std::string, bool>> logged;
    const std::string native = ToNativePath(path);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // emplace reports false for a pair seen before, so a repeat returns at once without
        // logging.
        if (!logged.emplace(native, inherit).second) return true;
    }
    CLog::Instance().Print("core", LogTrace, "SetNamedFullAccess(\"%s\", %d): access left unchanged",
                           native.c_str(), inherit ? 1 : 0);
    return true;
}

std::FILE* OpenFileA(const std::string& name, const std::string& mode)
{
    int flags = 0;
    std::string streamMode;
    if (name.empty() || !ParseMode(mode, flags, streamMode))
    {
        errno = EINVAL;
        return nullptr;
    }
    // The mode 0600 only applies when flags contain O_CREAT, that is, for 'w' and 'a' modes.
    int fd = open(ToNativePath(name).c_str(), flags, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, streamMode.c_str());
    // When fdopen fails the descriptor is still ours and is closed here; on success the stream
    // owns it.
    if (!file) close(fd);
    return file;
}

std::FILE* OpenFileW(const std::u16string& name, const std::u16string& mode)
{
    return OpenFileA(WideToUtf8(name), NarrowMode(mode));
}

int FileAccessA(const std::string& name, int mode)
{
    // Bits 2 and 4 map to W_OK and R_OK, and other bits are ignored.
    int how = F_OK;
    if (mode & 2) how |= W_OK;
    if (mode & 4) how |= R_OK;
    return access(ToNativePath(name).c_str(), how) == 0 ? 0 : -1;
}

int FileAccessW(const std::u16string& name, int mode)
{
    return FileAccessA(WideToUtf8(name), mode);
}

bool DeleteFileByName(const std::u16string& name)
{
    return unlink(ToNativePath(name).c_str()) == 0;
}

void FindFiles(std::vector<std::u16string>& list, const std::u16string& pattern)
{
    std::string native = ToNativePath(pattern);
    size_t slash = native.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : native.substr(0, slash);
    std::string mask = slash == std::string::npos ? native : native.substr(slash + 1);
    if (mask.empty()) return;
    // A mask of "*.*" is read as every name, so items without a dot match too.
    if (mask == "*.*") mask = "*";

    // A pattern such as "/x*" has its slash at 0 and an empty folder, so the root is listed
    // instead of the working folder.
    DIR* dir = opendir(folder.empty() ? "." : (slash == 0 ? "/" : folder.c_str()));
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* item = readdir(dir))
    {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
        if (fnmatch(mask.c_str(), item->d_name, 0) == 0) names.push_back(item->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    // Items found in the working folder are returned bare, because AppendPath with an empty folder
    // returns the name alone.
    std::u16string wideFolder = Utf8ToWide(slash == 0 ? "/" : folder);
    for (const std::string& name : names) list.push_back(AppendPath(wideFolder, Utf8ToWide(name)));
}

void EnumLooseFiles(const std::string& folder, EnumFilesCallback callback, void* user)
{
    if (folder.empty() || !callback) return;
    std::string base = ToNativePath(folder);
    // The trailing '/' lets each path be built by plain concatenation.
    if (base.back() != '/') base.push_back('/');

    DIR* dir = opendir(base.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* item = readdir(dir))
    {
        std::string path = base + item->d_name;
        struct stat st;
        // stat follows links, so a link to a regular file is listed too, while folders and the "."
        // and ".." entries fail S_ISREG.
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(path);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) callback(user, name.c_str());
}

bool WriteFileAtomic(const std::u16string& path, const std::function<bool(std::FILE*)>& write)
{
    std::string native = ToNativePath(path);
    if (native.empty() || native.back() == '/') return false;
    // The rename would replace whatever stands there: only ever a regular file (or a link to swap).
    struct stat existing;
    // When lstat fails because no file exists yet, the write goes on. A link is accepted because
    // rename replaces the link itself, not its target.
    if (lstat(native.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
    {
        CLog::Instance().Print("core", LogError, "cannot write \"%s\": not a regular file", native.c_str());
        return false;
    }
    std::string temp = native + ".tmpXXXXXX";
    // mkostemp replaces the six X characters in place, so temp then holds the real name. Creating
    // the file beside the target keeps the later rename inside one folder.
    int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0)
    {
        CLog::Instance().Print("core", LogError, "cannot create a temporary file for \"%s\": %s",
                               native.c_str(), std::strerror(errno));
        return false;
    }
    std::FILE* file = OpenWriteStream(fd, "wb");
    if (!file)
    {
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    bool ok = write(file);
    // Each step runs even after an earlier one fails, so the stream is always flushed, synced and
    // closed. ok ends true only if the writer, fflush, the error flag, fsync and fclose all
    // succeeded.
    ok = std::fflush(file) == 0 && ok && !std::ferror(file);
    ok = fsync(fd) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok && rename(temp.c_str(), native.c_str()) != 0) ok = false;
    if (!ok)
    {
        // errno is saved before unlink can overwrite it.
        int error = errno;
        unlink(temp.c_str());
        CLog::Instance().Print("core", LogError, "cannot write \"%s\": %s", native.c_str(),
                               std::strerror(error));
        return false;
    }
    FsyncFolder(FolderOf(native));
    return true;
}

namespace
{
WriteHookForTests& WriteHook()
{
    static WriteHookForTests hook;
    return hook;
}

ssize_t HookedWrite(void* cookie, const char* data, size_t size)
{
    // The descriptor travels inside the cookie pointer itself, as OpenWriteStream puts it there.
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
    size_t done = 0;
    while (done < size)
    {
        // A short count loops to write the remainder. For example, a hook that accepts 3 of 10
        // bytes is called again with the last 7.
        const long n = WriteHook() ? WriteHook()(fd, data + done, size - done)
                                   : static_cast<long>(::write(fd, data + done, size - done));
        // What was written before the failure, 0 for nothing: a stream's write never answers negative.
        if (n <= 0) return static_cast<ssize_t>(done);
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

int HookedClose(void* cookie)
{
    return ::close(static_cast<int>(reinterpret_cast<intptr_t>(cookie)));
}
} // namespace

std::FILE* OpenWriteStream(int fd, const char* mode)
{
    // Without a hook the plain fdopen stream is used, so a hook set later does not affect that
    // stream.
    if (!WriteHook()) return fdopen(fd, mode);
    cookie_io_functions_t io{};
    io.write = HookedWrite;
    io.close = HookedClose;
    // Only write and close are supplied; the stream serves writing alone.
    return fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), mode, io);
}

void SetWriteHookForTests(WriteHookForTests hook)
{
    WriteHook() = std::move(hook);
}

bool WriteFileAtomic(const std::u16string& path, const void* data, size_t size)
{
    // A size of 0 skips fwrite, so an empty file replaces the target and data is not read.
    return WriteFileAtomic(path, [data, size](std::FILE* file)
                           { return size == 0 || std::fwrite(data, 1, size, file) == size; });
}

} // namespace core
} // namespace ko
