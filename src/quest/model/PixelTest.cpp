#include "quest/model/PixelTest.h"

#include "graphics/images/Texture.h"
#include "graphics/images/TexturesAlpha.h"

namespace qe
{

bool IsOpaquePixel(ko::graphics::CTexture* texture, int x, int y, int frame)
{
    if (!texture) return false;
    const ko::graphics::CTexturesAlpha& masks = ko::graphics::CTexturesAlpha::Instance();
    if (masks.IsLoaded()) return masks.HitTest(texture, x, y);
    const uint32_t* pixel = texture->GetPixel(x, y, frame);
    // A point outside the frame has no pixel either: only a texture without a copy gets one.
    if (!pixel && !texture->SurfaceIsBuffer())
    {
        texture->CreateBuffer();
        texture->LoadBuffer();
        pixel = texture->GetPixel(x, y, frame);
    }
    return pixel && (*pixel >> 24) != 0;
}

} // namespace qe
