/*
 * Plays a logo splash: the constructor reads the logos into a queue, and the front logo is shown
 * centred on the screen. Each frame, DoUpdate fades the front logo in, holds it, then fades it
 * out, going by the time since ShowNext recorded its start. When a logo's time runs out or the
 * player clicks, DropFront removes it and ShowNext moves to the next. An empty queue ends the
 * splash through Finish, which the loading window polls with IsFinished.
 */
#include "game/Branch.h"

#include "core/app/Application.h"
#include "core/time/TimeManager.h"
#include "graphics/images/ImageDecoder.h"
#include "graphics/images/Surface.h"
#include "graphics/render/Renderer.h"
#include "graphics/resources/TextureManager.h"

#include <algorithm>

namespace game
{

using ko::graphics::Color;

namespace
{
float AppTime()
{
    return float(ko::core::CTimeManager::Instance().GetTime());
}
} // namespace

// The added reference keeps the surface alive for as long as the logo's texture and image draw
// from it.
CBranch::Logo::Logo(ko::graphics::CSurface* s) : surface(s), texture(s), image(&texture)
{
    surface->AddRef();
}

CBranch::Logo::~Logo()
{
    // The image and texture are cleared before the surface is released, so they let go of it
    // before the logo's reference goes.
    image = ko::graphics::CImage();
    texture = ko::graphics::CTexture();
    surface->Release();
}

CBranch::CBranch()
    : CWidget(ko::StringA88("branch"), 0, BroadcastOnMouseDown),
      m_ImageWidget(new ko::gui::CImageWidget(ko::graphics::CImage(), ko::StringA88(""), LayerTop, 0))
{
    for (const char* path :
         {"branch/logo1.jpg", "branch/logo2.jpg", "branch/logo3.jpg", "branch/logo4.jpg", "branch/logo5.jpg"})
        AddLogo(path);
    AddWidget(m_ImageWidget);
    ShowNext();
}

CBranch::~CBranch() = default;

void CBranch::AddLogo(const std::string& path)
{
    ko::misc::imagelib::ImageBuffer picture;
    if (!ko::misc::imagelib::LoadImagePixels(path.c_str(), picture)) return;
    // The upper limits keep both sides within the uint16_t that CreateSurface takes.
    if (picture.width <= 2 || picture.height <= 2 || picture.width > 0xFFFF || picture.height > 0xFFFF)
        return;
    ko::graphics::CSurface* surface = ko::core::CTextureManager::Instance().CreateSurface(
        uint16_t(picture.width), uint16_t(picture.height));
    if (!surface) return;
    surface->SetFlags(surface->GetFlags() | 2);
    surface->UploadPixels(picture.pixels.get());
    m_Logos.push_back(std::make_unique<Logo>(surface));
}

void CBranch::DropFront()
{
    if (m_Logos.empty()) return;
    // The widget lets go of the picture before it goes.
    m_ImageWidget->SetImage(ko::graphics::CImage());
    m_Logos.pop_front();
}

void CBranch::ShowNext()
{
    while (!m_Logos.empty())
    {
        m_ImageWidget->SetImage(m_Logos.front()->image);
        // Each logo starts fully transparent; DoUpdate fades it in from there.
        m_ImageWidget->SetColor(Color(255, 255, 255, 0));
        const ko::misc::IntVector size = m_ImageWidget->GetImage().GetTextureSize();
        // A logo without a texture, or narrower than 3 pixels, is dropped and the next one is
        // tried; the loop ends with nothing shown once the queue is empty.
        if (!m_ImageWidget->GetImage().GetTexture() || size.x < 3)
        {
            DropFront();
            continue;
        }
        m_ImageWidget->SetSize(float(size.x), float(size.y));
        // Without an application the splash centres on a 1024 by 768 screen.
        ko::misc::IntVector screen(1024, 768);
        if (ko::core::CApplication* app = ko::core::CApplication::Instance())
            screen = app->GetRenderer().GetSourceResolution();
        // Integer halves, for example (1024 - 600) / 2 = 212 for a logo 600 wide.
        m_ImageWidget->SetOffset(float((screen.x - size.x) / 2), float((screen.y - size.y) / 2));
        m_LogoStart = AppTime();
        return;
    }
}

void CBranch::Finish()
{
    m_ImageWidget->SetColor(Color(0, 0, 0, 0));
    m_Finished = true;
}

void CBranch::DoUpdate()
{
    CWidget::DoUpdate();
    if (m_Finished) return;
    if (m_Logos.empty())
    {
        Finish();
        return;
    }
    const Logo& logo = *m_Logos.front();
    const float elapsed = AppTime() - m_LogoStart;
    // With a duration of 4000 and a fadeTime of 1000, the alpha rises until 1000, stays at 255
    // until 3000, then falls. At elapsed 3500 it is 255 - 500 * 255 / 1000 = 127.5, which
    // truncates to 127.
    if (elapsed >= float(logo.duration))
    {
        DropFront();
        ShowNext();
        return;
    }
    float alpha = 255;
    if (elapsed < float(logo.fadeTime))
        alpha = elapsed * 255 / float(logo.fadeTime);
    else if (elapsed > float(logo.duration - logo.fadeTime))
        alpha = 255 - (elapsed - float(logo.duration - logo.fadeTime)) * 255 / float(logo.fadeTime);
    const int a = std::clamp(ko::misc::detail::TruncToInt(alpha), 0, 255);
    m_ImageWidget->SetColor(Color(255, 255, 255, a));
}

// A click that no child takes skips the current logo, or ends the splash if none is left; it is
// always reported as handled.
bool CBranch::OnMouseDown(const ko::misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    if (CWidget::OnMouseDown(pos, button, modifiers, broadcast)) return true;
    if (m_Logos.empty())
        Finish();
    else
    {
        DropFront();
        ShowNext();
    }
    return true;
}

void CBranch::DoDraw(ko::graphics::CRenderer* renderer)
{
    // While the splash runs, the renderer draws in opaque white before the widgets are drawn.
    if (!m_Finished) renderer->SetColor(Color(255, 255, 255, 255));
    CWidget::DoDraw(renderer);
}

void CBranch::SetParent(ko::gui::CBaseWidget* parent)
{
    CWidget::SetParent(parent);
    if (!parent) return;
    SetOffset(0, 0);
    // A null parent leaves the offset and size as they were.
    SetSize(parent->GetSize().x, parent->GetSize().y);
}

} // namespace game
