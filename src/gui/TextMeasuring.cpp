/*
 * One text render for measuring, built on first use and shared.
 */
#include "gui/TextMeasuring.h"

#include "graphics/text/TextRender.h"

namespace ko::gui
{

graphics::CTextRender& MeasuringTextRender()
{
    static graphics::CTextRender render;
    return render;
}

} // namespace ko::gui
