/*
 * Tests the image decoding front end. A probe subclass feeds bytes straight into the base
 * decoder's memory reader to check how it hands out what is left, and the bare base is shown to
 * decode nothing. A parameterised table writes tiny PNG or JPEG files into a scratch folder to
 * check that LoadImageSize and LoadImagePixels pick a decoder from the file name alone. Missing
 * files and null paths must make both loaders fail.
 */
#include "graphics/images/ImageDecoder.h"

#include "graphics/ImageWriters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ko::misc::imagelib::CImageDecoder;
using ko::misc::imagelib::ImageBuffer;
using ko::misc::imagelib::LoadImagePixels;
using ko::misc::imagelib::LoadImageSize;
using ko::test::Bytes;

namespace
{

// Exposes the input of the base so its memory reader can be driven directly.
class ReaderProbe : public CImageDecoder
{
public:
    void Input(const void* bytes, uint32_t count) { SetInput(bytes, count); }
};

TEST(ImageDecoder, MemoryReaderHandsOutWhatIsLeft)
{
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    uint8_t out[8] = {};
    ReaderProbe reader;
    EXPECT_EQ(reader.Read(out, 3), 0u) << "no input yet";
    reader.Input(bytes, 5);
    // A null destination or a zero count reads nothing and does not move the position: the next
    // read still starts at byte 1, so out[2] is 3.
    EXPECT_EQ(reader.Read(nullptr, 3), 0u);
    EXPECT_EQ(reader.Read(out, 0), 0u);
    EXPECT_EQ(reader.Read(out, 3), 3u);
    EXPECT_EQ(out[2], 3);
    // Asking for 8 with only 2 left returns 2, and bytes 4 and 5 land at the start of out.
    EXPECT_EQ(reader.Read(out, 8), 2u);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(reader.Read(out, 1), 0u);
}

TEST(ImageDecoder, BaseDecodesNothing)
{
    const uint8_t bytes[4] = {};
    uint32_t width = 0, height = 0;
    ImageBuffer out;
    // The base knows no format, so even a buffer of the right length gives neither size nor
    // pixels.
    EXPECT_FALSE(CImageDecoder().GetImageSize(bytes, 4, width, height));
    EXPECT_FALSE(CImageDecoder().Decode(bytes, 4, out));
}

Bytes TinyPng(uint32_t width, uint32_t height)
{
    ko::test::PngImage image;
    image.width = width;
    image.height = height;
    image.colorType = PNG_COLOR_TYPE_RGB;
    // Three samples per pixel for RGB, all 0x40, so every decoded pixel is the same.
    image.samples.assign(std::size_t(width) * height * 3, 0x40);
    return ko::test::EncodePNG(image);
}

Bytes TinyJpeg(uint32_t width, uint32_t height)
{
    return ko::test::EncodeJPEG(width, height, 1, JCS_GRAYSCALE,
                                std::vector<uint8_t>(std::size_t(width) * height, 90));
}

struct DispatchCase
{
    const char* path;
    bool png;  // the file holds a PNG (else a JPEG)
    bool read; // the extension selects a decoder
};

class ImageDispatchTable : public ::testing::TestWithParam<DispatchCase>
{
};

// The extension after the last dot decides, in any mix of capitals; ".jpeg" and names without a dot
// choose nothing even when the bytes are a good image.
TEST_P(ImageDispatchTable, ChoosesTheDecoderByExtension)
{
    const DispatchCase& c = GetParam();
    ko::test::ScratchFolder folder("dispatch");
    // The content follows c.png, not the extension, so "g.jpg" holds a PNG and must fail because
    // the JPEG decoder is chosen.
    folder.Write(c.path, c.png ? TinyPng(3, 2) : TinyJpeg(3, 2));
    uint32_t width = 0, height = 0;
    ImageBuffer out;
    EXPECT_EQ(LoadImageSize(c.path, width, height), c.read);
    EXPECT_EQ(LoadImagePixels(c.path, out), c.read);
    if (c.read)
    {
        EXPECT_EQ(width, 3u);
        EXPECT_EQ(height, 2u);
        ASSERT_NE(out.pixels, nullptr);
        // Pixel 5 is the last of the 3 x 2 image; its top byte of 0xFF means it decoded opaque.
        EXPECT_EQ(out.pixels[5] >> 24, 0xFFu);
    }
    else
    {
        EXPECT_EQ(out.pixels, nullptr);
    }
}

// "dir.png/file" has its dot only in the folder name, so like "nodot" it selects nothing.
const DispatchCase kDispatchCases[] = {
    {"images/a.png", true, true}, {"images/b.PNG", true, true},  {"images/c.pNg", true, true},
    {"d.jpg", false, true},       {"e.JPG", false, true},        {"f.jpeg", false, false},
    {"nodot", true, false},       {"dir.png/file", true, false}, {"g.jpg", true, false},
};

INSTANTIATE_TEST_SUITE_P(Paths, ImageDispatchTable, ::testing::ValuesIn(kDispatchCases));

TEST(ImageDecoder, MissingFileOrNoPathFails)
{
    ko::test::ScratchFolder folder("dispatch_missing");
    uint32_t width = 0, height = 0;
    ImageBuffer out;
    // The scratch folder exists but holds neither file.
    EXPECT_FALSE(LoadImageSize("absent.png", width, height));
    EXPECT_FALSE(LoadImagePixels("absent.jpg", out));
    EXPECT_FALSE(LoadImageSize(nullptr, width, height));
    EXPECT_FALSE(LoadImagePixels(nullptr, out));
}

} // namespace
