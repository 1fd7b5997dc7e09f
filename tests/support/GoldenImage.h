// A crop of a drawn frame against its golden PNG under the fixtures folder; with KO_UPDATE_GOLDEN set
// the crop is written as the new golden image instead and the test is skipped.
#pragma once

#include "graphics/ImageWriters.h"
#include "graphics/images/PNGDecoder.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ko::test
{

// crop: width x height pixels, row after row, compared with alpha forced opaque. relative: the PNG's
// path below the fixtures folder.
inline void ExpectGoldenCrop(const std::string& relative, const std::vector<uint32_t>& crop, int width,
                             int height)
{
    const std::filesystem::path golden = FixturesFolder() / relative;
    if (std::getenv("KO_UPDATE_GOLDEN"))
    {
        PngImage image;
        image.width = uint32_t(width);
        image.height = uint32_t(height);
        image.colorType = PNG_COLOR_TYPE_RGB;
        for (uint32_t p : crop)
            image.samples.insert(image.samples.end(),
                                 {uint16_t((p >> 16) & 255), uint16_t((p >> 8) & 255), uint16_t(p & 255)});
        const Bytes png = EncodePNG(image);
        std::filesystem::create_directories(golden.parent_path());
        std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
        GTEST_SKIP() << "wrote " << golden;
    }
    std::ifstream in(golden, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << "missing " << golden;
    misc::imagelib::CPNGDecoder decoder;
    misc::imagelib::ImageBuffer image;
    ASSERT_TRUE(decoder.Decode(bytes.data(), uint32_t(bytes.size()), image));
    ASSERT_EQ(image.width, uint32_t(width));
    ASSERT_EQ(image.height, uint32_t(height));
    int wrong = 0;
    for (std::size_t i = 0; i < crop.size(); ++i)
        if ((image.pixels[i] | 0xFF000000u) != (crop[i] | 0xFF000000u) && wrong++ < 5)
            ADD_FAILURE() << relative << " pixel " << int(i) % width << "," << int(i) / width << std::hex
                          << ": " << crop[i] << " expected " << image.pixels[i];
    EXPECT_EQ(wrong, 0) << relative;
}

} // namespace ko::test
