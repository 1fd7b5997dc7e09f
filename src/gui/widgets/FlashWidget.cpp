#include "gui/widgets/FlashWidget.h"

#include "graphics/render/Renderer.h"

#include <algorithm>
#include <cstdint>

namespace ko::gui
{

CFlashWidget::CFlashWidget(const std::u16string& path, unsigned width, unsigned height,
                           const StringA88& sound, const StringA88& id, uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask), m_Flash(std::u16string(), 0, 0, StringA88())
{
    // The constructor's own call of the virtual reaches this class's version, as intended.
    CFlashWidget::LoadMovie(path, width, height, sound);
}

CFlashWidget::~CFlashWidget() = default;

void CFlashWidget::LoadMovie(const std::u16string& path, unsigned width, unsigned height,
                             const StringA88& sound)
{
    m_Flash.LoadMovie(path, width, height, sound);
    SetSize(float(width), float(height));
}

void CFlashWidget::DoUpdate()
{
    CWidget::DoUpdate();
    m_Flash.Update();
}

void CFlashWidget::DoDraw(graphics::CRenderer* renderer)
{
    CWidget::DoDraw(renderer);
    const graphics::CTexture* texture = m_Flash.GetTexture(true);
    if (!texture) return;
    // The source rectangle is in 16-bit pixels; a movie texture never comes near that limit.
    const misc::IntVector movie = m_Flash.GetSize();
    const misc::ShortRect source(0, 0, short(std::min(movie.x, int(INT16_MAX))),
                                 short(std::min(movie.y, int(INT16_MAX))));
    renderer->RenderTexture(texture, misc::FloatRect(0, 0, m_Size.x, m_Size.y), source, graphics::Color());
}

} // namespace ko::gui
