// The one application object of the process and the owner of the frame: product identity from
// "game.xml", the data folder and the log, start-up, the per-frame order of Tick and Render,
// activation, screen modes and shutdown. The game derives its application from it.
#pragma once

#include "core/app/AppServices.h"
#include "core/app/MainWindow.h"
#include "core/replay/ReplayHost.h"
#include "core/app/ShellClient.h"
#include "core/app/WidgetManagerBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ko
{
namespace lua
{
class CLua;
}

namespace core
{

class CSettings;
class CResourceDeclarations;
class CSystemIntegration;
class CTimeManager;

class CApplication : public CShellClient, public replay::IReplayHost
{
public:
    enum DebugLevel
    {
        DebugNone = 0,
        DebugCheats = 1,
        DebugLight = 2,
        DebugHeavy = 3
    };
    enum State
    {
        StateStarting = 0,
        StateLoading = 1,
        StateLoadingInactive = 2,
        StateRunning = 3,
        StateShutDown = 4
    };

    CApplication();
    ~CApplication() override;
    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;

    // The process-wide application, set by the constructor.
    static CApplication* Instance();

    virtual bool Init();
    virtual void DoShutdown();
    virtual void OnClose() {}
    virtual void OnIdle() {}
    void OnWindowMessage() override;
    // Run by the framework binder after the framework's registrations of a state.
    virtual void OnBindLua(lua::CLua& state) {}
    virtual bool OnChangeScreenMode(bool fullscreen, bool bpp32, unsigned width, unsigned height)
    {
        return true;
    }
    virtual void OnActivate(bool active) {}
    virtual void OnRender(IRenderer& renderer);
    virtual void OnUpdate() {}
    virtual void DoLoad();

    void SetSystemIntegration(CSystemIntegration* shell) { m_SystemIntegration = shell; }
    // Runs the shell's loop. Memory running out in a frame ends the loop here: said in the log and on
    // standard error, the progress saved as a quit saves it (OnClose), and RanOutOfMemory set.
    void Run();
    bool RanOutOfMemory() const { return m_RanOutOfMemory; }

    // Frame, called by the shell's loop.
    void Tick() override;
    void Render() override;
    bool IsActive() const { return !m_Minimized && m_ApplicationActive; }
    void UpdateActivity();

    void Load();
    void Stop();
    void RequestShutdown();
    bool ChangeScreenMode(bool fullscreen, bool bpp32, unsigned width, unsigned height);
    void LimitFPS(unsigned fps);
    void DrawLetterbox();

    void SetMainWindow(const MainWindowPtr& window) { m_WidgetManager->SetMainWindow(window); }
    const MainWindowPtr& GetMainWindow() const { return m_WidgetManager->GetMainWindow(); }
    // The main window followed down its child (modal) windows.
    IMainWindow* GetTopWindow() const;

    CSettings& GetSettings() { return *m_Settings; }
    const CSettings& GetSettings() const { return *m_Settings; }
    CResourceDeclarations& GetResourceDeclarations() { return *m_ResourceDeclarations; }
    const CResourceDeclarations& GetResourceDeclarations() const { return *m_ResourceDeclarations; }
    IRenderer& GetRenderer() { return *m_Renderer; }
    const IRenderer& GetRenderer() const { return *m_Renderer; }
    CWidgetManagerBase& GetWidgetManager() { return *m_WidgetManager; }
    const CWidgetManagerBase& GetWidgetManager() const { return *m_WidgetManager; }
    CSystemIntegration* GetSystemIntegration() const { return m_SystemIntegration; }
    CTimeManager& GetTimeManager();
    ITextureManager& GetTextureManager() { return *m_Services.textures; }
    IAudioManager& GetAudioManager() { return *m_Services.audio; }

    unsigned GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(unsigned level) { m_DebugLevel = level; }
    const std::u16string& GetAppDataFolder() const { return m_DataFolder; }
    std::u16string GetProduct() const override { return m_Product; }
    std::u16string GetWindowTitle() const override { return m_WindowTitle; }
    const std::u16string& GetCompany() const { return m_Company; }
    unsigned GetVersion() const { return m_Version; }
    const std::u16string& GetFullVersion() const { return m_FullVersion; }
    float GetLoadingProgress() const;
    // Work of the load step still going on over the frames after CApplication::Load returned.
    bool IsLoadPending() const { return m_LoadDone < m_LoadTotal; }

    int GetState() const { return m_State; }
    bool IsMinimized() const { return m_Minimized; }
    bool IsApplicationActive() const { return m_ApplicationActive; }
    bool IsMediaPaused() const { return m_MediaPaused; }
    bool IsShutDown() const { return m_ShutDown; }
    bool IsQuitRequested() const { return m_QuitRequested; }

    // Shell client.
    bool IsRendererFullscreen() const override { return m_Renderer->IsFullscreen(); }

    // Replay host.
    int64_t GetAppTime() override;
    replay::ViewMapping GetViewMapping() override;
    void SetCursorClientPos(int x, int y) override;

    // The upper layers install their real services here (the application keeps what it is given; the
    // renderer and widget manager are owned, the rest are process-wide managers).
    void SetRenderer(std::unique_ptr<IRenderer> renderer);
    void SetWidgetManager(std::unique_ptr<CWidgetManagerBase> manager);
    void SetServices(const AppServices& services);
    const AppServices& GetServices() const { return m_Services; }

    // Tests: the inactive frame's pause, which otherwise sleeps.
    void SetSleepForTests(std::function<void(uint32_t)> sleep) { m_Sleep = std::move(sleep); }

protected:
    // For a load step whose work goes on over frames: the loading window shows done / total.
    void SetLoadCounters(int32_t done, int32_t total)
    {
        m_LoadDone = done;
        m_LoadTotal = total;
    }

    int m_State = StateStarting;

private:
    void PauseMedia(bool pause);
    void ShutdownOnRequest();

    std::u16string m_Company;
    std::u16string m_Product;
    unsigned m_Version = 0;
    std::u16string m_FullVersion;
    std::u16string m_WindowTitle;
    std::unique_ptr<CSettings> m_Settings;
    std::unique_ptr<CResourceDeclarations> m_ResourceDeclarations;
    CSystemIntegration* m_SystemIntegration = nullptr;
    std::unique_ptr<IRenderer> m_Renderer;
    std::unique_ptr<CWidgetManagerBase> m_WidgetManager;
    bool m_Minimized = false;
    bool m_ApplicationActive = true;
    bool m_EffectiveActive = true;
    bool m_MediaPaused = false;
    unsigned m_DebugLevel = DebugNone;
    bool m_ShutDown = false;
    bool m_QuitRequested = false;
    bool m_RanOutOfMemory = false;
    std::u16string m_DataFolder;
    int32_t m_LoadTotal = 0;
    int32_t m_LoadDone = 0;

    AppServices m_Services;
    std::function<void(uint32_t)> m_Sleep;
    std::unique_ptr<replay::IMarkRenderer> m_MarkRenderer;
};

// The window title when "game.xml" gives none: product, a blank, then the full version, or else the
// version as major.minor from version / 100 and version % 100.
std::u16string MakeDefaultWindowTitle(const std::u16string& product, const std::u16string& fullVersion,
                                      unsigned version);

} // namespace core
} // namespace ko
