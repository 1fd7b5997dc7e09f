// The game's application object: installs the window shell, runs the game's start-up (settings, Lua
// state "main", the game's saved state, the scripts, every declaration), and hooks the framework's
// per-frame, activation, close and window-message events to the game and its scripts.
#pragma once

#include "core/app/Application.h"
#include "core/app/StandaloneApplicationWindows.h"
#include "core/text/String.h"
#include "core/time/TimerWrapper.h"
#include "lua/host/Lua.h"
#include "graphics/device/GraphicsDeviceService.h"
#include "graphics/render/ShellRenderWindow.h"
#include "graphics/flash/Flash.h"
#include "graphics/video/VideoPlayer.h"
#include "sound/AudioMediaSounds.h"

namespace ko::core
{
class CTimer;
} // namespace ko::core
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
    // The replay run the command line chose; the scripts start the recorder or the player for it.
    enum States
    {
        StateNormal = 0,
        StateRecord = 1,
        StatePlayback = 2
    };

    CApp();
    ~CApp() override;

    bool Init() override;
    void DoShutdown() override;
    void OnClose() override;
    void OnWindowMessage() override;
    void OnActivate(bool active) override;
    // The GUI, then (when debugging with "show_fps" on) the frames counted in the last full second.
    void OnRender(ko::core::IRenderer& renderer) override;
    void OnUpdate() override;
    void DoLoad() override;

    // The loading window is done: the scripts' "Run" takes the game over. A "Run" that is missing or
    // fails, or leaves the loading window up, ends the game with the start's problems said.
    void StartGame();

    // The game's own data cannot carry the start: said once (log, standard error, message box); the
    // caller ends the game (Init returns false, the hand-over stops the loop).
    void FailStart(const std::string& problem);
    bool HasStartFailed() const { return m_StartFailed; }
    // The start found the game running already and asked it to come to the front: no failure.
    bool HasHandedOver() const { return m_Shell && m_Shell->HasHandedOver(); }

    // The binary caches of the "--create-dumps" run (all) or of "--dump-textures" (textures only). False
    // when one cannot be written, said with the caches' names in the log and on standard error.
    bool WriteDumps(bool all);

    // The program's arguments (the program name first), read by Init.
    void SetCommandLine(std::vector<std::string> arguments) { m_Arguments = std::move(arguments); }

    // The replay run and its file. A name longer than the fixed string holds is refused (the run stays
    // normal): cut, it would name another file.
    void SetRecordMode(const char* file);
    void SetPlaybackMode(const char* file);
    States GetState() const { return m_ReplayState; }
    const ko::StringA88& GetStateLevel() const { return m_ReplayFile; }

    // The folder the game runs from, recorded by the entry point.
    void SetWorkingDirectory(const std::u16string& folder) { m_WorkingDirectory = folder; }
    std::u16string GetWorkingDirectory() const { return m_WorkingDirectory; }

    bool AreSavesDisabled() const { return m_SavesDisabled; }
    unsigned GetFpsLimit() const { return m_FpsLimit; }
    bool IsFpsOverlayOn() const { return m_ShowFps; }
    const std::string& GetFpsFontName() const { return m_FpsFontName; }

private:
    class CLuaCollector;
    class CStartLua;

    // A file of the start that is missing or refused, kept for the words of a failed start.
    void NoteStartProblem(const std::string& problem);
    std::string StartProblems() const;
    // The main window from the next update on.
    ko::core::IMainWindow* NextMainWindow();

    bool SetReplayMode(States state, const char* file);
    // Standard output and error go to "vx4_stdout.txt" and "vx4_stderr.txt" in the working folder.
    void RedirectStandardStreams();
    void RestoreStandardStreams();

    std::unique_ptr<ko::core::CStandaloneApplicationWindows> m_Shell;
    std::unique_ptr<CLuaCollector> m_LuaCollector;
    std::unique_ptr<CStartLua> m_MainLua; // the state "main" the game's scripts run in
    ko::graphics::CShellRenderWindow m_RenderWindow{nullptr};
    ko::graphics::CGraphicsDeviceService m_DeviceService;
    ko::graphics::CVideoPlayback m_VideoPlayback; // the active video, paused while inactive
    ko::graphics::CFlashMovies m_FlashMovies;
    ko::sound::CAudioMediaSounds m_MediaSounds; // the declared sounds of clips and movies
    std::u16string m_WorkingDirectory;
    States m_ReplayState = StateNormal;
    ko::StringA88 m_ReplayFile;
    bool m_SavesDisabled = false;
    bool m_StartFailed = false;
    std::vector<std::string> m_StartProblems;
    int32_t m_PreloadTotal = 0; // the pictures the load step reads ahead
    unsigned m_FpsLimit = 0;
    std::vector<std::string> m_Arguments;
    // The standard streams as they were before the redirection, restored when the application goes.
    int m_SavedStdout = -1;
    int m_SavedStderr = -1;

    // The frame-rate overlay: its font is looked up on the first frame it is drawn.
    bool m_ShowFps = false;
    std::string m_FpsFontName = "basefont";
    const ko::graphics::CFont* m_FpsFont = nullptr;
    ko::core::CTimerWrapper m_FpsTimer;
    float m_FpsSampleTime = 0.0f;
    int m_FpsFrames = 0;
    int m_FpsShown = 0;
};

} // namespace game
