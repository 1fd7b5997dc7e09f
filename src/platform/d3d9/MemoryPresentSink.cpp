/*
 * Keeps a packed copy of each presented frame in memory, so tests can read pixels back, count
 * frames and save a PNG. Present drops the source's row padding and stores the rows one after
 * another. GetPixel and SavePng read only that stored copy. A countdown set by FailNextPresents
 * makes presents fail before their arguments are checked.
 */
#include "platform/d3d9/MemoryPresentSink.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace ko::platform
{

void CMemoryPresentSink::GetClientSize(int& width, int& height) const
{
    width = m_Width;
    height = m_Height;
}

void CMemoryPresentSink::SetClientSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
}

bool CMemoryPresentSink::Present(const uint32_t* pixels, int width, int height, int pitch)
{
    // Each pending forced failure is used up even by calls whose arguments are invalid, and it
    // leaves the last frame and frame count unchanged.
    if (m_FailPresents > 0)
    {
        --m_FailPresents;
        return false;
    }
    if (!pixels || width <= 0 || height <= 0 || pitch < width) return false;
    m_Frame.resize(size_t(width) * height);
    // Source rows are pitch pixels apart and stored rows width apart; e.g. width 3, pitch 4: row 1
    // reads from pixel 4 and lands at pixel 3.
    for (int y = 0; y < height; ++y)
        std::copy(pixels + size_t(y) * pitch, pixels + size_t(y) * pitch + width,
                  m_Frame.begin() + size_t(y) * width);
    m_FrameWidth = width;
    m_FrameHeight = height;
    ++m_FrameCount;
    return true;
}

uint32_t CMemoryPresentSink::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_FrameWidth || y >= m_FrameHeight) return 0;
    return m_Frame[size_t(y) * m_FrameWidth + x];
}

bool CMemoryPresentSink::SavePng(const std::string& path) const
{
    if (m_Frame.empty()) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(size_t(m_FrameWidth) * 3);
    // libpng reports errors by jumping back here; the write structs are freed and the file closes
    // through its unique_ptr.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, m_FrameWidth, m_FrameHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < m_FrameHeight; ++y)
    {
        for (int x = 0; x < m_FrameWidth; ++x)
        {
            uint32_t c = m_Frame[size_t(y) * m_FrameWidth + x];
            // The top byte is dropped, so alpha never reaches the file; red, green and blue go out
            // in that order.
            row[size_t(x) * 3] = png_byte(c >> 16);
            row[size_t(x) * 3 + 1] = png_byte(c >> 8);
            row[size_t(x) * 3 + 2] = png_byte(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes can still fail to reach the file; fflush reports this, since the deleter's
    // fclose result is discarded.
    return std::fflush(file.get()) == 0;
}

} // namespace ko::platform
