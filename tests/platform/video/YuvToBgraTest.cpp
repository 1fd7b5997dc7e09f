#include "platform/video/YuvToBgra.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace ko::platform;

namespace
{

uint32_t Bgra(int r, int g, int b, int a = 255)
{
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// Planes of one picture with their own storage; rows may be stored bottom-up (negative stride).
struct Planes
{
    int width, height;
    std::vector<uint8_t> y, cb, cr, a;
    bool bottomUp = false;

    Planes(int w, int h)
        : width(w), height(h), y(size_t(w) * h), cb(ChromaSize(w, h)), cr(ChromaSize(w, h)), a(y.size())
    {
    }
    static size_t ChromaSize(int w, int h) { return size_t((w + 1) / 2) * ((h + 1) / 2); }

    uint8_t& Y(int x, int r) { return y[Index(r, height) * width + x]; }
    uint8_t& A(int x, int r) { return a[Index(r, height) * width + x]; }
    uint8_t& Cb(int x, int r) { return cb[Index(r, (height + 1) / 2) * ((width + 1) / 2) + x]; }
    uint8_t& Cr(int x, int r) { return cr[Index(r, (height + 1) / 2) * ((width + 1) / 2) + x]; }
    size_t Index(int r, int rows) const { return size_t(bottomUp ? rows - 1 - r : r); }

    YuvPlane Plane(std::vector<uint8_t>& data, int w, int rows) const
    {
        if (!bottomUp) return YuvPlane{data.data(), w};
        return YuvPlane{data.data() + size_t(rows - 1) * w, -std::ptrdiff_t(w)};
    }
    YuvPicture Picture()
    {
        YuvPicture p;
        p.width = width;
        p.height = height;
        p.y = Plane(y, width, height);
        p.cb = Plane(cb, (width + 1) / 2, (height + 1) / 2);
        p.cr = Plane(cr, (width + 1) / 2, (height + 1) / 2);
        return p;
    }
    YuvPlane Alpha() { return Plane(a, width, height); }
};

std::vector<YuvPath> AvailablePaths()
{
    std::vector<YuvPath> paths;
    for (YuvPath p : {YuvPath::Tables, YuvPath::Sse2, YuvPath::Avx2, YuvPath::Avx512})
        if (IsYuvPathAvailable(p)) paths.push_back(p);
    return paths;
}

const char* Name(YuvPath p)
{
    return YuvPathName(p);
}

} // namespace

TEST(YuvToBgra, StudioRangeEndsAndAlphaValues)
{
    EXPECT_EQ(YuvToBgraPixel(16, 128, 128), Bgra(0, 0, 0));
    EXPECT_EQ(YuvToBgraPixel(235, 128, 128), Bgra(254, 254, 254));
    EXPECT_EQ(YuvToBgraPixel(236, 128, 128), Bgra(255, 255, 255));
    const YuvTables& t = GetYuvTables();
    EXPECT_EQ(t.alpha[16], 0);
    EXPECT_EQ(t.alpha[126], 128);
    EXPECT_EQ(t.alpha[234], 253);
    EXPECT_EQ(t.alpha[235], 255);
    EXPECT_EQ(t.alpha[0], 0);
    EXPECT_EQ(t.alpha[255], 255);
    // The scaled coefficients take their half before the multiplication, and products truncate toward 0.
    EXPECT_EQ(t.luma[17], 9535);
    EXPECT_EQ(t.luma[15], -9535);
    EXPECT_EQ(t.cbBlue[129], 16531);
    EXPECT_EQ(t.cbBlue[127], -16531);
    EXPECT_EQ(t.crRed[255], 1660516);
    EXPECT_EQ(t.clamp[0], 0);
    EXPECT_EQ(t.clamp[320 + 255], 255);
    EXPECT_EQ(t.clamp[1023], 255);
}

// Every (Y, Cb, Cr) once: a 512 x 128 picture per Cb whose chroma column is Cr and whose four luma
// samples per chroma sample, over the 64 chroma rows, run through all 256 values. The luma doubles as
// the alpha plane, so all 256 alpha inputs are covered too.
TEST(YuvToBgra, EveryPathGivesTheTableBytesForEveryInput)
{
    const int w = 512, h = 128;
    for (YuvPath path : AvailablePaths())
    {
        Planes p(w, h);
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) p.Y(x, r) = p.A(x, r) = uint8_t(4 * (r / 2) + 2 * (r & 1) + (x & 1));
        for (int r = 0; r < h / 2; ++r)
            for (int x = 0; x < w / 2; ++x) p.Cr(x, r) = uint8_t(x);
        std::vector<uint32_t> out(size_t(w) * h);
        const YuvTables& t = GetYuvTables();
        long wrong = 0;
        for (int cb = 0; cb < 256; ++cb)
        {
            std::fill(p.cb.begin(), p.cb.end(), uint8_t(cb));
            const YuvPicture picture = p.Picture();
            const YuvPlane alpha = p.Alpha();
            ConvertYuvToBgra(path, picture, 0, 0, w, h, out.data(), w, &alpha);
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x)
                {
                    const uint8_t y = p.Y(x, r);
                    const uint32_t want = (YuvToBgraPixel(y, uint8_t(cb), uint8_t(x / 2)) & 0xFFFFFFu) |
                                          uint32_t(t.alpha[y]) << 24;
                    wrong += out[size_t(r) * w + x] != want;
                }
        }
        EXPECT_EQ(wrong, 0) << Name(path);
    }
}

// Rectangles at odd places and of odd sizes, bottom-up rows and padded output rows: the paths agree
// with the tables pixel for pixel and leave the padding alone.
TEST(YuvToBgra, RectanglesAtAnyPlaceMatchTheTables)
{
    struct Case
    {
        int w, h, x, y, cw, ch;
        bool bottomUp, alpha;
    } cases[] = {
        {64, 48, 0, 0, 64, 48, false, false},
        {100, 75, 0, 0, 100, 75, false, false},
        {112, 80, 3, 5, 100, 75, true, false},
        {97, 33, 1, 1, 95, 31, false, true},
        {48, 3, 0, 0, 48, 3, true, true},
        {200, 9, 7, 2, 1, 7, false, false},
        {66, 66, 33, 1, 33, 64, false, true},
        {31, 1, 0, 0, 31, 1, false, false},
        // Several wide steps, then the narrower kernel and the tables for the rest.
        {300, 7, 5, 1, 290, 5, false, true},
        {260, 4, 0, 0, 259, 4, true, false},
    };
    uint32_t state = 12345;
    auto next = [&]
    {
        state = state * 214013u + 2531011u;
        return uint8_t(state >> 16);
    };
    for (const Case& c : cases)
    {
        Planes p(c.w, c.h);
        p.bottomUp = c.bottomUp;
        for (auto* v : {&p.y, &p.cb, &p.cr, &p.a})
            for (auto& b : *v) b = next();
        const YuvPicture picture = p.Picture();
        const YuvPlane alpha = p.Alpha();
        const int stride = c.cw + 3;
        std::vector<uint32_t> want(size_t(stride) * c.ch, 0xDEADBEEFu);
        ConvertYuvToBgra(YuvPath::Tables, picture, c.x, c.y, c.cw, c.ch, want.data(), stride,
                         c.alpha ? &alpha : nullptr);
        // The tables path against the per-pixel rule.
        const YuvTables& t = GetYuvTables();
        for (int r = 0; r < c.ch; ++r)
            for (int i = 0; i < c.cw; ++i)
            {
                const int x = c.x + i, y = c.y + r;
                const uint32_t a = c.alpha ? t.alpha[p.A(x, y)] : 255u;
                ASSERT_EQ(want[size_t(r) * stride + i],
                          (YuvToBgraPixel(p.Y(x, y), p.Cb(x / 2, y / 2), p.Cr(x / 2, y / 2)) & 0xFFFFFFu) |
                              a << 24)
                    << c.w << "x" << c.h << " at " << i << "," << r;
            }
        for (YuvPath path : AvailablePaths())
        {
            std::vector<uint32_t> got(want.size(), 0xDEADBEEFu);
            ConvertYuvToBgra(path, picture, c.x, c.y, c.cw, c.ch, got.data(), stride,
                             c.alpha ? &alpha : nullptr);
            EXPECT_EQ(got, want) << Name(path) << " " << c.w << "x" << c.h << " rect " << c.x << "," << c.y
                                 << " " << c.cw << "x" << c.ch;
        }
    }
}

TEST(YuvToBgra, FastestPathIsAnAvailableOne)
{
    EXPECT_TRUE(IsYuvPathAvailable(GetFastestYuvPath()));
    EXPECT_TRUE(IsYuvPathAvailable(YuvPath::Tables));
}

// "KO_YUV_PATH" caps the path (the test runs again with it set); unset, the widest available is taken.
TEST(YuvToBgra, EnvironmentCapsTheFastestPath)
{
    const char* limit = std::getenv("KO_YUV_PATH");
    YuvPath widest = YuvPath::Tables;
    for (YuvPath p : AvailablePaths())
    {
        widest = p;
        if (limit && std::string(limit) == Name(p)) break;
    }
    EXPECT_EQ(GetFastestYuvPath(), widest) << (limit ? limit : "(unset)");
}
