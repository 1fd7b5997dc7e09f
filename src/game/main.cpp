// Entry point of the game executable.
#include "game/EntryPoint.h"
#include "lua/binding/memorysafety/MemorySafety.h"
#include "lua/host/FileWatcher.h"
#include "platform/win32/ShellPlatform.h"

#include <climits>
#include <pthread.h>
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

struct Run
{
    std::vector<std::string> arguments;
    int result = 1;
};

void* RunGame(void* run)
{
    auto* r = static_cast<Run*>(run);
    r->result = game::RunApplication(r->arguments);
    ko::platform::ReleaseThreadState();
    return nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    // No script is reloaded while the game runs.
    ko::misc::CFileWatcher::SetDisabled(true);
    EnterExecutableFolder();
    // The game runs on a thread whose stack it sizes, whatever stack limit the player's shell sets: the
    // native stack budget's margin and room for the scripts' own nesting (MemorySafety.h).
    Run run{std::vector<std::string>(argv, argv + argc)};
    pthread_attr_t attr;
    pthread_t thread;
    bool made = false;
    if (pthread_attr_init(&attr) == 0)
    {
        made = pthread_attr_setstacksize(&attr, mluabind::i::NativeStackWanted) == 0 &&
               pthread_create(&thread, &attr, &RunGame, &run) == 0;
        pthread_attr_destroy(&attr);
    }
    // Where no thread can be made, on this one: its floor still refuses what it cannot hold.
    if (made)
        pthread_join(thread, nullptr);
    else
        RunGame(&run);
    return run.result;
}
