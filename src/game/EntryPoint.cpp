#include "game/EntryPoint.h"

#include "core/log/Log.h"
#include "core/memory/OutOfMemory.h"
#include "core/settings/Settings.h"
#include "core/text/String.h"
#include "game/App.h"
#include "game/LoadWindow.h"

#include <climits>
#include <cstdio>
#include <unistd.h>

namespace game
{

namespace
{
std::u16string CurrentDirectory()
{
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? ko::Utf8ToWide(path) : std::u16string();
}
} // namespace

ko::core::HeldGroupPtrT FindLoadingWindow(const ko::core::CSettings& settings)
{
    const ko::core::CSettingsGroup* element =
        settings.GetChildByAttributeRef(ko::StringA88("window"), ko::StringA88("id"), "loading", true);
    if (element) return ko::core::HeldGroup(*element);
    // Else the screen stays black with nothing to say why.
    CLog::Instance().Print(
        "game", LogError,
        "properties/gui.xml has no element \"window\" with the id \"loading\"; the loading "
        "window is empty");
    return ko::core::HeldGroup(ko::core::CSettingsGroup::Empty());
}

RunMode ChooseRunMode(const std::vector<std::string>& arguments)
{
    std::string line;
    for (size_t i = 1; i < arguments.size(); ++i) line += (i > 1 ? " " : "") + arguments[i];
    if (line.find("--create-dumps") != std::string::npos) return RunMode::CreateDumps;
    if (line.find("--dump-textures") != std::string::npos) return RunMode::DumpTextures;
    return RunMode::Game;
}

namespace
{
int RunGame(const std::vector<std::string>& arguments)
{
    CApp app;
    app.SetWorkingDirectory(CurrentDirectory());
    app.SetCommandLine(arguments);
    const bool started = app.Init();
    bool done = true; // the mode did what it was asked
    if (started)
    {
        switch (ChooseRunMode(arguments))
        {
        case RunMode::CreateDumps:
            done = app.WriteDumps(true);
            break;
        case RunMode::DumpTextures:
            done = app.WriteDumps(false);
            break;
        case RunMode::Game:
        {
            const boost::intrusive_ptr<CLoadWindow> window(
                new CLoadWindow(app.GetState() != CApp::StateNormal));
            window->Load(*FindLoadingWindow(app.GetSettings()),
                         app.GetSettings().GetChild(ko::StringA88("GUITemplates")));
            app.SetMainWindow(ko::core::MainWindowPtr(window.get()));
            app.Run();
            break;
        }
        }
    }
    // A second start hands the game over to the one running: a launcher, or a player who started it
    // twice, sees no error.
    const bool handedOver = !started && app.HasHandedOver();
    if (handedOver)
    {
        std::fprintf(stderr, "The game is already running; it was asked to come to the front.\n");
        std::fflush(stderr);
    }
    // A launcher, a script or a package test must see a start that failed, also one that stopped the loop,
    // and a dumps run that could not write its caches.
    const bool failed = !handedOver && (!started || app.HasStartFailed() || !done || app.RanOutOfMemory());
    app.DoShutdown();
    return failed ? 1 : 0;
}
} // namespace

int RunApplication(const std::vector<std::string>& arguments)
{
    // The frames' loop says its own; this is memory running out at the start or at the end.
    int result = 1;
    const std::string want = ko::core::CatchOutOfMemory([&] { result = RunGame(arguments); });
    if (want.empty()) return result;
    std::fprintf(stderr, "The game ran out of memory (%s) and ends.\n", want.c_str());
    std::fflush(stderr);
    return 1;
}

} // namespace game
