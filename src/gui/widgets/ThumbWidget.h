// The marker of the time line's current frame: a picture centred on the x it is placed at, which asks
// its parent to follow the pointer when pressed.
#pragma once

#include "gui/widgets/ImageWidget.h"

namespace ko::gui
{

class CThumbWidget : public CImageWidget
{
public:
    explicit CThumbWidget(const graphics::CImage& image);
    ~CThumbWidget() override;

    void SetOffset(float x, float y) override;
    // Tells the parent "selected".
    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
};

} // namespace ko::gui
