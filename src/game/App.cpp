#include "game/App.h"

#include "core/Files.h"
#include "core/Log.h"
#include "core/TimeManager.h"

namespace game
{

using namespace ko::core;

CApp::CApp() = default;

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
    LimitFPS(60);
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
    return true;
}

void CApp::OnClose()
{
    CApplication::OnClose();
}

} // namespace game
