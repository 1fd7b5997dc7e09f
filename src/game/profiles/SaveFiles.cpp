#include "game/profiles/SaveFiles.h"

#include "core/files/Files.h"
#include "core/log/Log.h"
#include "core/text/String.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace game
{

namespace
{
bool IsHexDigit(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
} // namespace

bool ParseStoredCrc(const std::string& text, int32_t& value)
{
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
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool ReadCrcFile(const std::u16string& path, int32_t& value)
{
    std::string text;
    // Longer than any number the store writes: not a checksum of ours.
    return ReadWholeFile(path, text) && text.size() <= 11 && ParseStoredCrc(text, value);
}

bool ReadWholeFile(const std::u16string& path, std::string& bytes)
{
    bytes.clear();
    const std::string native = ko::core::ToNativePath(path);
    struct stat st;
    if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::FILE* file = std::fopen(native.c_str(), "rb");
    if (!file) return false;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.append(buffer, got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool WriteCrcFile(const std::u16string& path, int32_t crc)
{
    char text[16];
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

bool IsSaveFileName(const std::string& name)
{
    const std::string sav = ".sav", bonus = "_bonus";
    if (name.size() <= sav.size() || name.compare(name.size() - sav.size(), sav.size(), sav) != 0)
        return false;
    std::string stem = name.substr(0, name.size() - sav.size());
    if (stem.size() > bonus.size() && stem.compare(stem.size() - bonus.size(), bonus.size(), bonus) == 0)
        stem.resize(stem.size() - bonus.size());
    if (stem.empty() || stem.size() > 32) return false;
    for (char c : stem)
        if (!IsHexDigit(static_cast<unsigned char>(c))) return false;
    return true;
}

int MoveSaveFilesAside(const std::u16string& folder, const std::vector<std::string>& storeFiles)
{
    const std::string native = ko::core::ToNativePath(folder);
    if (native.empty()) return 0;
    auto isFile = [&](const std::string& name)
    {
        struct stat st;
        return lstat((native + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    std::vector<std::string> names;
    if (DIR* dir = opendir(native.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (IsSaveFileName(name) && isFile(name)) names.push_back(name);
        }
        closedir(dir);
    }
    const size_t saveFiles = names.size();
    for (const std::string& name : storeFiles)
        if (isFile(name)) names.push_back(name);
    if (names.empty())
    {
        CLog::Instance().Print("game", LogWarning, "saves damaged: no save files to move aside");
        return 0;
    }

    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof(stamp), "corrupt-%Y%m%dT%H%M%SZ", &utc);
    // A second damage within the same second gets a folder of its own.
    std::string aside = native + "/" + stamp;
    for (int n = 2; mkdir(aside.c_str(), 0700) != 0; ++n)
    {
        if (errno != EEXIST || n > 1000)
        {
            CLog::Instance().Print("game", LogError, "saves damaged: cannot create %s", aside.c_str());
            return 0;
        }
        aside = native + "/" + stamp + "-" + std::to_string(n);
    }
    int moved = 0, movedStore = 0;
    for (size_t i = 0; i < names.size(); ++i)
    {
        const std::string& name = names[i];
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

} // namespace game
