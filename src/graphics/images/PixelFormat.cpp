/*
 * Answers three questions about a surface format code: its bits per pixel from a 16-entry table,
 * its device texture format, and whether it is DXT block-compressed.
 */
#include "graphics/images/PixelFormat.h"

#include "platform/d3d9/D3D9Types.h"

namespace ko::graphics
{

namespace
{
constexpr uint8_t kBits[16] = {0, 32, 32, 16, 16, 16, 16, 16, 4, 2, 4, 4, 8, 8, 8, 8};
}

uint32_t BitsPerPixel(uint8_t format)
{
    // Codes of 16 or more would index past the table.
    return format < 16 ? kBits[format] : 0;
}

uint32_t DeviceFormatOf(uint8_t format)
{
    switch (format)
    {
    case FormatA8R8G8B8:
        return platform::D3DFMT_A8R8G8B8;
    case FormatA4R4G4B4:
        return platform::D3DFMT_A4R4G4B4;
    case FormatR5G6B5:
        return platform::D3DFMT_R5G6B5;
    case FormatA1R5G5B5:
        return platform::D3DFMT_A1R5G5B5;
    case FormatDXT1:
        return platform::D3DFMT_DXT1;
    case FormatDXT3:
        return platform::D3DFMT_DXT3;
    case FormatDXT5:
        return platform::D3DFMT_DXT5;
    // PVRTC, ETC and the R...A orders give 0, which CSurface::CreateD3DTexture logs and refuses.
    default:
        return 0;
    }
}

bool IsBlockFormat(uint8_t format)
{
    return format == FormatDXT1 || format == FormatDXT3 || format == FormatDXT5;
}

} // namespace ko::graphics
