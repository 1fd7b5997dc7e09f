// An image widget whose mouse area is the image's visible pixels: the mouse over a transparent pixel
// passes to whatever lies below, over an opaque one it is taken here. Unlike a plain image it starts
// enabled.
#pragma once

#include "gui/widgets/ImageWidget.h"

namespace qe
{

using ko::StringA88;

class CAlphaImageWidget : public ko::gui::CImageWidget
{
public:
    CAlphaImageWidget() : CAlphaImageWidget(StringA88(), StringA88(), LayerTop, 0) {}
    CAlphaImageWidget(const StringA88& imageName, const StringA88& id, uint32_t layer, int broadcastMask);
    CAlphaImageWidget(const ko::graphics::CImage& image, const StringA88& id, uint32_t layer,
                      int broadcastMask);
    ~CAlphaImageWidget() override;

    bool OnMouseMove(const ko::misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseDown(const ko::misc::IntVector& pos, MouseButtons button, int modifiers,
                     bool broadcast) override;
    bool OnMouseUp(const ko::misc::IntVector& pos, MouseButtons button, int modifiers,
                   bool broadcast) override;
    void Load(const ko::core::CSettingsGroup& element, const ko::core::CSettingsGroup& templates) override;

    // Whether the image's pixel at pos (unscaled image pixels) is opaque.
    bool IsOpaque(const ko::misc::IntVector& pos) const;
};

} // namespace qe
