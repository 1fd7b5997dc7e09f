/*
 * Reads and writes the small files of the saves folder under strict rules. Stored checksums parse
 * only in the exact form the store writes. A save file name yields a GUID only in one shape.
 * Whole-file reads tell a missing or non-regular file (plain false) from one that is there but
 * unreadable (false, with the reason). ListSaveFiles feeds MoveSaveFilesAside, which shares
 * MakeAsideFolder with ClearFilePlace, so damaged or blocking entries are renamed into a fresh
 * "corrupt-" folder rather than deleted.
 */
#include "game/profiles/SaveFiles.h"

#include "core/files/Files.h"
#include "core/log/Log.h"
#include "core/text/String.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace game
{

namespace
{
// Lower case only, so a name written with upper-case hex digits is neither a profile GUID nor a
// save file name.
bool IsHexDigit(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
} // namespace

bool ParseStoredCrc(const std::string& text, int32_t& value)
{
    // An empty text or a lone "-" stops at i == size. More than ten digits is refused before the
    // loop, so v stays far inside int64: ten nines is 9999999999.
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    if (i == text.size() || text.size() - i > 10) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i)
    {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    if (negative) v = -v;
    // "2147483648" parses to one past INT32_MAX and is refused, while "-2147483648" gives
    // INT32_MIN and is kept.
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool ReadCrcFile(const std::u16string& path, int32_t& value, std::string* failure)
{
    std::string text;
    // Longer than any number the store writes: not a checksum of ours.
    return ReadWholeFile(path, text, failure) && text.size() <= 11 && ParseStoredCrc(text, value);
}

namespace
{
// Only the first failure is kept, so when both files of a pair cannot be read the caller names the
// one tried first. It always returns false so callers can return it directly.
bool ReadFailed(const std::string& native, int error, std::string* failure)
{
    if (failure && failure->empty()) *failure = native + " cannot be read (" + std::strerror(error) + ")";
    return false;
}

bool ReadOpenFile(std::FILE* file, std::string& bytes)
{
    // Off the native stack: a script's finalizer may read a save with little stack left.
    const size_t size = 65536;
    // Each chunk is appended until fread gives nothing; ferror then tells end of file from an
    // error that left bytes partly filled.
    const std::unique_ptr<char[]> buffer(new char[size]);
    size_t got;
    while ((got = std::fread(buffer.get(), 1, size, file)) > 0) bytes.append(buffer.get(), got);
    return !std::ferror(file);
}
} // namespace

bool ReadWholeFile(const std::u16string& path, std::string& bytes, std::string* failure)
{
    // Cleared first, so a false return never leaves old or partial content behind.
    bytes.clear();
    const std::string native = ko::core::ToNativePath(path);
    struct stat st;
    // A file that is not there, or no file at all, is what the callers judge; anything else kept it unread.
    if (stat(native.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? false : ReadFailed(native, errno, failure);
    // A folder or device at the path counts as missing, not as a failed read, so failure is left
    // as it was.
    if (!S_ISREG(st.st_mode)) return false;
    std::FILE* file = std::fopen(native.c_str(), "rb");
    if (!file) return errno == ENOENT ? false : ReadFailed(native, errno, failure);
    bool ok = false;
    // EIO stands in when ferror is set but errno stays zero. errno is zeroed before reading so an
    // earlier value is not taken for this read's.
    int error = EIO;
    try
    {
        errno = 0;
        ok = ReadOpenFile(file, bytes);
        if (!ok && errno != 0) error = errno;
    }
    catch (const std::bad_alloc&)
    {
        // Only a caller that tells a failed read from damage takes it as one.
        if (!failure)
        {
            std::fclose(file);
            throw;
        }
        // With failure given, running out of memory becomes a reported read failure instead of an
        // exception.
        error = ENOMEM;
    }
    std::fclose(file);
    if (ok) return true;
    bytes.clear();
    return ReadFailed(native, error, failure);
}

bool WriteCrcFile(const std::u16string& path, int32_t crc)
{
    char text[16];
    // "%d" of any int32 fits in 16 bytes, so n is the whole length: INT32_MIN gives "-2147483648",
    // 11 bytes, the longest ReadCrcFile accepts.
    const int n = std::snprintf(text, sizeof(text), "%d", crc);
    return ko::core::WriteFileAtomic(path, text, static_cast<size_t>(n));
}

bool IsProfileGuid(const std::u16string& guid)
{
    if (guid.size() < 11 || guid.size() > 32) return false;
    for (char16_t c : guid)
        if (!IsHexDigit(c)) return false;
    return true;
}

std::string SaveFileGuid(const std::string& name)
{
    // Suffixes come off in reverse order of how they are added: "0a1b_bonus.sav.bak" loses ".bak",
    // then ".sav", then "_bonus", leaving "0a1b". "_bonus.sav" keeps "_bonus" as its stem and
    // fails the hex check.
    const std::string sav = ".sav", bonus = "_bonus", kept = ".bak";
    std::string stem = name;
    if (stem.size() > kept.size() && stem.compare(stem.size() - kept.size(), kept.size(), kept) == 0)
        stem.resize(stem.size() - kept.size());
    if (stem.size() <= sav.size() || stem.compare(stem.size() - sav.size(), sav.size(), sav) != 0)
        return std::string();
    stem.resize(stem.size() - sav.size());
    if (stem.size() > bonus.size() && stem.compare(stem.size() - bonus.size(), bonus.size(), bonus) == 0)
        stem.resize(stem.size() - bonus.size());
    if (stem.empty() || stem.size() > 32) return std::string();
    for (char c : stem)
        if (!IsHexDigit(static_cast<unsigned char>(c))) return std::string();
    return stem;
}

bool IsSaveFileName(const std::string& name)
{
    return !SaveFileGuid(name).empty();
}

std::vector<std::string> ListSaveFiles(const std::u16string& folder)
{
    const std::string native = ko::core::ToNativePath(folder);
    std::vector<std::string> names;
    if (native.empty()) return names;
    DIR* dir = opendir(native.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        struct stat st;
        // lstat is used so a link named like a save is left out even when it points to a regular
        // file. An entry that vanishes after readdir is skipped.
        if (IsSaveFileName(name) && lstat((native + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(name);
    }
    closedir(dir);
    // readdir gives no set order, and sorting makes every listing of the same folder alike.
    std::sort(names.begin(), names.end());
    return names;
}

std::u16string KeptCopyOf(const std::u16string& saveFile)
{
    return saveFile + u".bak";
}

namespace
{
// A new folder "corrupt-<UTC time>" in folder (native path); empty when it cannot be made.
std::string MakeAsideFolder(const std::string& native)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // With gmtime_r the stamp is UTC whatever the local zone is.
    std::strftime(stamp, sizeof(stamp), "corrupt-%Y%m%dT%H%M%SZ", &utc);
    // A second damage within the same second gets a folder of its own.
    std::string aside = native + "/" + stamp;
    // On EEXIST it tries "-2", "-3" and so on up to "-1000". Any other mkdir error ends at once.
    for (int n = 2; mkdir(aside.c_str(), 0700) != 0; ++n)
    {
        if (errno != EEXIST || n > 1000)
        {
            CLog::Instance().Print("game", LogError, "cannot create %s to move damaged saves into",
                                   aside.c_str());
            return std::string();
        }
        aside = native + "/" + stamp + "-" + std::to_string(n);
    }
    return aside;
}
} // namespace

int MoveSaveFilesAside(const std::u16string& folder, const std::vector<std::string>& storeFiles)
{
    const std::string native = ko::core::ToNativePath(folder);
    if (native.empty()) return 0;
    auto isFile = [&](const std::string& name)
    {
        struct stat st;
        return lstat((native + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    std::vector<std::string> names = ListSaveFiles(folder);
    // saveFiles marks where save names end and store names begin, so the loop below counts the two
    // apart.
    const size_t saveFiles = names.size();
    for (const std::string& name : storeFiles)
        if (isFile(name)) names.push_back(name);
    if (names.empty())
    {
        CLog::Instance().Print("game", LogWarning, "saves damaged: no save files to move aside");
        return 0;
    }

    const std::string aside = MakeAsideFolder(native);
    // Without a folder nothing is renamed, and 0 is returned as when there were no files.
    if (aside.empty()) return 0;
    int moved = 0, movedStore = 0;
    for (size_t i = 0; i < names.size(); ++i)
    {
        const std::string& name = names[i];
        // A rename that fails leaves that file in place, and the rest are still tried.
        if (std::rename((native + "/" + name).c_str(), (aside + "/" + name).c_str()) == 0)
            ++(i < saveFiles ? moved : movedStore);
        else
            CLog::Instance().Print("game", LogError, "saves damaged: cannot move %s aside", name.c_str());
    }
    CLog::Instance().Print("game", LogWarning,
                           "saves damaged: %d save files moved to %s, %d files of the store with them", moved,
                           aside.c_str(), movedStore);
    return moved;
}

bool HoldsNoFile(const std::u16string& path)
{
    const std::string native = ko::core::ToNativePath(path);
    struct stat st;
    // A missing path, or an empty native path, gives false. A link is judged as a link, not by its
    // target.
    return !native.empty() && lstat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
}

bool ClearFilePlace(const std::u16string& path, std::string* told)
{
    const auto tell = [told](const std::string& text)
    {
        if (told)
            *told = text;
        else
            CLog::Instance().Print("game", LogWarning, "%s", text.c_str());
    };
    // Nothing there, a regular file or a link all leave the place free, and it returns true
    // without touching it.
    if (!HoldsNoFile(path)) return true;
    const std::string native = ko::core::ToNativePath(path);
    struct stat st;
    // The entry vanished since the first check, so the place is free.
    if (lstat(native.c_str(), &st) != 0) return true;
    // An empty folder holds nothing to lose.
    if (S_ISDIR(st.st_mode) && rmdir(native.c_str()) == 0)
    {
        tell("an empty folder stood at " + native + ": removed");
        return true;
    }
    // With no slash in the path, the aside folder is made in "." and the name is the whole path.
    const size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : native.substr(0, slash);
    const std::string name = native.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string aside = MakeAsideFolder(folder);
    if (!aside.empty() && std::rename(native.c_str(), (aside + "/" + name).c_str()) == 0)
    {
        tell(native + " was no file: moved to " + aside);
        return true;
    }
    // Tried again at every save: said once.
    if (CLog::Instance().IsFirstReport("no file", native))
        CLog::Instance().Print("game", LogError,
                               "%s is no file and cannot be moved aside: it cannot be written",
                               native.c_str());
    return false;
}

} // namespace game
