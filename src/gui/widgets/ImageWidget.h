// A picture: one image fitted into the widget's rectangle by a stretch rule. Starts disabled, so a
// plain picture never takes input from the widgets under it.
#pragma once

#include "graphics/images/Image.h"
#include "gui/Widget.h"

namespace ko::gui
{

class CImageWidget : public CWidget
{
public:
    enum StretchType
    {
        StretchMaximum = 0,
        StretchProportional = 1,
        StretchOnlyDecrease = 2,
        StretchNo = 3,
    };

    CImageWidget() : CImageWidget(StringA88(), StringA88(), LayerTop, 0) {}
    CImageWidget(const StringA88& imageName, const StringA88& id, uint32_t layer, int broadcastMask);
    CImageWidget(const graphics::CImage& image, const StringA88& id, uint32_t layer, int broadcastMask);
    ~CImageWidget() override;

    void SetSize(float width, float height) override;
    misc::FloatVector GetPreferredSize() const override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoDraw(graphics::CRenderer* renderer) override;

    // A texture by name, with the image reset as a fresh one (its rectangle the texture's size).
    void SetImage(const StringA88& name);
    // A copy of a whole image, its rectangle included.
    void SetImage(const graphics::CImage& image);
    graphics::CImage& GetImage() { return m_Image; }
    const graphics::CImage& GetImage() const { return m_Image; }
    void SetStretchType(int type);
    int GetStretchType() const { return m_StretchType; }

private:
    // Fits the image's current destination size into the widget by the stretch rule.
    void ApplyStretch();

    graphics::CImage m_Image;
    int m_StretchType = StretchMaximum;
};

} // namespace ko::gui
