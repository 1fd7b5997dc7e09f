/*
 * Checks the PNG decoder against images built in memory. MakeImage turns one case (colour type,
 * bit depth, interlace, tRNS) into a PngImage and the ARGB pixels the decoder must return;
 * EncodePNG stores it, and each table case decodes the bytes and compares them pixel by pixel. A
 * second table starts from one sample file and damages it by cutting it, flipping bytes, or
 * rewriting header fields with FixCrc repairing the CRC. Decode must then fail and leave the
 * buffer empty. The last tests cover oversized ancillary chunks and how much of a file
 * GetImageSize needs.
 */
#include "graphics/images/PNGDecoder.h"

#include "graphics/ImageWriters.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using ko::misc::imagelib::CPNGDecoder;
using ko::misc::imagelib::ImageBuffer;
using ko::test::Bytes;
using ko::test::PngImage;

namespace
{

// One row of the decode table; name also becomes the generated test's name.
struct PngCase
{
    const char* name;
    int colorType;
    int bitDepth;
    bool interlaced;
    bool transparency; // a tRNS chunk
};

// The truth of each channel in 8 bits.
uint8_t Pattern(uint32_t x, uint32_t y, int channel)
{
    // The coefficients make neighbouring pixels and channels differ, and the sum wraps to 8 bits:
    // x=1, y=0, channel 0 gives 37+11 = 48.
    return uint8_t(x * 37 + y * 59 + channel * 83 + 11);
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    // Alpha goes in the top byte, then red, green and blue; callers pass values no larger than
    // 255.
    return a << 24 | r << 16 | g << 8 | b;
}

// Builds the stored image of a case and the pixels the decoder must give for it.
void MakeImage(const PngCase& c, PngImage& image, std::vector<uint32_t>& expected)
{
    // Starts from a fresh image so nothing from an earlier case remains.
    image = PngImage();
    // A width of 13 makes rows of packed 1-, 2- and 4-bit samples end part-way through a byte.
    image.width = 13;
    image.height = 9;
    image.colorType = c.colorType;
    image.bitDepth = c.bitDepth;
    image.interlaced = c.interlaced;
    const int depth = c.bitDepth;
    // The largest stored level is 2^depth - 1 for depths 1 to 8 (1, 3, 15, 255). At 16 bits the
    // truth stays 8-bit, so 255 is used and store widens the value.
    const uint32_t maxLevel = depth == 16 ? 255 : (1u << depth) - 1;
    // A stored value for an 8-bit truth (16-bit values repeat the byte, so they scale back exactly).
    auto store = [&](uint32_t v8) { return uint16_t(depth == 16 ? v8 * 257 : v8); };

    // A palette gets 2^depth entries. With tRNS only the first half, rounded up, carry alpha, so
    // higher indexes must decode opaque. At depth 1 that is 2 entries and one alpha value of 0.
    if (c.colorType == PNG_COLOR_TYPE_PALETTE)
    {
        const uint32_t entries = 1u << depth;
        for (uint32_t i = 0; i < entries; ++i)
            image.palette.push_back(png_color{uint8_t(i * 7 + 3), uint8_t(255 - i), uint8_t(i * 13)});
        if (c.transparency)
            for (uint32_t i = 0; i < (entries + 1) / 2; ++i) image.paletteAlpha.push_back(uint8_t(i * 29));
    }
    // The grey tRNS key is the level of pixel 0,0, so at least that pixel decodes transparent.
    if (c.transparency && c.colorType == PNG_COLOR_TYPE_GRAY)
    {
        image.hasTransparentColor = true;
        image.transparentColor.gray = store(Pattern(0, 0, 0) % (maxLevel + 1));
    }
    // The RGB key is pixel 0,0's colour; any other pixel with the same three values also turns
    // transparent.
    if (c.transparency && c.colorType == PNG_COLOR_TYPE_RGB)
    {
        image.hasTransparentColor = true;
        image.transparentColor.red = store(Pattern(0, 0, 0));
        image.transparentColor.green = store(Pattern(0, 0, 1));
        image.transparentColor.blue = store(Pattern(0, 0, 2));
    }

    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
        {
            const uint8_t p0 = Pattern(x, y, 0), p1 = Pattern(x, y, 1), p2 = Pattern(x, y, 2),
                          p3 = Pattern(x, y, 3);
            switch (c.colorType)
            {
            case PNG_COLOR_TYPE_GRAY:
            {
                // Low depths keep only the bottom bits of the pattern, and the expected grey
                // scales the level to 0..255. At depth 2, level 2 gives 2*255/3 = 170.
                const uint32_t level = p0 % (maxLevel + 1);
                image.samples.push_back(store(level));
                const uint32_t g = level * 255 / maxLevel;
                // Stored values are compared, so at 16 bits a pixel matches the key only when its
                // widened sample equals it.
                const bool clear = c.transparency && store(level) == image.transparentColor.gray;
                expected.push_back(Argb(clear ? 0 : 255, g, g, g));
                break;
            }
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                // At 16 bits the stored samples are v*257, and the decoder must give back the
                // 8-bit truth v.
                image.samples.push_back(store(p0));
                image.samples.push_back(store(p1));
                expected.push_back(Argb(p1, p0, p0, p0));
                break;
            case PNG_COLOR_TYPE_RGB:
            {
                image.samples.push_back(store(p0));
                image.samples.push_back(store(p1));
                image.samples.push_back(store(p2));
                const bool clear = c.transparency && p0 == Pattern(0, 0, 0) && p1 == Pattern(0, 0, 1) &&
                                   p2 == Pattern(0, 0, 2);
                expected.push_back(Argb(clear ? 0 : 255, p0, p1, p2));
                break;
            }
            case PNG_COLOR_TYPE_RGB_ALPHA:
                for (uint8_t v : {p0, p1, p2, p3}) image.samples.push_back(store(v));
                expected.push_back(Argb(p3, p0, p1, p2));
                break;
            case PNG_COLOR_TYPE_PALETTE:
            {
                // Indexes wrap into the palette and are stored as they are, never widened by
                // store.
                const uint32_t index = p0 % image.palette.size();
                image.samples.push_back(uint16_t(index));
                const png_color& e = image.palette[index];
                // Entries beyond the tRNS list are opaque.
                const uint32_t a = index < image.paletteAlpha.size() ? image.paletteAlpha[index] : 255;
                expected.push_back(Argb(a, e.red, e.green, e.blue));
                break;
            }
            }
        }
}

class PNGDecodeTable : public ::testing::TestWithParam<PngCase>
{
};

// Both entry points must agree on the size before the full decode is compared.
TEST_P(PNGDecodeTable, GivesTheKnownPixels)
{
    PngImage image;
    std::vector<uint32_t> expected;
    MakeImage(GetParam(), image, expected);
    const Bytes file = ko::test::EncodePNG(image);

    uint32_t width = 0, height = 0;
    ASSERT_TRUE(CPNGDecoder().GetImageSize(file.data(), uint32_t(file.size()), width, height));
    EXPECT_EQ(width, image.width);
    EXPECT_EQ(height, image.height);

    ImageBuffer out;
    ASSERT_TRUE(CPNGDecoder().Decode(file.data(), uint32_t(file.size()), out));
    ASSERT_EQ(out.width, image.width);
    ASSERT_EQ(out.height, image.height);
    ASSERT_NE(out.pixels, nullptr);
    // Pixels are row-major with exactly width pixels per row, so a failure is reported as x,y.
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(out.pixels[i], expected[i]) << "pixel " << i % image.width << "," << i / image.width;
}

// Together with the interlaced rows, the non-interlaced rows cover every bit depth PNG allows for
// each colour type. Transparency is tried at low, 8- and 16-bit depths.
const PngCase kPngCases[] = {
    {"Grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
    {"Grey2", PNG_COLOR_TYPE_GRAY, 2, false, false},
    {"Grey4", PNG_COLOR_TYPE_GRAY, 4, false, false},
    {"Grey8", PNG_COLOR_TYPE_GRAY, 8, false, false},
    {"Grey16", PNG_COLOR_TYPE_GRAY, 16, false, false},
    {"Grey2Transparent", PNG_COLOR_TYPE_GRAY, 2, false, true},
    {"Grey8Transparent", PNG_COLOR_TYPE_GRAY, 8, false, true},
    {"Grey16Transparent", PNG_COLOR_TYPE_GRAY, 16, false, true},
    {"GreyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
    {"GreyAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
    {"Rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
    {"Rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
    {"Rgb8Transparent", PNG_COLOR_TYPE_RGB, 8, false, true},
    {"Rgb16Transparent", PNG_COLOR_TYPE_RGB, 16, false, true},
    {"Rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
    {"Rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
    {"Palette1Transparent", PNG_COLOR_TYPE_PALETTE, 1, false, true},
    {"Palette2Transparent", PNG_COLOR_TYPE_PALETTE, 2, false, true},
    {"Palette4Transparent", PNG_COLOR_TYPE_PALETTE, 4, false, true},
    {"Palette8Transparent", PNG_COLOR_TYPE_PALETTE, 8, false, true},
    {"Palette8", PNG_COLOR_TYPE_PALETTE, 8, false, false},
    {"InterlacedGrey1", PNG_COLOR_TYPE_GRAY, 1, true, false},
    {"InterlacedGreyAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false},
    {"InterlacedRgb16", PNG_COLOR_TYPE_RGB, 16, true, false},
    {"InterlacedRgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
    {"InterlacedPalette4Transparent", PNG_COLOR_TYPE_PALETTE, 4, true, true},
};

// The case name becomes the test name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(ColourTypesAndDepths, PNGDecodeTable, ::testing::ValuesIn(kPngCases),
                         [](const ::testing::TestParamInfo<PngCase>& info)
                         { return std::string(info.param.name); });

// ---- damaged files ----

uint32_t ReadBE(const Bytes& b, std::size_t at)
{
    // Big-endian, as PNG stores chunk lengths and header fields.
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

void WriteBE(Bytes& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// Offset of the first chunk of that type.
std::size_t FindChunk(const Bytes& b, const char* type)
{
    // Chunks start after the 8-byte signature. Each one takes 12 bytes of length, type and CRC
    // plus its data. The function returns 0, which it never gives for a found chunk, when the type
    // is absent.
    for (std::size_t at = 8; at + 12 <= b.size(); at += 12 + ReadBE(b, at))
        if (std::memcmp(&b[at + 4], type, 4) == 0) return at;
    return 0;
}

// Rewrites a chunk's CRC so only the deliberate damage is left.
void FixCrc(Bytes& b, std::size_t chunk)
{
    const uint32_t length = ReadBE(b, chunk);
    // The CRC covers the 4 type bytes and the data, and sits right after the data.
    WriteBE(b, chunk + 8 + length, uint32_t(crc32(0, &b[chunk + 4], 4 + length)));
}

struct DamageCase
{
    const char* name;
    std::function<void(Bytes&)> damage;
};

// Every damage case starts from this 13 x 9, 16-bit, interlaced RGBA image.
Bytes SamplePng()
{
    PngImage image;
    std::vector<uint32_t> expected;
    MakeImage({"", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false}, image, expected);
    return ko::test::EncodePNG(image);
}

class PNGDamageTable : public ::testing::TestWithParam<DamageCase>
{
};

// A failed decode must leave the buffer with no pixels and zero width.
TEST_P(PNGDamageTable, IsRejectedWithoutPixels)
{
    Bytes file = SamplePng();
    GetParam().damage(file);
    ImageBuffer out;
    EXPECT_FALSE(CPNGDecoder().Decode(file.data(), uint32_t(file.size()), out));
    EXPECT_EQ(out.pixels, nullptr);
    EXPECT_EQ(out.width, 0u);
}

// Offsets below: the IHDR chunk sits at 8, and its data starts at 16. Width is at 16, height at 20
// and bit depth at 24, and the chunk ends at 33. Cases without FixCrc leave a CRC mismatch as the
// fault.
const DamageCase kDamageCases[] = {
    {"Empty", [](Bytes& b) { b.clear(); }},
    {"SignatureOnly", [](Bytes& b) { b.resize(8); }},
    {"CutInHeader", [](Bytes& b) { b.resize(20); }},
    {"CutAfterHeader", [](Bytes& b) { b.resize(33); }},
    {"CutInImageData", [](Bytes& b) { b.resize(FindChunk(b, "IDAT") + 40); }},
    {"CutBeforeEnd", [](Bytes& b) { b.resize(b.size() - 12); }},
    {"WrongSignature", [](Bytes& b) { b[1] ^= 0xFF; }},
    {"HeaderChecksum", [](Bytes& b) { b[16] ^= 1; }},
    {"ImageDataChecksum", [](Bytes& b) { b[FindChunk(b, "IDAT") + 20] ^= 0x55; }},
    {"CompressedStreamHeader",
     [](Bytes& b)
     {
         const std::size_t idat = FindChunk(b, "IDAT");
         // Flips the low nibble of the zlib stream's first byte, its compression method. The CRC
         // is then repaired, so only the stream header is wrong.
         b[idat + 8] ^= 0x0F;
         FixCrc(b, idat);
     }},
    {"ZeroWidth",
     [](Bytes& b)
     {
         // Writing a header field and then its CRC leaves the field's value as the only fault.
         WriteBE(b, 16, 0);
         FixCrc(b, 8);
     }},
    {"TooWide",
     [](Bytes& b)
     {
         WriteBE(b, 16, 70000);
         FixCrc(b, 8);
     }},
    {"TallerThanItsData",
     [](Bytes& b)
     {
         // A height of 4000 rows claims far more rows than the IDAT data of a 9-row image holds.
         WriteBE(b, 20, 4000);
         FixCrc(b, 8);
     }},
    {"BadBitDepth",
     [](Bytes& b)
     {
         // 3 is not a bit depth PNG allows for any colour type.
         b[24] = 3;
         FixCrc(b, 8);
     }},
};

INSTANTIATE_TEST_SUITE_P(Damaged, PNGDamageTable, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info)
                         { return std::string(info.param.name); });

// A chunk as stored: length, type, data, CRC over type and data.
Bytes Chunk(const char* type, const Bytes& data)
{
    // 8 bytes hold the length and type; the data and a 4-byte CRC are appended after them.
    Bytes b(8, 0);
    WriteBE(b, 0, uint32_t(data.size()));
    std::memcpy(&b[4], type, 4);
    b.insert(b.end(), data.begin(), data.end());
    b.resize(b.size() + 4);
    // The CRC is chained: first over the type, then continued over the data.
    WriteBE(b, b.size() - 4, uint32_t(crc32(crc32(0, &b[4], 4), data.data(), uInt(data.size()))));
    return b;
}

// The image with a chunk put right after its header.
Bytes WithChunkAfterHeader(const Bytes& chunk)
{
    Bytes file = SamplePng();
    // 33 is the end of the signature and header, so the chunk lands before any image data.
    file.insert(file.begin() + 33, chunk.begin(), chunk.end());
    return file;
}

// An ancillary chunk's declared length is never allocated beyond a few MiB: a 44-byte file declaring a
// 2 GiB text chunk is refused at once, and so is a whole file carrying a 5 MiB one, while a text chunk
// of 1 MiB is read past.
TEST(PNGDecoder, HugeAncillaryChunksAreRefusedBeforeTheyAreAllocated)
{
    Bytes tiny = SamplePng();
    tiny.resize(33); // signature and header
    // A length of 0x7FFFFFFF, the largest a PNG chunk may declare, with only 3 data bytes behind
    // it.
    const uint8_t declared[] = {0x7F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't', 'k', 0, 'v'};
    tiny.insert(tiny.end(), std::begin(declared), std::end(declared));
    ASSERT_EQ(tiny.size(), 44u);

    Bytes text(std::size_t(5) << 20, 'x');
    text[0] = 'k';
    text[1] = 0; // keyword "k", then the text
    const Bytes large = WithChunkAfterHeader(Chunk("tEXt", text));
    // Shrinking keeps the keyword and its terminator in the first two bytes.
    text.resize(std::size_t(1) << 20);
    const Bytes fits = WithChunkAfterHeader(Chunk("tEXt", text));

    const Bytes* refused[] = {&tiny, &large};
    for (const Bytes* file : refused)
    {
        ImageBuffer out;
        EXPECT_FALSE(CPNGDecoder().Decode(file->data(), uint32_t(file->size()), out)) << file->size();
        EXPECT_EQ(out.pixels, nullptr);
        uint32_t width = 0, height = 0;
        // GetImageSize must refuse the same files as Decode.
        EXPECT_FALSE(CPNGDecoder().GetImageSize(file->data(), uint32_t(file->size()), width, height));
    }
    ImageBuffer out;
    // The 1 MiB chunk is skipped and the image behind it decodes at its real size.
    ASSERT_TRUE(CPNGDecoder().Decode(fits.data(), uint32_t(fits.size()), out));
    EXPECT_EQ(out.width, 13u);
    EXPECT_EQ(out.height, 9u);
}

TEST(PNGDecoder, SizeNeedsOnlyTheHeaderButNotLess)
{
    const Bytes file = SamplePng();
    uint32_t width = 0, height = 0;
    EXPECT_TRUE(
        CPNGDecoder().GetImageSize(file.data(), uint32_t(FindChunk(file, "IDAT") + 8), width, height));
    EXPECT_EQ(width, 13u);
    EXPECT_EQ(height, 9u);
    // Each cut ends before the header's last byte at 32: nothing, the signature, part of the
    // header, or all but its CRC's final byte.
    for (uint32_t cut : {0u, 8u, 20u, 32u})
        EXPECT_FALSE(CPNGDecoder().GetImageSize(file.data(), cut, width, height)) << cut;
    // A null pointer fails even with a non-zero size.
    EXPECT_FALSE(CPNGDecoder().GetImageSize(nullptr, 100, width, height));
}

} // namespace
