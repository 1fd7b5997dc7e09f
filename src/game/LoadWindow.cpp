#include "game/LoadWindow.h"

#include "core/app/Application.h"
#include "core/settings/Settings.h"
#include "core/text/StringTable.h"
#include "graphics/render/Renderer.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/text/FontManager.h"

namespace game
{

CLoadWindow* CLoadWindow::FromSettings(const ko::core::CSettings& settings)
{
    const ko::core::CSettingsGroup& group = settings.GetChild("settings");
    return new CLoadWindow(
        group.GetString("loading_image"),
        ko::misc::CStringTable::Instance().FormatNarrowByStringsID(group.GetString("loading_caption")),
        group.GetString("loading_caption_font"));
}

ko::misc::FloatVector CLoadWindow::CaptionAnchor(const ko::misc::IntVector& screen)
{
    return ko::misc::FloatVector(float(screen.x / 2), float(screen.y - 48));
}

void CLoadWindow::Update()
{
    if (m_Loaded) return;
    m_Loaded = true;
    if (ko::core::CApplication* app = ko::core::CApplication::Instance()) app->Load();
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
    if (m_Caption.empty()) return;
    // A missing font draws nothing, as a null font does everywhere.
    const ko::graphics::CFont* font = ko::core::CFontManager::Instance().GetItem(m_CaptionFont.c_str());
    const ko::misc::FloatVector at = CaptionAnchor(size);
    graphics->RenderString(font, m_Caption, at.x, at.y, 0, 0, 1.0f, ko::graphics::Color(255, 255, 255, 255),
                           ko::graphics::Color(0, 0, 0, 0));
}

} // namespace game
