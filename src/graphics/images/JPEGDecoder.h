// Reads JPEG images through libjpeg: colour and greyscale images come out as 32-bit A8R8G8B8 pixels;
// CMYK images are refused.
#pragma once

#include "graphics/images/ImageDecoder.h"

namespace ko
{
namespace misc
{
namespace imagelib
{

class CJPEGDecoder : public CImageDecoder
{
public:
    bool GetImageSize(const void* bytes, uint32_t count, uint32_t& width, uint32_t& height) override;
    bool Decode(const void* bytes, uint32_t count, ImageBuffer& out) override;
};

} // namespace imagelib
} // namespace misc
} // namespace ko
