// Entry point of the game executable.
#include "game/EntryPoint.h"
#include "lua/host/FileWatcher.h"

#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The game's data lies beside the executable, so that folder becomes the working folder; when the
// executable's path cannot be read, the current folder stays.
void EnterExecutableFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return;
    const std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return;
    const std::string folder = slash == 0 ? std::string("/") : exe.substr(0, slash);
    if (chdir(folder.c_str()) != 0) return;
}
} // namespace

int main(int argc, char** argv)
{
    // No script is reloaded while the game runs.
    ko::misc::CFileWatcher::SetDisabled(true);
    EnterExecutableFolder();
    return game::RunApplication(std::vector<std::string>(argv, argv + argc));
}
