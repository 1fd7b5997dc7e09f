/*
 * Checks the format helpers on their own: 16-bit channels widened by bit replication, row bytes
 * and row counts of each format, single DXT1, DXT3 and DXT5 blocks, and a whole DXT1 image decoded
 * at a pitch with its partial blocks cut to size.
 */
#include "platform/d3d9/D3D9Types.h"
#include "platform/d3d9/TextureFormats.h"

#include <gtest/gtest.h>

using namespace ko::platform;
using namespace ko::platform::formats;

TEST(TextureFormats, SixteenBitChannelsWidenByBitReplication)
{
    struct Case
    {
        uint32_t (*expand)(uint16_t);
        uint16_t in;
        uint32_t out;
    } cases[] = {
        {Expand565, 0x0000, 0xFF000000u},  {Expand565, 0xFFFF, 0xFFFFFFFFu},
        {Expand565, 0xF800, 0xFFFF0000u},  {Expand565, 0x07E0, 0xFF00FF00u},
        {Expand565, 0x001F, 0xFF0000FFu},  {Expand565, 0x8410, 0xFF848284u},
        {Expand1555, 0x7FFF, 0x00FFFFFFu}, {Expand1555, 0x8000, 0xFF000000u},
        {Expand1555, 0x8421, 0xFF080808u}, {Expand4444, 0x0000, 0x00000000u},
        {Expand4444, 0xF000, 0xFF000000u}, {Expand4444, 0x18F7, 0x1188FF77u},
    };
    // Worked examples: 0x8410 in 565 has red and blue 10000, widened to 10000100 = 0x84, and green
    // 100000, widened to 0x82; 0x18F7 in 4444 has nibbles 1, 8, F and 7, each repeated into 0x11,
    // 0x88, 0xFF and 0x77.
    for (const Case& c : cases) EXPECT_EQ(c.expand(c.in), c.out) << std::hex << c.in;
}

TEST(TextureFormats, RowLayoutOfEachFormat)
{
    // Plain formats take width times bytes a texel; DXT rows are block rows, so width 6 in DXT5 is
    // two 16-byte blocks and height 6 is two rows.
    EXPECT_EQ(RowBytes(D3DFMT_A8R8G8B8, 5), 20u);
    EXPECT_EQ(RowBytes(D3DFMT_R5G6B5, 5), 10u);
    EXPECT_EQ(RowBytes(D3DFMT_A1R5G5B5, 3), 6u);
    EXPECT_EQ(RowBytes(D3DFMT_A4R4G4B4, 8), 16u);
    EXPECT_EQ(RowBytes(D3DFMT_DXT1, 16), 32u); // 4 bits a pixel: width * 4 / 2 per block row
    EXPECT_EQ(RowBytes(D3DFMT_DXT3, 16), 64u);
    EXPECT_EQ(RowBytes(D3DFMT_DXT5, 6), 32u); // partial blocks count whole
    EXPECT_EQ(RowCount(D3DFMT_DXT5, 6), 2u);
    EXPECT_EQ(RowCount(D3DFMT_R5G6B5, 6), 6u);
    EXPECT_FALSE(IsSupported(D3DFMT_UNKNOWN));
    EXPECT_FALSE(IsSupported(50));
}

TEST(TextureFormats, Dxt1FourColourAndThreeColourBlocks)
{
    // Endpoints red (0xF800) and blue (0x001F); indices 0,1,2,3 along the first row, then all 0.
    const uint8_t four[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};
    // Index byte 0xE4 is 11 10 01 00, read two bits at a time from the low end, so texels 0 to 3
    // get indices 0 to 3; the next byte is 0, so texel 4 is endpoint 0 again.
    uint32_t out[16];
    DecodeDxt1Block(four, out);
    EXPECT_EQ(out[0], 0xFFFF0000u);
    EXPECT_EQ(out[1], 0xFF0000FFu);
    EXPECT_EQ(out[2], 0xFFAA0055u); // (2 * 255 + 0) / 3 = 170, (0 + 255) / 3 = 85
    EXPECT_EQ(out[3], 0xFF5500AAu);
    EXPECT_EQ(out[4], 0xFFFF0000u);

    // First endpoint not greater: three colours and transparent black.
    const uint8_t three[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0x00, 0x00, 0x00};
    DecodeDxt1Block(three, out);
    EXPECT_EQ(out[0], 0xFF0000FFu);
    EXPECT_EQ(out[1], 0xFFFF0000u);
    EXPECT_EQ(out[2], 0xFF800080u); // (255 + 0) / 2 rounds up to 128
    EXPECT_EQ(out[3], 0x00000000u);
}

TEST(TextureFormats, Dxt3ExplicitAndDxt5InterpolatedAlpha)
{
    uint8_t dxt3[16] = {0x10, 0xF0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    uint32_t out[16];
    // Alpha nibbles come low first: 0, 1, 0 and F widen to 0x00, 0x11, 0x00 and 0xFF; bytes 2 to 6
    // are 0 and byte 7 is 0xFF, so texels 4 to 13 are clear and 14 and 15 opaque, all white.
    DecodeDxt3Block(dxt3, out);
    EXPECT_EQ(out[0], 0x00FFFFFFu);
    EXPECT_EQ(out[1], 0x11FFFFFFu);
    EXPECT_EQ(out[3], 0xFFFFFFFFu);
    EXPECT_EQ(out[15], 0xFFFFFFFFu);
    EXPECT_EQ(out[4], 0x00FFFFFFu);

    // Eight levels: a0 = 255 > a1 = 0; texels use codes 0..7 in order.
    uint8_t dxt5[16] = {255, 0, 0x88, 0xC6, 0xFA, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    DecodeDxt5Block(dxt5, out);
    // Codes 2 to 7 interpolate with rounding: code 2 is 6 * 255 / 7 = 218.6, giving 219, and code
    // 7 is 255 / 7 = 36.4, giving 36.
    const uint32_t eight[8] = {255, 0, 219, 182, 146, 109, 73, 36};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i] >> 24, eight[i]) << i;
    // Six levels plus 0 and 255: a0 = 0 <= a1 = 255.
    dxt5[0] = 0;
    dxt5[1] = 255;
    DecodeDxt5Block(dxt5, out);
    // Codes 2 to 5 step by 255 / 5 = 51; codes 6 and 7 are fixed at 0 and 255.
    const uint32_t six[8] = {0, 255, 51, 102, 153, 204, 0, 255};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i] >> 24, six[i]) << i;
}

TEST(TextureFormats, BlockRowsFollowThePitchAndPartialBlocksAreCut)
{
    // A 6 x 6 DXT1 image: 2 x 2 blocks of solid red, blue / green, white, rows 24 bytes apart.
    const uint16_t colours[4] = {0xF800, 0x001F, 0x07E0, 0xFFFF};
    uint8_t bits[48] = {};
    for (int block = 0; block < 4; ++block)
    {
        // Each block row is two 8-byte blocks plus 8 bytes of padding up to the 24-byte pitch;
        // only endpoint 0 is set, and the zero indices select it.
        uint8_t* b = bits + (block / 2) * 24 + (block % 2) * 8;
        b[0] = uint8_t(colours[block]);
        b[1] = uint8_t(colours[block] >> 8);
    }
    uint32_t out[6 * 6];
    DecodeToArgb(D3DFMT_DXT1, bits, 24, 6, 6, out, 6);
    EXPECT_EQ(out[0], 0xFFFF0000u);
    EXPECT_EQ(out[3], 0xFFFF0000u);
    // Pixel 4 of row 0 falls in the second block, blue; columns 6 and 7 of the right-hand blocks
    // are cut from the 6-wide output.
    EXPECT_EQ(out[4], 0xFF0000FFu);
    EXPECT_EQ(out[5 * 6 + 1], 0xFF00FF00u);
    EXPECT_EQ(out[5 * 6 + 5], 0xFFFFFFFFu);
    EXPECT_EQ(out[3 * 6 + 5], 0xFF0000FFu);
}
