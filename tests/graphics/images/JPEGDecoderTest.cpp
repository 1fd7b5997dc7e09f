#include "graphics/images/JPEGDecoder.h"

#include "graphics/ImageWriters.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using ko::misc::imagelib::CJPEGDecoder;
using ko::misc::imagelib::ImageBuffer;
using ko::test::Bytes;

namespace
{

constexpr uint32_t kSide = 32;

// Four flat 16 x 16 quarters, aligned to the encoder's blocks, so the decoded colours stay close.
const uint8_t kQuarters[4][3] = {{200, 30, 40}, {20, 180, 60}, {40, 50, 220}, {250, 250, 250}};

int Quarter(uint32_t x, uint32_t y)
{
    return (y / 16) * 2 + x / 16;
}

uint8_t GreyAt(uint32_t x, uint32_t y)
{
    return uint8_t((x / 8) * 50 + (y / 8) * 20 + 10);
}

Bytes ColourJpeg()
{
    std::vector<uint8_t> samples;
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            for (int c = 0; c < 3; ++c) samples.push_back(kQuarters[Quarter(x, y)][c]);
    return ko::test::EncodeJPEG(kSide, kSide, 3, JCS_RGB, samples);
}

Bytes GreyJpeg()
{
    std::vector<uint8_t> samples;
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) samples.push_back(GreyAt(x, y));
    return ko::test::EncodeJPEG(kSide, kSide, 1, JCS_GRAYSCALE, samples);
}

std::size_t FindMarker(const Bytes& b, uint8_t marker)
{
    for (std::size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == marker) return i;
    return 0;
}

bool Near(uint32_t actual, uint32_t expected, uint32_t tolerance)
{
    return uint32_t(std::abs(int(actual) - int(expected))) <= tolerance;
}

// Checks every pixel of a decoded image against the truth, channel by channel within a tolerance.
void ExpectPixels(const ImageBuffer& out, const std::function<void(uint32_t, uint32_t, uint8_t*)>& truth,
                  uint32_t tolerance, uint32_t rows)
{
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < out.width; ++x)
        {
            const uint32_t p = out.pixels[y * out.width + x];
            uint8_t rgb[3];
            truth(x, y, rgb);
            ASSERT_EQ(p >> 24, 0xFFu) << x << "," << y;
            ASSERT_TRUE(Near((p >> 16) & 0xFF, rgb[0], tolerance)) << "red at " << x << "," << y;
            ASSERT_TRUE(Near((p >> 8) & 0xFF, rgb[1], tolerance)) << "green at " << x << "," << y;
            ASSERT_TRUE(Near(p & 0xFF, rgb[2], tolerance)) << "blue at " << x << "," << y;
        }
}

TEST(JPEGDecoder, ColourImageGivesItsPixels)
{
    const Bytes file = ColourJpeg();
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(CJPEGDecoder().GetImageSize(file.data(), uint32_t(file.size()), width, height));
    EXPECT_EQ(width, kSide);
    EXPECT_EQ(height, kSide);

    ImageBuffer out;
    ASSERT_TRUE(CJPEGDecoder().Decode(file.data(), uint32_t(file.size()), out));
    ASSERT_EQ(out.width, kSide);
    ASSERT_EQ(out.height, kSide);
    ExpectPixels(
        out, [](uint32_t x, uint32_t y, uint8_t* rgb) { std::memcpy(rgb, kQuarters[Quarter(x, y)], 3); }, 8,
        kSide);
}

// Grey images have one sample per pixel; each must become an opaque grey pixel of its own value.
TEST(JPEGDecoder, GreyImageGivesGreyPixels)
{
    const Bytes file = GreyJpeg();
    ImageBuffer out;
    ASSERT_TRUE(CJPEGDecoder().Decode(file.data(), uint32_t(file.size()), out));
    ASSERT_EQ(out.width, kSide);
    ASSERT_EQ(out.height, kSide);
    ExpectPixels(
        out, [](uint32_t x, uint32_t y, uint8_t* rgb) { rgb[0] = rgb[1] = rgb[2] = GreyAt(x, y); }, 3, kSide);
    for (uint32_t i = 0; i < kSide * kSide; ++i)
    {
        const uint32_t p = out.pixels[i];
        ASSERT_EQ((p >> 16) & 0xFF, p & 0xFF);
        ASSERT_EQ((p >> 8) & 0xFF, p & 0xFF);
    }
}

TEST(JPEGDecoder, CmykImageIsRefusedWithALogLine)
{
    std::vector<uint8_t> samples(16 * 16 * 4, 100);
    const Bytes file = ko::test::EncodeJPEG(16, 16, 4, JCS_CMYK, samples);
    ko::test::LogCapture log;
    ImageBuffer out;
    EXPECT_FALSE(CJPEGDecoder().Decode(file.data(), uint32_t(file.size()), out));
    EXPECT_EQ(out.pixels, nullptr);
    EXPECT_EQ(log.Count("CMYK"), 1u);
    uint32_t width = 0, height = 0;
    EXPECT_FALSE(CJPEGDecoder().GetImageSize(file.data(), uint32_t(file.size()), width, height));
}

// A file cut inside its compressed data still shows what was read: the decoder ends it with a warning.
TEST(JPEGDecoder, FileCutInItsDataShowsTheRowsRead)
{
    Bytes file = ColourJpeg();
    const std::size_t scan = FindMarker(file, 0xDA);
    file.resize(scan + (file.size() - scan) * 2 / 3);
    ko::test::LogCapture log;
    ImageBuffer out;
    ASSERT_TRUE(CJPEGDecoder().Decode(file.data(), uint32_t(file.size()), out));
    EXPECT_EQ(log.Count("Premature end of JPEG file"), 1u);
    ExpectPixels(
        out, [](uint32_t x, uint32_t y, uint8_t* rgb) { std::memcpy(rgb, kQuarters[Quarter(x, y)], 3); }, 8,
        8);
}

// ---- damaged files ----

void SetFrameField(Bytes& b, std::size_t offset, std::initializer_list<uint8_t> bytes)
{
    std::size_t at = FindMarker(b, 0xC0) + offset;
    for (uint8_t v : bytes) b[at++] = v;
}

void SetFrameSize(Bytes& b, uint16_t width, uint16_t height)
{
    SetFrameField(b, 5, {uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width)});
}

struct DamageCase
{
    const char* name;
    std::function<void(Bytes&)> damage;
};

class JPEGDamageTable : public ::testing::TestWithParam<DamageCase>
{
};

TEST_P(JPEGDamageTable, IsRejectedWithoutPixels)
{
    Bytes file = ColourJpeg();
    GetParam().damage(file);
    ko::test::LogCapture log;
    ImageBuffer out;
    EXPECT_FALSE(CJPEGDecoder().Decode(file.data(), uint32_t(file.size()), out));
    EXPECT_EQ(out.pixels, nullptr);
    EXPECT_EQ(out.width, 0u);
    // Every damage lies in what the header reader reads (up to the scan), so the size is refused too.
    uint32_t width = 0, height = 0;
    EXPECT_FALSE(CJPEGDecoder().GetImageSize(file.data(), uint32_t(file.size()), width, height));
}

// Frame header: marker, length (2), precision, height (2), width (2), component count.
const DamageCase kDamageCases[] = {
    {"Empty", [](Bytes& b) { b.clear(); }},
    {"StartMarkerOnly", [](Bytes& b) { b.resize(2); }},
    {"CutInHeaders", [](Bytes& b) { b.resize(30); }},
    {"CutBeforeScan", [](Bytes& b) { b.resize(FindMarker(b, 0xDA)); }},
    {"NoStartMarker", [](Bytes& b) { b[1] = 0x00; }},
    {"TwelveBitPrecision", [](Bytes& b) { SetFrameField(b, 4, {12}); }},
    {"ZeroWidth",
     [](Bytes& b) {
         SetFrameField(b, 7, {0, 0});
     }},
    {"WiderThanTaken",
     [](Bytes& b) {
         SetFrameField(b, 7, {0x40, 0x01});
     }},
    {"HugeSize",
     [](Bytes& b) {
         SetFrameField(b, 5, {0xFF, 0x00, 0xFF, 0x00});
     }},
    {"BadQuantisationTable", [](Bytes& b) { b[FindMarker(b, 0xDB) + 4] = 0x37; }},
    {"BadHuffmanTable", [](Bytes& b) { b[FindMarker(b, 0xC4) + 4] = 0x57; }},
};

INSTANTIATE_TEST_SUITE_P(Damaged, JPEGDamageTable, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info)
                         { return std::string(info.param.name); });

// The size is answered once decompression has started: a progressive file, whose scans decompression
// reads before it can start, gives no size when a later scan is broken, just as it gives no pixels.
TEST(JPEGDecoder, SizeIsAnsweredAfterDecompressionStarts)
{
    std::vector<uint8_t> samples;
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            for (int c = 0; c < 3; ++c) samples.push_back(kQuarters[Quarter(x, y)][c]);
    Bytes file = ko::test::EncodeJPEG(kSide, kSide, 3, JCS_RGB, samples, 95, false, true);
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(CJPEGDecoder().GetImageSize(file.data(), uint32_t(file.size()), width, height));
    EXPECT_EQ(width, kSide);
    EXPECT_EQ(height, kSide);

    // The second scan's spectral selection (after the segment length, the component list) made empty.
    const std::size_t second =
        FindMarker(Bytes(file.begin() + FindMarker(file, 0xDA) + 2, file.end()), 0xDA) +
        FindMarker(file, 0xDA) + 2;
    ASSERT_EQ(file[second + 1], 0xDA);
    const std::size_t selection = second + 5 + 2 * file[second + 4];
    file[selection] = 60;
    file[selection + 1] = 2;
    ko::test::LogCapture log;
    ImageBuffer out;
    EXPECT_FALSE(CJPEGDecoder().Decode(file.data(), uint32_t(file.size()), out));
    EXPECT_FALSE(CJPEGDecoder().GetImageSize(file.data(), uint32_t(file.size()), width, height));
}

// ---- sizes the file cannot hold ----

// A header may declare up to 16384 x 16384 pixels (a gigabyte of pixels); a few hundred bytes cannot
// hold that, so neither the size nor the pixels are given, and nothing that large is allocated. A
// small image cut the same way still shows, and a large flat picture, however well it compresses,
// is decoded.
TEST(JPEGDecoder, SizeTheFileCannotHoldIsRefused)
{
    Bytes huge = ColourJpeg();
    SetFrameSize(huge, 16384, 16384);
    ASSERT_LT(huge.size(), 1024u);
    ko::test::LogCapture log;
    uint32_t width = 0, height = 0;
    EXPECT_FALSE(CJPEGDecoder().GetImageSize(huge.data(), uint32_t(huge.size()), width, height));
    ImageBuffer out;
    EXPECT_FALSE(CJPEGDecoder().Decode(huge.data(), uint32_t(huge.size()), out));
    EXPECT_EQ(out.pixels, nullptr);

    Bytes small = ColourJpeg();
    SetFrameSize(small, 1024, 1024);
    ASSERT_TRUE(CJPEGDecoder().GetImageSize(small.data(), uint32_t(small.size()), width, height));
    EXPECT_EQ(width, 1024u);
    ASSERT_TRUE(CJPEGDecoder().Decode(small.data(), uint32_t(small.size()), out));
    EXPECT_EQ(out.height, 1024u);
    // The data's first row of blocks lands where it was.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            ASSERT_TRUE(Near((out.pixels[y * 1024 + x] >> 16) & 0xFF, kQuarters[Quarter(x, y)][0], 8)) << x;

    const uint32_t wide = 1536, high = 1024;
    const Bytes flat = ko::test::EncodeJPEG(
        wide, high, 3, JCS_RGB, std::vector<uint8_t>(std::size_t(wide) * high * 3, 120), 75, true);
    ASSERT_TRUE(CJPEGDecoder().GetImageSize(flat.data(), uint32_t(flat.size()), width, height));
    EXPECT_EQ(width, wide);
    EXPECT_EQ(height, high);
    ASSERT_TRUE(CJPEGDecoder().Decode(flat.data(), uint32_t(flat.size()), out));
    EXPECT_EQ(out.width, wide);
    EXPECT_TRUE(Near(out.pixels[std::size_t(wide) * high - 1] & 0xFF, 120, 2));
}

} // namespace
