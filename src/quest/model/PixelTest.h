// Whether a pixel of a texture frame is opaque, for pixel-exact hit tests: by the alpha masks when
// they are loaded, else by the texture's copy of its pixels in memory (made once, when it has none).
#pragma once

namespace ko::graphics
{
class CTexture;
}

namespace qe
{

bool IsOpaquePixel(ko::graphics::CTexture* texture, int x, int y, int frame);

} // namespace qe
