// A present sink that keeps the last frame in memory, for tests and screenshots (PNG dump).
#pragma once

#include "platform/d3d9/PresentSink.h"

#include <string>
#include <vector>

namespace ko::platform
{

class CMemoryPresentSink : public IPresentSink
{
public:
    CMemoryPresentSink(int width, int height) : m_Width(width), m_Height(height) {}

    void GetClientSize(int& width, int& height) const override;
    bool Present(const uint32_t* pixels, int width, int height, int pitch) override;

    void SetClientSize(int width, int height);
    // Makes the next count presents fail.
    void FailNextPresents(int count) { m_FailPresents = count; }

    int GetFrameCount() const { return m_FrameCount; }
    int GetFrameWidth() const { return m_FrameWidth; }
    int GetFrameHeight() const { return m_FrameHeight; }
    const std::vector<uint32_t>& GetFrame() const { return m_Frame; }
    // The pixel at (x, y) of the last frame, 0 outside it.
    uint32_t GetPixel(int x, int y) const;

    // Writes the last frame as an 8-bit RGB PNG; false when there is no frame or the file fails.
    bool SavePng(const std::string& path) const;

private:
    int m_Width;
    int m_Height;
    int m_FailPresents = 0;
    int m_FrameCount = 0;
    int m_FrameWidth = 0;
    int m_FrameHeight = 0;
    std::vector<uint32_t> m_Frame;
};

} // namespace ko::platform
