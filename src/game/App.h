// The game's application object: installs the window shell, paces the frame and prepares the game's
// own start-up over the framework's application.
#pragma once

#include "core/app/Application.h"
#include "core/app/StandaloneApplicationWindows.h"
#include "lua/Lua.h"
#include "graphics/device/GraphicsDeviceService.h"
#include "graphics/render/ShellRenderWindow.h"
#include "graphics/flash/Flash.h"
#include "graphics/video/VideoPlayer.h"
#include "sound/AudioMediaSounds.h"

namespace ko::core
{
class CTimer;
}
namespace ko::graphics
{
class CFont;
}

#include <memory>
#include <string>
#include <vector>

namespace game
{

class CApp : public ko::core::CApplication
{
public:
    CApp();
    ~CApp() override;

    bool Init() override;
    void DoShutdown() override;
    void OnClose() override;
    void OnWindowMessage() override;
    void OnActivate(bool active) override;
    // The GUI, then (when debugging with "show_fps" on) the frames counted in the last full second.
    void OnRender(ko::core::IRenderer& renderer) override;

    // The binary caches of the "--create-dumps" run (all) or of "--dump-textures" (textures only).
    bool WriteDumps(bool all);

    // The program's arguments (the program name first), read by Init.
    void SetCommandLine(std::vector<std::string> arguments) { m_Arguments = std::move(arguments); }
    // When debugging, "record <file>" or "playback <file>" on the command line choose a replay run:
    // the recorder or the player starts with the run, and a recording is saved when it ends.
    enum ReplayMode
    {
        ReplayNone,
        ReplayRecord,
        ReplayPlayback
    };
    ReplayMode GetReplayMode() const { return m_ReplayMode; }
    void StartReplay();
    void FinishReplay();

    // The folder the game runs from, recorded by the entry point.
    void SetWorkingFolder(const std::u16string& folder) { m_WorkingFolder = folder; }
    const std::u16string& GetWorkingFolder() const { return m_WorkingFolder; }
    unsigned GetFpsLimit() const { return m_FpsLimit; }
    bool IsFpsOverlayOn() const { return m_ShowFps; }
    const std::string& GetFpsFontName() const { return m_FpsFontName; }

private:
    class CLuaCollector;

    std::unique_ptr<ko::core::CStandaloneApplicationWindows> m_Shell;
    std::unique_ptr<CLuaCollector> m_LuaCollector;
    std::unique_ptr<ko::lua::CLua> m_MainLua; // the state "main" the game's scripts run in
    ko::graphics::CShellRenderWindow m_RenderWindow{nullptr};
    ko::graphics::CGraphicsDeviceService m_DeviceService;
    ko::graphics::CVideoPlayback m_VideoPlayback; // the active video, paused while inactive
    ko::graphics::CFlashMovies m_FlashMovies;
    ko::sound::CAudioMediaSounds m_MediaSounds; // the declared sounds of clips and movies
    std::u16string m_WorkingFolder;
    unsigned m_FpsLimit = 0;
    std::vector<std::string> m_Arguments;
    ReplayMode m_ReplayMode = ReplayNone;
    std::u16string m_ReplayFile;

    // The frame-rate overlay: its font is looked up on the first frame it is drawn.
    bool m_ShowFps = false;
    std::string m_FpsFontName = "basefont";
    const ko::graphics::CFont* m_FpsFont = nullptr;
    ko::core::CTimer* m_FpsTimer = nullptr;
    float m_FpsSampleTime = 0.0f;
    int m_FpsFrames = 0;
    int m_FpsShown = 0;
};

} // namespace game
