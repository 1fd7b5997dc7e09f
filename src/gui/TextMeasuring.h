// The text render the GUI measures with. Widgets measure text while they load and while they are
// edited, before and between frames, when no renderer is at hand; layout needs no device.
#pragma once

namespace ko::graphics
{
class CTextRender;
}

namespace ko::gui
{

graphics::CTextRender& MeasuringTextRender();

} // namespace ko::gui
