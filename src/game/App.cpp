#include "game/App.h"
#include "game/LoadWindow.h"
#include "game/StartChecks.h"
#include "game/effects/GameEffects.h"
#include "game/luaapi/GameLuaApi.h"
#include "game/minigames/MiniGameWidget.h"
#include "game/minigames/MiniGamesLuaApi.h"
#include "game/options/GameOptions.h"
#include "game/profiles/ProfileManager.h"
#include "game/records/RecordTable.h"
#include "game/sound/TrackManager.h"
#include "quest/effects/EffectsList.h"
#include "quest/image/QuestData.h"
#include "quest/luaapi/LevelBinding.h"
#include "quest/luaapi/QuestLuaApi.h"
#include "quest/threads/LuaThreadManager.h"
#include "quest/widgets/QuestWidgets.h"

#include "anim/Clip.h"
#include "anim/ClipsLoader.h"
#include "anim/particles/ParticleStatistics.h"
#include "anim/particles/ParticlesLoader.h"
#include "core/files/Files.h"
#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/app/SystemIntegration.h"
#include "core/time/TimeManager.h"
#include "core/settings/Settings.h"
#include "core/text/StringTable.h"
#include "lua/host/Lua.h"
#include "luaapi/FrameworkLuaApi.h"
#include "graphics/render/Renderer.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/resources/TexturesBlob.h"
#include "graphics/text/FontManager.h"
#include "core/resources/ResourceDeclarations.h"
#include "core/text/String.h"
#include "gui/Cursor.h"
#include "gui/StandardWidgets.h"
#include "gui/WidgetManager.h"
#include "gui/widgets/EditWidget.h"
#include "lua/binding/Declare.h"
#include "lua/binding/Host.h"
#include "platform/win32/Win32Constants.h"
#include "sound/AudioManager.h"
#include "sound/SoundLibrary.h"
#include "sound/SoundsLoader.h"
#include "sound/VideoSoundStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace game
{

using namespace ko::core;

// The collector step runs over every named Lua state.
class CApp::CLuaCollector : public ILuaCollector
{
public:
    void CollectGarbageStep() override { ko::lua::CLua::CollectGarbageStep(); }
};

// The state "main", which keeps the last error of the start's step that runs (loading main.lua, its Init,
// the hand-over): it names the script and line that ended the start, not an earlier error that was said
// and let go.
class CApp::CStartLua : public ko::lua::CLua
{
public:
    CStartLua() : CLua("main", true) {}
    void ReportErrorV(lua_State* L, const char* format, va_list args) override
    {
        if (m_Starting)
        {
            va_list copy;
            va_copy(copy, args);
            m_StepError = ko::VFormatNarrow(format, copy);
            va_end(copy);
        }
        CLua::ReportErrorV(L, format, args);
    }
    void BeginStep() { m_StepError.clear(); }
    bool m_Starting = true;
    std::string m_StepError;
};

namespace
{
// A level state the quest engine starts gets the mini-games' table, which lives in the game.
class CMiniGamesLevelBinding : public qe::ILevelBinding
{
public:
    void BindLevel(ko::lua::CLua& lua) override { kominigames::BindMiniGames(lua); }
};
CMiniGamesLevelBinding g_LevelBinding;

// The quest engine's script, which every level runs: a game that ships it has levels.
const char kQuestScript[] = "scripts/game_engine/quest.lua";

// The saved state in the saves folder: options, profiles, the options applied, the records. Returns what
// kept the profiles' store from being read, empty when it was read.
std::string LoadSavedState(const std::u16string& savesFolder)
{
    CProfileManager& profiles = CProfileManager::Instance();
    CGameOptions& options = CGameOptions::Instance();
    profiles.SetSavesFolder(savesFolder);
    options.SetFolder(savesFolder);
    options.Load();
    profiles.Load();
    options.ApplyOptionsChanges();
    options.ApplyMusicChanges();
    CRecordTable& records = CRecordTable::Instance();
    records.SetFolder(savesFolder);
    records.Load();
    return profiles.GetReadFailure();
}
} // namespace

CApp::CApp() : m_LuaCollector(new CLuaCollector)
{
    // The game's effect and widget types, known before any window loads.
    RegisterGameEffects();
    qe::RegisterQuestWidgets();
    kominigames::RegisterMiniGameWidget();
    qe::SetLevelBinding(&g_LevelBinding);
    AppServices services = GetServices();
    services.lua = m_LuaCollector.get();
    services.device = &m_DeviceService;
    services.textures = &CTextureManager::Instance();
    services.widgets = &ko::gui::CStandardWidgetRegistry::Instance();
    services.video = &m_VideoPlayback;
    services.flash = &m_FlashMovies;
    services.audio = &CAudioManager::Instance();
    services.cursor = &ko::gui::CCursor::Instance();
    SetServices(services);
    // The GUI turns the window's messages into widget input.
    SetWidgetManager(std::make_unique<ko::gui::CWidgetManager>());
    // Clips and movies play their declared sounds, and videos their own sound, through the audio layer.
    ko::graphics::SetMediaSounds(&m_MediaSounds);
    ko::graphics::SetVideoPushStreamMaker(&ko::sound::CreateVideoSoundStream);

    // The renderer draws into the shell's window (known once Init made the shell) and tells the widget
    // manager how the virtual screen sits in it.
    auto renderer = std::make_unique<ko::graphics::CRenderer>();
    renderer->SetWindow(&m_RenderWindow);
    renderer->SetViewportListener(
        [this](const ko::misc::FloatRect& viewport, const ko::misc::FloatVector& scale)
        { GetWidgetManager().SetViewport(viewport, scale); });
    SetRenderer(std::move(renderer));
}

void CApp::DoShutdown()
{
    const bool running = !IsShutDown();
    CApplication::DoShutdown();
    // Clips and movies may outlive the sound device and this object (held by Lua, or by the video kit
    // until the process ends): from here on they start and feed no sound, and their streams are left
    // alone once the library is gone.
    ko::graphics::SetMediaSounds(nullptr);
    ko::graphics::SetVideoPushStreamMaker(nullptr);
    // The sound device is closed with the rest; the audio manager itself lives on to the process end.
    if (running) ko::sound::UnloadBass();
}

CApp::~CApp()
{
    // The shell is ours: shut down while it still exists, then let the base forget it.
    DoShutdown();
    SetSystemIntegration(nullptr);
    qe::SetLevelBinding(nullptr);
    RestoreStandardStreams();
}

// ---- start-up --------------------------------------------------------------------------------------

void CApp::NoteStartProblem(const std::string& problem)
{
    if (std::find(m_StartProblems.begin(), m_StartProblems.end(), problem) == m_StartProblems.end())
        m_StartProblems.push_back(problem);
}

std::string CApp::StartProblems() const
{
    std::string text;
    for (const std::string& problem : m_StartProblems) text += (text.empty() ? "" : "; ") + problem;
    return text;
}

void CApp::FailStart(const std::string& problem)
{
    if (m_StartFailed) return;
    m_StartFailed = true;
    if (m_MainLua) m_MainLua->m_Starting = false;
    // A script's error ends with its own full stop.
    const bool stopped = !problem.empty() && std::string(".!?").find(problem.back()) != std::string::npos;
    const std::string text = "The game cannot start: " + problem + (stopped ? "" : ".");
    CLog::Instance().WriteAndTell("app", LogError, text);
    // Boxes stay suppressed for the scripts' errors, but a start that ends must be said to the player too.
    const bool suppressed = message::IsSupressed();
    message::Supress(false);
    message::ShowA("Error", text.c_str());
    message::Supress(suppressed);
}

bool CApp::Init()
{
    CLog& log = CLog::Instance();
    ReportMissingPack();
    mluabind::CHost::SetHeapSize(10 * 1024 * 1024);
    ko::misc::anim::CClip::SetLoadHiddenObjects(false);
    m_Shell.reset(new CStandaloneApplicationWindows(false));
    SetSystemIntegration(m_Shell.get());
    m_RenderWindow.SetShell(m_Shell.get());
    ko::gui::CEditWidget::EnableClipboard(false);
    m_FpsLimit = 60;
    LimitFPS(m_FpsLimit);
    if (!CApplication::Init()) return false;

    if (GetDebugLevel() >= DebugLight)
    {
        RedirectStandardStreams();
        // "game record FILE" or "game playback FILE": only these words in these places.
        if (m_Arguments.size() > 2)
        {
            if (m_Arguments[1] == "record")
                SetRecordMode(m_Arguments[2].c_str());
            else if (m_Arguments[1] == "playback")
                SetPlaybackMode(m_Arguments[2].c_str());
        }
    }

    // Only made here: scripts may remove the group at any time, so no pointer to it is kept.
    CTimeManager::Instance().AttachGroupTimer(ko::StringA24("main"));

    // The windows and their templates: a file that is there but cannot be read ends the start; one that
    // is missing is said if the scripts then cannot open their windows.
    std::vector<std::string> missing;
    const std::string unreadable = LoadStartSettings(GetSettings(), missing);
    for (const std::string& problem : missing) NoteStartProblem(problem);
    if (!unreadable.empty())
    {
        FailStart(unreadable);
        return false;
    }

    log.Print("app", LogTrace, "CApp::Init(): Bind lua");
    ko::luaapi::InstallFrameworkLuaApi();
    ko::lua::SetBindStep(ko::lua::BindStep::Application,
                         [](ko::lua::CLua& state)
                         {
                             if (CApplication* app = CApplication::Instance()) app->OnBindLua(state);
                         });
    m_MainLua = std::make_unique<CStartLua>();
    ko::lua::BindKO(*m_MainLua);
    BindGame(*m_MainLua);
    qe::BindQuestEngine(*m_MainLua);
    log.Print("app", LogTrace, "CApp::Init(): done");

    ko::gui::CCursor::Instance().EnableCustomCursors(true);

    const std::u16string saves = AppendPath(GetAppDataFolder(), u"saves");
    if (!PathExists(saves))
    {
        CreateDirectoryTree(saves);
        SetNamedFullAccess(saves, false);
    }

    GetRenderer().SetSourceResolution(1024, 768);

    if (CGamePack::Instance().IsFileExist("scripts/init.lua"))
    {
        m_MainLua->LoadScript("scripts/init.lua");
        m_SavesDisabled = m_MainLua->CallLuaFunction<bool>("ShoudDisableSaves");
    }

    if (m_SavesDisabled)
        ChangeScreenMode(false, true, 1024, 768);
    else if (const std::string unread = LoadSavedState(saves); !unread.empty())
    {
        // Playing on would show no players and save over the ones the store holds.
        FailStart("the players' saves cannot be read: " + unread + "; they are left as they are");
        return false;
    }

    log.Print("app", LogTrace, "CApp::Init(): load script main.lua and run it");
    m_MainLua->BeginStep();
    if (!m_MainLua->LoadScript("scripts/main.lua"))
    {
        // A script that is there and fails ends the start; a missing one is said if "Run" is then missing.
        if (CGamePack::Instance().IsFileExist("scripts/main.lua"))
        {
            const std::string error = m_MainLua->m_StepError;
            FailStart(error.empty() ? "scripts/main.lua cannot be run" : error);
            return false;
        }
        NoteStartProblem(DescribeMissing("scripts/main.lua"));
    }
    ko::lua::CLua::CallStatus status = ko::lua::CLua::CallStatus::Called;
    m_MainLua->BeginStep();
    m_MainLua->CallLuaFunction(status, "Init", this);
    if (status == ko::lua::CLua::CallStatus::Failed)
    {
        FailStart(m_MainLua->m_StepError.empty() ? "the function Init of scripts/main.lua failed"
                                                 : m_MainLua->m_StepError);
        return false;
    }
    if (status == ko::lua::CLua::CallStatus::NoFunction)
        NoteStartProblem("scripts/main.lua has no function Init");
    log.Print("app", LogTrace, "CApp::Init(): done");

    // The frame-rate overlay, drawn when debugging.
    const CSettingsGroup& settings = GetSettings().GetChild("settings");
    m_ShowFps = settings.GetBool("show_fps");
    if (m_ShowFps && !settings.GetString("show_fps_font").empty())
        m_FpsFontName = settings.GetString("show_fps_font");

    // The particle templates come first: clips made while loading may hold particle systems.
    ko::graphics::CParticlesLoader::Instance().Load();
    ko::misc::anim::CClipsLoader::Instance().Load();

    // The declared fonts, then the images (surfaces and textures exist from here on, their pixels load
    // on first use), the sounds (samples load now or on first use, one-at-a-time sounds read their files
    // now) and the fonts, built once their textures exist.
    GetResourceDeclarations().Load("properties/fonts.xml", nullptr);
    if (CTexturesBlob::Instance().Load())
        CTextureManager::Instance().CreateTextureInformation(CTexturesBlob::Instance());
    CSoundsLoader sounds;
    if (sounds.Load()) CAudioManager::Instance().LoadSounds(sounds);
    sounds.Release();
    CFontManager::Instance().Load(GetResourceDeclarations().GetRoot(), nullptr);
    // The windows' texts are drawn in the declared fonts: a font that cannot be made ends the start.
    const std::string fonts = CheckFonts(GetSettings(), GetResourceDeclarations());
    if (!fonts.empty())
    {
        FailStart(fonts);
        return false;
    }
    CTrackManager::Instance().Load();
    log.Print("app", LogTrace, "CApp::Init(): done");

    // With saves disabled the quest is the scripts' (they may build their levels themselves): its absence
    // is said when a script asks for a level.
    if (!m_SavesDisabled) qe::CQuestData::Instance().Load();
    // A game with levels (it ships the quest engine's script) cannot be played without its quest: the
    // first level would find no level to start, and the player's progress would be saved on nothing.
    if (!m_SavesDisabled && CGamePack::Instance().IsFileExist(kQuestScript))
    {
        const std::string problem = CheckQuest();
        if (!problem.empty())
        {
            FailStart(problem);
            return false;
        }
    }
    // Every level runs the quest engine's script: a game with levels cannot be played without it.
    if (qe::CQuestData::Instance().GetData())
    {
        const std::string problem = CheckScript(*m_MainLua, kQuestScript);
        if (!problem.empty())
        {
            FailStart(problem);
            return false;
        }
    }
    return true;
}

void CApp::RedirectStandardStreams()
{
    // Opened first, so a folder that refuses the files (read-only) keeps the streams as they are; a
    // planted link is not followed, and only the player may read what the game prints.
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    struct Stream
    {
        const char* file;
        FILE* stream;
        int fd;
        int& saved;
    } streams[] = {{"vx4_stdout.txt", stdout, STDOUT_FILENO, m_SavedStdout},
                   {"vx4_stderr.txt", stderr, STDERR_FILENO, m_SavedStderr}};
    int opened[2];
    for (int i = 0; i < 2; ++i) opened[i] = open(streams[i].file, flags, 0600);
    for (int i = 0; i < 2; ++i)
    {
        Stream& s = streams[i];
        if (opened[i] < 0)
        {
            CLog::Instance().Print("app", LogWarning, "cannot open %s (%s); the stream stays as it is",
                                   s.file, std::strerror(errno));
            continue;
        }
        std::fflush(s.stream);
        if (s.saved < 0) s.saved = fcntl(s.fd, F_DUPFD_CLOEXEC, 0);
        if (dup2(opened[i], s.fd) < 0)
            CLog::Instance().Print("app", LogWarning, "cannot redirect to %s (%s)", s.file,
                                   std::strerror(errno));
        close(opened[i]);
    }
}

void CApp::RestoreStandardStreams()
{
    std::fflush(stdout);
    std::fflush(stderr);
    for (auto [saved, fd] :
         {std::pair<int*, int>{&m_SavedStdout, STDOUT_FILENO}, {&m_SavedStderr, STDERR_FILENO}})
    {
        if (*saved < 0) continue;
        dup2(*saved, fd);
        close(*saved);
        *saved = -1;
    }
}

bool CApp::SetReplayMode(States state, const char* file)
{
    const size_t length = file ? std::strlen(file) : 0;
    if (length >= ko::StringA88::Capacity)
    {
        // The fixed string would cut it, and the run would read or write another file.
        CLog::Instance().Print("app", LogError,
                               "the replay file name is longer than %u bytes; no replay runs",
                               ko::StringA88::Capacity - 1);
        return false;
    }
    m_ReplayState = state;
    m_ReplayFile = ko::StringA88(file ? file : "");
    return true;
}

void CApp::SetRecordMode(const char* file)
{
    SetReplayMode(StateRecord, file);
}

void CApp::SetPlaybackMode(const char* file)
{
    // Nobody answers a message box while a replay drives the game.
    if (SetReplayMode(StatePlayback, file)) message::Supress(true);
}

bool CApp::WriteDumps(bool all)
{
    // Init already loaded the declarations (from the cache when present, else from the XML). A cache is
    // written only for what was built from the XML, so an existing cache stays as it is; each one that
    // cannot be written is named.
    std::vector<std::string> unwritten;
    const auto note = [&unwritten](bool written, const char* name)
    {
        if (!written) unwritten.push_back(name);
    };
    CTexturesBlob& textures = CTexturesBlob::Instance();
    if (textures.IsBuiltFromXml()) note(textures.WriteBindump(), CTexturesBlob::kBindumpPath);
    if (all)
    {
        CSoundsLoader sounds;
        if (sounds.Load() && sounds.IsBuiltFromXml()) note(sounds.SaveBindump(), CSoundsLoader::kBindumpPath);
        ko::misc::anim::CClipsLoader& clips = ko::misc::anim::CClipsLoader::Instance();
        if (clips.IsCompiled()) note(clips.SaveBindump(), "properties/clips.bindump");
        ko::graphics::CParticlesLoader& particles = ko::graphics::CParticlesLoader::Instance();
        if (particles.IsOwned()) note(particles.SaveBindump(), "properties/particles.bindump");
        ko::misc::CStringTable& strings = ko::misc::CStringTable::Instance();
        if (strings.IsLoaded())
            note(strings.SaveDumps(), "strings.xml.bin_utf16le or strings.xml.bin_utf32le");
        CFontManager::Instance().WriteBindumps(&unwritten);
        // With saves disabled the start leaves the quest to the scripts: the image is made here, or the
        // dumps would go without it and say nothing.
        qe::CQuestData& quest = qe::CQuestData::Instance();
        const bool questXml = CGamePack::Instance().IsFileExist("properties/quest.xml");
        if (m_SavesDisabled && !quest.GetData() && questXml) quest.Load();
        if (quest.IsOwned())
            note(quest.SaveDump(), "properties/quest.bindump");
        else if (questXml && !quest.GetData())
            note(false, "properties/quest.bindump");
    }
    if (unwritten.empty())
    {
        CLog::Instance().Print("game", LogInfo, "dumps written");
        return true;
    }
    std::string text = "The dumps cannot be written: ";
    for (size_t i = 0; i < unwritten.size(); ++i) text += (i ? ", " : "") + unwritten[i];
    text += ".";
    // A build script that makes the caches looks at standard error and the exit status.
    CLog::Instance().WriteAndTell("game", LogError, text);
    return false;
}

ko::core::IMainWindow* CApp::NextMainWindow()
{
    // A window the scripts set becomes the main window at the next update.
    const ko::core::MainWindowPtr& pending = GetWidgetManager().GetPendingMainWindow();
    return pending ? pending.get() : GetMainWindow().get();
}

void CApp::StartGame()
{
    ko::gui::CCursor::Instance().LoadCursorImages();
    if (!m_MainLua) return;
    // The loading window stays the main window until the scripts open theirs.
    const bool loading = dynamic_cast<CLoadWindow*>(GetMainWindow().get()) != nullptr;
    ko::lua::CLua::CallStatus status = ko::lua::CLua::CallStatus::Called;
    m_MainLua->BeginStep();
    m_MainLua->CallLuaFunction(status, "Run");
    const bool stopped = !GetSystemIntegration() || m_Shell->HasQuit() || IsQuitRequested();
    if (status == ko::lua::CLua::CallStatus::NoFunction)
        NoteStartProblem("scripts/main.lua has no function Run");
    else if (!m_MainLua->m_StepError.empty())
        NoteStartProblem(m_MainLua->m_StepError);
    if (status != ko::lua::CLua::CallStatus::Called ||
        (loading && !stopped && dynamic_cast<CLoadWindow*>(NextMainWindow())))
    {
        // Its work is to open the first window of the definitions.
        const std::string problems = StartProblems();
        FailStart("the function Run of scripts/main.lua opened no window of properties/gui.xml" +
                  (problems.empty() ? std::string() : ": " + problems));
        if (!stopped) Stop();
        return;
    }
    m_MainLua->m_Starting = false;
}

void CApp::DoLoad()
{
    CApplication::DoLoad();
    // Pictures are read on first use. The load step reads them ahead instead, a few each frame (the
    // texture manager's preloading), and counts them for the loading window's progress bar.
    ko::core::CTextureManager& textures = ko::core::CTextureManager::Instance();
    textures.PreloadAllSurfaces();
    m_PreloadTotal = int32_t(textures.GetPreloadRemaining());
    SetLoadCounters(0, m_PreloadTotal);
}

void CApp::OnUpdate()
{
    if (IsLoadPending())
    {
        // A script that starts a preloading of its own ends the count of this one.
        const size_t left = ko::core::CTextureManager::Instance().GetPreloadRemaining();
        const int32_t done = left > size_t(m_PreloadTotal) ? m_PreloadTotal : m_PreloadTotal - int32_t(left);
        SetLoadCounters(done, m_PreloadTotal);
    }
    CTrackManager::Instance().Update();
    if (m_MainLua) m_MainLua->CheckFileChanges();
    qe::CLuaThreadManager::Instance().ManageThreads();
    qe::CEffectsList::Instance().Update();
    CApplication::OnUpdate();
}

void CApp::OnClose()
{
    if (!m_SavesDisabled && m_MainLua) m_MainLua->CallLuaFunction("quest.OnClose");
    CApplication::OnClose();
}

void CApp::OnWindowMessage()
{
    CSystemIntegration* shell = GetSystemIntegration();
    if (shell && GetDebugLevel() > 1 && shell->GetCurrentMessage().message == ko::platform::WM_KEYDOWN)
    {
        const auto key = shell->GetCurrentMessage().wParam;
        // Either key applies the limit, also at its bound: a script may have set another in between.
        if (key == ko::platform::VK_PRIOR || key == ko::platform::VK_NEXT)
        {
            if (key == ko::platform::VK_PRIOR && m_FpsLimit < 60) m_FpsLimit += 5;
            if (key == ko::platform::VK_NEXT && m_FpsLimit > 5) m_FpsLimit -= 5;
            LimitFPS(m_FpsLimit);
        }
        else if (key == ko::platform::VK_F9)
            ko::graphics::CParticleStatistics::Instance().WriteReport();
    }
    CApplication::OnWindowMessage();
}

void CApp::OnRender(IRenderer& renderer)
{
    CApplication::OnRender(renderer);
    if (GetDebugLevel() == DebugNone || !m_ShowFps) return;
    // The font is looked up once it is needed, and again each frame while it does not exist.
    if (!m_FpsFont)
    {
        m_FpsFont = CFontManager::Instance().GetItem(m_FpsFontName.c_str());
        return;
    }
    ++m_FpsFrames;
    if (!m_FpsTimer)
    {
        m_FpsTimer.Reset(CTimeManager::Instance().AttachTimer());
        m_FpsSampleTime = float(m_FpsTimer->GetTime());
    }
    const float now = float(m_FpsTimer->GetTime());
    if (now > m_FpsSampleTime + 1000.0f)
    {
        m_FpsShown = m_FpsFrames;
        m_FpsFrames = 0;
        m_FpsSampleTime = now;
    }
    char16_t text[256];
    ko::FormatW(text, 256, u"%d", m_FpsShown);
    if (auto* graphics = dynamic_cast<ko::graphics::CRenderer*>(&renderer))
        graphics->RenderString(m_FpsFont, text, 0.0f, 0.0f, -1, -1, 1.0f,
                               ko::graphics::Color(255, 255, 255, 255), ko::graphics::Color(0, 0, 0, 0));
}

void CApp::OnActivate(bool active)
{
    if (ko::lua::CLua* level = ko::lua::CLua::GetLua("qe_level"))
        level->CallLuaFunction("game.OnActivate", active);
}

} // namespace game
