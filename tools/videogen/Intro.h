// The demo's intro, painted and scored by videogen (--intro): the house on the hill at night under the
// moon, a lantern carried up the path to its door, the attic's round window lighting up, then the
// game's title. The picture is laid out on 640 x 360 and scaled to the clip's size.
#pragma once

#include "videogen/VideoGen.h"

#include <vector>

namespace ko::videogen
{

class IntroScene
{
public:
    IntroScene(int width, int height, int frames, double fps);

    // The source sample of picture pixel (x, y) of a frame, before coding.
    Yuv Pixel(int frame, int x, int y) const;
    // All of a frame's, row by row.
    void Frame(int frame, std::vector<Yuv>& out) const;

    // Where the lantern is at a frame, in picture pixels.
    struct Point
    {
        float x, y;
    };
    Point LanternAt(int frame) const;

private:
    struct Rgb
    {
        float r, g, b;
    };
    // What changes from frame to frame.
    struct FrameState
    {
        float flicker;
        Rgb window;
        float carried;
        Point lantern;
        float title;
        float light;
    };
    FrameState StateAt(int frame) const;
    static Yuv ToYuv(const Rgb& c, float light);
    Yuv Shade(const FrameState& state, int x, int y) const;

    int m_Width, m_Height, m_Frames;
    double m_Fps;
    float m_Scale;
    std::vector<Rgb> m_Still;         // sky, moon, hills and the house
    std::vector<float> m_Title;       // the title's coverage
    std::vector<float> m_AtticWindow; // the attic window's coverage
    std::vector<Yuv> m_StillYuv;      // the still part at full light
};

// The intro's sound track, interleaved: wind, a slow chord, and a bell as the title comes.
std::vector<float> IntroSound(int sampleRate, int channels, double seconds);

} // namespace ko::videogen
