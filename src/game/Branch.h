// The logo splash of the loading window: up to five logo pictures ("branch/logo1.jpg" to
// "branch/logo5.jpg"), each faded in, shown and faded out in the middle of the screen; a click skips the
// current one.
#pragma once

#include "graphics/images/Image.h"
#include "graphics/images/Texture.h"
#include "gui/Widget.h"
#include "gui/widgets/ImageWidget.h"

#include <deque>
#include <memory>
#include <string>

namespace ko::graphics
{
class CSurface;
}

namespace game
{

class CBranch : public ko::gui::CWidget
{
public:
    CBranch();
    ~CBranch() override;

    bool OnMouseDown(const ko::misc::IntVector& pos, MouseButtons button, int modifiers,
                     bool broadcast) override;
    void DoDraw(ko::graphics::CRenderer* renderer) override;
    void DoUpdate() override;
    // The splash covers its window.
    void SetParent(ko::gui::CBaseWidget* parent) override;

    bool IsFinished() const { return m_Finished; }
    // Logos still to show, the current one first.
    size_t GetLogoCount() const { return m_Logos.size(); }
    const boost::intrusive_ptr<ko::gui::CImageWidget>& GetImageWidget() const { return m_ImageWidget; }

private:
    struct Logo
    {
        Logo(ko::graphics::CSurface* surface);
        ~Logo();
        int32_t duration = 4000;
        int32_t fadeTime = 1000;
        ko::graphics::CSurface* surface;
        ko::graphics::CTexture texture;
        ko::graphics::CImage image;
    };

    // A picture that cannot be read, or of 2 pixels or less in a direction, is skipped.
    void AddLogo(const std::string& path);
    void ShowNext();
    void DropFront();
    void Finish();

    std::deque<std::unique_ptr<Logo>> m_Logos;
    boost::intrusive_ptr<ko::gui::CImageWidget> m_ImageWidget;
    float m_LogoStart = 0;
    bool m_Finished = false;
};

} // namespace game
