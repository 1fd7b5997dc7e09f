// Entry point of the game executable.
#include "core/log/Log.h"
#include "core/text/String.h"
#include "game/App.h"
#include "core/settings/Settings.h"
#include "game/LoadWindow.h"
#include "lua/FileWatcher.h"

#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The game's data lies beside the executable, so that folder becomes the working folder.
std::string ExecutableFolder(const char* argv0)
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string(argv0 ? argv0 : "");
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

std::string CurrentFolder()
{
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? std::string(path) : std::string();
}
} // namespace

int main(int argc, char** argv)
{
    // No script watcher threads run in the game.
    ko::misc::CFileWatcher::SetDisabled(true);

    const std::string folder = ExecutableFolder(argc > 0 ? argv[0] : nullptr);
    if (chdir(folder.c_str()) != 0)
        CLog::Instance().Print("game", LogError, "cannot enter the game folder %s", folder.c_str());

    game::CApp app;
    app.SetWorkingFolder(ko::Utf8ToWide(CurrentFolder()));
    app.SetCommandLine(std::vector<std::string>(argv, argv + argc));
    if (app.Init())
    {
        bool createDumps = false, dumpTextures = false;
        for (int i = 1; i < argc; ++i)
        {
            createDumps = createDumps || std::strcmp(argv[i], "--create-dumps") == 0;
            dumpTextures = dumpTextures || std::strcmp(argv[i], "--dump-textures") == 0;
        }
        if (createDumps)
            app.WriteDumps(true);
        else if (dumpTextures)
            app.WriteDumps(false);
        else
        {
            app.SetMainWindow(
                ko::core::MainWindowPtr(game::CLoadWindow::FromSettings(app.GetSettings()).get()));
            app.StartReplay();
            app.Run();
            app.FinishReplay();
        }
    }
    app.DoShutdown();
    return 0;
}
