#include "game/LoadWindow.h"

#include "core/app/Application.h"
#include "graphics/render/Renderer.h"
#include "core/settings/Settings.h"
#include "graphics/resources/TextureManager.h"
#include "sound/AudioManager.h"

namespace game
{

void CLoadWindow::OnOpen()
{
    ko::core::CApplication* app = ko::core::CApplication::Instance();
    if (!app) return;
    const ko::core::CSettingsGroup& settings = app->GetSettings().GetChild(ko::StringA88("settings"));
    for (const char* name : {"loading_sound", "loading_music"})
    {
        const std::string& id = settings.GetString(ko::StringA88(name));
        if (!id.empty()) ko::core::CAudioManager::Instance().Play(ko::StringA88(id.c_str()));
    }
}

void CLoadWindow::Update()
{
    if (m_Loaded) return;
    m_Loaded = true;
    if (ko::core::CApplication* app = ko::core::CApplication::Instance()) app->Load();
}

void CLoadWindow::Draw(ko::core::IRenderer& renderer)
{
    if (m_ImageId.empty()) return;
    auto* graphics = dynamic_cast<ko::graphics::CRenderer*>(&renderer);
    const ko::graphics::CTexture* texture = ko::core::CTextureManager::Instance().GetItem(m_ImageId.c_str());
    if (!graphics || !texture) return;
    const ko::misc::IntVector size = renderer.GetSourceResolution();
    graphics->RenderTexture(texture, ko::misc::FloatRect(0.f, 0.f, float(size.x), float(size.y)), 0,
                            ko::graphics::Color());
}

} // namespace game
