#include "game/App.h"

#include "core/Files.h"
#include "core/Log.h"
#include "core/SystemIntegration.h"
#include "core/TimeManager.h"
#include "core/StringTable.h"
#include "graphics/Renderer.h"
#include "graphics/TextureManager.h"
#include "graphics/TexturesBlob.h"
#include "lua/Lua.h"
#include "platform/win32/Win32Constants.h"

namespace game
{

using namespace ko::core;

// The collector step runs over every named Lua state.
class CApp::CLuaCollector : public ILuaCollector
{
public:
    void CollectGarbageStep() override { ko::lua::CLua::CollectGarbageStep(); }
};

CApp::CApp() : m_LuaCollector(new CLuaCollector)
{
    AppServices services = GetServices();
    services.lua = m_LuaCollector.get();
    services.device = &m_DeviceService;
    services.textures = &CTextureManager::Instance();
    SetServices(services);

    // The renderer draws into the shell's window (known once Init made the shell) and tells the widget
    // manager how the virtual screen sits in it.
    auto renderer = std::make_unique<ko::graphics::CRenderer>();
    renderer->SetWindow(&m_RenderWindow);
    renderer->SetViewportListener(
        [this](const ko::misc::FloatRect& viewport, const ko::misc::FloatVector& scale)
        { GetWidgetManager().SetViewport(viewport, scale); });
    SetRenderer(std::move(renderer));
}

CApp::~CApp()
{
    // The shell is ours: shut down while it still exists, then let the base forget it.
    DoShutdown();
    SetSystemIntegration(nullptr);
}

bool CApp::Init()
{
    m_Shell.reset(new CStandaloneApplicationWindows(false));
    SetSystemIntegration(m_Shell.get());
    m_RenderWindow.SetShell(m_Shell.get());
    m_FpsLimit = 60;
    LimitFPS(m_FpsLimit);
    if (!CApplication::Init()) return false;

    CTimeManager::Instance().AttachGroupTimer(ko::StringA24("main"));

    const std::u16string saves = AppendPath(GetAppDataFolder(), u"saves");
    if (!PathExists(saves))
    {
        CreateDirectoryTree(saves);
        SetNamedFullAccess(saves, false);
    }

    GetRenderer().SetSourceResolution(1024, 768);
    // Until the options and scripts choose a mode, the game opens in a window of the virtual screen's size.
    ChangeScreenMode(false, true, 1024, 768);

    // The declared images: surfaces and textures exist from here on, their pixels load on first use.
    if (CTexturesBlob::Instance().Load())
        CTextureManager::Instance().CreateTextureInformation(CTexturesBlob::Instance());
    return true;
}

bool CApp::WriteDumps(bool all)
{
    // Init already loaded the declarations (from the cache when present, else from the XML).
    bool ok = CTexturesBlob::Instance().WriteBindump();
    if (all) ok = ko::misc::CStringTable::Instance().SaveDumps() && ok;
    CLog::Instance().Print("game", ok ? LogInfo : LogError,
                           ok ? "dumps written" : "writing the dumps failed");
    return ok;
}

void CApp::OnClose()
{
    CApplication::OnClose();
}

void CApp::OnWindowMessage()
{
    CSystemIntegration* shell = GetSystemIntegration();
    if (shell && GetDebugLevel() > 1 && shell->GetCurrentMessage().message == ko::platform::WM_KEYDOWN)
    {
        const auto key = shell->GetCurrentMessage().wParam;
        if (key == ko::platform::VK_PRIOR && m_FpsLimit < 60)
        {
            m_FpsLimit += 5;
            LimitFPS(m_FpsLimit);
        }
        else if (key == ko::platform::VK_NEXT && m_FpsLimit > 5)
        {
            m_FpsLimit -= 5;
            LimitFPS(m_FpsLimit);
        }
    }
    CApplication::OnWindowMessage();
}

void CApp::OnActivate(bool active)
{
    if (ko::lua::CLua* level = ko::lua::CLua::GetLua("qe_level"))
        level->CallLuaFunction("game.OnActivate", active);
}

} // namespace game
