// A Flash movie as a widget: the movie's texture, repainted every frame it is drawn, stretched over the
// widget's rectangle in front of its children. Scripts reach the movie through GetFlash.
#pragma once

#include "graphics/flash/Flash.h"
#include "gui/Widget.h"

#include <string>

namespace ko::gui
{

class CFlashWidget : public CWidget
{
public:
    // The factory's widget: no movie, size 0 x 0.
    CFlashWidget() : CFlashWidget(std::u16string(), 0, 0, StringA88(), StringA88(), LayerTop, 0) {}
    CFlashWidget(const std::u16string& path, unsigned width, unsigned height, const StringA88& sound,
                 const StringA88& id, uint32_t layer, int broadcastMask);
    ~CFlashWidget() override;

    void DoDraw(graphics::CRenderer* renderer) override;
    void DoUpdate() override;
    // The widget takes the requested size even when the movie does not load.
    virtual void LoadMovie(const std::u16string& path, unsigned width, unsigned height,
                           const StringA88& sound);

    graphics::CFlash& GetFlash() { return m_Flash; }
    const graphics::CFlash& GetFlash() const { return m_Flash; }

private:
    graphics::CFlash m_Flash;
};

} // namespace ko::gui
