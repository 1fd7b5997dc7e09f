#include "game/LoadWindow.h"

#include "core/app/Application.h"
#include "core/settings/Settings.h"
#include "core/text/StringTable.h"
#include "graphics/render/Renderer.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/text/FontManager.h"
#include "sound/AudioManager.h"

namespace game
{

CLoadWindow* CLoadWindow::FromSettings(const ko::core::CSettings& settings)
{
    const ko::core::CSettingsGroup& group = settings.GetChild("settings");
    return new CLoadWindow(
        group.GetString("loading_image"), group.GetString("loading_video"),
        ko::misc::CStringTable::Instance().FormatNarrowByStringsID(group.GetString("loading_caption")),
        group.GetString("loading_caption_font"));
}

ko::misc::FloatVector CLoadWindow::CaptionAnchor(const ko::misc::IntVector& screen)
{
    return ko::misc::FloatVector(float(screen.x / 2), float(screen.y - 48));
}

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
    if (!m_Loaded)
    {
        m_Loaded = true;
        if (ko::core::CApplication* app = ko::core::CApplication::Instance()) app->Load();
        if (!m_VideoPath.empty())
        {
            // No options set the video volume yet: the intro plays at full volume.
            ko::graphics::SetVideoVolume(100.0f);
            m_Video = std::make_unique<ko::graphics::CVideoPlayer>();
            if (!m_Video->LoadFromFile(m_VideoPath.c_str())) m_Video.reset();
        }
    }
    if (m_Video) m_Video->Update();
}

void CLoadWindow::Draw(ko::core::IRenderer& renderer)
{
    auto* graphics = dynamic_cast<ko::graphics::CRenderer*>(&renderer);
    if (!graphics) return;
    const ko::misc::IntVector size = renderer.GetSourceResolution();
    if (!m_ImageId.empty())
        if (const ko::graphics::CTexture* texture =
                ko::core::CTextureManager::Instance().GetItem(m_ImageId.c_str()))
            graphics->RenderTexture(texture, ko::misc::FloatRect(0.f, 0.f, float(size.x), float(size.y)), 0,
                                    ko::graphics::Color());
    if (m_Video && m_Video->GetWidth() > 0 && m_Video->GetHeight() > 0)
    {
        // As wide as the screen, in its own proportions, in the middle.
        const float height = float(size.x) * float(m_Video->GetHeight()) / float(m_Video->GetWidth());
        m_Video->Draw(*graphics, 0.f, (float(size.y) - height) / 2.f, float(size.x), height);
    }
    if (m_Caption.empty()) return;
    // A missing font draws nothing, as a null font does everywhere.
    const ko::graphics::CFont* font = ko::core::CFontManager::Instance().GetItem(m_CaptionFont.c_str());
    const ko::misc::FloatVector at = CaptionAnchor(size);
    graphics->RenderString(font, m_Caption, at.x, at.y, 0, 0, 1.0f, ko::graphics::Color(255, 255, 255, 255),
                           ko::graphics::Color(0, 0, 0, 0));
}

} // namespace game
