// Writes an 8-bit RGB or RGBA PNG file row by row, for the tools and benchmarks that make images.
#pragma once

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ko::tools
{

constexpr int kDefaultPngCompression = -1; // libpng's own level

// fillRow(y, row) fills row y: width pixels of 3 (RGB) or 4 (RGBA) bytes each.
template <typename FillRow>
bool WritePngFile(const std::string& path, int width, int height, bool withAlpha, int compression,
                  FillRow fillRow)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    if (compression != kDefaultPngCompression) png_set_compression_level(png, compression);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(std::size_t(width) * (withAlpha ? 4 : 3));
    for (int y = 0; y < height; ++y)
    {
        fillRow(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

} // namespace ko::tools
