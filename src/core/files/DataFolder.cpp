#include "core/files/DataFolder.h"

#include "core/files/Files.h"
#include "core/log/Log.h"
#include "core/text/String.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ko
{
namespace core
{

const char16_t kDefaultCompany[] = u"Vintrel Peldrum";
const char16_t kDefaultProduct[] = u"Game";

namespace
{

// An absent or empty name is an empty path part; a name that is not one safe path component is replaced,
// said naming source and added to said.
std::u16string ChoosePart(const std::u16string& value, const char16_t* fallback, const char* what,
                          const std::string& source, std::string* said)
{
    if (value.empty() || IsSafePathComponent(value)) return value;
    // A name of any length is shown by its start only.
    constexpr std::size_t kShown = 64;
    const std::string shown = WideToUtf8(value.substr(0, kShown)) + (value.size() > kShown ? "..." : "");
    const std::string line = (source.empty() ? "" : source + ": ") + what + " \"" + shown +
                             "\" is not a plain folder name; \"" + WideToUtf8(fallback) + "\" used";
    CLog::Instance().Write("core", LogWarning, line);
    if (said) *said += (said->empty() ? "" : "; ") + line;
    return fallback;
}

// Our folders hold saves and the log: nobody else may read or change them.
void MakePrivate(const std::u16string& folder)
{
    std::string native = ToNativePath(folder);
    struct stat st;
    if (stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return;
    if ((st.st_mode & 077) == 0) return;
    if (chmod(native.c_str(), st.st_mode & 0700) != 0)
        CLog::Instance().Print("core", LogWarning, "cannot restrict access to \"%s\"", native.c_str());
}

} // namespace

std::u16string GetCommonAppDataFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return Utf8ToWide(xdg);
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
    {
        passwd* entry = getpwuid(geteuid());
        home = entry && entry->pw_dir && entry->pw_dir[0] == '/' ? entry->pw_dir : nullptr;
    }
    if (!home) return std::u16string();
    return AppendPath(Utf8ToWide(home), u".local/share");
}

bool SetupDataFolder(const std::u16string& company, const std::u16string& product, std::u16string& folder,
                     const std::string& source, std::string* said)
{
    std::u16string base = GetCommonAppDataFolder();
    std::u16string companyPart = ChoosePart(company, kDefaultCompany, "company", source, said);
    std::u16string productPart = ChoosePart(product, kDefaultProduct, "product", source, said);
    // With both parts empty the game's files would lie loose in the user's data folder itself.
    if (companyPart.empty() && productPart.empty())
    {
        companyPart = kDefaultCompany;
        productPart = kDefaultProduct;
    }
    const std::u16string companyFolder = AppendPath(base, companyPart);
    folder = AppendPath(companyFolder, productPart);
    if (base.empty())
    {
        CLog::Instance().Print("core", LogError, "no home folder: the data folder cannot be placed");
        return false;
    }
    if (!PathExists(folder))
    {
        if (!CreateDirectoryTree(folder))
        {
            CLog::Instance().Print("core", LogError, "cannot create the data folder \"%s\"",
                                   ToNativePath(folder).c_str());
            return false;
        }
        SetNamedFullAccess(companyFolder, true);
    }
    // Without a company part the company folder is the user's data folder, which is not ours to change.
    if (!companyPart.empty()) MakePrivate(companyFolder);
    MakePrivate(folder);
    struct stat st;
    return stat(ToNativePath(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool GetCurrentUserPreferredLanguage(char out[64])
{
    out[0] = 0;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        if (!value || !value[0]) continue;
        size_t length = std::strcspn(value, ":_.@");
        auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
        if (length != 2 || !isLetter(value[0]) || !isLetter(value[1])) return false;
        out[0] = static_cast<char>(value[0] | 0x20);
        out[1] = static_cast<char>(value[1] | 0x20);
        out[2] = 0;
        return true;
    }
    return false;
}

} // namespace core
} // namespace ko
