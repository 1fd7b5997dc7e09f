// The picture a clip shows: width x height 32-bit pixels, bytes blue, green, red, 255.
#pragma once

#include <cstdint>
#include <vector>

namespace ko::platform
{

class TheoraVideoFrame
{
public:
    uint32_t* GetBuffer() { return m_Pixels.data(); }
    const uint32_t* GetBuffer() const { return m_Pixels.data(); }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    // The frame's index in the stream and the time from which it is shown, in seconds.
    int64_t GetFrameNumber() const { return m_Number; }
    float GetTimeToDisplay() const { return m_Time; }

private:
    friend class TheoraVideoClip;
    std::vector<uint32_t> m_Pixels;
    int m_Width = 0;
    int m_Height = 0;
    int64_t m_Number = -1;
    float m_Time = 0.0f;
};

} // namespace ko::platform
