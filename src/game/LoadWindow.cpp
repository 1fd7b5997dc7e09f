#include "game/LoadWindow.h"

#include "core/app/Application.h"
#include "core/files/GamePack.h"
#include "core/settings/Settings.h"
#include "graphics/render/Renderer.h"
#include "gui/Widget.h"
#include "gui/widgets/ImageWidget.h"
#include "lua/Lua.h"
#include "sound/AudioManager.h"

namespace game
{

namespace
{
// The scripts the loading window's handlers live in, until the game application runs them itself.
const char kScripts[] = "scripts/main.lua";
} // namespace

// The loading clip as a widget, so it lies above the window's background and below its other widgets.
class CLoadWindow::CVideoWidget : public ko::gui::CWidget
{
public:
    CVideoWidget() : CWidget(ko::StringA88("loading_video"), LayerTop, 0) { AddFlags(FlagDisabled); }

    void Start(const std::string& path)
    {
        // No options set the video volume yet: the intro plays at full volume.
        ko::graphics::SetVideoVolume(100.0f);
        m_Video = std::make_unique<ko::graphics::CVideoPlayer>();
        if (!m_Video->LoadFromFile(path.c_str())) m_Video.reset();
    }
    void Advance()
    {
        if (m_Video) m_Video->Update();
    }
    void DoDraw(ko::graphics::CRenderer* renderer) override
    {
        if (!m_Video || m_Video->GetWidth() <= 0 || m_Video->GetHeight() <= 0) return;
        // As wide as the screen, in its own proportions, in the middle.
        const ko::misc::IntVector size = renderer->GetSourceResolution();
        const float height = float(size.x) * float(m_Video->GetHeight()) / float(m_Video->GetWidth());
        m_Video->Draw(*renderer, 0.f, (float(size.y) - height) / 2.f, float(size.x), height);
    }
    const ko::graphics::CVideoPlayer* GetVideo() const { return m_Video.get(); }

private:
    std::unique_ptr<ko::graphics::CVideoPlayer> m_Video;
};

CLoadWindow::CLoadWindow(std::string videoPath) : m_VideoPath(std::move(videoPath)) {}

CLoadWindow::~CLoadWindow() = default;

boost::intrusive_ptr<CLoadWindow> CLoadWindow::FromSettings(const ko::core::CSettings& settings)
{
    if (ko::lua::CLua* state = ko::lua::CLua::GetLua("main"))
        if (ko::core::CGamePack::Instance().IsFileExist(kScripts)) state->LoadScript(kScripts);
    const ko::core::CSettingsGroup& group = settings.GetChild(ko::StringA88("settings"));
    boost::intrusive_ptr<CLoadWindow> window(
        new CLoadWindow(group.GetString(ko::StringA88("loading_video"))));
    window->Load(settings.GetChildByAttribute(ko::StringA88("window"), ko::StringA88("id"), "loading", true),
                 settings.GetChild(ko::StringA88("GUITemplates")));
    return window;
}

void CLoadWindow::OnOpen()
{
    CWindow::OnOpen();
    ko::core::CApplication* app = ko::core::CApplication::Instance();
    if (!app) return;
    const ko::core::CSettingsGroup& settings = app->GetSettings().GetChild(ko::StringA88("settings"));
    for (const char* name : {"loading_sound", "loading_music"})
    {
        const std::string& id = settings.GetString(ko::StringA88(name));
        if (!id.empty()) ko::core::CAudioManager::Instance().Play(ko::StringA88(id.c_str()));
    }
}

void CLoadWindow::DoUpdate()
{
    const boost::intrusive_ptr<CLoadWindow> hold(GetRefCount() ? this : nullptr);
    if (!m_Loaded)
    {
        m_Loaded = true;
        if (ko::core::CApplication* app = ko::core::CApplication::Instance()) app->Load();
        if (!m_VideoPath.empty())
        {
            m_VideoWidget = new CVideoWidget();
            m_VideoWidget->Start(m_VideoPath);
            AddWidget(m_VideoWidget);
            // Just above the background, which is the bottom child.
            if (GetBackground()) m_VideoWidget->LayInFront(*GetBackground());
        }
    }
    if (m_VideoWidget) m_VideoWidget->Advance();
    CWindow::DoUpdate();
}

const ko::graphics::CVideoPlayer* CLoadWindow::GetVideo() const
{
    return m_VideoWidget ? m_VideoWidget->GetVideo() : nullptr;
}

} // namespace game
