// The per-user data folder ($XDG_DATA_HOME or ~/.local/share, then company, then product) that holds
// the log and the saves, and the user's interface language taken from the environment.
#pragma once

#include <string>

namespace ko
{
namespace core
{

// Used for a "company" or "product" that is not a single safe path component, and for both when both are
// empty (an empty one alone is an empty path part).
extern const char16_t kDefaultCompany[];
extern const char16_t kDefaultProduct[];

// $XDG_DATA_HOME when it is an absolute path, else the home folder + "/.local/share"; empty when neither is
// known.
std::u16string GetCommonAppDataFolder();

// Builds the data folder from company and product, creates it (mode 0700) when missing and takes group and
// other access away from the company and product folders when we own them. Returns false when the
// folder cannot be made; folder is set either way. A name replaced by its default is said naming source
// (the file the names come from, when given), and the line is added to said (lines joined by "; ").
bool SetupDataFolder(const std::u16string& company, const std::u16string& product, std::u16string& folder,
                     const std::string& source = std::string(), std::string* said = nullptr);

// The two-letter language code from LANGUAGE, LC_ALL, LC_MESSAGES or LANG (the first that is set and
// not empty decides), lower case, into out (64 bytes). False, with out empty, when that value does not
// start with a two-letter code ("C", "POSIX", unset).
bool GetCurrentUserPreferredLanguage(char out[64]);

} // namespace core
} // namespace ko
