// Small encoders for tests and benchmarks: PNG and JPEG files made in memory from known pixels, and a
// scratch working folder for data files read by name.
#pragma once

#include "core/files/GamePack.h"

#include <png.h>
#include <stdio.h> // jpeglib.h needs FILE declared first
#include <jpeglib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <unistd.h>

namespace ko::test
{

using Bytes = std::vector<uint8_t>;

// A PNG as stored: samples are rows of channel values (or palette indices) in the stored bit depth, one
// value per entry, row after row.
struct PngImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint16_t> samples;
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha; // tRNS for palette images
    bool hasTransparentColor = false;  // tRNS for grey and RGB images
    png_color_16 transparentColor{};
};

inline int PngChannels(int colorType)
{
    switch (colorType)
    {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

inline Bytes EncodePNG(const PngImage& image)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n)
        {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, image.width, image.height, image.bitDepth, image.colorType,
                 image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!image.palette.empty())
        png_set_PLTE(png, info, image.palette.data(), static_cast<int>(image.palette.size()));
    if (!image.paletteAlpha.empty())
        png_set_tRNS(png, info, image.paletteAlpha.data(), static_cast<int>(image.paletteAlpha.size()),
                     nullptr);
    if (image.hasTransparentColor) png_set_tRNS(png, info, nullptr, 0, &image.transparentColor);
    png_write_info(png, info);

    // Pack each row: big-endian 16-bit values, or several low-depth values per byte, leftmost highest.
    const int channels = PngChannels(image.colorType);
    const std::size_t valuesPerRow = std::size_t(image.width) * channels;
    const std::size_t rowBytes = (valuesPerRow * image.bitDepth + 7) / 8;
    std::vector<Bytes> rows(image.height, Bytes(rowBytes, 0));
    for (uint32_t y = 0; y < image.height; ++y)
        for (std::size_t i = 0; i < valuesPerRow; ++i)
        {
            const uint16_t v = image.samples[y * valuesPerRow + i];
            Bytes& row = rows[y];
            if (image.bitDepth == 16)
            {
                row[i * 2] = uint8_t(v >> 8);
                row[i * 2 + 1] = uint8_t(v);
            }
            else if (image.bitDepth == 8)
                row[i] = uint8_t(v);
            else
            {
                const std::size_t bit = i * image.bitDepth;
                row[bit / 8] |= uint8_t(v << (8 - image.bitDepth - bit % 8));
            }
        }
    std::vector<png_bytep> pointers;
    for (Bytes& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An RGBA PNG whose pixel (x, y) is the ARGB value pixel(x, y).
template <class F> Bytes ArgbPng(int width, int height, F pixel)
{
    PngImage image;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint32_t p = pixel(x, y);
            image.samples.insert(image.samples.end(), {uint16_t((p >> 16) & 255), uint16_t((p >> 8) & 255),
                                                       uint16_t(p & 255), uint16_t(p >> 24)});
        }
    return EncodePNG(image);
}

// A JPEG of width x height samples with `components` bytes per pixel in the given colour space; without
// subsampling the colours keep full resolution, so flat areas decode to their own colours.
inline Bytes EncodeJPEG(uint32_t width, uint32_t height, int components, J_COLOR_SPACE space,
                        const std::vector<uint8_t>& samples, int quality = 95, bool subsample = false,
                        bool progressive = false)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (!subsample) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < height)
    {
        JSAMPROW row =
            const_cast<JSAMPROW>(samples.data() + std::size_t(info.next_scanline) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return out;
}

// Makes a fresh folder the working folder for its lifetime, since data files are named relative to it;
// the game pack is read afresh on entry and on exit.
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string& tag)
    {
        m_Old = std::filesystem::current_path();
        m_Path = std::filesystem::temp_directory_path() / ("ko_" + tag + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_Path);
        std::filesystem::create_directories(m_Path);
        std::filesystem::current_path(m_Path);
        ko::core::CGamePack::ResetForTests();
    }
    ~ScratchFolder()
    {
        std::filesystem::current_path(m_Old);
        ko::core::CGamePack::ResetForTests();
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Writes a file by its name relative to the folder, making its folders.
    void Write(const std::string& name, const Bytes& bytes) const
    {
        const std::filesystem::path path = m_Path / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::filesystem::path& Path() const { return m_Path; }

private:
    std::filesystem::path m_Old;
    std::filesystem::path m_Path;
};

} // namespace ko::test
