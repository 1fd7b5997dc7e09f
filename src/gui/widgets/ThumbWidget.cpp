/*
 * A picture widget that centres itself horizontally on the x it is placed at, and reports a press
 * to its parent as "selected".
 */
#include "gui/widgets/ThumbWidget.h"

namespace ko::gui
{

CThumbWidget::CThumbWidget(const graphics::CImage& image)
    : CImageWidget(image, StringA88("thumb"), LayerTop, 0)
{
}

CThumbWidget::~CThumbWidget() = default;

void CThumbWidget::SetOffset(float x, float y)
{
    // Width 20 placed at 50 starts at 40.
    CImageWidget::SetOffset(x - m_Size.x / 2, y);
}

bool CThumbWidget::OnMouseDown(const misc::IntVector&, MouseButtons, int, bool)
{
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("selected", this);
    return true;
}

} // namespace ko::gui
