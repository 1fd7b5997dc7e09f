/*
 * Turns texture data in the D3D9 formats listed by IsSupported into 32-bit ARGB, and gives the
 * bytes per row and rows per surface that callers step through. DecodeToArgb chooses the path: DXT
 * formats decode one 4x4 block at a time into a local array and are then clipped to the surface,
 * while the other formats expand pixel by pixel, row by row. DXT3 and DXT5 reuse DecodeColorBlock
 * on the block's second 8 bytes in four-color mode, then overwrite each texel's alpha byte.
 */
#include "platform/d3d9/TextureFormats.h"

#include "platform/d3d9/D3D9Types.h"

#include <cstring>

namespace ko::platform::formats
{

bool IsSupported(uint32_t format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_DXT1:
    case D3DFMT_DXT3:
    case D3DFMT_DXT5:
        return true;
    default:
        return false;
    }
}

bool IsBlockCompressed(uint32_t format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
}

// For DXT formats a row is a row of 4x4 blocks. For example, width 10 gives 3 blocks, which is 24
// bytes for DXT1 and 48 for DXT3/DXT5. An unknown format gives 0.
uint32_t RowBytes(uint32_t format, uint32_t width)
{
    uint32_t blocks = (width + 3) / 4;
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return width * 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
        return width * 2;
    case D3DFMT_DXT1:
        return blocks * 8;
    case D3DFMT_DXT3:
    case D3DFMT_DXT5:
        return blocks * 16;
    default:
        return 0;
    }
}

// Block formats count block rows, so height 10 gives 3.
uint32_t RowCount(uint32_t format, uint32_t height)
{
    return IsBlockCompressed(format) ? (height + 3) / 4 : height;
}

uint32_t Expand565(uint16_t v)
{
    uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    // Bit replication fills the low bits, so 5-bit 31 becomes (248 | 7) = 255 and 0 stays 0,
    // making full and empty channels exact. Alpha is always opaque.
    return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

uint32_t Expand1555(uint16_t v)
{
    uint32_t a = (v >> 15) ? 255 : 0, r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    return (a << 24) | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
}

uint32_t Expand4444(uint16_t v)
{
    uint32_t a = (v >> 12) & 15, r = (v >> 8) & 15, g = (v >> 4) & 15, b = v & 15;
    // Multiplying by 17 maps 4-bit 15 to 255 exactly.
    return ((a * 17) << 24) | ((r * 17) << 16) | ((g * 17) << 8) | (b * 17);
}

namespace
{

uint16_t ReadU16(const uint8_t* p)
{
    // Values are read as little-endian, byte by byte, whatever the host order.
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Per-channel weighted mix of two endpoints: round((wa * a + wb * b) / (wa + wb)), half-way up.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb)
{
    uint32_t sum = wa + wb, out = 0;
    for (int shift = 0; shift < 24; shift += 8)
    {
        // Only the three color bytes are mixed, and the result's alpha byte is 0. For example,
        // with a=255, b=0, wa=2 and wb=1: (510 + 0 + 1) / 3 = 170.
        uint32_t v = (((a >> shift) & 0xFF) * wa + ((b >> shift) & 0xFF) * wb + sum / 2) / sum;
        out |= v << shift;
    }
    return out;
}

} // namespace

void DecodeColorBlock(const uint8_t* block, bool allowThreeColor, uint32_t out[16])
{
    uint16_t e0 = ReadU16(block), e1 = ReadU16(block + 2);
    uint32_t bits = ReadU32(block + 4);
    uint32_t palette[4];
    // The alpha is masked off so that each texel gets its alpha from its index in the loop below.
    palette[0] = Expand565(e0) & 0xFFFFFF;
    palette[1] = Expand565(e1) & 0xFFFFFF;
    uint32_t alpha3 = 0xFF000000u;
    // DXT3/DXT5 pass false, so they always use four colors. DXT1 with e0 <= e1, which includes
    // equal endpoints, uses the midpoint as index 2 and transparent black as index 3.
    if (!allowThreeColor || e0 > e1)
    {
        palette[2] = Mix(palette[0], palette[1], 2, 1);
        palette[3] = Mix(palette[0], palette[1], 1, 2);
    }
    else
    {
        palette[2] = Mix(palette[0], palette[1], 1, 1);
        palette[3] = 0;
        alpha3 = 0;
    }
    for (int i = 0; i < 16; ++i)
    {
        // Each texel takes two bits, with texel 0 in the lowest bits and the texels in row-major
        // order.
        uint32_t index = (bits >> (2 * i)) & 3;
        out[i] = palette[index] | (index == 3 ? alpha3 : 0xFF000000u);
    }
}

void DecodeDxt1Block(const uint8_t* block, uint32_t out[16])
{
    DecodeColorBlock(block, true, out);
}

void DecodeDxt3Block(const uint8_t* block, uint32_t out[16])
{
    DecodeColorBlock(block + 8, false, out);
    for (int i = 0; i < 16; ++i)
    {
        // The first 8 bytes hold 4-bit alphas, two per byte, with the even texel in the low
        // nibble.
        uint32_t a = (block[i / 2] >> ((i & 1) * 4)) & 15;
        out[i] = (out[i] & 0xFFFFFF) | ((a * 17) << 24);
    }
}

void DecodeDxt5Block(const uint8_t* block, uint32_t out[16])
{
    DecodeColorBlock(block + 8, false, out);
    uint32_t a0 = block[0], a1 = block[1];
    uint32_t levels[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
    // For example, a0=255, a1=0 and k=1 give (1530 + 3) / 7 = 219. The other mode interpolates
    // four levels and fixes levels 6 and 7 at 0 and 255.
    if (a0 > a1)
    {
        for (uint32_t k = 1; k <= 6; ++k) levels[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
    }
    else
    {
        for (uint32_t k = 1; k <= 4; ++k) levels[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
        levels[6] = 0;
        levels[7] = 255;
    }
    uint64_t bits = 0;
    // The six index bytes form 48 bits of 3-bit indices, read little-endian.
    for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
    {
        uint32_t index = uint32_t(bits >> (3 * i)) & 7;
        out[i] = (out[i] & 0xFFFFFF) | (levels[index] << 24);
    }
}

void DecodeToArgb(uint32_t format, const uint8_t* bits, size_t pitch, uint32_t width, uint32_t height,
                  uint32_t* out, size_t outPitch)
{
    if (IsBlockCompressed(format))
    {
        size_t blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
        for (uint32_t by = 0; by < (height + 3) / 4; ++by)
        {
            const uint8_t* row = bits + by * pitch;
            for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx)
            {
                uint32_t texels[16];
                const uint8_t* block = row + bx * blockBytes;
                if (format == D3DFMT_DXT1)
                    DecodeDxt1Block(block, texels);
                else if (format == D3DFMT_DXT3)
                    DecodeDxt3Block(block, texels);
                else
                    DecodeDxt5Block(block, texels);
                // Edge blocks are clipped. With width 10, block 2 writes only x 0 and 1.
                for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y)
                    for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x)
                        out[(by * 4 + y) * outPitch + bx * 4 + x] = texels[y * 4 + x];
            }
        }
        return;
    }
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint8_t* src = bits + y * pitch;
        uint32_t* dst = out + y * outPitch;
        switch (format)
        {
        case D3DFMT_A8R8G8B8:
            // The bytes are copied unchanged. X8R8G8B8 below instead goes through ReadU32 and
            // forces alpha to 255.
            std::memcpy(dst, src, width * 4);
            break;
        case D3DFMT_X8R8G8B8:
            for (uint32_t x = 0; x < width; ++x) dst[x] = ReadU32(src + 4 * x) | 0xFF000000u;
            break;
        case D3DFMT_R5G6B5:
            for (uint32_t x = 0; x < width; ++x) dst[x] = Expand565(ReadU16(src + 2 * x));
            break;
        case D3DFMT_A1R5G5B5:
            for (uint32_t x = 0; x < width; ++x) dst[x] = Expand1555(ReadU16(src + 2 * x));
            break;
        case D3DFMT_A4R4G4B4:
            for (uint32_t x = 0; x < width; ++x) dst[x] = Expand4444(ReadU16(src + 2 * x));
            break;
        // Rows of an unsupported format are left untouched in out.
        default:
            break;
        }
    }
}

} // namespace ko::platform::formats
