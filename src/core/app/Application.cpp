/*
 * Runs the game's application object. Construction loads the string table and the game.xml
 * settings, sets up the data folder, and only then opens the log, where it repeats what went wrong
 * earlier. Layers install a renderer, a widget manager and services afterwards; any that is
 * missing or passed as null is replaced by a null form, so calls through them need no check. Tick
 * updates a frame and Render draws one. Window messages feed focus and minimizing into shared
 * state that pauses game time and media. DoShutdown runs at most once, whether a quit request or
 * the destructor reaches it.
 */
#include "core/app/Application.h"

#include "core/files/DataFolder.h"
#include "core/files/GamePack.h"
#include "core/app/FrameLimiter.h"
#include "core/log/Log.h"
#include "core/memory/OutOfMemory.h"
#include "core/replay/Playback.h"
#include "core/math/Random.h"
#include "core/replay/Record.h"
#include "core/resources/ResourceDeclarations.h"
#include "core/settings/Settings.h"
#include "core/app/StandaloneApplicationWindows.h"
#include "core/text/String.h"
#include "core/text/StringTable.h"
#include "core/app/SystemIntegration.h"
#include "core/app/Threads.h"
#include "core/time/TimeManager.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Constants.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace ko
{
namespace core
{

using namespace ko::platform;

namespace
{
// The most recently constructed application. Its destructor clears this only while it still points
// at that object.
CApplication* g_Application = nullptr;

// Static null forms handed out by NullServices, so each service pointer in an application can
// always be called.
CNullGraphicsDevice g_NullDevice;
CNullTextureManager g_NullTextures;
CNullAudioManager g_NullAudio;
CNullVideoPlayback g_NullVideo;
CNullFlashMovies g_NullFlash;
CNullLuaCollector g_NullLua;
CNullCursorManager g_NullCursor;
CNullWidgetRegistry g_NullWidgets;

AppServices NullServices()
{
    AppServices s;
    s.device = &g_NullDevice;
    s.textures = &g_NullTextures;
    s.audio = &g_NullAudio;
    s.video = &g_NullVideo;
    s.flash = &g_NullFlash;
    s.lua = &g_NullLua;
    s.cursor = &g_NullCursor;
    s.widgets = &g_NullWidgets;
    return s;
}

// Decimal digits as UTF-16, used for the version parts of the default window title.
std::u16string DecimalText(unsigned value)
{
    return Utf8ToWide(std::to_string(value));
}

// The replay marks drawn through the application's renderer.
class CMarkRenderer : public replay::IMarkRenderer
{
public:
    explicit CMarkRenderer(CApplication& app) : m_App(app) {}
    // Copies the four corners into a Poly4 and unpacks the ARGB colour. It draws through the
    // renderer the application holds at call time, so a renderer installed later is used.
    void FillPoly4(const replay::MarkPoint (&corners)[4], uint32_t packedColor) override
    {
        misc::Poly4 poly;
        for (int i = 0; i < 4; ++i) poly.points[i] = misc::FloatVector(corners[i].x, corners[i].y);
        graphics::Color color;
        color.InitFromARGB(packedColor);
        m_App.GetRenderer().RenderFilledPoly4(poly, color);
    }

private:
    CApplication& m_App;
};
} // namespace

// The product, a space, then the full version when one is given. Otherwise the version is read as
// major times 100 plus minor: product "Game" with version 1203 gives "Game 12.3", because the
// minor part is not zero-padded.
std::u16string MakeDefaultWindowTitle(const std::u16string& product, const std::u16string& fullVersion,
                                      unsigned version)
{
    std::u16string title = product + u" ";
    if (!fullVersion.empty())
        title += fullVersion;
    else
        title += DecimalText(version / 100) + u"." + DecimalText(version % 100);
    return title;
}

CApplication* CApplication::Instance()
{
    return g_Application;
}

// Every owned member starts with a usable default (a null renderer, a base widget manager and the
// null services), so the object works before any layer installs its own.
CApplication::CApplication()
    : m_Settings(new CSettings), m_ResourceDeclarations(new CResourceDeclarations),
      m_Renderer(new CNullRenderer), m_WidgetManager(new CWidgetManagerBase), m_Services(NullServices()),
      m_Sleep(SleepMs), m_MarkRenderer(new CMarkRenderer(*this))
{
    // The time manager starts here, so the seed is the few milliseconds since its clock was set up.
    misc::SRand(static_cast<uint32_t>(CTimeManager::Instance().GetTime()));

    // Published before the settings are read, so Instance returns this object from here on.
    g_Application = this;
    SetShellClient(this);
    replay::SetReplayHost(this);

    // Until the data folder is known there is no log file: what goes wrong before goes to standard error.
    CLog::Instance().ReportEarlyProblems();
    // Loaded before the settings because company, product and window title below are looked up
    // through the string table.
    misc::CStringTable::Instance().Load();
    // Read whole or said: a part of it may lack the company or the product, and so the player's folder.
    const bool gameXml = m_Settings->LoadWholeXml("game.xml");

    const CSettingsGroup& settings = m_Settings->GetChild(StringA88("settings"));
    const misc::CStringTable& strings = misc::CStringTable::Instance();
    settings.ReadUInt(StringA88("debug"), m_DebugLevel);
    m_Company = strings.FormatNarrowByStringsID(settings.GetValue(StringA88("company")));
    m_Product = strings.FormatNarrowByStringsID(settings.GetValue(StringA88("product")));
    settings.ReadUInt(StringA88("version"), m_Version);
    if (settings.IsValue(StringA88("full_version")))
        m_FullVersion = AnsiToWide(settings.GetValue(StringA88("full_version")));
    m_WindowTitle = strings.FormatNarrowByStringsID(settings.GetValue(StringA88("window_title")));
    // An empty or missing window_title falls back to the product plus the version.
    if (m_WindowTitle.empty()) m_WindowTitle = MakeDefaultWindowTitle(m_Product, m_FullVersion, m_Version);

    // Company and product come from data: the data folder refuses names that are not one plain folder.
    std::string refused;
    // Fills m_DataFolder; the log file below lives in it and so can only be opened after this
    // call.
    SetupDataFolder(m_Company, m_Product, m_DataFolder, "game.xml", &refused);

    CLog::Instance().Open(m_DataFolder + u"/log.kolog");
    CLog::Instance().Print("app", LogInfo, "app created");
    // Said before the log opened, on standard error only: said again where the game's maker and a player
    // look. For game.xml, where the data went is what the player needs to know.
    if (!strings.GetLoadProblems().empty())
        CLog::Instance().Print("StringTable", LogError, "before the log opened: %s",
                               strings.GetLoadProblems().c_str());
    if (!refused.empty())
        CLog::Instance().Print("app", LogWarning, "before the log opened: %s", refused.c_str());
    // The message tells apart a game.xml the pack does not have from one it has but that could not
    // be read whole.
    if (!gameXml)
        CLog::Instance().Print("app", LogError,
                               "game.xml %s: the game runs with what it could read (company \"%s\", product "
                               "\"%s\"), its data in \"%s\"",
                               CGamePack::Instance().IsFileExist("game.xml")
                                   ? "cannot be read whole: it is empty, cut short, damaged or no file"
                                   : "is missing",
                               ShortForLog(WideToUtf8(m_Company)).c_str(),
                               ShortForLog(WideToUtf8(m_Product)).c_str(), WideToUtf8(m_DataFolder).c_str());
}

// Shuts down first, which does nothing when that is already done. It then unhooks itself from the
// replay host, the shell client and the global pointer, but only where each still points at this
// object, so a newer application's registration is left alone.
CApplication::~CApplication()
{
    DoShutdown();
    CLog::Instance().Print("app", LogInfo, "app destroyed");
    CLog::Instance().Flush();
    if (replay::GetReplayHost() == this) replay::SetReplayHost(nullptr);
    if (GetShellClient() == this) SetShellClient(nullptr);
    if (g_Application == this) g_Application = nullptr;
}

// A null argument puts back a null renderer, so m_Renderer is never empty.
void CApplication::SetRenderer(std::unique_ptr<IRenderer> renderer)
{
    m_Renderer = renderer ? std::move(renderer) : std::unique_ptr<IRenderer>(new CNullRenderer);
}

// A null argument puts back a base widget manager, for the same reason as SetRenderer.
void CApplication::SetWidgetManager(std::unique_ptr<CWidgetManagerBase> manager)
{
    m_WidgetManager =
        manager ? std::move(manager) : std::unique_ptr<CWidgetManagerBase>(new CWidgetManagerBase);
}

// Each null entry falls back to its null form, so a layer can install only the services it has.
void CApplication::SetServices(const AppServices& services)
{
    const AppServices null = NullServices();
    m_Services.device = services.device ? services.device : null.device;
    m_Services.textures = services.textures ? services.textures : null.textures;
    m_Services.audio = services.audio ? services.audio : null.audio;
    m_Services.video = services.video ? services.video : null.video;
    m_Services.flash = services.flash ? services.flash : null.flash;
    m_Services.lua = services.lua ? services.lua : null.lua;
    m_Services.cursor = services.cursor ? services.cursor : null.cursor;
    m_Services.widgets = services.widgets ? services.widgets : null.widgets;
}

CTimeManager& CApplication::GetTimeManager()
{
    return CTimeManager::Instance();
}

// Resolutions are enumerated and widgets registered before the system integration is checked, so a
// false return can follow those steps. all_on_demand defaults to true, and when the key is present
// only the exact text "true" keeps it on: "True" or "1" turn it off.
bool CApplication::Init()
{
    CLog::Instance().Print("app", LogInfo, "app init...");
    m_Renderer->EnumerateResolutions();
    m_Services.widgets->RegisterStandardWidgets();

    const CSettingsGroup& settings = m_Settings->GetChild(StringA88("settings"));
    bool allOnDemand = true;
    if (settings.IsValue(StringA88("all_on_demand")))
        allOnDemand = settings.GetValue(StringA88("all_on_demand")) == "true";

    if (!m_SystemIntegration)
    {
        CLog::Instance().Print("app", LogError, "no system integration installed");
        return false;
    }
    // Another instance runs and has been asked to come to the front.
    if (!m_SystemIntegration->CheckSingleInstance()) return false;
    if (!m_SystemIntegration->Init())
    {
        CLog::Instance().Print("app", LogError, "error in m_SystemIntegration->Init");
        return false;
    }

    m_Services.textures->SetAllOnDemand(allOnDemand);
    m_Services.audio->SetAllOnDemand(allOnDemand);
    CLog::Instance().Print("app", LogInfo, "app init complete...");
    return true;
}

// Without a system integration nothing runs. An empty result from CatchOutOfMemory is a normal
// end; any other text names what ran out.
void CApplication::Run()
{
    if (!m_SystemIntegration) return;
    const std::string what = CatchOutOfMemory([this] { m_SystemIntegration->Run(); });
    if (what.empty()) return;
    // The frame's work is unwound and its memory given back: the save that a quit makes now has room.
    m_RanOutOfMemory = true;
    CLog::Instance().WriteAndTell("app", LogError, "The game ran out of memory (" + what + ") and ends.");
    // OnClose is tried once. A failing save is reported in the log rather than letting its
    // exception leave Run.
    try
    {
        OnClose();
        CLog::Instance().WriteAndTell("app", LogError, "The progress is saved as at a quit.");
    }
    catch (const std::exception& e)
    {
        CLog::Instance().WriteAndTell("app", LogError,
                                      std::string("The progress could not be saved (") + e.what() + ").");
    }
    CLog::Instance().Flush();
}

// A shutdown during DoLoad leaves StateShutDown in place instead of being overwritten with
// StateRunning.
void CApplication::Load()
{
    CLog::Instance().Print("app", LogInfo, "loading...");
    m_State = StateLoading;
    DoLoad();
    if (m_State != StateShutDown) m_State = StateRunning;
    CLog::Instance().Print("app", LogInfo, "loading complete");
}

// Leaves both counters at zero, so GetLoadingProgress reports 0 until they are set.
void CApplication::DoLoad()
{
    m_LoadDone = 0;
    CLog::Instance().Print("app", LogTrace, "CApplication::DoLoad() start");
    m_LoadTotal = 0;
    CLog::Instance().Print("app", LogTrace, "CApplication::DoLoad() end");
}

// Guarded against a zero total. For example, 3 of 4 done gives 0.75, and nothing to load gives 0.
float CApplication::GetLoadingProgress() const
{
    return m_LoadTotal == 0 ? 0.0f : float(m_LoadDone) / float(m_LoadTotal);
}

void CApplication::Tick()
{
    if (!IsActive())
    {
        m_Sleep(50);
        // Loading goes on while inactive; any other inactive frame ends here, but a shutdown asked for
        // meanwhile (a script reacting to the deactivation) must not wait for a window that may never
        // become active again.
        if (m_State != StateLoading && m_State != StateLoadingInactive)
        {
            if (m_QuitRequested) ShutdownOnRequest();
            return;
        }
    }

    // The limiter wait comes first, so the updates below run at the paced rate. OnUpdate runs
    // after all the built-in updates of the frame.
    CFrameLimiter::Instance().WaitFrame();
    replay::CPlayback::Instance().Update(*m_WidgetManager);
    m_Services.lua->CollectGarbageStep();
    m_WidgetManager->Update();
    CTimeManager::Instance().Update();
    m_Services.audio->Update();
    m_Services.textures->UpdatePreloading();
    OnUpdate();

    // The cursor manager updates only while the cursor lies inside the client rectangle, with the
    // right and bottom edges excluded: a client of (0, 0, 800, 600) takes x from 0 to 799.
    if (m_SystemIntegration)
    {
        misc::IntVector cursor;
        m_SystemIntegration->GetCursorPos(cursor);
        m_SystemIntegration->ScreenToClient(cursor);
        misc::IntRect client;
        m_SystemIntegration->GetClientRect(client);
        if (cursor.x >= client.x && cursor.x < client.x + client.width && cursor.y >= client.y &&
            cursor.y < client.y + client.height)
            m_Services.cursor->Update();
    }

    // A quit asked for during this frame's updates is acted on at the end, after every update has
    // run.
    if (m_QuitRequested) ShutdownOnRequest();
}

void CApplication::ShutdownOnRequest()
{
    DoShutdown();
    // A shut-down application has nothing left to run: end the loop too, or a process without a
    // window would spin on forever.
    if (m_SystemIntegration) m_SystemIntegration->Quit();
}

// Nothing is drawn after shutdown or while minimized, and EndScene is skipped when BeginScene
// fails. The layers go widgets, replay indicators, the cursor (only while active), then the
// letterbox bars last, so the bars cover anything drawn outside the virtual screen.
void CApplication::Render()
{
    if (m_ShutDown || m_Minimized || !m_Renderer->BeginScene()) return;
    OnRender(*m_Renderer);
    replay::CPlayback::Instance().DrawIndicator(*m_MarkRenderer);
    replay::CRecord::Instance().DrawIndicator(*m_MarkRenderer);
    if (IsActive()) m_Services.cursor->Draw(*m_Renderer);
    DrawLetterbox();
    m_Renderer->EndScene();
}

void CApplication::OnRender(IRenderer& renderer)
{
    m_WidgetManager->Draw(renderer);
}

// The bars lie just outside the virtual screen, with the window-pixel margin turned into virtual
// units by the scale. With active.x 160 and scale.x 1.25, each side bar is 128 units wide: one at
// x -128 and one at x equal to the source width. Side margins take precedence, and with neither
// margin nothing is drawn.
void CApplication::DrawLetterbox()
{
    const misc::FloatRect active = m_Renderer->GetActiveRect();
    const misc::FloatVector scale = m_Renderer->GetScale();
    const misc::IntVector size = m_Renderer->GetSourceResolution();
    const graphics::Color black(0, 0, 0, 255);

    misc::FloatRect bars[2];
    if (active.x > 0 && scale.x > 0)
    {
        const float w = active.x / scale.x;
        bars[0] = misc::FloatRect(-w, 0.0f, w, float(size.y));
        bars[1] = misc::FloatRect(float(size.x), 0.0f, w, float(size.y));
    }
    else if (active.y > 0 && scale.y > 0)
    {
        const float h = active.y / scale.y;
        bars[0] = misc::FloatRect(0.0f, -h, float(size.x), h);
        bars[1] = misc::FloatRect(0.0f, float(size.y), float(size.x), h);
    }
    else
    {
        return;
    }
    for (const misc::FloatRect& bar : bars) m_Renderer->RenderFilledPoly4(misc::Poly4FromRect(bar), black);
}

// m_MediaPaused records the last call, so the callers below pause or resume only on a change.
void CApplication::PauseMedia(bool pause)
{
    m_Services.audio->PauseAll(pause);
    if (pause)
        m_Services.video->PauseActiveVideo();
    else
        m_Services.video->ResumeActiveVideo();
    m_Services.flash->PauseAll(pause);
    m_MediaPaused = pause;
}

void CApplication::OnWindowMessage()
{
    if (!m_SystemIntegration) return;
    CurrentMessage& msg = m_SystemIntegration->GetCurrentMessage();
    // After shutdown every message goes straight to default processing, without touching any
    // state.
    if (m_ShutDown)
    {
        m_SystemIntegration->DefaultProcessing();
        return;
    }

    switch (msg.message)
    {
    case WM_SIZE:
    {
        // Entering the minimized state pauses media only when it is not paused, and leaving it
        // resumes media only when it is.
        const bool minimized = msg.wParam == SIZE_MINIMIZED;
        if (minimized != m_Minimized)
        {
            m_Minimized = minimized;
            if (minimized && !m_MediaPaused)
                PauseMedia(true);
            else if (!minimized && m_MediaPaused)
                PauseMedia(false);
        }
        // The window's real size, which need not be the one asked for (a full-screen request without a
        // window manager leaves the window as it was): the virtual screen is scaled to it.
        if (!minimized) m_Renderer->FollowWindowSize();
        UpdateActivity();
        break;
    }
    case WM_CLOSE:
    case WM_QUIT:
    case WM_ENDSESSION:
        // Close, quit and end-of-session all go through Stop: OnClose runs, then the loop is told
        // to quit.
        Stop();
        break;
    case WM_ACTIVATEAPP:
        // Focus from the window system is kept apart from minimizing; UpdateActivity combines the
        // two.
        m_ApplicationActive = msg.wParam != 0;
        UpdateActivity();
        break;
    case WM_SETCURSOR:
        m_Services.cursor->OnSetCursor();
        break;
    case WM_KEYDOWN:
        // Ctrl+Alt held (high bit of each key state) with the playback toggle key toggles replay.
        // The message is marked handled and returns before the widgets or default processing see
        // it.
        if ((GetAsyncKeyState(VK_MENU) & 0x8000) && (GetAsyncKeyState(VK_CONTROL) & 0x8000) &&
            replay::IsPlaybackToggleKey(static_cast<uint32_t>(msg.wParam)))
        {
            replay::TogglePlayback(u"replay");
            msg.result = 1;
            return;
        }
        break;
    default:
        break;
    }

    // Widgets receive messages only while the application is effectively active; default
    // processing runs for every message that reaches this line.
    if (IsActive()) m_WidgetManager->HandleMessage(msg.window, msg.message, msg.wParam, msg.lParam);
    m_SystemIntegration->DefaultProcessing();
}

// Acts only when effective activity changes (application active and not minimized), so repeated
// messages do nothing.
void CApplication::UpdateActivity()
{
    const bool active = m_ApplicationActive && !m_Minimized;
    if (active == m_EffectiveActive) return;
    m_EffectiveActive = active;

    // Deactivation while loading does not stop game time.
    if (!(m_State == StateLoading && !active)) CTimeManager::Instance().Pause(!active);

    if (active)
    {
        if (m_State == StateLoadingInactive) m_State = StateLoading;
        if (m_MediaPaused) PauseMedia(false);
    }
    else
    {
        // The time check above ran before this state change, so a full-screen deactivation while
        // loading still leaves time running. Tick keeps working in StateLoadingInactive, and
        // regaining focus turns it back into StateLoading.
        if (m_Renderer->IsFullscreen() && m_State == StateLoading) m_State = StateLoadingInactive;
        m_WidgetManager->ReleaseMouseCapture();
        // Releasing mouse capture and the cursor clip, and showing the system cursor, give the
        // pointer back while the game is in the background.
        ClipCursor(nullptr);
        if (m_SystemIntegration) m_SystemIntegration->ShowSystemCursor(true);
        if (!m_MediaPaused) PauseMedia(true);
    }
    OnActivate(active);
}

void CApplication::Stop()
{
    OnClose();
    if (m_SystemIntegration) m_SystemIntegration->Quit();
}

// Only sets a flag. Tick performs the shutdown at the end of an active frame, or at once in an
// inactive one.
void CApplication::RequestShutdown()
{
    m_QuitRequested = true;
}

void CApplication::LimitFPS(unsigned fps)
{
    CFrameLimiter::Instance().SetFps(fps);
}

// Follows child main windows down from the widget manager's main window and returns the deepest
// one, or null when there is no main window.
IMainWindow* CApplication::GetTopWindow() const
{
    IMainWindow* window = m_WidgetManager->GetMainWindow().get();
    // A window cannot be its own descendant; the bound keeps a faulty chain from hanging the frame.
    for (int depth = 0; window && depth < 1000; ++depth)
    {
        IMainWindow* child = window->GetChildMainWindow();
        if (!child) break;
        window = child;
    }
    return window;
}

// A zero width or height stands for the desktop size in 32-bit full screen. Returns true only when
// the renderer's size, depth or full-screen flag differs afterwards, so a request that succeeds
// but changes nothing returns false.
bool CApplication::ChangeScreenMode(bool fullscreen, bool bpp32, unsigned width, unsigned height)
{
    const int oldWidth = m_Renderer->GetWidth();
    const int oldHeight = m_Renderer->GetHeight();
    const bool oldBpp32 = m_Renderer->Is32BPP();
    const bool oldFullscreen = m_Renderer->IsFullscreen();

    int desktopWidth = 0, desktopHeight = 0;
    if (m_SystemIntegration) m_SystemIntegration->GetDesktopMode(desktopWidth, desktopHeight);

    if (width == 0 || height == 0)
    {
        width = static_cast<unsigned>(std::max(desktopWidth, 0));
        height = static_cast<unsigned>(std::max(desktopHeight, 0));
        bpp32 = true;
        fullscreen = true;
    }

    // Full screen takes a listed mode. The order is the exact size and depth, else the same size
    // at the other depth, else the first listed mode, else the desktop size. For example, asking
    // for 1280x720 32-bit when only 1280x720 16-bit and 1024x768 are listed gives 1280x720 16-bit.
    if (fullscreen)
    {
        std::vector<graphics::Resolution> modes;
        m_Renderer->GetAvailableResolutions(modes);
        bool exact = false, depthMismatch = false;
        for (const graphics::Resolution& mode : modes)
        {
            if (mode.Width != int(width) || mode.Height != int(height)) continue;
            if (mode.Bpp32 == bpp32)
            {
                exact = true;
                break;
            }
            depthMismatch = true;
        }
        if (!exact)
        {
            if (depthMismatch)
            {
                bpp32 = !bpp32;
            }
            else if (!modes.empty())
            {
                width = static_cast<unsigned>(modes.front().Width);
                height = static_cast<unsigned>(modes.front().Height);
                bpp32 = modes.front().Bpp32;
            }
            else
            {
                // Without any listed mode the desktop's size is the one we know the display takes.
                width = static_cast<unsigned>(std::max(desktopWidth, 0));
                height = static_cast<unsigned>(std::max(desktopHeight, 0));
            }
        }
    }

    // Game time is paused across the switch and resumed at the end, whatever the outcome.
    CTimeManager::Instance().Pause(true);

    // Leaving full screen releases the renderer's resources and resets the device as windowed. The
    // window handle is known only for the standalone Windows integration and stays null otherwise.
    if (oldFullscreen && !fullscreen)
    {
        m_Renderer->ReleaseResources(true);
        HWND window = nullptr;
        if (auto* shell = dynamic_cast<CStandaloneApplicationWindows*>(m_SystemIntegration))
            window = shell->GetHWND();
        m_Services.device->CreateOrReset(window, int(width), int(height), false);
    }

    if (!fullscreen && m_SystemIntegration)
    {
        misc::IntRect outer(0, 0, int(width), int(height));
        m_SystemIntegration->AdjustWindowRect(outer);
        // Sizes are scaled by the display's pixels per inch against 96, so 144 gives a factor of
        // 1.5.
        const float kx = float(GetDeviceCaps(LOGPIXELSX)) / 96.0f;
        const float ky = float(GetDeviceCaps(LOGPIXELSY)) / 96.0f;
        const int outerWidth = misc::detail::TruncToInt(float(outer.width) * kx);
        const int outerHeight = misc::detail::TruncToInt(float(outer.height) * ky);
        int w = misc::detail::TruncToInt(float(width) * kx);
        int h = misc::detail::TruncToInt(float(height) * ky);

        misc::IntRect work;
        m_SystemIntegration->GetWorkArea(work);
        // When the framed window does not fit the work area, the client is shrunk to the work area
        // less the frame and a margin of 15 scaled units. It is then brought to the source aspect
        // ratio.
        if (work.width < outerWidth || work.height < outerHeight)
        {
            const int frameWidth = outerWidth - w;
            const int frameHeight = outerHeight - h;
            w = misc::detail::TruncToInt(float(work.width - frameWidth) - 15.0f * kx);
            h = misc::detail::TruncToInt(float(work.height - frameHeight) - 15.0f * ky);
            // A work area smaller than the frame would give a negative size.
            w = std::max(w, 1);
            h = std::max(h, 1);
            const misc::IntVector source = m_Renderer->GetSourceResolution();
            if (source.x > 0 && source.y > 0)
            {
                // For example, w 1000 and h 500 against a 1024x768 source give t 2.0 and u 1.333,
                // so w becomes 666 and h stays 500.
                const float t = float(w) / float(h);
                const float u = float(source.x) / float(source.y);
                if (t - u > 0.01f)
                    w = misc::detail::TruncToInt(float(w) * u / t);
                else if (t - u < 0.01f)
                    h = misc::detail::TruncToInt(float(h) * t / u);
                w = std::max(w, 1);
                h = std::max(h, 1);
            }
        }
        // The size passed on is the scaled client size, whether or not it had to be shrunk.
        width = static_cast<unsigned>(std::max(w, 0));
        height = static_cast<unsigned>(std::max(h, 0));
    }

    CLog::Instance().Print("app", LogInfo, "change screen mode...");
    bool result = false;
    // Each step runs only when the one before it succeeded: the overridable hook, the window
    // system, then the renderer.
    if (OnChangeScreenMode(fullscreen, bpp32, width, height) && m_SystemIntegration &&
        m_SystemIntegration->SetScreenMode(fullscreen, bpp32, int(width), int(height)) &&
        m_Renderer->InitWindow(fullscreen, bpp32, int(width), int(height)))
    {
        result = m_Renderer->GetWidth() != oldWidth || m_Renderer->GetHeight() != oldHeight ||
                 m_Renderer->Is32BPP() != oldBpp32 || m_Renderer->IsFullscreen() != oldFullscreen;
        if (result) CLog::Instance().Print("app", LogInfo, "screen mode changed");
    }

    CTimeManager::Instance().Pause(false);
    // The window is taken as not minimized after a mode change. Activity is then recomputed, which
    // may resume time and media.
    m_Minimized = false;
    UpdateActivity();
    CLog::Instance().Print("app", LogInfo, "change screen mode complete");
    return result;
}

// Runs once, because later calls from the destructor or a quit return at the flag test. The
// widgets are cleared before the renderer's resources are released and the system integration is
// destroyed, and the frame limiter's rate is set to 0.
void CApplication::DoShutdown()
{
    if (m_ShutDown) return;
    CLog::Instance().Print("app", LogTrace, "shutdown...");
    m_State = StateShutDown;
    m_WidgetManager->Clear();
    m_Renderer->ReleaseResources(false);
    if (m_SystemIntegration) m_SystemIntegration->Destroy();
    ClipCursor(nullptr);
    CFrameLimiter::Instance().SetFps(0);
    m_ShutDown = true;
    CLog::Instance().Print("app", LogInfo, "shutdown complete...");
}

int64_t CApplication::GetAppTime()
{
    return CTimeManager::Instance().GetAppTime();
}

// Gives replay the active rectangle's origin as the offset and the window pixels per virtual unit
// as the scale. With scale 1.25 and offset 160, virtual x 100 falls at window pixel 285.
replay::ViewMapping CApplication::GetViewMapping()
{
    replay::ViewMapping view;
    const misc::FloatVector scale = m_Renderer->GetScale();
    const misc::FloatRect active = m_Renderer->GetActiveRect();
    view.scaleX = scale.x;
    view.scaleY = scale.y;
    view.offsetX = active.x;
    view.offsetY = active.y;
    return view;
}

// Takes client coordinates, converts them to screen coordinates and moves the system cursor there;
// without a system integration it does nothing.
void CApplication::SetCursorClientPos(int x, int y)
{
    if (!m_SystemIntegration) return;
    misc::IntVector point(x, y);
    m_SystemIntegration->ClientToScreen(point);
    m_SystemIntegration->SetCursorPos(point);
}

} // namespace core
} // namespace ko
