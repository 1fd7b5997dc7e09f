// The 8-bit pixel-format codes of surfaces, their bits per pixel and the device formats they map to.
#pragma once

#include <cstdint>

namespace ko::graphics
{

enum PixelFormat : uint8_t
{
    FormatNone = 0,
    FormatA8R8G8B8 = 1,
    FormatR8G8B8A8 = 2,
    FormatA4R4G4B4 = 3,
    FormatR4G4B4A4 = 4,
    FormatR5G6B5 = 5,
    FormatA1R5G5B5 = 6,
    FormatR5G5B5A1 = 7,
    FormatPVRTC4 = 8,
    FormatPVRTC2 = 9,
    FormatETC = 10,
    FormatDXT1 = 11,
    FormatDXT3 = 13,
    FormatDXT5 = 15,
};

// Bits per pixel of a format code; 0 for codes outside the table.
uint32_t BitsPerPixel(uint8_t format);
// The device format a code becomes as a texture; 0 when it cannot be one.
uint32_t DeviceFormatOf(uint8_t format);
// DXT1, DXT3 and DXT5 store 4 x 4 blocks.
bool IsBlockFormat(uint8_t format);

} // namespace ko::graphics
