// Byte layouts of the texture formats the device accepts, and their expansion to 32-bit ARGB for
// sampling. 16-bit channels widen by bit replication; DXT blocks decode with the rounding below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ko::platform::formats
{

bool IsSupported(uint32_t format);
bool IsBlockCompressed(uint32_t format);
// Bytes of one row of pixels, or of one row of 4 x 4 blocks for the block formats.
uint32_t RowBytes(uint32_t format, uint32_t width);
// Rows in memory: the height, or the number of block rows.
uint32_t RowCount(uint32_t format, uint32_t height);

uint32_t Expand565(uint16_t v);
uint32_t Expand1555(uint16_t v);
uint32_t Expand4444(uint16_t v);

// Decodes one 8-byte colour block into 16 texels (row-major). The three-colour mode with transparent
// black applies only when allowed (DXT1) and the first endpoint is not greater than the second.
void DecodeColorBlock(const uint8_t* block, bool allowThreeColor, uint32_t out[16]);
void DecodeDxt1Block(const uint8_t* block, uint32_t out[16]);
void DecodeDxt3Block(const uint8_t* block, uint32_t out[16]);
void DecodeDxt5Block(const uint8_t* block, uint32_t out[16]);

// Expands width x height pixels stored with the given pitch into ARGB (outPitch in pixels).
void DecodeToArgb(uint32_t format, const uint8_t* bits, size_t pitch, uint32_t width, uint32_t height,
                  uint32_t* out, size_t outPitch);

} // namespace ko::platform::formats
