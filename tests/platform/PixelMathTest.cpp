#include "platform/d3d9/PixelMath.h"
#include "platform/d3d9/Raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ko::platform::raster;

TEST(PixelMath, Div255RoundsToNearestOverTheWholeBlendRange)
{
    for (uint32_t x = 0; x <= 2 * 255 * 255; ++x)
        ASSERT_EQ(Div255Round(x), uint32_t(std::floor(x / 255.0 + 0.5))) << x;
}

TEST(PixelMath, ModulateByWhiteAndBlackIsExact)
{
    for (uint32_t c : {0x00000000u, 0x80402010u, 0xFFFFFFFFu, 0x7F01FE80u})
    {
        EXPECT_EQ(Modulate(c, 0xFFFFFFFFu), c);
        EXPECT_EQ(Modulate(c, 0u), 0u);
    }
    EXPECT_EQ(Modulate(0x80808080u, 0x80808080u), 0x40404040u); // 128 * 128 / 255 = 64.25
}

TEST(PixelMath, BilinearWeightsAtTexelCentresAndHalfWay)
{
    const uint32_t a = 0xFF000000u, b = 0xFFFFFFFFu;
    EXPECT_EQ(Bilinear(a, b, a, b, 0, 0), a);
    EXPECT_EQ(Bilinear(a, b, a, b, 128, 0), 0xFF808080u);   // 127.5 rounds up
    EXPECT_EQ(Bilinear(a, b, b, b, 128, 128), 0xFFBFBFBFu); // 3/4 of 255 = 191.25
}

// The vectorised row kernels must give the bytes of the per-pixel rule for every input.
TEST(PixelMath, RowKernelsMatchThePerPixelRule)
{
    std::vector<uint32_t> src(1027), dst(1027);
    uint32_t state = 99;
    auto next = [&]
    {
        state = state * 214013u + 2531011u;
        return state ^ (state << 13) ^ (state >> 7);
    };
    for (size_t i = 0; i < src.size(); ++i)
    {
        src[i] = next();
        dst[i] = next();
        if (i % 7 == 0) src[i] |= 0xFF000000u;  // opaque runs take the copy shortcut
        if (i % 11 == 0) src[i] &= 0x00FFFFFFu; // clear ones the skip shortcut
    }
    for (size_t i = 0; i < 64; ++i) src[i] |= 0xFF000000u;
    for (size_t i = 64; i < 128; ++i) src[i] &= 0x00FFFFFFu;

    struct Case
    {
        Factor s, d;
    } cases[] = {{Factor::One, Factor::Zero},
                 {Factor::SrcAlpha, Factor::InvSrcAlpha},
                 {Factor::SrcAlpha, Factor::One},
                 {Factor::DestAlpha, Factor::InvDestAlpha}};
    for (const Case& c : cases)
        for (bool hasAlpha : {false, true})
        {
            PipelineState state;
            state.blendEnable = true;
            state.srcFactor = c.s;
            state.dstFactor = c.d;
            std::vector<uint32_t> expected = dst, actual = dst;
            if (!hasAlpha)
                for (auto& p : expected) p |= 0xFF000000u, actual = expected;
            for (size_t i = 0; i < src.size(); ++i)
                expected[i] = BlendPixel(src[i], expected[i], c.s, c.d, hasAlpha);
            BlendRow(actual.data(), src.data(), int(src.size()), ClassifyBlend(state), state, hasAlpha);
            ASSERT_EQ(actual, expected) << "factors " << int(c.s) << "," << int(c.d) << " alpha " << hasAlpha;
        }

    std::vector<uint32_t> modulated(src.size());
    ModulateRow(modulated.data(), src.data(), int(src.size()), 0x80C0FF40u);
    for (size_t i = 0; i < src.size(); ++i) ASSERT_EQ(modulated[i], Modulate(src[i], 0x80C0FF40u));
}

TEST(PixelMath, BilinearRowMatchesTheSingleSampleRule)
{
    uint32_t state = 7;
    auto next = [&]
    {
        state = state * 214013u + 2531011u;
        return state ^ (state << 11) ^ (state >> 9);
    };
    std::vector<uint32_t> top(64), bottom(64);
    for (size_t i = 0; i < top.size(); ++i)
    {
        top[i] = next();
        bottom[i] = next();
    }
    top[0] = bottom[0] = 0xFFFFFFFFu; // the largest sums
    const int n = 101;
    std::vector<int32_t> x0(n), x1(n);
    std::vector<uint8_t> fx(n);
    for (int i = 0; i < n; ++i)
    {
        x0[i] = int32_t(next() % 64);
        x1[i] = int32_t(next() % 64);
        fx[i] = uint8_t(i < 4 ? (i % 2) * 255 : next());
    }
    x0[0] = x1[0] = 0;
    for (uint32_t fy : {0u, 1u, 128u, 255u, 77u})
    {
        std::vector<uint32_t> out(n);
        BilinearRow(out.data(), top.data(), bottom.data(), x0.data(), x1.data(), fx.data(), fy, n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(out[i], Bilinear(top[x0[i]], top[x1[i]], bottom[x0[i]], bottom[x1[i]], fx[i], fy))
                << i << " " << fy;
    }
}
